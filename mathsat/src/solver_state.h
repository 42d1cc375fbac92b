// What an environment keeps for solving: the Z3 solver, the assertion stack and what the
// last check left behind.
#pragma once

#include <z3.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "mathsat.h"

namespace msat_engine {

struct Assertion {
  Z3_ast formula;
  int itp_group;  // the interpolation group current when it was asserted
  // With unsat_core_generation: the fresh literal the formula was asserted under
  // (tracker => formula), assumed in every check so the core names it. Referenced by the
  // SolverState; null otherwise.
  Z3_ast tracker = nullptr;
  bool opaque = false;  // mentions an operator Z3 cannot decide (a SAT answer is unknown)
  std::size_t levels = 0;  // how deep the formula nests (checks of deep ones need a deep stack)
};

// A fresh literal standing for a non-literal assumption (proxy => assumption is asserted at
// depth backtrack points), so Z3 only ever sees literals as assumptions and the core can be
// mapped back to the terms as given.
struct AssumptionProxy {
  Z3_ast literal;
  std::size_t depth;
};

struct SolverState {
  Z3_context z = nullptr;  // set when the solver is made
  Z3_solver solver = nullptr;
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
  Z3_model model = nullptr;                   // referenced; after SAT with model_generation
  std::vector<Z3_ast> unsat_core;             // after UNSAT: asserted formulas, in order
  std::vector<Z3_ast> unsat_assumptions;      // after UNSAT: assumptions as given
  // After UNSAT: the asserted formulas a core of interpolation's own uses, once it made one
  // (the interpolants of one check share it).
  std::vector<Z3_ast> interpolation_core;
  std::unordered_map<Z3_ast, AssumptionProxy> proxies;  // keys and literals referenced

  SolverState() = default;
  SolverState(const SolverState &) = delete;
  SolverState &operator=(const SolverState &) = delete;
  ~SolverState();
};

}  // namespace msat_engine
