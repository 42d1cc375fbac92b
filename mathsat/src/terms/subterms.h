// The engine's one walk over a Z3 term as a graph: each shared subterm once.
#pragma once

#include <z3.h>

#include <unordered_set>
#include <vector>

namespace msat_engine {

// Calls visit on every subterm of root once (quantifier bodies included, parents before
// their arguments) until it answers true; answers whether it did.
template <class F>
bool any_subterm(Z3_context z, Z3_ast root, F &&visit) {
  // A leaf (the usual atom or assumption) is its only subterm: no bookkeeping to allocate.
  const Z3_ast_kind root_kind = Z3_get_ast_kind(z, root);
  if (root_kind != Z3_QUANTIFIER_AST &&
      (root_kind != Z3_APP_AST || Z3_get_app_num_args(z, Z3_to_app(z, root)) == 0))
    return visit(root);
  std::unordered_set<Z3_ast> seen;
  std::vector<Z3_ast> todo{root};
  while (!todo.empty()) {
    Z3_ast a = todo.back();
    todo.pop_back();
    if (!seen.insert(a).second) continue;
    if (visit(a)) return true;
    Z3_ast_kind k = Z3_get_ast_kind(z, a);
    if (k == Z3_QUANTIFIER_AST) todo.push_back(Z3_get_quantifier_body(z, a));
    if (k != Z3_APP_AST) continue;
    Z3_app app = Z3_to_app(z, a);
    for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
      todo.push_back(Z3_get_app_arg(z, app, i));
  }
  return false;
}

}  // namespace msat_engine
