// What an environment keeps for solving: the Z3 solver, the assertion stack and what the
// last check left behind.
#pragma once

#include <z3.h>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/z3_ref.h"
#include "mathsat.h"

namespace msat_engine {

struct Assertion {
  Z3_ast formula;
  int itp_group;  // the interpolation group current when it was asserted
  // With unsat_core_generation: the fresh literal the formula was asserted under
  // (tracker => formula), assumed in every check so the core names it; null otherwise.
  Z3Ref<Z3_ast> tracker;
  bool opaque = false;  // mentions an operator Z3 cannot decide (a SAT answer is unknown)
  // Mentions floating point or non-linear real arithmetic, which checks give to a solver of
  // their own (see CheckRunner). Such a formula is not asserted into the environment's Z3
  // solver: Z3's incremental core would bit-blast floating point at the next push, for
  // minutes and deaf to any stop request.
  bool own_solver = false;
  std::size_t levels = 0;  // how deep the formula nests (checks of deep ones need a deep stack)
};

// A fresh literal standing for a non-literal assumption (proxy => assumption is asserted at
// depth backtrack points), so Z3 only ever sees literals as assumptions and the core can be
// mapped back to the terms as given.
struct AssumptionProxy {
  Z3Ref<Z3_ast> assumption;  // keeps the map's key alive
  Z3Ref<Z3_ast> literal;
  std::size_t depth;
  bool own_solver = false;  // its definition is not in the Z3 solver (see Assertion)
};

class OwnContext;

// The proof of the last check when that check ran in a Z3 context of its own: the context
// stays while the proof may be asked for (it is translated into the environment's context
// only then).
struct ProofApart {
  std::shared_ptr<OwnContext> own;
  Z3Ref<Z3_ast> proof;     // in own's context; released before own (members go in reverse)
  std::size_t levels = 0;  // how deep the check's formulas nest
};

struct SolverState {
  Z3Ref<Z3_solver> solver;
  std::vector<Assertion> assertions;  // in the order asserted
  std::vector<std::size_t> frames;    // assertions.size() at each backtrack point

  // Interpolation groups: handed out by msat_create_itp_group, the current one tags
  // every formula asserted while it is current.
  int current_itp_group = 0;
  int next_itp_group = 1;

  msat_termination_test stop_test = nullptr;
  void *stop_data = nullptr;

  msat_result last_result = MSAT_UNKNOWN;

  // What the last check left (all released or cleared when the next check starts, on pop
  // and on reset).
  Z3Ref<Z3_model> model;                  // after SAT with model_generation
  std::vector<Z3_ast> unsat_core;         // after UNSAT: asserted formulas, in order
  std::vector<Z3_ast> unsat_assumptions;  // after UNSAT: assumptions as given
  ProofApart proof_apart;                 // after UNSAT with proofs, of a check apart
  // After UNSAT: the asserted formulas a core of interpolation's own uses, once it made one
  // (the interpolants of one check share it).
  std::vector<Z3_ast> interpolation_core;
  // After UNSAT: the last interpolant handed out, the groups of its A and how many formulas
  // were asserted then, so that the next cut of a sequence (A grown by groups) starts from
  // it.
  Z3Ref<Z3_ast> last_interpolant;
  std::vector<int> last_interpolant_groups;
  std::size_t last_interpolant_assertions = 0;
  std::unordered_map<Z3_ast, AssumptionProxy> proxies;

  SolverState() = default;
  SolverState(const SolverState &) = delete;
  SolverState &operator=(const SolverState &) = delete;
};

}  // namespace msat_engine
