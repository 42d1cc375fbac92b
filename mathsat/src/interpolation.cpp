// Craig interpolation by projection: the interpolant of A and B is A with every symbol that
// B does not share existentially quantified away (Z3's quantifier elimination). That is the
// strongest interpolant there is, and it exists whenever elimination succeeds. Z3 gives no
// guarantee of completeness here, so every answer is checked with a fresh solver before it
// is handed out: the caller gets a true interpolant or a failure, never anything else.
#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "text_internal.h"

namespace msat_engine {
namespace {

using text::Keep;

// Numbers groups of formulas for the caller and computes an interpolant from the environment's
// assertions. A caller creates a group, makes it current, and after an unsatisfiable check asks
// for an interpolant, naming the groups that form A. That request splits the assertions by group,
// finds the symbols only A uses, turns A's own functions into constants, quantifies those away
// with Z3 tactics and tests the candidate against both sides. The entry points share the solving
// state: the next group number, the current group, the last result and the assertions. Each first
// passes this check, which accepts only the exact text "true".
void require_interpolation(Env &env, const char *what) {
  auto it = env.options.find("interpolation");
  if (it == env.options.end() || it->second != "true")
    throw engine_error{std::string(what) + ": interpolation is not enabled (set the option "
                                           "\"interpolation\" to \"true\")"};
}

// The uninterpreted functions (constants included) that occur in a set of formulas.
std::unordered_set<Z3_func_decl> symbols_of(Z3_context z, const std::vector<Z3_ast> &parts) {
  std::unordered_set<Z3_func_decl> out;
  // Terms are graphs with shared subterms, so each node is expanded once; without this set a
  // formula with heavy sharing could take exponential time.
  std::unordered_set<Z3_ast> seen;
  std::vector<Z3_ast> todo(parts.begin(), parts.end());
  while (!todo.empty()) {
    Z3_ast a = todo.back();
    todo.pop_back();
    if (!seen.insert(a).second) continue;
    switch (Z3_get_ast_kind(z, a)) {
      case Z3_APP_AST: {
        Z3_app app = Z3_to_app(z, a);
        Z3_func_decl d = Z3_get_app_decl(z, app);
        if (text::is_uninterpreted(z, d)) out.insert(d);
        for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
          todo.push_back(Z3_get_app_arg(z, app, i));
        break;
      }
      // A bound variable in the body is not an application, so it falls to the default case and is
      // never reported as a symbol.
      case Z3_QUANTIFIER_AST:
        todo.push_back(Z3_get_quantifier_body(z, a));
        break;
      default:
        break;
    }
  }
  return out;
}

// Walks with an explicit stack, so deep terms do not use up the call stack, and stops at the first
// quantifier. Nodes that are neither applications nor quantifiers are leaves here.
bool has_quantifier(Z3_context z, Z3_ast root) {
  std::unordered_set<Z3_ast> seen;
  std::vector<Z3_ast> todo{root};
  while (!todo.empty()) {
    Z3_ast a = todo.back();
    todo.pop_back();
    if (!seen.insert(a).second) continue;
    Z3_ast_kind k = Z3_get_ast_kind(z, a);
    if (k == Z3_QUANTIFIER_AST) return true;
    if (k != Z3_APP_AST) continue;
    Z3_app app = Z3_to_app(z, a);
    for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
      todo.push_back(Z3_get_app_arg(z, app, i));
  }
  return false;
}

// Replaces every application of the functions in `local` by a fresh constant and adds the
// functional consistency of those constants (Ackermann's reduction): the result, with the
// fresh constants quantified, says exactly what a formula says about the other symbols.
Z3_ast ackermannize(Z3_context z, Keep &keep, Z3_ast a,
                    const std::unordered_set<Z3_func_decl> &local,
                    std::vector<Z3_app> &fresh_constants) {
  // Applications in post order, arguments first.
  std::vector<Z3_ast> apps;
  {
    // Each application is pushed twice: the first pop queues it again as done, beneath its
    // arguments, and the second pop records it once they are finished. The done test comes before
    // the seen test, because a done entry is already in the set and would otherwise be dropped.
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
  // With no local application there is nothing to replace, and the formula goes back unchanged
  // with no fresh constants added.
  if (apps.empty()) return a;
  // Parallel lists: from[i] is an original application and to[i] the constant that stands for it.
  // They grow together, in the post order of apps.
  std::vector<Z3_ast> from, to;
  struct Flat {
    Z3_func_decl f;
    std::vector<Z3_ast> args;  // with inner applications already replaced
    Z3_ast constant;
  };
  std::vector<Flat> flat;
  // Post order matters here: when an application is reached, those nested in its arguments already
  // have constants. For a local f in f(f(x)), f(x) becomes c1 first, so the outer application is
  // recorded with argument c1 and becomes c2.
  for (Z3_ast t : apps) {
    Z3_app app = Z3_to_app(z, t);
    Flat entry{Z3_get_app_decl(z, app), {}, nullptr};
    for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i) {
      Z3_ast arg = Z3_get_app_arg(z, app, i);
      if (!from.empty())
        arg = keep(Z3_substitute(z, arg, static_cast<unsigned>(from.size()), from.data(),
                                 to.data()));
      entry.args.push_back(arg);
    }
    entry.constant = keep(Z3_mk_fresh_const(z, "itp.app", Z3_get_range(z, entry.f)));
    // The fresh constants join the caller's list, so they are quantified together with A's own
    // constants.
    fresh_constants.push_back(Z3_to_app(z, entry.constant));
    from.push_back(t);
    to.push_back(entry.constant);
    flat.push_back(std::move(entry));
  }
  std::vector<Z3_ast> parts{keep(Z3_substitute(z, a, static_cast<unsigned>(from.size()),
                                               from.data(), to.data()))};
  // Each pair of applications is compared once, so n applications of one function add n(n-1)/2
  // implications. For f(x) as c1 and f(y) as c2 the added part is x = y => c1 = c2; without it the
  // constants could differ where a function could not.
  for (std::size_t i = 0; i < flat.size(); ++i)
    for (std::size_t j = i + 1; j < flat.size(); ++j) {
      // Only applications of the same function constrain each other.
      if (flat[i].f != flat[j].f) continue;
      std::vector<Z3_ast> eqs;
      for (std::size_t k = 0; k < flat[i].args.size(); ++k)
        eqs.push_back(keep(Z3_mk_eq(z, flat[i].args[k], flat[j].args[k])));
      Z3_ast same_args =
          eqs.empty() ? keep(Z3_mk_true(z))
                      : keep(Z3_mk_and(z, static_cast<unsigned>(eqs.size()), eqs.data()));
      parts.push_back(keep(Z3_mk_implies(
          z, same_args, keep(Z3_mk_eq(z, flat[i].constant, flat[j].constant)))));
    }
  return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
}

// ∃ bound . a through the tactics named, without quantifiers, or null when they cannot
// eliminate them (why says what went wrong).
Z3_ast eliminate(Z3_context z, Keep &keep, Z3_ast a, std::vector<Z3_app> &bound,
                 const std::vector<const char *> &pipeline, std::string &why) {
  // Nothing to quantify means the formula is already the projection, so no goal or tactic is
  // built.
  if (bound.empty()) return a;
  Z3_ast q = keep(Z3_mk_exists_const(z, 0, static_cast<unsigned>(bound.size()), bound.data(), 0,
                                     nullptr, a));
  // The three flags ask for no models, no unsat cores and no proofs.
  Z3_goal goal = Z3_mk_goal(z, false, false, false);
  check_z3(z);
  Z3_goal_inc_ref(z, goal);
  std::vector<Z3_tactic> tactics;
  // Takes a reference and records the tactic at once, so both the normal exit and the exception
  // path release whatever was built up to then.
  auto tactic = [&](const char *name) {
    Z3_tactic t = Z3_mk_tactic(z, name);
    check_z3(z);
    Z3_tactic_inc_ref(z, t);
    tactics.push_back(t);
    return t;
  };
  Z3_apply_result result = nullptr;
  Z3_ast out = nullptr;
  try {
    Z3_goal_assert(z, goal, q);
    check_z3(z);
    Z3_tactic all = tactic(pipeline[0]);
    // Chains the names from left to right, so a, b, c becomes (a then b) then c. The combined
    // tactics are held in the same list as the named ones.
    for (std::size_t i = 1; i < pipeline.size(); ++i) {
      all = Z3_tactic_and_then(z, all, tactic(pipeline[i]));
      check_z3(z);
      Z3_tactic_inc_ref(z, all);
      tactics.push_back(all);
    }
    result = Z3_tactic_apply(z, all, goal);
    // A tactic failure is an expected outcome: its message goes into why and the error is cleared,
    // so that later checks on this context do not trip over it. The function then returns null
    // rather than throwing.
    if (result == nullptr || Z3_get_error_code(z) != Z3_OK) {
      Z3_error_code code = Z3_get_error_code(z);
      why = code != Z3_OK ? Z3_get_error_msg(z, code) : "no result";
      Z3_set_error(z, Z3_OK);
    } else {
      Z3_apply_result_inc_ref(z, result);
      // Subgoals are alternatives, while the formulas inside one subgoal hold together. Subgoals
      // {p, q} and {r} give (p and q) or r; an empty subgoal counts as true, and no subgoals at
      // all as false.
      std::vector<Z3_ast> disjuncts;
      for (unsigned g = 0, n = Z3_apply_result_get_num_subgoals(z, result); g < n; ++g) {
        Z3_goal sub = Z3_apply_result_get_subgoal(z, result, g);
        std::vector<Z3_ast> conjuncts;
        for (unsigned i = 0, m = Z3_goal_size(z, sub); i < m; ++i)
          conjuncts.push_back(keep(Z3_goal_formula(z, sub, i)));
        disjuncts.push_back(conjuncts.empty() ? keep(Z3_mk_true(z))
                                              : keep(Z3_mk_and(z, static_cast<unsigned>(conjuncts.size()),
                                                               conjuncts.data())));
      }
      out = disjuncts.empty() ? keep(Z3_mk_false(z))
                              : keep(Z3_mk_or(z, static_cast<unsigned>(disjuncts.size()),
                                              disjuncts.data()));
      out = keep(Z3_simplify(z, out));
      // The tactics may finish without error and still leave a quantifier, so the result is
      // searched before it is accepted.
      if (has_quantifier(z, out)) {
        why = "a quantifier remained after eliminating the symbols of A that B does not share";
        out = nullptr;
      }
    }
  } catch (...) {
    // Releases the same objects as the normal exit below before passing the exception on; the
    // result may still be null at this point.
    if (result != nullptr) Z3_apply_result_dec_ref(z, result);
    for (Z3_tactic t : tactics) Z3_tactic_dec_ref(z, t);
    Z3_goal_dec_ref(z, goal);
    throw;
  }
  if (result != nullptr) Z3_apply_result_dec_ref(z, result);
  for (Z3_tactic t : tactics) Z3_tactic_dec_ref(z, t);
  Z3_goal_dec_ref(z, goal);
  return out;
}

// Z3's answer for the conjunction of parts, from a solver of its own (the environment's
// solver keeps the state of the last check).
Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts) {
  Z3_solver s = Z3_mk_simple_solver(z);
  check_z3(z);
  Z3_solver_inc_ref(z, s);
  for (Z3_ast a : parts) Z3_solver_assert(z, s, a);
  // An error while asserting yields an undecided answer instead of a check on an incomplete set of
  // formulas. The error is cleared either way, and the caller accepts only a definite
  // unsatisfiable answer.
  Z3_lbool r = Z3_get_error_code(z) == Z3_OK ? Z3_solver_check(z, s) : Z3_L_UNDEF;
  Z3_set_error(z, Z3_OK);
  Z3_solver_dec_ref(z, s);
  return r;
}

Z3_ast interpolant(Env &env, const int *groups, std::size_t num_groups) {
  constexpr const char *what = "msat_get_interpolant";
  Context &c = *env.ctx;
  Z3_context z = c.z;
  // A set, so a group listed twice counts once.
  std::set<int> in_a;
  for (std::size_t i = 0; i < num_groups; ++i) {
    int g = groups[i];
    // Groups are numbered from 1 up to, but not including, the next number: when that is 3, only 1
    // and 2 are accepted.
    if (g < 1 || g >= env.solving.next_itp_group)
      throw engine_error{std::string(what) + ": interpolation group " + std::to_string(g) +
                         " was never created"};
    in_a.insert(g);
  }
  // B is everything not claimed by A: an assertion whose group is not listed goes there, whatever
  // its group. With no groups listed A is empty and stands for true.
  std::vector<Z3_ast> a_parts, b_parts;
  for (const Assertion &f : env.solving.assertions)
    (in_a.count(f.itp_group) ? a_parts : b_parts).push_back(f.formula);

  Keep keep(z);
  auto conjunction = [&](const std::vector<Z3_ast> &parts) {
    if (parts.empty()) return keep(Z3_mk_true(z));
    return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
  };
  Z3_ast a = conjunction(a_parts), b = conjunction(b_parts);

  auto a_symbols = symbols_of(z, a_parts), b_symbols = symbols_of(z, b_parts);
  std::unordered_set<Z3_func_decl> local_functions;
  std::vector<Z3_app> bound;
  for (Z3_func_decl d : a_symbols) {
    // A symbol that also occurs in B stays free, as the interpolant may mention it. The rest are
    // split: constants can be bound directly, while functions must first be turned into constants,
    // since the quantifier built here binds constants only.
    if (b_symbols.count(d)) continue;
    if (Z3_get_domain_size(z, d) == 0)
      bound.push_back(Z3_to_app(z, keep(Z3_mk_app(z, d, 0, nullptr))));
    else
      local_functions.insert(d);
  }
  // Passing bound as the output list appends the fresh constants to A's local ones, so one
  // quantifier covers both.
  Z3_ast projected = ackermannize(z, keep, a, local_functions, bound);

  // Definitions first (they also free arguments of shared functions), then full
  // elimination. Z3's other procedure (qe2) runs without end on nonlinear and mixed
  // integer-real problems, so it is not tried: those fail cleanly instead.
  const std::vector<std::vector<const char *>> pipelines = {
      {"simplify", "qe-light", "qe", "simplify"}};
  // Holds the reason of the latest failed attempt, which ends up in the final error message.
  std::string why;
  for (const auto &pipeline : pipelines) {
    Z3_ast itp = eliminate(z, keep, projected, bound, pipeline, why);
    if (itp == nullptr) continue;
    bool shared_only = true;
    // Every remaining symbol must occur in both A and B. This also rejects a leftover fresh
    // constant, which occurs in neither.
    for (Z3_func_decl d : symbols_of(z, {itp}))
      if (!b_symbols.count(d) || !a_symbols.count(d)) {
        why = "the elimination left the symbol " + text::decl_name(z, d) +
              " that A and B do not share";
        shared_only = false;
        break;
      }
    if (!shared_only) continue;
    // A implies the interpolant, which contradicts B.
    Z3_lbool a_side = satisfiable(z, {a, keep(Z3_mk_not(z, itp))});
    // The second check runs only once the first has shown that A together with the negated
    // candidate is unsatisfiable. An undecided answer on either side rejects the candidate.
    Z3_lbool b_side = a_side == Z3_L_FALSE ? satisfiable(z, {itp, b}) : Z3_L_UNDEF;
    if (a_side == Z3_L_FALSE && b_side == Z3_L_FALSE) return itp;
    why = a_side != Z3_L_FALSE ? "the candidate could not be shown to follow from A"
                               : "the candidate could not be shown to contradict B; are the "
                                 "formulas together unsatisfiable?";
  }
  throw engine_error{std::string(what) + ": cannot compute an interpolant for these formulas (" +
                     why + ")"};
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API int msat_create_itp_group(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    require_interpolation(env, __func__);
    // Stops before the increment below could overflow a signed int.
    if (env.solving.next_itp_group == std::numeric_limits<int>::max())
      throw engine_error{"msat_create_itp_group: no more interpolation groups"};
    // Returns the old value, so the new group is immediately below the limit that the other two
    // calls test against.
    return env.solving.next_itp_group++;
  });
}

