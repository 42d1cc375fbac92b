// Arbitrary bytes as an SMT-LIB 2 script. A script that reads must answer one Boolean term,
// print, and read back from its own printing in a fresh environment.
#include "fuzz_common.h"

#ifndef QB_FUZZ_JNI
namespace {

// Parses a script into a term and requires that term to be printable. In the direct build
// check_round_trip also demands a Boolean term and parses the printed script again; the bridge
// build instead prints the term twice, as a script and as its plain representation, and validates
// both strings. Input that the parser refuses with an explanation is an ordinary outcome, but a
// failure after a successful parse is a finding.
void check_round_trip(msat_env env, msat_term t, const std::string &script) {
  if (!fz::is_bool(env, t)) fz::fail("msat_from_smtlib2 answered a non-Boolean term", script);
  fz::term_text(t);
  const std::string printed = fz::take_text(msat_to_smtlib2(env, t), env, "msat_to_smtlib2");
  fz::environment again;
  msat_term back = msat_from_smtlib2(again.env, printed.c_str());
  if (MSAT_ERROR_TERM(back)) {
    // The failed parse happened in the second environment, so the reason is asked of that one; a
    // null message is replaced before it is appended to the detail.
    const char *why = msat_last_error_message(again.env);
    fz::fail(
        "a printed script does not read back",
        script + "\n--- printed ---\n" + printed + "\n--- error ---\n" + (why ? why : "(none)"));
  }
}

}  // namespace
#endif

namespace {

int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  fz::environment e;
#ifndef QB_FUZZ_JNI
  const std::string script = in.rest_c();
  msat_term t = msat_from_smtlib2(e.env, script.c_str());
  if (MSAT_ERROR_TERM(t)) {
    fz::require_error_text(e.env, "msat_from_smtlib2");
    return 0;
  }
  check_round_trip(e.env, t, script);
#else
  sj::VM vm;
  const jlong env = reinterpret_cast<jlong>(e.env.repr);
  const std::string script = fz::as_java_utf8(in.rest());
  int before = fz::begin_call(vm);
  jlong t = FZ_EXPORT(msat_1from_1smtlib2)(vm.env(), vm.api_class(), env, vm.str(script));
  if (!fz::settle_call(vm, before, t != 0, "msat_from_smtlib2")) return 0;
  before = fz::begin_call(vm);
  jstring printed = FZ_EXPORT(msat_1to_1smtlib2)(vm.env(), vm.api_class(), env, t);
  fz::settle_call(vm, before, printed != nullptr, "msat_to_smtlib2");
  // The result of settle_call can be ignored because java_text aborts on a null string, so even a
  // properly raised exception counts as a finding here.
  fz::java_text(vm, printed, "msat_to_smtlib2");
  before = fz::begin_call(vm);
  jstring repr = FZ_EXPORT(msat_1term_1repr)(vm.env(), vm.api_class(), t);
  fz::settle_call(vm, before, repr != nullptr, "msat_term_repr");
  fz::java_text(vm, repr, "msat_term_repr");
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
