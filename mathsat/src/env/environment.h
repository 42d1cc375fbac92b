// Environments and configurations: what a msat_env and a msat_config stand for.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/context.h"
#include "mathsat.h"
#include "solve/solver_state.h"

namespace msat_engine {

struct Config {
  std::map<std::string, std::string> options;  // the options set, as given
};

struct Env {
  std::shared_ptr<Context> ctx;
  std::map<std::string, std::string> options;  // copied from the configuration
  std::string last_error;
  bool last_error_is_null = false;  // only the probe makes msat_last_error_message answer null
  SolverState solving;              // declared last: destroyed first, while the context lives
  Z3_context z() const { return ctx->z; }
};

inline Env *env_of(msat_env e) { return object_of<Env>(e.repr, ObjectKind::env); }
inline Config *config_of(msat_config c) { return object_of<Config>(c.repr, ObjectKind::config); }

// The environment behind e (its context entered for this call); throws EngineError
// ("what: null environment", "what: the environment was destroyed", ...) for any other.
Env &require_env(msat_env e, const char *what);

// Throws EngineError unless the handle is non-null and belongs to env's context (terms of
// sibling environments do; msat_make_copy_from is the way across contexts).
void require_same_context(Env &env, msat_term t, const char *what);
void require_same_context(Env &env, msat_type t, const char *what);
void require_same_context(Env &env, msat_decl d, const char *what);

// The Z3 term of t for a call inside env's context: a handle of that context costs a compare,
// any other is refused as require_same_context refuses it.
inline Z3_ast term_in(Env &env, msat_term t, const char *what) {
  if (Z3_ast a = own_object(*env.ctx, bits_of(t.repr), ObjectKind::term)) return a;
  require_same_context(env, t, what);
  return ast_of(t);
}

}  // namespace msat_engine
