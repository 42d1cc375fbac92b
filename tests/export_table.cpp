/*
 * Expands the bridge's export macro once into a static vector of records and lets tests look a
 * record up by Java name, build its JNI descriptor and find its code. What a record says is fixed
 * when this is compiled, while the code comes at run time from a library opened on first use and
 * kept open. The reason for a failed load is kept in load_error(), which resolve and library_error
 * share.
 */
#include "export_table.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#ifndef QBT_QUILTBIND_LIBRARY
#define QBT_QUILTBIND_LIBRARY "libquiltbind.so"
#endif

namespace qbt {
namespace {

template <class Checks>
std::vector<Check> checks_of() {
  std::vector<Check> out;
  for (std::size_t i = 0; i < Checks::count; ++i) {
    const qb::check_facts &c = Checks::facts[i];
    out.push_back(
        {c.what == qb::check_facts::count_within ? Check::count_within : Check::covers_arity,
         static_cast<int>(c.first), static_cast<int>(c.second)});
  }
  return out;
}

template <class Shape>
ShapeFacts shape_facts() {
  return {&typeid(Shape),           Shape::descriptor,  Shape::reads_last_error,
          Shape::raises_on_failure, Shape::runs_checks, Shape::minus_one_for_wrong_kind};
}

// The bridge's qb:: helpers call the MathSAT function of the same name (with null
// out-parameters); qb::no_target calls none.
std::string probe_target_of(const std::string &target) {
  if (target.rfind("qb::", 0) != 0) return target;
  std::string t = target.substr(4);
  if (t == "no_target") return "";
  // The size test leaves a bare "_only" whole. For example "qb::x_only" becomes "x_only", then
  // "x", and gives "msat_x".
  if (t.size() > 5 && t.compare(t.size() - 5, 5, "_only") == 0) t.resize(t.size() - 5);
  return "msat_" + t;
}

#define QBT_KIND(i, kind) Kind::kind
#define QBT_KIND_NAME(i, kind) #kind
// The symbol appears only as text and inside decltype, which reads its declared signature, so the
// test program links without a definition of it.
#define QBT_ENTRY(name, mangled, shape_name, target, extra_checks, ...) \
  {                                                                     \
      #name,                                                            \
      QB_STRINGIZE(QB_SYMBOL(mangled)),                                 \
      #shape_name,                                                      \
      shape_facts<qb::shape::shape_name>(),                             \
      #target,                                                          \
      probe_target_of(#target),                                         \
      checks_of<qb::checks<QB_UNPAREN extra_checks>>(),                 \
      std::vector<Kind>{QB_EACH(QBT_KIND, __VA_ARGS__)},                \
      std::vector<std::string>{QB_EACH(QBT_KIND_NAME, __VA_ARGS__)},    \
      detail::result_letter<QB_JNI_RESULT(shape_name)>(),               \
      &detail::invoker<decltype(&QB_SYMBOL(mangled))>::call,            \
  },

void *library() {
  // QBT_QUILTBIND_LIBRARY in the environment names another build of the bridge to hold to the
  // same contract.
  static void *handle = [] {
    // Read once, at the first call of library(); an empty value counts as unset. A failed dlopen
    // is cached as null too and is not tried again.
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
  using namespace qb::rules;  // the checks as the table names them
  static const std::vector<Export> all = {QB_ALL_EXPORTS(QBT_ENTRY)};
  return all;
}

const KindFacts &facts(Kind k) {
#define QBT_KIND_FACTS(k) \
  {#k, qb::kind::k::descriptor, qb::kind::k::handle, qb::kind::k::handle_elements},
  // The rows and the values of Kind both expand from QB_ALL_KINDS, so a kind's number is its row
  // here.
  static const KindFacts all[] = {QB_ALL_KINDS(QBT_KIND_FACTS)};
#undef QBT_KIND_FACTS
  return all[static_cast<std::size_t>(k)];
}

const Export &export_named(const std::string &java_name) {
  for (const auto &e : exports())
    if (e.java_name == java_name) return e;
  throw std::out_of_range("no export " + java_name);
}

std::string descriptor(const Export &e) {
  std::string d = "(";
  for (Kind k : e.kinds) d += facts(k).descriptor;
  // Two kinds with descriptor "J" and a result "I" give "(JJ)I".
  return d + ")" + e.shape_facts.descriptor;
}

void *resolve(const Export &e) {
  void *lib = library();
  if (lib == nullptr) {
    if (load_error().empty()) {
      // dlerror forgets its message once read, so whichever of resolve and library_error comes
      // first stores the text for both.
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
