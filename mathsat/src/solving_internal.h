// Private helpers of the solving area: the lazily made solver and checks (with the
// termination test).
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine.h"

namespace msat_engine {

// One Z3 reference to an AST.
using Ref = z3_ref<Z3_ast>;

// Names of the constants the engine makes for itself (trackers, assumption proxies, ...):
// they never show in a model iterator.
inline constexpr const char *reserved_name_prefix = "quiltbind.";

// Whether a Boolean option of env is "true".
bool option_on(const Env &env, const char *name);
// The env's solver, made on first use with the env's options.
Z3_solver ensure_solver(Env &env);
// Drops what the last check left: model, cores; last_result becomes MSAT_UNKNOWN.
void forget_last_check(SolverState &st);
// A fresh Boolean constant with a reserved name.
Ref fresh_bool(Z3_context z, const char *tag);
// Whether a is a Boolean term (throws engine_error naming what with a null term or one of
// another environment).
bool is_boolean(Env &env, msat_term t, const char *what);

// Runs Z3 checks of one environment. Without a termination test a check runs on the
// calling thread (or, for deep formulas, where with_deep_stack puts it); with one, on a
// worker thread (made once per CheckRunner, with a large stack), while the calling thread
// calls the test at least every few milliseconds and interrupts Z3 when it answers non-zero.
// The test always runs on the calling thread: it may call into a virtual machine bound to
// that thread.
//
// Floating point goes to a solver of its own. Z3's incremental core, which it uses after a
// backtrack point or under assumptions (so with unsat cores), bit-blasts floating-point
// operations without looking at its interrupt flag: an fp.rem of Float32 there takes minutes
// and stops only when it is done. Z3's tactic solver (what it runs for a first check without
// assumptions) blasts through rewriters that obey the flag and is much faster on these
// problems; a check that mentions floating point runs on a fresh one, given everything the
// environment's solver holds.
class CheckRunner {
 public:
  // floating_point: whether the assertions or the assumptions of the checks mention it.
  CheckRunner(Env &env, bool floating_point);
  ~CheckRunner();
  CheckRunner(const CheckRunner &) = delete;
  CheckRunner &operator=(const CheckRunner &) = delete;

  // Z3_solver_check_assumptions on the solver. *stopped becomes true when the termination
  // test asked to stop (the answer is then Z3_L_UNDEF).
  Z3_lbool check(const Z3_ast *assumptions, unsigned n, bool *stopped);
  // The solver that answers the checks: its model, core and reasons are the answer's.
  Z3_solver solver() const { return solver_; }

  // How deep the formulas of the check nest: the deepest assertion to begin with; callers
  // raise it for the assumptions they add.
  std::size_t levels = 0;

 private:
  static void *worker_main(void *self);
  void start_worker();
  Z3_lbool run_on(Z3_solver s, const Z3_ast *assumptions, unsigned n, bool *stopped);

  Env &env_;
  Z3_context z_;
  z3_ref<Z3_solver> solver_;
  bool separate_ = false;  // solver_ is the floating-point solver, not the environment's
  bool started_ = false;
  pthread_t thread_{};
  std::mutex mu_;
  std::condition_variable cv_;
  // Set under mu_ (so a blocked waiter cannot miss them), read also while spinning: a
  // check is often far shorter than a thread wake-up, so each side spins briefly first.
  std::atomic<bool> has_job_{false}, job_done_{false}, quit_{false};
  Z3_solver job_solver_ = nullptr;
  const Z3_ast *job_assumptions_ = nullptr;
  unsigned job_n_ = 0;
  Z3_lbool job_result_ = Z3_L_UNDEF;
};

// Whether a term (or anything in it, bound variables included) is of floating-point or
// rounding-mode sort.
bool mentions_floating_point(Z3_context z, Z3_ast a);
// Whether the environment's assertions mention floating point.
bool asserts_floating_point(const SolverState &st);

inline constexpr const char *interrupted_message = "interrupted by the termination callback";

// A check of env's assertions under the assumptions (arbitrary Boolean terms of env's
// context), honouring the termination test. Sets last_result, the model (with
// model_generation), the unsat core and unsat assumptions, and the last error on
// MSAT_UNKNOWN. A satisfiable answer becomes MSAT_UNKNOWN when the assertions or the
// assumptions mention an operator Z3 cannot decide.
msat_result run_check(Env &env, const std::vector<Z3_ast> &assumptions);

}  // namespace msat_engine
