// Floating-point literals for the search of a conjunction of shared literals. Z3 eliminates
// no floating-point variable, so where A or B has floating-point symbols of its own the
// interpolant has to come from literals; the atoms of A and B seldom compare a shared term
// with the numbers a proof passes between the sides, so those comparisons are made here.
#include "solve/interpolation.h"

namespace msat_engine::itp {

std::vector<Z3_ast> float_literals(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &a,
                                   const std::vector<Z3_ast> &b, const SymbolSet &shared) {
  constexpr std::size_t most_terms = 8, most_numbers = 8;
  std::vector<Z3_ast> both(a.begin(), a.end()), terms, numbers;
  both.insert(both.end(), b.begin(), b.end());
  // the shared floating-point terms, and apart from them the numbers
  for (Z3_ast t : terms_over(z, both, shared)) {
    if (Z3_get_sort_kind(z, Z3_get_sort(z, t)) != Z3_FLOATING_POINT_SORT) continue;
    (is_value(z, t) ? numbers : terms).push_back(t);
  }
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
