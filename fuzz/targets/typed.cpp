// Bytes decoded into a well-sorted formula over every theory of the engine (each byte a
// choice of the typed generator), which is then checked, simplified, quantifier-eliminated,
// interpolated, printed and read back. Disagreeing answers are findings; so is Z3 ending the
// process, which libFuzzer reports as the target exiting.
#include <chrono>

#include "fuzz_common.h"
#include "typed/exercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Short checks keep each input well inside the timeout of fuzz/run.sh (10 s per input).
  typed::check_budget = std::chrono::milliseconds(100);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  typed::byte_choices choices(data, size);
  typed::exercise(choices, [](const std::string &what, const std::string &detail) {
    fz::fail(what.c_str(), detail);
  });
  return 0;
}
