// Proofs of unsatisfiability, as Z3 records them. A Z3 proof step is an application whose
// arguments are its premises (proof steps) followed by its conclusion (a formula); a proof
// node mirrors that exactly: a rule node's children are its premises in Z3's order and, last,
// a term node for the conclusion. Term nodes have no children, the name "term", and answer
// their formula through msat_proof_get_term. Nodes are made on first visit, one per distinct
// Z3 object, so a proof shared as a DAG is walked as a DAG and never copied.
#include <memory>
#include <unordered_map>

#include "solve/solving.h"
#include "text/text.h"

namespace msat_engine {
namespace {

struct ProofManager;

struct ProofNode {
  ProofManager *manager = nullptr;
  Z3_ast ast = nullptr;
  bool term = false;
  std::size_t id = 0;
  std::string name;
  bool expanded = false;
  std::vector<ProofNode *> children;
};

// Owns the proof (one Z3 reference on its root keeps every step alive) and the context, so
// that the proof outlives later checks and even the environment.
struct ProofManager {
  std::shared_ptr<Context> ctx;
  Z3Ref<Z3_ast> root;
  Z3_sort proof_sort = nullptr;
  std::unordered_map<Z3_ast, std::unique_ptr<ProofNode>> nodes;
  std::vector<ProofNode *> by_id{nullptr};  // a node's handle carries its id
  std::uint64_t slot = 0;                   // handle bits of the manager's slot

  ProofManager(std::shared_ptr<Context> c, Z3_ast r)
      : ctx(std::move(c)), root(ctx->z, r), proof_sort(Z3_get_sort(ctx->z, r)) {}

  ProofNode *node(Z3_ast a) {
    auto it = nodes.find(a);
    if (it != nodes.end()) return it->second.get();
    Z3_context z = ctx->z;
    bool term = !Z3_is_eq_sort(z, Z3_get_sort(z, a), proof_sort);
    std::string name = "term";
    if (!term) {
      Z3_func_decl d = text::head_of(z, a);
      name = d != nullptr ? text::decl_name(z, d) : "unknown";
    }
    auto n = std::make_unique<ProofNode>();
    n->manager = this;
    n->ast = a;
    n->term = term;
    n->id = by_id.size();
    n->name = std::move(name);
    ProofNode *out = n.get();
    by_id.push_back(out);
    nodes.emplace(a, std::move(n));
    return out;
  }

  void expand(ProofNode &n) {
    if (n.expanded) return;
    std::vector<ProofNode *> kids;
    if (!n.term && Z3_get_ast_kind(ctx->z, n.ast) == Z3_APP_AST) {
      Z3_app app = Z3_to_app(ctx->z, n.ast);
      for (unsigned i = 0, k = Z3_get_app_num_args(ctx->z, app); i < k; ++i)
        kids.push_back(node(Z3_get_app_arg(ctx->z, app, i)));
    }
    n.children = std::move(kids);
    n.expanded = true;
  }
};

ProofManager &require_manager(msat_proof_manager m, const char *what) {
  return require_object<ProofManager>(m.repr, ObjectKind::proof_manager, what);
}

msat_proof handle_of(const ProofNode *n) {
  if (n == nullptr) return msat_proof{nullptr};
  return msat_proof{repr_of(make_handle_bits(ObjectKind::proof, n->manager->slot, n->id))};
}

ProofNode &require_proof(msat_proof p, const char *what) {
  const std::uint64_t h = bits_of(p.repr);
  if (kind_bits_of(h) == ObjectKind::proof) {
    if (auto *pm = static_cast<ProofManager *>(slot_object(h, ObjectKind::proof_manager))) {
      const std::size_t id = h & handle_bits::index_mask;
      if (id < pm->by_id.size() && pm->by_id[id] != nullptr) {
        enter(*pm->ctx);
        return *pm->by_id[id];
      }
    }
  }
  refuse(h, ObjectKind::proof, what);
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_proof_manager msat_get_proof_manager(msat_env e) {
  MSAT_PROBE(msat_proof_manager, e);
  return guarded<msat_proof_manager>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    auto opt = env.options.find("proof_generation");
    if (opt == env.options.end() || opt->second != "true" || !env.ctx->proof_generation)
      throw EngineError{
          "msat_get_proof_manager: proof generation is not enabled (set the "
          "option \"proof_generation\" to \"true\")"};
    require_unsat_last_check(env, current_call.api);
    Z3Ref<Z3_ast> root = last_proof(env);
    if (!root) throw EngineError{"msat_get_proof_manager: no proof is available"};
    auto pm = std::make_unique<ProofManager>(env.ctx, root);
    ProofManager *raw = pm.get();
    auto handle = publish<msat_proof_manager>(std::move(pm), ObjectKind::proof_manager);
    raw->slot = bits_of(handle.repr) & ~(handle_bits::kind_mask << handle_bits::kind_shift);
    return handle;
  });
}

MSAT_API void msat_destroy_proof_manager(msat_proof_manager m) {
  MSAT_PROBE(void, m);
  guarded<void>(nullptr, [&] {
    destroy_object<ProofManager>(m.repr, ObjectKind::proof_manager, current_call.api);
  });
}

MSAT_API msat_proof msat_get_proof(msat_proof_manager m) {
  MSAT_PROBE(msat_proof, m);
  return guarded<msat_proof>(nullptr, [&] {
    ProofManager *pm = &require_manager(m, current_call.api);
    enter(*pm->ctx);
    return handle_of(pm->node(pm->root));
  });
}

MSAT_API size_t msat_proof_get_arity(msat_proof p) {
  MSAT_PROBE(size_t, p);
  return guarded<size_t>(nullptr, [&] {
    ProofNode &n = require_proof(p, current_call.api);
    n.manager->expand(n);
    return n.children.size();
  });
}

MSAT_API msat_proof msat_proof_get_child(msat_proof p, size_t i) {
  MSAT_PROBE(msat_proof, p, i);
  return guarded<msat_proof>(nullptr, [&] {
    ProofNode &n = require_proof(p, current_call.api);
    n.manager->expand(n);
    return handle_of(i < n.children.size() ? n.children[i] : nullptr);
  });
}

MSAT_API const char *msat_proof_get_name(msat_proof p) {
  MSAT_PROBE(const char *, p);
  return guarded<const char *>(nullptr,
                               [&] { return require_proof(p, current_call.api).name.c_str(); });
}

MSAT_API int msat_proof_is_term(msat_proof p) {
  MSAT_PROBE(int, p);
  return guarded<int>(nullptr, [&] { return require_proof(p, current_call.api).term ? 1 : 0; });
}

MSAT_API msat_term msat_proof_get_term(msat_proof p) {
  MSAT_PROBE(msat_term, p);
  return guarded<msat_term>(nullptr, [&] {
    ProofNode &n = require_proof(p, current_call.api);
    if (!n.term) return msat_term{nullptr};
    return term_handle(*n.manager->ctx, n.ast);
  });
}

MSAT_API size_t msat_proof_id(msat_proof p) {
  MSAT_PROBE(size_t, p);
  return guarded<size_t>(nullptr, [&] { return require_proof(p, current_call.api).id; });
}

}  // extern "C"
