// Contexts, handles, caller-owned memory, errors and versions.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine.h"

namespace msat_engine {

namespace {

// Z3 would otherwise abort the process; the code stays readable through Z3_get_error_code
// until the next API call, which is all check_z3 needs.
void record_z3_error(Z3_context, Z3_error_code) {}

template <class Handle>
Handle handle_for(Context &c, Z3_ast a, const char *what) {
  if (a == nullptr) {
    check_z3(c.z);  // a failed Z3 call explains itself better than we can
    throw engine_error{std::string("internal error: no ") + what};
  }
  auto [it, inserted] = c.nodes.try_emplace(a, Node{a, &c});
  if (inserted) Z3_inc_ref(c.z, a);
  return Handle{&it->second};
}

}  // namespace

std::shared_ptr<Context> make_context(bool proofs, bool unsat_cores) {
  // Z3 writes warnings (an unknown logic in parsed text, say) to the standard error; the
  // engine never prints.
  // Its printer also merges nested conjunctions (and the like) into one, which would make
  // printed text read back as another term.
  static std::once_flag configured;
  std::call_once(configured, [] {
    Z3_global_param_set("warning", "false");
    Z3_global_param_set("pp.flat_assoc", "false");
  });
  Z3_config cfg = Z3_mk_config();
  if (cfg == nullptr) throw engine_error{"cannot create a Z3 configuration"};
  Z3_set_param_value(cfg, "model", "true");
  Z3_set_param_value(cfg, "proof", proofs ? "true" : "false");
  Z3_set_param_value(cfg, "unsat_core", unsat_cores ? "true" : "false");
  Z3_context z = Z3_mk_context_rc(cfg);
  Z3_del_config(cfg);
  if (z == nullptr) throw engine_error{"cannot create a Z3 context"};
  Z3_set_error_handler(z, record_z3_error);
  Z3_set_ast_print_mode(z, Z3_PRINT_SMTLIB2_COMPLIANT);
  auto c = std::make_shared<Context>();
  c->z = z;
  c->proof_generation = proofs;
  return c;
}

Context::~Context() {
  if (z == nullptr) return;
  // The handles' references go first: releasing a term frees what only it holds, level by
  // level, in time linear in the term. Left to Z3_del_context, a deep term costs one sweep
  // over all that is left per level of nesting.
  for (auto &[a, node] : nodes) Z3_dec_ref(z, a);
  nodes.clear();
  Z3_del_context(z);
}

void check_z3(Z3_context z) {
  Z3_error_code code = Z3_get_error_code(z);
  if (code == Z3_OK) return;
  const char *msg = Z3_get_error_msg(z, code);
  engine_error err{msg != nullptr && *msg ? std::string(msg) : std::string("Z3 error")};
  // Some Z3 calls (its parser among them) do not clear the code on entry: a failure once
  // read must not show up again after a later call that succeeded.
  Z3_set_error(z, Z3_OK);
  throw err;
}

msat_term term_handle(Context &c, Z3_ast a) { return handle_for<msat_term>(c, a, "term"); }

msat_type type_handle(Context &c, Z3_sort s) {
  return handle_for<msat_type>(c, s == nullptr ? nullptr : Z3_sort_to_ast(c.z, s), "type");
}

msat_decl decl_handle(Context &c, Z3_func_decl d) {
  return handle_for<msat_decl>(c, d == nullptr ? nullptr : Z3_func_decl_to_ast(c.z, d),
                               "declaration");
}

namespace {

void require_in(Env &env, const void *repr, const char *what, const char *kind) {
  if (repr == nullptr) throw engine_error{std::string(what) + ": null " + kind};
  if (node_of(repr)->ctx != env.ctx.get())
    throw engine_error{std::string(what) + ": the " + kind +
                       " belongs to an unrelated environment"};
}

}  // namespace

void require_same_context(Env &env, msat_term t, const char *what) {
  require_in(env, t.repr, what, "term");
}
void require_same_context(Env &env, msat_type t, const char *what) {
  require_in(env, t.repr, what, "type");
}
void require_same_context(Env &env, msat_decl d, const char *what) {
  require_in(env, d.repr, what, "declaration");
}

void record_error(Env *env, const char *message) {
  if (env == nullptr) return;
  env->last_error = message != nullptr ? message : "";
  env->last_error_is_null = false;
}

void *give_memory(std::size_t bytes) {
  // calloc: the memory is then defined even before the caller fills it.
  void *p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  probe::note_alloc(p);
  return p;
}

char *give_text(const std::string &s) {
  auto *p = static_cast<char *>(give_memory(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

msat_term *give_terms(Context &c, const std::vector<Z3_ast> &terms) {
  // Handles first: making one can throw, and nothing must be allocated by then.
  std::vector<msat_term> handles;
  handles.reserve(terms.size());
  for (Z3_ast a : terms) handles.push_back(term_handle(c, a));
  auto *out = static_cast<msat_term *>(give_memory(handles.size() * sizeof(msat_term)));
  for (std::size_t i = 0; i < handles.size(); ++i) out[i] = handles[i];
  return out;
}

}  // namespace msat_engine

using namespace msat_engine;

namespace {
constexpr const char *mathsat_version = "5.6.10";
}

extern "C" {

MSAT_API char *msat_get_version(void) {
  MSAT_PROBE0(char *);
  return guarded<char *>(nullptr, [&] {
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    Z3_get_version(&major, &minor, &build, &revision);
    std::string text = std::string("MathSAT5 version ") + mathsat_version +
                       " (quiltbind " QUILTBIND_VERSION " engine over Z3 " +
                       std::to_string(major) + "." +
                       std::to_string(minor) + "." + std::to_string(build) + ")";
    return give_text(text);
  });
}

MSAT_API const char *msat_get_version_id(void) {
  MSAT_PROBE0(const char *);
  static const std::string id = std::string("quiltbind-engine-") + mathsat_version;
  return id.c_str();
}

MSAT_API const char *msat_last_error_message(msat_env e) {
  MSAT_PROBE(const char *, e);
  Env *env = env_of(e);
  if (env == nullptr) return nullptr;
  if (env->last_error_is_null) return nullptr;
  return env->last_error.c_str();
}

MSAT_API void msat_free(void *mem) {
  // The probe's record of this call is note_free's "msat_free" event (one per release, as
  // for the releases the engine makes itself); an answer armed for msat_free keeps the
  // memory.
  if (MSAT_PROBE_ACTIVE()) {
    probe::note_free(mem);
    if (probe::take_armed("msat_free")) return;
  }
  std::free(mem);
}

}  // extern "C"

namespace msat_engine {

Env &require_env(msat_env e, const char *what) {
  Env *env = env_of(e);
  if (env == nullptr) throw engine_error{std::string(what) + ": null environment"};
  return *env;
}

}  // namespace msat_engine
