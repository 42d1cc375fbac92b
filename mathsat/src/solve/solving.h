// Private helpers of the solving area: the lazily made solver and checks (with the
// termination test).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/bounded_run.h"
#include "core/engine.h"
#include "terms/terms.h"

namespace msat_engine {

// One Z3 reference to an AST.
using Ref = Z3Ref<Z3_ast>;

// Names of the constants the engine makes for itself (trackers, assumption proxies, ...):
// they never show in a model iterator.
inline constexpr const char *reserved_name_prefix = "quiltbind.";

// Whether a Boolean option of env is "true".
bool option_on(const Env &env, const char *name);
// The env's solver, made on first use with the env's options.
Z3_solver ensure_solver(Env &env);
// Drops what the last check left: model, cores; last_result becomes MSAT_UNKNOWN.
void forget_last_check(SolverState &st);
// Whether a is a Boolean constant (an uninterpreted one, not true or false).
bool is_bool_constant(Z3_context z, Z3_ast a);
// Sets one parameter of solver s (of context z); the caller looks at Z3's error code.
void set_solver_param(Z3_context z, Z3_solver s, const char *name, bool value);
void set_solver_param(Z3_context z, Z3_solver s, const char *name, unsigned value);
// The literals the assertions are tracked by (with unsat cores), in the order asserted: every
// check assumes them.
std::vector<Z3_ast> tracker_literals(const SolverState &st);
// A fresh Boolean constant with a reserved name.
Ref fresh_bool(Z3_context z, const char *tag);
// Whether a is a Boolean term (throws EngineError naming what with a null term or one of
// another environment).
bool is_boolean(Env &env, msat_term t, const char *what);

// Checks on a context of their own take none of Z3's timers (see stack.cpp): Z3's "default"
// strategy, failing at once where it would time procedures for non-linear real arithmetic,
// and those procedures made one check each by the caller, held to their time.
Z3Ref<Z3_tactic> own_context_tactic(Z3_context z);
// Where "default" would try those procedures under timers of its own: none, or such problems
// without quantifiers, with quantifiers that its preparation eliminates, or with quantifiers
// left.
enum class Nonlinear : std::uint8_t { none, quantifier_free, quantifiers_eliminated, quantified };
Nonlinear nonlinear_kind(Z3_context z, Z3_ast_vector formulas);
// Makes the procedures for kind one after the other, in Z3's order, each only when it comes:
// its tactic goes into held (whose owner keeps it with the context) and attempt is called
// with its time in ms (0: no limit). Ends at the first attempt that answers true (decided,
// or stopped); answers whether one did.
bool try_nonlinear(Z3_context z, Nonlinear kind, Z3Ref<Z3_tactic> &held,
                   const std::function<bool(unsigned ms)> &attempt);

// Runs Z3 checks of one environment under its termination test (see StopWatcher: one
// worker thread for all the checks of a runner).
//
// Floating point and non-linear real arithmetic go to a solver of their own (with proofs on
// too: the proof is translated back when asked for). Z3's
// incremental core, which it uses after a backtrack point or under assumptions (so with
// unsat cores), does not look at its interrupt flag in parts of its work on them: it
// bit-blasts floating-point operations without looking (an fp.rem of Float32 there takes
// minutes and stops only when it is done), and its non-linear real arithmetic can run for
// minutes without looking (a power of a sum of two variables set equal to a fraction). Z3's
// tactic solver (what it runs for a first check without assumptions) obeys the flag there
// and is much faster on these problems, but even it looks only every few hundred
// milliseconds. So a check that mentions them runs on a fresh tactic solver in a Z3 context
// of its own (see run_on_own_context), given everything the environment's solver holds: on a
// stop request the caller is answered at once and the check finishes there alone. Its
// model and core are translated back into the environment's context.
class CheckRunner {
 public:
  // apart: whether the assertions or the assumptions of the checks mention floating point
  // or non-linear real arithmetic. cores: whether the cores of the checks are read (a context
  // of their own gives none unless it is made for them).
  CheckRunner(Env &env, bool apart, bool cores = false);
  ~CheckRunner();
  CheckRunner(const CheckRunner &) = delete;
  CheckRunner &operator=(const CheckRunner &) = delete;

