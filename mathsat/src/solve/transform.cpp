// Formula transformations: simplification, quantifier elimination, substitution.
#include <unordered_set>

#include "core/bounded_run.h"
#include "core/z3_ref.h"
#include "solve/interpolation.h"
#include "solve/solving.h"
#include "terms/internal_operators.h"
#include "terms/subterms.h"

namespace msat_engine {
namespace {

// Turns an array from the C API into Z3 handles in the same order, so that index i in an error
// message or a parallel array means the caller's index i. A null array passes only with n equal to
// 0 and gives an empty vector. The handles are raw and take no reference of their own.
std::vector<Z3_ast> terms_of(Env &env, msat_term *terms, std::size_t n, const char *what,
                             const char *role) {
  if (terms == nullptr && n != 0)
    throw EngineError{std::string(what) + ": null " + role + " array"};
  std::vector<Z3_ast> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    require_same_context(env, terms[i], what);
    out.push_back(ast_of(terms[i]));
  }
  return out;
}

// Stops an operation with an error unless f is Boolean. The callers run it before they build
// anything from the formula.
void require_formula(Env &env, msat_term f, const char *what) {
  if (!is_boolean(env, f, what))
    throw EngineError{std::string(what) + ": the formula is not Boolean"};
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

// The protected terms are swapped for fresh constants while Z3 simplifies, so that no
// rewrite can touch them, and swapped back afterwards.
MSAT_API msat_term msat_simplify(msat_env e, msat_term formula, msat_term *to_protect,
                                 size_t num_to_protect) {
  MSAT_PROBE(msat_term, e, formula, to_protect, num_to_protect);
  return guarded<msat_term>(env_of(e), [&] {
    const char *what = current_call.api;
    Env &env = require_env(e, what);
    msat_term out{};
    // The two depths are added because a protected term put back at the deepest place in the
    // formula can nest as deep as both together.
    std::size_t levels = deep::levels_of(formula) + deep::levels_of(to_protect, num_to_protect);
    run_bounded(env, what, std::chrono::milliseconds(0), levels, [&] {
      require_formula(env, formula, what);
      std::vector<Z3_ast> protect =
          terms_of(env, to_protect, num_to_protect, what, "protected term");
      Z3_context z = env.z();
      std::vector<Z3Ref<Z3_ast>> held;
      std::vector<Z3_ast> stand_ins;
      for (Z3_ast p : protect) {
        held.emplace_back(z, Z3_mk_fresh_const(z, "quiltbind.protect", Z3_get_sort(z, p)));
        check_z3(z);
        stand_ins.push_back(held.back());
      }
      auto n = static_cast<unsigned>(protect.size());
      // With x + 0 protected, (x + 0) > 1 becomes c > 1 here, is simplified in that form, and gets
      // x + 0 back below. With nothing protected both substitutions are skipped.
      Z3Ref<Z3_ast> hidden(
          z, n == 0 ? ast_of(formula)
                    : Z3_substitute(z, ast_of(formula), n, protect.data(), stand_ins.data()));
      check_z3(z);
      Z3Ref<Z3_ast> simple(z, Z3_simplify(z, hidden));
      check_z3(z);
      Z3Ref<Z3_ast> shown(
          z, n == 0 ? simple.get() : Z3_substitute(z, simple, n, stand_ins.data(), protect.data()));
      check_z3(z);
      Z3Pool keep(z);
      out = term_handle(*env.ctx, standard_operators(z, keep, shown, what));
    });
    return out;
  });
}

// Works in three steps: build the quantified formula on a deep stack, eliminate under the
// termination test, then check the answer on a deep stack again. An empty variable list hands back
// the formula itself.
MSAT_API msat_term msat_existentially_quantify(msat_env e, msat_term formula, msat_term *vars,
                                               size_t num_vars) {
  MSAT_PROBE(msat_term, e, formula, vars, num_vars);
  return guarded<msat_term>(env_of(e), [&] {
    const char *what = current_call.api;
    Env &env = require_env(e, what);
    msat_term out{};
    // One level more than the formula, for the quantifier wrapped around it.
    const std::size_t levels = deep::levels_of(formula) + 1;
    // Both outlive the first step: the last one compares the answer's symbols with before, and an
    // empty q tells the code between them that there is nothing to eliminate.
    std::unordered_set<Z3_func_decl> before;
    Z3Ref<Z3_ast> q;
    with_deep_stack(levels, [&] {
      require_formula(env, formula, what);
      std::vector<Z3_ast> vs = terms_of(env, vars, num_vars, what, "variable");
      Z3_context z = env.z();
      std::vector<Z3_app> apps;
      for (std::size_t i = 0; i < vs.size(); ++i) {
        Z3_ast v = vs[i];
        // Z3 can bind only constants here. A numeral fails the first test, f(x) the argument count
        // and true the declaration kind. The kind test comes first because Z3_to_app is valid only
        // on applications.
        bool constant =
            Z3_get_ast_kind(z, v) == Z3_APP_AST && Z3_get_app_num_args(z, Z3_to_app(z, v)) == 0 &&
            Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, v))) == Z3_OP_UNINTERPRETED;
        if (!constant)
          throw EngineError{std::string(what) + ": variable " + std::to_string(i) +
                            " is not an uninterpreted constant"};
        apps.push_back(Z3_to_app(z, v));
      }
      // This return leaves only the lambda. q stays empty, and that is what ends the call after
      // it.
      if (apps.empty()) {
        out = formula;
        return;
      }

      // Collects what the answer may mention: for x < y and y < z with y quantified, x and z
      // remain. Erasing a variable listed twice does no harm.
      before = itp::symbols_of(z, {ast_of(formula)});
      for (Z3_app a : apps) before.erase(Z3_get_app_decl(z, a));

      q.reset(z, Z3_mk_exists_const(z, 0, static_cast<unsigned>(apps.size()), apps.data(), 0,
                                    nullptr, ast_of(formula)));
      check_z3(z);
    });
    if (!q) return out;
    // Without a termination test nothing can stop the elimination part-way, and Z3's older
    // procedure runs; under one the model-based procedure runs, which the test may stop, on a
    // context of its own where Z3 would not look at the stop (see itp::eliminate).
    Z3Ref<Z3_ast> eliminated;
    run_bounded(env, what, std::chrono::milliseconds(0), levels, [&] {
      Z3_context z = env.z();
      Z3Pool keep(z);
      std::string why;
      // This out is local and hides the result handle outside. Null means failure, with the reason
      // left in why.
      Z3_ast out = itp::eliminate(z, keep, q, {}, {}, Deadline(), why);
      if (out == nullptr)
        throw EngineError{std::string(what) + ": cannot eliminate the variables (" + why + ")"};
      eliminated.reset(z, out);
    });
    with_deep_stack(levels, [&] {
      Z3_context z = env.z();
      // Sound only if the answer speaks of the remaining symbols alone, quantifier-free.
      bool foreign = false;
      // A quantified variable left in the answer counts as foreign as well, since it was erased
      // from before.
      for (Z3_func_decl d : itp::symbols_of(z, {eliminated.get()}))
        foreign = foreign || before.count(d) == 0;
      if (foreign || itp::has_quantifier(z, eliminated))
        throw EngineError{std::string(what) +
                          ": cannot eliminate the variables: the result is not quantifier-free "
                          "over the remaining symbols"};
      Z3Pool keep(z);
      out = term_handle(*env.ctx, standard_operators(z, keep, eliminated, what));
    });
    return out;
  });
}

