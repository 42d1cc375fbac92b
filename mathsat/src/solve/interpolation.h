// The pieces interpolation is made of: checks on a solver of their own, the search for a
// conjunction of shared literals, quantifier elimination, and the operators a handed-out
// term may contain.
#pragma once

#include <z3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bounded_run.h"
#include "core/z3_ref.h"
#include "terms/internal_operators.h"
#include "terms/subterms.h"
#include "text/text.h"

namespace msat_engine::itp {

using SymbolSet = std::unordered_set<Z3_func_decl>;

// A Z3 solver of its own over fixed formulas (the environment's solver keeps the state of
// the last check), checked under assumptions with a time budget per check.
//
// Z3's incremental solver takes floating point and non-linear real arithmetic through
// theories that can run far beyond any budget without heeding an interrupt; such formulas
// (needs_own_solver) are therefore checked from scratch each time, with the assumed formulas
// asserted outright, and the core of such a check is all it assumed. Here that is Z3's general
// solver. Under a termination test or a time limit such a check runs on a Z3 context of its
// own, which a stop request leaves behind (see run_watched_on_own_context), and its model stays
// there; not while as many works as may be are left running already. There it goes the way of
// the own-context checks (try_nonlinear): no step under one of Z3's timers, since a timer that
// fired in a check left behind makes the next one taken wait for that check's step to end.
class Checker {
 public:
  // from_scratch: whether any of base needs_own_solver, worked out by the caller, who
  // checks the same formulas in many ways.
  Checker(Z3_context z, const std::vector<Z3_ast> &base, bool from_scratch);
  Checker(const Checker &) = delete;
  Checker &operator=(const Checker &) = delete;

  // Asserts (p => f) for a fresh literal p and answers p.
  Z3_ast guard(Z3_ast f);
  // Z3_L_UNDEF also for a check that ran out of time or failed.
  Z3_lbool check(const std::vector<Z3_ast> &assumptions, const Deadline &d);
  // After Z3_L_FALSE: the assumptions in the core. After Z3_L_TRUE: the value of f in the
  // model (Z3_L_UNDEF when the model does not decide it).
  std::unordered_set<Z3_ast> core();
  Z3_lbool value(Z3_ast f);
  // The values of many formulas in the model, as value() gives them one at a time.
  std::vector<Z3_lbool> values(const std::vector<Z3_ast> &fs);
  // Whether core() is Z3's (usually small) core rather than all that was assumed.
  bool informative_core() const { return !from_scratch_; }
  // After Z3_L_TRUE: the number the model gives t, or null.
  Z3_ast term_value(Z3_ast t);
  // The numbers of many terms, as term_value() gives them one at a time.
  std::vector<Z3_ast> term_values(const std::vector<Z3_ast> &ts);

 private:
  struct Apart;
  Z3_lbool run(Z3_solver s, const std::vector<Z3_ast> &assumptions, const Deadline &d);
  Z3_lbool run_apart(const std::vector<Z3_ast> &assumptions, const Deadline &d);
  // The model's values of ts (null where it has none), from wherever the last check ran,
  // held by keep_.
  std::vector<Z3_ast> evaluated(const std::vector<Z3_ast> &ts);

  Z3_context z_;
  Z3Pool keep_;
  std::vector<Z3_ast> base_;
  std::unordered_map<Z3_ast, Z3_ast> guarded_;  // literal -> formula
  bool from_scratch_ = false;
  Z3Ref<Z3_solver> s_, last_;
  std::vector<Z3_ast> last_assumed_;
  Z3Ref<Z3_model> model_;
  std::shared_ptr<Apart> apart_;  // of the last check that ran apart and finished
};

// Whether any of parts needs_own_solver.
bool needs_own_solver(Z3_context z, const std::vector<Z3_ast> &parts);
// Z3's answer for the conjunction of parts from a fresh solver; from_scratch as for Checker.
Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, bool from_scratch,
                     const Deadline &d);
Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, const Deadline &d);

// The uninterpreted functions (constants included) that occur in formulas.
SymbolSet symbols_of(Z3_context z, const std::vector<Z3_ast> &parts);
// "a (Int), f (Int -> Bool)" for up to a few of the symbols.
std::string describe(Z3_context z, const SymbolSet &symbols);

// A checker over B that finds which of a set of literals B's refutation needs, guarding
// each literal once however often it is asked about.
class Refuter {
 public:
  Refuter(Z3_context z, const std::vector<Z3_ast> &b, bool from_scratch)
      : z_(z), checker_(z, b, from_scratch) {}
  Checker &checker() { return checker_; }
  // Of literals that together contradict B, a subset that still does: the core first,
  // then each literal dropped in turn, strict comparisons made non-strict and bounds on
  // numbers moved as far as the refutation allows, while the budget lasts. None when the
  // literals do not contradict B.
  std::optional<std::vector<Z3_ast>> needed(Z3Pool &keep, const std::vector<Z3_ast> &literals,
                                            const Deadline &d);

 private:
  Z3_ast guard(Z3_ast literal);

  Z3_context z_;
  Checker checker_;
  std::unordered_map<Z3_ast, Z3_ast> guard_of_, literal_of_;
};

