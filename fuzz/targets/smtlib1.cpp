// Arbitrary bytes as an SMT-LIB 1 benchmark. A benchmark that reads must answer one Boolean
// term, which prints as SMT-LIB 2 and reads back from that printing.
#include "fuzz_common.h"

namespace {

// Reads a benchmark and puts the resulting term through a printer. The direct build prints it as
// SMT-LIB 2 and parses that text again, whereas the bridge build prints it as SMT-LIB 1 and checks
// only the string handed to Java. A refused benchmark ends either run early, provided the refusal
// is explained.
int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  fz::environment e;
#ifndef QB_FUZZ_JNI
  const std::string bench = in.rest_c();
  msat_term t = msat_from_smtlib1(e.env, bench.c_str());
  if (MSAT_ERROR_TERM(t)) {
    fz::require_error_text(e.env, "msat_from_smtlib1");
    return 0;
  }
  if (!fz::is_bool(e.env, t)) fz::fail("msat_from_smtlib1 answered a non-Boolean term", bench);
  fz::term_text(t);
  const std::string printed = fz::take_text(msat_to_smtlib2(e.env, t), e.env, "msat_to_smtlib2");
  // A second environment has no declarations from the first, so the printed text must bring its
  // own.
  fz::environment again;
  if (MSAT_ERROR_TERM(msat_from_smtlib2(again.env, printed.c_str())))
    fz::fail("an SMT-LIB 1 benchmark printed as SMT-LIB 2 does not read back",
             bench + "\n--- printed ---\n" + printed);
#else
  sj::VM vm;
  const jlong env = reinterpret_cast<jlong>(e.env.repr);
  int before = fz::begin_call(vm);
  jlong t = FZ_EXPORT(msat_1from_1smtlib1)(vm.env(), vm.api_class(), env,
                                           vm.str(fz::as_java_utf8(in.rest())));
  if (!fz::settle_call(vm, before, t != 0, "msat_from_smtlib1")) return 0;
  before = fz::begin_call(vm);
  jstring printed = FZ_EXPORT(msat_1to_1smtlib1)(vm.env(), vm.api_class(), env, t);
  // A refused printing is tolerated here if it raised a proper exception; java_text aborts on
  // null, so it runs only after success.
  if (fz::settle_call(vm, before, printed != nullptr, "msat_to_smtlib1"))
    fz::java_text(vm, printed, "msat_to_smtlib1");
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
