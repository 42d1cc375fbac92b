// What the two C sides of the benchmarks share: the engine called from C and raw Z3 called
// the way a binding calls it. Both register Google Benchmark functions and write trial lines in
// the format the Java side writes (key, median, min, trials).
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace qbbench {

struct Problem {
  std::string name;
  std::string text;
  bool sat;
};

// The problems Problems.java wrote to dir, in name order; empty when dir is empty.
std::vector<Problem> read_problems(const std::string &dir);

// VmRSS of this process in kB, -1 when it cannot be read.
long resident_kb();

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The names the steps of a building trial give their constants: a letter and the step number.
inline void step_name(char (&buf)[32], char letter, int i) {
  buf[0] = letter;
  std::snprintf(buf + 1, sizeof buf - 1, "%d", i);
}

// The samples of one building trial (ns per step) and of one memory trial (kB before and after
// building, then the teardown); side is "c" (the engine) or "z3c" (raw Z3).
bool append_term_trial(const std::string &out, const std::string &shape, int steps,
                       const std::string &side, double seconds);
bool append_memory_trial(const std::string &out, int steps, const std::string &side, long before_kb,
                         long after_kb, double teardown_seconds);

// The calls timed one per iteration, in the order every side lists its functions for them.
inline constexpr const char *call_names[] = {
    "handle/make_true",    "handle/make_and",   "handle/make_bv_plus",  "handle/term_is_and",
    "handle/term_get_arg", "handle/term_arity", "handle/get_bool_type", "model/value"};

// The calls whose instructions bench/instructions.sh counts (make_term_1000: msat_make_term of
// a function of 1 000 arguments), and how a side runs n of one of them outside Google Benchmark
// (0: done, 1: a call failed), in this order.
inline constexpr const char *counted_call_names[] = {
    "make_true",  "make_and",      "make_bv_plus", "term_is_and",   "term_get_arg",
    "term_arity", "get_bool_type", "model_value",  "make_term_1000"};
using CountedCalls = std::array<int (*)(long), std::size(counted_call_names)>;
// Runs n of the call named call; 2 for a name it does not know.
inline int run_counted(const CountedCalls &calls, const std::string &call, long n) {
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (call == counted_call_names[i]) return calls[i](n);
  return 2;
}

// The benchmarks of one side, registered under the same names for both; the raw Z3 side's
// names start with "z3c/".
struct Side {
  using Fn = void (*)(benchmark::State &);
  using SolveFn = void (*)(benchmark::State &, std::string, bool);
  const char *prefix;
  std::array<Fn, std::size(call_names)> calls;
  Fn solve_with_assumptions, make_term, get_asserted_formulas, all_sat;
  SolveFn solve;
};

Side engine_side();
int engine_term_trial(const std::string &shape, int steps, const std::string &out);
int engine_memory_trial(int steps, const std::string &out);
// n calls of one call ("make_and", "term_get_arg", "make_term_1000", ... see engine_calls) for
// instruction counts; 2 for an unknown call.
int engine_calls(const std::string &call, long n);

Side z3_side();
int z3_term_trial(const std::string &shape, int steps, const std::string &out);
int z3_memory_trial(int steps, const std::string &out);
int z3_calls(const std::string &call, long n);

}  // namespace qbbench