  // A check of the assertions under the assumptions (literals of env's context). *stopped
  // becomes true when the termination test asked to stop (the answer is then Z3_L_UNDEF).
  Z3_lbool check(const Z3_ast *assumptions, unsigned n, bool *stopped);
  // After a satisfiable check: its model, in env's context.
  Z3Ref<Z3_model> model();
  // After a satisfiable check: for each Boolean constant (of env's context) whether the
  // model makes it true (one it leaves free counts as false). Read where the model is:
  // constants the engine made fresh are other constants once translated.
  std::vector<char> true_constants(const std::vector<Z3_ast> &constants);
  // After an unsatisfiable check: the assumptions of it in its core, as given.
  std::vector<Z3_ast> core();
  // After an unsatisfiable check with proofs on: keeps in st what msat_get_proof_manager
  // reads (see last_proof).
  void keep_proof(SolverState &st);
  // After an unknown answer: why. Throws OutOfMemory when Z3 ran out of memory.
  std::string reason_unknown();
  // Whether models are compacted (Z3's default); kept for the checks after, and undone on
  // the environment's solver when the runner goes.
  void set_model_compaction(bool compact);
  // Asserts a definition of a literal the checks assume (of env's context) where the checks
  // run: into the environment's solver (the caller scopes it with a backtrack point) or into
  // the solver of the own context, which leaves the environment's untouched.
  void define(Z3_ast definition);
  // Whether the checks run in a Z3 context of their own.
  bool apart() const { return apart_ != nullptr; }

  // How deep the formulas of the check nest: the deepest assertion to begin with; callers
  // raise it for the assumptions they add.
  std::size_t levels = 0;

 private:
  struct Apart;
  // A check on the solver in use (held to limit_ms_ on the own context).
  Z3_lbool run_on(const Z3_ast *assumptions, unsigned n, bool *stopped);
  // Runs work on the own context (see run_on_own_context); when it was stopped, lets go of
  // the own context, which the work may still use.
  bool run_apart(std::function<void()> work);
  // Asserts into the solver of the own context everything the environment's solver holds
  // and what was kept apart from it, translated.
  void give_everything();
  void apply_compaction();
  // a (of env's context) in the own context, translated once.
  Z3_ast own_copy(Z3_ast a);

  Env &env_;
  Z3_context z_;
  Z3Ref<Z3_solver> solver_;       // the environment's, when the checks stay in its context
  std::shared_ptr<Apart> apart_;  // otherwise the solver of the own context
  bool tactic_ = false;           // apart_'s solver is a tactic solver, not Z3's general one
  bool kind_known_ = false;       // apart_->kind was found
  unsigned limit_ms_ = 0;         // the time of apart_'s solver for one check (0: no limit)
  int compact_ = -1;              // model.compact as set (-1: never set)
  StopWatcher watcher_;
};

// Whether checks of a term go to a solver of their own (see CheckRunner): whether it (or
// anything in it, bound variables included) is of floating-point or rounding-mode sort, or
// multiplies, divides or raises to a power real terms that are not numbers.
bool needs_own_solver(Z3_context z, Z3_ast a);
// Whether any of the environment's assertions needs_own_solver.
bool asserts_for_own_solver(const SolverState &st);

// The proof of env's last check (unsatisfiable, with proofs on), in env's context: from the
// environment's solver, or translated from the context of its own the check ran in.
Z3Ref<Z3_ast> last_proof(Env &env);
// Throws EngineError "what: the last check was not unsatisfiable" unless it was.
void require_unsat_last_check(const Env &env, const char *what);

// A check of env's assertions under the assumptions (Boolean terms of handles of env's
// context), honouring the termination test. Sets last_result, the model (with
// model_generation), the unsat core and unsat assumptions, and the last error on
// MSAT_UNKNOWN. A satisfiable answer becomes MSAT_UNKNOWN when the assertions or the
// assumptions mention an operator Z3 cannot decide.
msat_result run_check(Env &env, const std::vector<Z3_ast> &assumptions);

}  // namespace msat_engine
