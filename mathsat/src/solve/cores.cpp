// What an unsatisfiable check leaves (core, responsible assumptions, lemmas) and statistics.
#include <cstdio>

#include "solve/solving.h"

using namespace msat_engine;

namespace {

// Terms the last check left for the caller (count set), once it is known to be unsatisfiable.
msat_term *left_by_unsat_check(Env &env, const char *what, const std::vector<Z3_ast> &terms,
                               size_t *count) {
  require_unsat_last_check(env, what);
  msat_term *out = give_terms(*env.ctx, terms);
  *count = terms.size();
  return out;
}

}  // namespace

extern "C" {

MSAT_API msat_term *msat_get_unsat_core(msat_env e, size_t *core_size) {
  MSAT_PROBE_ARRAY(core_size, e);
  if (core_size != nullptr) *core_size = 0;
  return guarded<msat_term *>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (core_size == nullptr) throw EngineError{"msat_get_unsat_core: null count pointer"};
    if (!option_on(env, "unsat_core_generation"))
      throw EngineError{
          "msat_get_unsat_core: unsat core generation is not enabled (set the "
          "option \"unsat_core_generation\" to \"true\")"};
    return left_by_unsat_check(env, current_call.api, env.solving.unsat_core, core_size);
  });
}

// After an unsatisfiable msat_solve_with_assumptions: the assumptions (as given) that the
// refutation used. After one without assumptions the answer is the empty set.
MSAT_API msat_term *msat_get_unsat_assumptions(msat_env e, size_t *num_assumptions) {
  MSAT_PROBE_ARRAY(num_assumptions, e);
  if (num_assumptions != nullptr) *num_assumptions = 0;
  return guarded<msat_term *>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (num_assumptions == nullptr)
      throw EngineError{"msat_get_unsat_assumptions: null count pointer"};
    return left_by_unsat_check(env, current_call.api, env.solving.unsat_assumptions,
                               num_assumptions);
  });
}

// Z3 does not expose the theory lemmas its search learnt, and a lemma must be a valid
// formula: the answer is the (correct) empty set rather than anything made up.
MSAT_API msat_term *msat_get_theory_lemmas(msat_env e, size_t *num_lemmas) {
  MSAT_PROBE_ARRAY(num_lemmas, e);
  if (num_lemmas != nullptr) *num_lemmas = 0;
  return guarded<msat_term *>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (num_lemmas == nullptr) throw EngineError{"msat_get_theory_lemmas: null count pointer"};
    return give_terms(*env.ctx, {});
  });
}

// One "name value" line per statistic of the solver's last search.
MSAT_API char *msat_get_search_stats(msat_env e) {
  MSAT_PROBE(char *, e);
  return guarded<char *>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    Z3_context z = env.z();
    Z3_solver s = ensure_solver(env);
    Z3Ref<Z3_stats> stats(z, Z3_solver_get_statistics(z, s));
    check_z3(z);
    if (!stats) throw EngineError{"msat_get_search_stats: no statistics"};
    std::string text;
    unsigned n = Z3_stats_size(z, stats);
    for (unsigned i = 0; i < n; ++i) {
      const char *key = Z3_stats_get_key(z, stats, i);
      std::string name = key != nullptr ? key : "?";
      for (char &ch : name)
        if (ch == ' ') ch = '-';
      text += name;
      text += ' ';
      if (Z3_stats_is_uint(z, stats, i)) {
        text += std::to_string(Z3_stats_get_uint_value(z, stats, i));
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", Z3_stats_get_double_value(z, stats, i));
        text += buf;
      }
      text += '\n';
    }
    return give_text(text);
  });
}

}  // extern "C"