// What a conjunction of shared literals is made of: the atoms of both sides over shared
// symbols and comparisons between shared terms, and the shared terms a model may bound.
struct CandidateLiterals {
  std::vector<Z3_ast> literals;
  std::vector<Z3_ast> terms;
};
CandidateLiterals candidates(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &a,
                             const std::vector<Z3_ast> &b, const SymbolSet &shared);

// Comparisons of the shared floating-point terms with zero and with the floating-point
// numbers of A and B, and their classes (NaN, infinite, negative): the literals a proof
// over floating point passes between the sides, which no elimination can give.
std::vector<Z3_ast> float_literals(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &a,
                                   const std::vector<Z3_ast> &b, const SymbolSet &shared);

// Literals over the shared symbols that A (the formulas of ca) implies and that
// contradict B, as few as the budget finds. None when no conjunction of such literals
// separates A from B.
std::optional<std::vector<Z3_ast>> separating_literals(Z3_context z, Z3Pool &keep, Checker &ca,
                                                       Refuter &rb, const CandidateLiterals &cands,
                                                       const Deadline &d);
// A disjunction of such conjunctions: each model of A that the cubes so far miss gives the
// candidates it makes true, and of them what B's refutation needs is the next cube. None
// when a model's literals do not contradict B or the cubes grow too many.
std::optional<std::vector<std::vector<Z3_ast>>> separating_cubes(Z3_context z, Z3Pool &keep,
                                                                 Checker &ca, Refuter &rb,
                                                                 const CandidateLiterals &cands,
                                                                 const Deadline &d);
// f (which contradicts B) weakened: of each disjunct the conjuncts B's refutation needs
// (equalities of ordered sorts split into two inequalities). Null when f does not
// contradict B within the budget.
Z3_ast weakest_part(Z3_context z, Z3Pool &keep, Z3_ast f, Refuter &rb, const Deadline &d);

// Calls visit for every number and every application in the formulas (outside
// quantifiers) that speaks only of the given symbols, each once, in the order first met,
// arguments before the terms over them.
void for_each_term_over(Z3_context z, const std::vector<Z3_ast> &formulas, const SymbolSet &symbols,
                        const std::function<void(Z3_ast)> &visit);
// Whether a term is a value: a number, or a constant the theory defines (true, +zero, a
// rounding mode, ...).
bool is_value(Z3_context z, Z3_ast a);
// The non-Boolean terms of the formulas that speak only of the given symbols (outside
// quantifiers), numbers included, each once, in the order first met, arguments before the
// terms over them.
std::vector<Z3_ast> terms_over(Z3_context z, const std::vector<Z3_ast> &formulas,
                               const SymbolSet &symbols);

// f (a conjunction of universally closed clauses) with the predicates of `local` that
// occur at most once per clause eliminated by resolution, which (exists those predicates.
// f) is equivalent to; f itself where it is not made of such clauses. Stops when d passes.
// Existential quantifiers outside the universal ones become fresh constants, added to
// skolems, which the answer mentions free (they are to be quantified like A's own).
Z3_ast without_local_predicates(Z3_context z, Z3Pool &keep, Z3_ast f, const SymbolSet &local,
                                const Deadline &d, std::vector<Z3_app> &skolems);

// Of a quantified conjunction of clauses ((exists c. (and ...)), as the projection of
// clauses gives it), the conjuncts B's refutation needs, c kept quantified where they
// mention it; null where f is not such a conjunction or all of it is needed.
Z3_ast needed_clauses(Z3_context z, Z3Pool &keep, Z3_ast f, Refuter &rb, const Deadline &d);

// A formula over the symbols of parts except `local` that the existential closure of their
// conjunction over `local` implies, and that says all of it the shared terms can express:
// local functions, reads of local arrays and shared functions applied to local terms are
// replaced by Ackermann's reduction (the shared terms of parts and context standing for the
// local arguments), then the constants are eliminated. Null with why set when it fails.
// Gives up (why says so) when d passes or a stop is asked before elimination starts.
MSAT_ENGINE_VISIBLE Z3_ast project(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts,
                                   const SymbolSet &local, const std::vector<Z3_ast> &context,
                                   const Deadline &d, std::string &why);

// What elimination (interpolation's projection, msat_existentially_quantify) is built from.
// The conjunction of parts (true for none), held by keep where it is made.
Z3_ast conjunction_of(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts);
bool has_quantifier(Z3_context z, Z3_ast root);
// The formula a tactic's subgoals stand for: the disjunction of their conjunctions, those
// decided unsatisfiable left out (false for none), held by keep.
Z3_ast subgoals_formula(Z3_context z, Z3Pool &keep, Z3_apply_result result);
// Z3's quantifier elimination of q (an existential closure), after simplification and the
// definitions it holds, then simplified, with the stand-ins `from` put back as `to`, held by
// keep; within d, and stopped by a stop watcher of the calling thread. Null with why set
// when it fails or is stopped. Which of Z3's procedures runs where: see its definition.
MSAT_ENGINE_VISIBLE Z3_ast eliminate(Z3_context z, Z3Pool &keep, Z3_ast q,
                                     const std::vector<Z3_ast> &from, const std::vector<Z3_ast> &to,
                                     const Deadline &d, std::string &why);

}  // namespace msat_engine::itp
