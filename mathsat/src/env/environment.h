// Environments and configurations: what a msat_env and a msat_config stand for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>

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

// Refuses h, a handle that is not one of env's context, with the text require_same_context
// gives it (what naming the parameter).
[[noreturn]] void refuse_in(Env &env, std::uint64_t h, ObjectKind k, const std::string &what);

// The Z3 object of a handle for a call inside env's context: a handle of that context costs a
// compare, any other is refused as require_same_context refuses it. what is the text naming
// the parameter, or a function making it: it is only made for a refusal.
template <class What>
[[noreturn, gnu::noinline, gnu::cold]] void refuse_with(Env &env, std::uint64_t h, ObjectKind k,
                                                        const What &what) {
  if constexpr (std::is_invocable_v<const What &>)
    refuse_in(env, h, k, what());
  else
    refuse_in(env, h, k, what);
}
template <class What>
Z3_ast object_in(Env &env, std::uint64_t h, ObjectKind k, const What &what) {
  if (Z3_ast a = own_object(*env.ctx, h, k)) [[likely]]
    return a;
  refuse_with(env, h, k, what);
}
template <class What>
Z3_ast term_in(Env &env, msat_term t, const What &what) {
  return object_in(env, bits_of(t.repr), ObjectKind::term, what);
}
template <class What>
Z3_sort type_in(Env &env, msat_type t, const What &what) {
  return reinterpret_cast<Z3_sort>(object_in(env, bits_of(t.repr), ObjectKind::type, what));
}
template <class What>
Z3_func_decl decl_in(Env &env, msat_decl d, const What &what) {
  return reinterpret_cast<Z3_func_decl>(object_in(env, bits_of(d.repr), ObjectKind::decl, what));
}

}  // namespace msat_engine
