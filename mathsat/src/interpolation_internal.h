// The pieces interpolation is made of: checks on a solver of their own, the search for a
// conjunction of shared literals, quantifier elimination, and the operators a handed-out
// term may contain.
#pragma once

#include <z3.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bounded_run.h"
#include "internal_operators.h"
#include "subterms.h"
#include "text_internal.h"
#include "z3_ref.h"

namespace msat_engine::itp {

using symbol_set = std::unordered_set<Z3_func_decl>;

// A Z3 solver of its own over fixed formulas (the environment's solver keeps the state of
// the last check), checked under assumptions with a time budget per check.
//
// Z3's incremental solver takes floating point through its own theory, which can run far
// beyond any budget without heeding an interrupt; formulas with floating point are
// therefore checked from scratch each time by Z3's default tactic (bit-blasting), with the
// assumed formulas asserted outright, and the core of such a check is all it assumed.
class Checker {
 public:
  Checker(Z3_context z, const std::vector<Z3_ast> &base);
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

 private:
  Z3_lbool run(Z3_solver s, const std::vector<Z3_ast> &assumptions, const Deadline &d);

  Z3_context z_;
  z3_pool keep_;
  std::vector<Z3_ast> base_;
  std::unordered_map<Z3_ast, Z3_ast> guarded_;  // literal -> formula
  bool from_scratch_ = false;
  z3_ref<Z3_solver> s_, last_;
  std::vector<Z3_ast> last_assumed_;
  z3_ref<Z3_model> model_;
};

// Z3's answer for the conjunction of parts from a fresh solver.
Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, const Deadline &d);

// The uninterpreted functions (constants included) that occur in formulas.
symbol_set symbols_of(Z3_context z, const std::vector<Z3_ast> &parts);
// "a (Int), f (Int -> Bool)" for up to a few of the symbols.
std::string describe(Z3_context z, const symbol_set &symbols);

// Literals over the shared symbols that A implies and that contradict B, as few as the
// budget finds: atoms of both sides and comparisons between shared terms. Empty when no
// conjunction of such literals separates A from B.
std::optional<std::vector<Z3_ast>> separating_literals(Z3_context z, z3_pool &keep,
                                                       const std::vector<Z3_ast> &a,
                                                       const std::vector<Z3_ast> &b,
                                                       const symbol_set &shared, const Deadline &d);
// The conjuncts of f (equalities of ordered sorts split into two inequalities), as few of
// them as still contradict b within the budget; none when f and b are consistent.
std::optional<std::vector<Z3_ast>> weakest_part(Z3_context z, z3_pool &keep, Z3_ast f,
                                                const std::vector<Z3_ast> &b, const Deadline &d);

// The formula over the symbols of parts except `local` that is equivalent to the
// existential closure of their conjunction over `local` (local functions replaced by
// Ackermann's reduction), or null with why set.
Z3_ast project(Z3_context z, z3_pool &keep, const std::vector<Z3_ast> &parts,
               const symbol_set &local, const Deadline &d, std::string &why);

}  // namespace msat_engine::itp
