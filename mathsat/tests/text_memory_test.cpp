// Memory a large parse leaves behind once its environment is gone. The script is read by
// text; LeakSanitizer finds no leak in the cycle: what stayed resident was freed memory kept
// by the allocator, which the engine now hands back when a large context goes.
#if defined(__SANITIZE_ADDRESS__)
#define QB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_TEST_ASAN 1
#endif
#endif

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mathsat.h"

#ifdef QB_TEST_ASAN
// The sanitizer runtime's own count (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// What the process holds, in KiB: its resident memory, or under AddressSanitizer (whose
// quarantine keeps freed memory resident on purpose) the memory its allocator has handed out
// and not had back.
long held_kib() {
#ifdef QB_TEST_ASAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  FILE *f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
#endif
}

TEST(TextMemory, ParseAndDestroyGivesTheMemoryBack) {
  std::string script;
  for (int i = 0; i < 1000; ++i) script += "(declare-fun x" + std::to_string(i) + " () Int)\n";
  for (int i = 0; i < 100000; ++i)
    script += "(assert (< x" + std::to_string(i % 1000) + " " + std::to_string(i) + "))\n";
  msat_config cfg = msat_create_config();
  long before = held_kib();
  ASSERT_GT(before, 0);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    msat_env env = msat_create_env(cfg);
    msat_term t = msat_from_smtlib2(env, script.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(t));
    long during = held_kib();
    msat_destroy_env(env);
    long after = held_kib();
    // The parse takes well over 100 MiB; after it, no more than a little stays.
    EXPECT_GT(during - before, 100 * 1024);
    EXPECT_LT(after - before, 32 * 1024) << "during " << during << " KiB, after " << after;
  }
  msat_destroy_config(cfg);
}

}  // namespace
