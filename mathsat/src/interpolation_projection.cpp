// Projection: the conjunction of some formulas with a set of their symbols existentially
// quantified away by Z3's quantifier elimination. Local functions are first replaced by
// fresh constants under Ackermann's reduction, so that only constants are quantified.
#include <unordered_map>

#include "interpolation_internal.h"
#include "z3_ref.h"

namespace msat_engine::itp {

namespace {

// A Z3 object held from the call that made it (a null one is that call's failure).
template <class T>
z3_ref<T> made(Z3_context z, T x) {
  if (x == nullptr) check_z3(z);
  return z3_ref<T>(z, x);
}

bool has_quantifier(Z3_context z, Z3_ast root) {
  return any_subterm(z, root, [z](Z3_ast a) { return Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST; });
}

// Replaces every application of the functions in `local` by a fresh constant and adds the
// functional consistency of those constants (Ackermann's reduction): the result, with the
// fresh constants quantified, says exactly what a formula says about the other symbols.
Z3_ast ackermannize(Z3_context z, z3_pool &keep, Z3_ast a, const symbol_set &local,
                    std::vector<Z3_app> &fresh_constants) {
  // Applications in post order, arguments first.
  std::vector<Z3_ast> apps;
  {
    std::unordered_set<Z3_ast> seen;
    std::vector<std::pair<Z3_ast, bool>> todo{{a, false}};
    while (!todo.empty()) {
      auto [t, done] = todo.back();
      todo.pop_back();
      if (Z3_get_ast_kind(z, t) != Z3_APP_AST) continue;
      Z3_app app = Z3_to_app(z, t);
      if (done) {
        if (local.count(Z3_get_app_decl(z, app))) apps.push_back(t);
        continue;
      }
      if (!seen.insert(t).second) continue;
      todo.push_back({t, true});
      for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
        todo.push_back({Z3_get_app_arg(z, app, i), false});
    }
  }
  if (apps.empty()) return a;
  std::vector<Z3_ast> from, to;
  struct flat {
    Z3_func_decl f;
    std::vector<Z3_ast> args;  // with inner applications already replaced
    Z3_ast constant;
  };
  std::vector<flat> flats;
  for (Z3_ast t : apps) {
    Z3_app app = Z3_to_app(z, t);
    flat entry{Z3_get_app_decl(z, app), {}, nullptr};
    for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i) {
      Z3_ast arg = Z3_get_app_arg(z, app, i);
      if (!from.empty())
        arg =
            keep(Z3_substitute(z, arg, static_cast<unsigned>(from.size()), from.data(), to.data()));
      entry.args.push_back(arg);
    }
    entry.constant = keep(Z3_mk_fresh_const(z, "itp.app", Z3_get_range(z, entry.f)));
    fresh_constants.push_back(Z3_to_app(z, entry.constant));
    from.push_back(t);
    to.push_back(entry.constant);
    flats.push_back(std::move(entry));
  }
  std::vector<Z3_ast> parts{
      keep(Z3_substitute(z, a, static_cast<unsigned>(from.size()), from.data(), to.data()))};
  for (std::size_t i = 0; i < flats.size(); ++i)
    for (std::size_t j = i + 1; j < flats.size(); ++j) {
      if (flats[i].f != flats[j].f) continue;
      std::vector<Z3_ast> eqs;
      for (std::size_t k = 0; k < flats[i].args.size(); ++k)
        eqs.push_back(keep(Z3_mk_eq(z, flats[i].args[k], flats[j].args[k])));
      Z3_ast same_args = eqs.empty()
                             ? keep(Z3_mk_true(z))
                             : keep(Z3_mk_and(z, static_cast<unsigned>(eqs.size()), eqs.data()));
      parts.push_back(keep(
          Z3_mk_implies(z, same_args, keep(Z3_mk_eq(z, flats[i].constant, flats[j].constant)))));
    }
  return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
}

// The disjunction of the subgoals a tactic left.
Z3_ast disjunction_of(Z3_context z, z3_pool &keep, Z3_apply_result result) {
  std::vector<Z3_ast> disjuncts;
  for (unsigned g = 0, n = Z3_apply_result_get_num_subgoals(z, result); g < n; ++g) {
    Z3_goal sub = Z3_apply_result_get_subgoal(z, result, g);
    std::vector<Z3_ast> conjuncts;
    for (unsigned i = 0, m = Z3_goal_size(z, sub); i < m; ++i)
      conjuncts.push_back(keep(Z3_goal_formula(z, sub, i)));
    disjuncts.push_back(
        conjuncts.empty()
            ? keep(Z3_mk_true(z))
            : keep(Z3_mk_and(z, static_cast<unsigned>(conjuncts.size()), conjuncts.data())));
  }
  if (disjuncts.empty()) return keep(Z3_mk_false(z));
  return keep(Z3_mk_or(z, static_cast<unsigned>(disjuncts.size()), disjuncts.data()));
}

}  // namespace

Z3_ast project(Z3_context z, z3_pool &keep, const std::vector<Z3_ast> &parts,
               const symbol_set &local, const Deadline &d, std::string &why) {
  Z3_ast all = parts.empty()
                   ? keep(Z3_mk_true(z))
                   : keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
  symbol_set functions;
  std::vector<Z3_app> bound;
  for (Z3_func_decl f : local) {
    if (Z3_get_domain_size(z, f) == 0)
      bound.push_back(Z3_to_app(z, keep(Z3_mk_app(z, f, 0, nullptr))));
    else
      functions.insert(f);
  }
  Z3_ast body = ackermannize(z, keep, all, functions, bound);
  if (bound.empty()) return body;
  Z3_ast q = keep(Z3_mk_exists_const(z, 0, static_cast<unsigned>(bound.size()), bound.data(), 0,
                                     nullptr, body));
  auto goal = made(z, Z3_mk_goal(z, false, false, false));
  Z3_goal_assert(z, goal, q);
  check_z3(z);
  // Definitions first (they also free arguments of shared functions), then full
  // elimination. Z3's other procedure (qe2) runs without end on nonlinear and mixed
  // integer-real problems, so it is not tried.
  auto simplify = made(z, Z3_mk_tactic(z, "simplify"));
  auto light = made(z, Z3_mk_tactic(z, "qe-light"));
  auto qe = made(z, Z3_mk_tactic(z, "qe"));
  auto first = made(z, Z3_tactic_and_then(z, simplify, light));
  auto second = made(z, Z3_tactic_and_then(z, first, qe));
  auto pipeline = made(z, Z3_tactic_and_then(z, second, simplify));
  unsigned ms = d.left_ms();
  auto bounded = ms != 0 ? made(z, Z3_tactic_try_for(z, pipeline, ms)) : pipeline;
  Z3_apply_result raw = Z3_tactic_apply(z, bounded, goal);
  if (raw == nullptr || Z3_get_error_code(z) != Z3_OK) {
    Z3_error_code code = Z3_get_error_code(z);
    why = code != Z3_OK ? Z3_get_error_msg(z, code) : "no result";
    Z3_set_error(z, Z3_OK);
    return nullptr;
  }
  z3_ref<Z3_apply_result> result(z, raw);
  Z3_ast out = keep(Z3_simplify(z, disjunction_of(z, keep, result)));
  if (has_quantifier(z, out)) {
    why = "a quantifier remained";
    return nullptr;
  }
  return out;
}

}  // namespace msat_engine::itp
