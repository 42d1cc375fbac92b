// Z3 alone loses memory when a check is interrupted: the leak fuzz_typed's LeakSanitizer
// reports (see lsan.supp). The formula is the one of the input that showed it there; the check
// runs as the engine runs checks on a context of their own (a solver from Z3's default
// tactic), interrupted from another thread after a random delay, and LeakSanitizer is asked
// after each context is deleted. Not built by the project:
//
//   clang++-14 -std=c++20 -O1 -g -fsanitize=address z3_interrupt_leak.cpp -lz3 -lpthread
//   ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 ./a.out [ROUNDS [MAX_DELAY_MS [warm]]]
//
// With Z3 4.8.12 it reported 64 + 5 408 + 2 160 bytes in 39 blocks (the blocks fuzz_typed
// reports) within 60 interrupted rounds in each run tried; uninterrupted rounds (MAX_DELAY_MS
// 0) leaked nothing. "warm" runs the first round uninterrupted: it still leaks later, so the
// blocks are not something Z3 sets up once.
#include <sanitizer/lsan_interface.h>
#include <z3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const char *const text =
    "(declare-fun k15_1 () (_ BitVec 31))(declare-fun k3_1 () RoundingMode)"
    "(declare-fun k21_0 () (_ FloatingPoint 5 11))(declare-fun k15_0 () (_ BitVec 31))"
    "(assert (= (bvshl k15_1 (bvxor ((_ fp.to_sbv 31) k3_1 k21_0) k15_0)) k15_1))";

void ignore(Z3_context, Z3_error_code) {}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int max_delay = argc > 2 ? std::atoi(argv[2]) : 120;  // 0: never interrupted
  const bool warm = argc > 3;
  for (int r = 0; r < rounds; ++r) {
    Z3_config cfg = Z3_mk_config();
    Z3_set_param_value(cfg, "model", "true");
    Z3_context z = Z3_mk_context_rc(cfg);
    Z3_del_config(cfg);
    Z3_set_error_handler(z, ignore);
    Z3_ast_vector v = Z3_parse_smtlib2_string(z, text, 0, nullptr, nullptr, 0, nullptr, nullptr);
    Z3_ast_vector_inc_ref(z, v);
    Z3_tactic t = Z3_mk_tactic(z, "default");
    Z3_tactic_inc_ref(z, t);
    Z3_solver s = Z3_mk_solver_from_tactic(z, t);
    Z3_solver_inc_ref(z, s);
    for (unsigned i = 0; i < Z3_ast_vector_size(z, v); ++i)
      Z3_solver_assert(z, s, Z3_ast_vector_get(z, v, i));
    std::thread stopper;
    if (max_delay > 0 && !(warm && r == 0)) {
      const int delay = std::rand() % max_delay;
      stopper = std::thread([z, delay] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        Z3_interrupt(z);
      });
    }
    const Z3_lbool answer = Z3_solver_check_assumptions(z, s, 0, nullptr);
    if (stopper.joinable()) stopper.join();
    Z3_solver_dec_ref(z, s);
    Z3_tactic_dec_ref(z, t);
    Z3_ast_vector_dec_ref(z, v);
    Z3_del_context(z);
    const bool leaked = __lsan_do_recoverable_leak_check() != 0;
    std::printf("round %d: answer %d, %s\n", r, answer, leaked ? "leaked" : "no leak");
    if (leaked) return 1;
  }
  std::printf("%d rounds, no leak\n", rounds);
  return 0;
}