MSAT_API int msat_set_itp_group(msat_env e, int group) {
  MSAT_PROBE(int, e, group);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    require_interpolation(env, __func__);
    // Refuses an unknown number before the state changes, so the current group stays as it was.
    if (group < 1 || group >= env.solving.next_itp_group)
      throw engine_error{"msat_set_itp_group: interpolation group " + std::to_string(group) +
                         " was never created (msat_create_itp_group hands groups out)"};
    env.solving.current_itp_group = group;
    return 0;
  });
}

MSAT_API msat_term msat_get_interpolant(msat_env e, int *groups_of_a, size_t num_groups) {
  MSAT_PROBE(msat_term, e, groups_of_a, num_groups);
  return guarded<msat_term>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    require_interpolation(env, __func__);
    // A null array is accepted with a count of zero, since no element is then read.
    if (groups_of_a == nullptr && num_groups != 0)
      throw engine_error{"msat_get_interpolant: null array of groups"};
    if (env.solving.last_result != MSAT_UNSAT)
      throw engine_error{"msat_get_interpolant: the last check was not unsatisfiable"};
    std::size_t levels = 0;
    // Takes the deepest assertion, not the sum of depths, and zero when there are no assertions.
    for (const Assertion &a : env.solving.assertions) levels = std::max(levels, a.levels);
    // The interpolant comes of checks and eliminations over the asserted formulas.
    return with_deep_stack(levels, [&] {
      return term_handle(*env.ctx, interpolant(env, groups_of_a, num_groups));
    });
  });
}

}  // extern "C"
