// Arbitrary bytes as a script of named formulas. A list that reads must hold one Boolean
// formula per name, print, and read back from its printing with the same names in order.
#include <cstring>

#include "fuzz_common.h"

namespace {

struct named_list {
  std::size_t count = 0;
  char **names = nullptr;
  msat_term *terms = nullptr;
  named_list() = default;
  named_list(const named_list &) = delete;
  named_list &operator=(const named_list &) = delete;
  ~named_list() {
    if (names != nullptr)
      for (std::size_t i = 0; i < count; ++i) msat_free(names[i]);
    msat_free(names);
    msat_free(terms);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == nullptr) fz::fail("a null name in a parsed list");
      out.emplace_back(names[i]);
    }
    return out;
  }
};

}  // namespace

namespace {

int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  fz::environment e;
#ifndef QB_FUZZ_JNI
  const std::string script = in.rest_c();
  named_list list;
  if (msat_named_list_from_smtlib2(e.env, script.c_str(), &list.count, &list.names, &list.terms) !=
      0) {
    fz::require_error_text(e.env, "msat_named_list_from_smtlib2");
    return 0;
  }
  if (list.count > 0 && (list.names == nullptr || list.terms == nullptr))
    fz::fail("a parsed list without its arrays", script);
  for (std::size_t i = 0; i < list.count; ++i) {
    if (MSAT_ERROR_TERM(list.terms[i]) || !fz::is_bool(e.env, list.terms[i]))
      fz::fail("a named formula that is not a Boolean term", script);
    fz::term_text(list.terms[i]);
  }
  const std::vector<std::string> names = list.texts();
  char *written = msat_named_list_to_smtlib2(e.env, list.count, list.names, list.terms);
  if (written == nullptr) {
    // The reader takes names that no writer can print (a control character); the printer
    // must then refuse them with a text that says so, and nothing else.
    fz::require_error_text(e.env, "msat_named_list_to_smtlib2");
    const char *why = msat_last_error_message(e.env);
    if (why == nullptr || std::strstr(why, "cannot be written") == nullptr)
      fz::fail("printing a parsed named list failed", why == nullptr ? "" : why);
    return 0;
  }
  const std::string printed = fz::take_text(written, e.env, "msat_named_list_to_smtlib2");
  fz::environment again;
  named_list back;
  if (msat_named_list_from_smtlib2(again.env, printed.c_str(), &back.count, &back.names,
                                   &back.terms) != 0) {
    const char *why = msat_last_error_message(again.env);
    fz::fail(
        "a printed named list does not read back",
        script + "\n--- printed ---\n" + printed + "\n--- error ---\n" + (why ? why : "(none)"));
  }
  if (back.texts() != names)
    fz::fail("a printed named list reads back with other names", script + "\n---\n" + printed);
#else
  sj::VM vm;
  const jlong env = reinterpret_cast<jlong>(e.env.repr);
  int before = fz::begin_call(vm);
  jobject list = FZ_EXPORT(msat_1named_1list_1from_1smtlib2)(vm.env(), vm.api_class(), env,
                                                             vm.str(fz::as_java_utf8(in.rest())));
  if (!fz::settle_call(vm, before, list != nullptr, "msat_named_list_from_smtlib2")) return 0;
  auto *wrapper = dynamic_cast<sj::ScriptedObj *>(vm.deref(list, "named list"));
  if (wrapper == nullptr) fz::fail("msat_named_list_from_smtlib2 answered no wrapper object");
  auto *names = dynamic_cast<sj::ObjectArrayObj *>(wrapper->fields["names"]);
  auto *terms = dynamic_cast<sj::LongArrayObj *>(wrapper->fields["terms"]);
  if (names == nullptr || terms == nullptr || names->items.size() != terms->items.size())
    fz::fail("a named list wrapper without two arrays of one length");
  for (sj::Obj *name : names->items) {
    auto *s = dynamic_cast<sj::StringObj *>(name);
    if (s == nullptr) fz::fail("a named list with a missing name");
    if (!fz::is_modified_utf8(s->text))
      fz::fail("a name for Java that is not modified UTF-8", s->text);
  }
  before = fz::begin_call(vm);
  jstring printed = FZ_EXPORT(msat_1named_1list_1to_1smtlib2)(vm.env(), vm.api_class(), env, list);
  // A name read from text may still be one no writer can print (a control character): the
  // printer then refuses the list with an exception, which settle_call checks.
  if (!fz::settle_call(vm, before, printed != nullptr, "msat_named_list_to_smtlib2")) return 0;
  fz::java_text(vm, printed, "msat_named_list_to_smtlib2");
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
