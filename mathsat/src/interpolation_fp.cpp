// Floating-point literals for the search of a conjunction of shared literals. Z3 eliminates
// no floating-point variable, so where A or B has floating-point symbols of its own the
// interpolant has to come from literals; the atoms of A and B seldom compare a shared term
// with the numbers a proof passes between the sides, so those comparisons are made here.
#include <algorithm>

#include "interpolation_internal.h"

namespace msat_engine::itp {

namespace {

bool is_fp(Z3_context z, Z3_ast t) {
  return Z3_get_sort_kind(z, Z3_get_sort(z, t)) == Z3_FLOATING_POINT_SORT;
}

// Shared floating-point terms (constants and applications over shared symbols) and the
// floating-point numbers of the formulas, each once and in the order first met.
void collect(Z3_context z, const std::vector<Z3_ast> &formulas, const symbol_set &shared,
             std::vector<Z3_ast> &terms, std::vector<Z3_ast> &numbers) {
  std::unordered_map<Z3_ast, bool> only_shared;
  std::vector<std::pair<Z3_ast, bool>> todo;
  for (auto it = formulas.rbegin(); it != formulas.rend(); ++it) todo.push_back({*it, false});
  while (!todo.empty()) {
    auto [t, expanded] = todo.back();
    todo.pop_back();
    if (only_shared.count(t) != 0) continue;
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) {
      only_shared.emplace(t, Z3_get_ast_kind(z, t) == Z3_NUMERAL_AST);
      continue;
    }
    Z3_app app = Z3_to_app(z, t);
    unsigned n = Z3_get_app_num_args(z, app);
    if (!expanded) {
      todo.push_back({t, true});
      for (unsigned i = n; i-- > 0;) todo.push_back({Z3_get_app_arg(z, app, i), false});
      continue;
    }
    Z3_func_decl d = Z3_get_app_decl(z, app);
    bool ok = !text::is_uninterpreted(z, d) || shared.count(d) != 0;
    for (unsigned i = 0; ok && i < n; ++i) ok = only_shared.at(Z3_get_app_arg(z, app, i));
    only_shared.emplace(t, ok);
    if (!ok || !is_fp(z, t)) continue;
    bool number = Z3_is_numeral_ast(z, t) || (n == 0 && !text::is_uninterpreted(z, d));
    auto &to = number ? numbers : terms;
    if (std::find(to.begin(), to.end(), t) == to.end()) to.push_back(t);
  }
}

}  // namespace

std::vector<Z3_ast> float_literals(Z3_context z, z3_pool &keep, const std::vector<Z3_ast> &a,
                                   const std::vector<Z3_ast> &b, const symbol_set &shared) {
  constexpr std::size_t most_terms = 8, most_numbers = 8;
  std::vector<Z3_ast> both(a.begin(), a.end()), terms, numbers;
  both.insert(both.end(), b.begin(), b.end());
  collect(z, both, shared, terms, numbers);
  std::vector<Z3_ast> out;
  for (std::size_t i = 0; i < terms.size() && i < most_terms; ++i) {
    Z3_ast t = terms[i];
    Z3_sort s = Z3_get_sort(z, t);
    out.push_back(keep(Z3_mk_fpa_is_nan(z, t)));
    out.push_back(keep(Z3_mk_fpa_is_infinite(z, t)));
    out.push_back(keep(Z3_mk_fpa_is_negative(z, t)));
    std::vector<Z3_ast> against{keep(Z3_mk_fpa_zero(z, s, false))};
    for (Z3_ast k : numbers)
      if (Z3_is_eq_sort(z, Z3_get_sort(z, k), s) && against.size() <= most_numbers)
        against.push_back(k);
    for (Z3_ast k : against) {
      out.push_back(keep(Z3_mk_fpa_lt(z, t, k)));
      out.push_back(keep(Z3_mk_fpa_gt(z, t, k)));
    }
  }
  return out;
}

}  // namespace msat_engine::itp
