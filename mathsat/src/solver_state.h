// What an environment keeps for solving: the Z3 solver, the assertion stack and what the
// last check left behind.
#pragma once

#include <z3.h>

#include <cstddef>
#include <vector>

#include "mathsat.h"

namespace msat_engine {

struct Assertion {
  Z3_ast formula;
  int itp_group;  // the interpolation group current when it was asserted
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

  SolverState() = default;
  SolverState(const SolverState &) = delete;
  SolverState &operator=(const SolverState &) = delete;
  ~SolverState();
};

}  // namespace msat_engine
