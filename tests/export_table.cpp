#include "export_table.h"

#include <dlfcn.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>

#ifndef QBT_QUILTBIND_LIBRARY
#define QBT_QUILTBIND_LIBRARY "libquiltbind.so"
#endif

namespace qbt {
namespace {

std::vector<std::string> split_kinds(const char *text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char *p = text; *p; ++p) {
    if (*p == ',') {
      out.push_back(cur);
      cur.clear();
    } else if (*p != ' ') {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::vector<Check> parse_checks(const std::string &text) {
  std::vector<Check> out;
  static const std::regex one(R"((count_within|covers_arity)<(\d+),(\d+)>)");
  for (std::sregex_iterator it(text.begin(), text.end(), one), end; it != end; ++it) {
    Check c{(*it)[1] == "count_within" ? Check::count_within : Check::covers_arity,
            std::stoi((*it)[2]), std::stoi((*it)[3])};
    out.push_back(c);
  }
  return out;
}

// The bridge's qb:: helpers call the MathSAT function of the same name (with null
// out-parameters); qb::no_target calls none.
std::string probe_target_of(const std::string &target) {
  if (target.rfind("qb::", 0) != 0) return target;
  std::string t = target.substr(4);
  if (t == "no_target") return "";
  if (t.size() > 5 && t.compare(t.size() - 5, 5, "_only") == 0) t.resize(t.size() - 5);
  return "msat_" + t;
}

#define QBT_KIND(i, kind) Kind::kind
#define QBT_KIND_NAME(i, kind) #kind
#define QBT_ENTRY(name, mangled, shape, target, checks, ...)                                   \
  {                                                                                            \
      #name,                                                                                   \
      "Java_org_tamo_1vek_velo_1zan_solvers_mathsat5_Mathsat5NativeApi_" #mangled,             \
      #shape,                                                                                  \
      #target,                                                                                 \
      probe_target_of(#target),                                                                \
      parse_checks(#checks),                                                                   \
      std::vector<Kind>{QB_EACH(QBT_KIND, __VA_ARGS__)},                                       \
      split_kinds(#__VA_ARGS__),                                                               \
      detail::result_letter<QB_JNI_RESULT(shape)>(),                                           \
      &detail::invoker<decltype(&QB_SYMBOL(mangled))>::call,                                   \
  },

void *library() {
  // QBT_QUILTBIND_LIBRARY in the environment names another build of the bridge to hold to the
  // same contract.
  static void *handle = [] {
    const char *other = std::getenv("QBT_QUILTBIND_LIBRARY");
    return dlopen(other && *other ? other : QBT_QUILTBIND_LIBRARY, RTLD_NOW);
  }();
  return handle;
}

std::string &load_error() {
  static std::string text;
  return text;
}

}  // namespace

const std::vector<Export> &exports() {
  static const std::vector<Export> all = {QB_ALL_EXPORTS(QBT_ENTRY)};
  return all;
}

const Export &export_named(const std::string &java_name) {
  for (const auto &e : exports())
    if (e.java_name == java_name) return e;
  throw std::out_of_range("no export " + java_name);
}

std::string kind_descriptor(Kind k) {
  const std::string api = "Lorg/tamo_vek/velo_zan/solvers/mathsat5/Mathsat5NativeApi$";
  switch (k) {
    case Kind::size:
    case Kind::i32: return "I";
    case Kind::str:
    case Kind::modulus: return "Ljava/lang/String;";
    case Kind::terms:
    case Kind::types:
    case Kind::out_terms: return "[J";
    case Kind::ints: return "[I";
    case Kind::names: return "[Ljava/lang/String;";
    case Kind::allsat_cb: return api + "AllSatModelCallback;";
    case Kind::termination_cb: return api + "TerminationCallback;";
    case Kind::named_list: return api + "NamedTermsWrapper;";
    default: return "J";  // handles and the callback record
  }
}

std::string descriptor(const Export &e) {
  std::string d = "(";
  for (Kind k : e.kinds) d += kind_descriptor(k);
  d += ")";
  const std::string api = "Lorg/tamo_vek/velo_zan/solvers/mathsat5/Mathsat5NativeApi$";
  switch (e.result) {
    case 'V': return d + "V";
    case 'J': return d + "J";
    case 'I': return d + "I";
    default: break;
  }
  if (e.shape == "term_array" || e.shape == "enum_constants_query") return d + "[J";
  if (e.shape == "named_list_from") return d + api + "NamedTermsWrapper;";
  return d + "Ljava/lang/String;";
}

void *resolve(const Export &e) {
  void *lib = library();
  if (lib == nullptr) {
    if (load_error().empty()) {
      const char *why = dlerror();
      load_error() = why ? why : "dlopen failed";
    }
    return nullptr;
  }
  return dlsym(lib, e.symbol.c_str());
}

std::string library_error() {
  if (library() != nullptr) return "";
  if (load_error().empty()) {
    const char *why = dlerror();
    load_error() = why ? why : "dlopen failed";
  }
  return load_error();
}

}  // namespace qbt