// The pairs are replaced in one pass over t, not one after another: x to y together with y to x
// turns x - y into y - x.
MSAT_API msat_term msat_apply_substitution(msat_env e, msat_term t, size_t num_terms,
                                           msat_term *to_subst, msat_term *values) {
  MSAT_PROBE(msat_term, e, t, num_terms, to_subst, values);
  return guarded<msat_term>(env_of(e), [&] {
    // A replacement can land at the deepest leaf of t, so its depth comes on top of that of t.
    return with_deep_stack(deep::levels_of(t) + deep::levels_of(values, num_terms), [&] {
      const char *what = current_call.api;
      Env &env = require_env(e, what);
      require_same_context(env, t, what);
      std::vector<Z3_ast> from = terms_of(env, to_subst, num_terms, what, "term");
      std::vector<Z3_ast> to = terms_of(env, values, num_terms, what, "value");
      Z3_context z = env.z();
      // Z3_substitute requires equal sorts in each pair, so a mismatch is reported with its index
      // before the call. Both vectors have num_terms entries, which makes to[i] valid for each i.
      for (std::size_t i = 0; i < from.size(); ++i)
        if (!Z3_is_eq_sort(z, Z3_get_sort(z, from[i]), Z3_get_sort(z, to[i])))
          throw EngineError{std::string(what) + ": term " + std::to_string(i) +
                            " and its replacement have different types"};
      if (from.empty()) return t;
      Z3Ref<Z3_ast> out(z, Z3_substitute(z, ast_of(t), static_cast<unsigned>(from.size()),
                                         from.data(), to.data()));
      check_z3(z);
      return term_handle(*env.ctx, out);
    });
  });
}

}  // extern "C"
