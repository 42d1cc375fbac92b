// All-SAT: every assignment of the important atoms that extends to a model of the assertions.
//
// No blocking clauses: each check assumes a prefix of a known model with the next atom
// flipped, so the subproblems partition the assignments still to find, every check but the
// failing ones yields a new model, and Z3 never sees a growing clause set (which made
// blocking-clause enumeration quadratic). The checks run in a scope of their own, popped at
// the end, so the assertions are as before; checks in a Z3 context of their own (floating
// point, non-linear reals) keep the proxies' definitions there and leave the environment's
// solver untouched.
#include <algorithm>
#include <limits>
#include <optional>

#include "solve/solving.h"

namespace msat_engine {
namespace {

struct Scope {
  Z3_context z;
  Z3_solver s;
  Scope(Z3_context zc, Z3_solver solver) : z(zc), s(solver) {
    Z3_solver_push(z, s);
    check_z3(z);
  }
  ~Scope() { Z3_solver_pop(z, s, 1); }
};

int all_sat(Env &env, msat_term *important, std::size_t n, msat_all_sat_model_callback func,
            void *data) {
  Context &c = *env.ctx;
  Z3_context z = env.z();
  SolverState &st = env.solving;
  if (func == nullptr) throw EngineError{"msat_all_sat: null callback"};
  if (important == nullptr && n != 0) throw EngineError{"msat_all_sat: null atom array"};
  bool opaque = false, own_solver = asserts_for_own_solver(st);
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_boolean(env, important[i], "msat_all_sat"))
      throw EngineError{"msat_all_sat: important atom " + std::to_string(i) + " is not Boolean"};
    opaque = opaque || mentions_opaque_operator(c, ast_of(important[i]));
    own_solver = own_solver || needs_own_solver(z, ast_of(important[i]));
  }
  for (const Assertion &a : st.assertions) opaque = opaque || a.opaque;
  if (opaque)
    throw EngineError{
        "msat_all_sat: the formulas use exp/log, which Z3 cannot decide: the models cannot "
        "be enumerated"};

  Z3_solver s = ensure_solver(env);
  forget_last_check(st);

  // What the callback receives: the atom or msat_make_not of it, as handles made once.
  std::vector<msat_term> positive(important, important + n), negative(n), reported(n);
  for (std::size_t i = 0; i < n; ++i)
    negative[i] = term_handle(c, Z3_mk_not(z, ast_of(important[i])));

  std::vector<Z3_ast> atoms(n);
  for (std::size_t i = 0; i < n; ++i) atoms[i] = ast_of(important[i]);
  std::optional<Scope> scope;  // before the runner: its worker is gone before the pop
  CheckRunner runner(env, own_solver);
  runner.levels =
      std::max(runner.levels, deep::term_depth(z, atoms.data(), atoms.size(), deep::max_levels));
  if (!runner.apart()) scope.emplace(z, s);
  // Z3 compacts every model it hands out, most of the cost of a model here, where only the
  // values of the atoms are read: the enumeration's models stay as Z3 made them.
  runner.set_model_compaction(false);

  // Z3 assumes literals; an atom that is not a Boolean constant gets a proxy p = atom.
  std::vector<Ref> held;
  std::vector<Z3_ast> lit_pos(n), lit_neg(n);
  for (std::size_t i = 0; i < n; ++i) {
    Z3_ast a = ast_of(important[i]);
    if (is_bool_constant(z, a)) {
      lit_pos[i] = a;
      lit_neg[i] = ast_of(negative[i]);
    } else {
      Ref p = fresh_bool(z, "quiltbind.allsat");
      Ref definition(z, Z3_mk_eq(z, p, a));
      check_z3(z);
      runner.define(definition);
      Ref np(z, Z3_mk_not(z, p));
      check_z3(z);
      lit_pos[i] = p;
      lit_neg[i] = np;
      held.push_back(std::move(p));
      held.push_back(std::move(np));
    }
  }

  std::vector<Z3_ast> assumptions = tracker_literals(st);
  const std::size_t base = assumptions.size();
  assumptions.reserve(base + n);
  auto satisfiable = [&] {
    bool stopped = false;
    Z3_lbool r =
        runner.check(assumptions.data(), static_cast<unsigned>(assumptions.size()), &stopped);
    if (stopped) throw EngineError{std::string("msat_all_sat: ") + interrupted_message};
    check_z3(z);
    if (r == Z3_L_UNDEF) {
      throw EngineError{"msat_all_sat: the solver answered unknown: " + runner.reason_unknown()};
    }
    return r == Z3_L_TRUE;
  };
  // rows[k]: the assignment found at depth k of the search (an atom Z3 left unassigned is
  // free: false is as good as any value).
  std::vector<std::vector<char>> rows;
  auto read_model = [&](std::size_t depth) {
    if (rows.size() <= depth) rows.emplace_back(n);
    rows[depth] = runner.true_constants(lit_pos);
  };
  int count = 0;
  auto report = [&](std::size_t depth) {
    const std::vector<char> &row = rows[depth];
    for (std::size_t j = 0; j < n; ++j) reported[j] = row[j] ? positive[j] : negative[j];
    if (count < std::numeric_limits<int>::max()) ++count;
    return func(n == 0 ? nullptr : reported.data(), static_cast<int>(n), data) != 0;
  };

  if (!satisfiable()) return 0;
  read_model(0);
  if (!report(0)) return count;
  // next[k]: the next atom to flip below the model of depth k.
  std::vector<std::size_t> next{0};
  while (!next.empty()) {
    std::size_t depth = next.size() - 1;
    std::size_t i = next[depth]++;
    if (i >= n) {
      next.pop_back();
      continue;
    }
    const std::vector<char> &row = rows[depth];
    assumptions.resize(base);
    for (std::size_t j = 0; j < i; ++j) assumptions.push_back(row[j] ? lit_pos[j] : lit_neg[j]);
    assumptions.push_back(row[i] ? lit_neg[i] : lit_pos[i]);
    if (!satisfiable()) continue;
    read_model(depth + 1);
    if (!report(depth + 1)) return count;
    next.push_back(i + 1);
  }
  return count;
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API int msat_all_sat(msat_env e, msat_term *important, size_t num_important,
                          msat_all_sat_model_callback func, void *user_data) {
  MSAT_PROBE(int, e, important, num_important, func, user_data);
  return guarded<int>(env_of(e), [&] {
    return all_sat(require_env(e, current_call.api), important, num_important, func, user_data);
  });
}

}  // extern "C"
