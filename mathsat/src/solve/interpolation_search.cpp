// Interpolants as conjunctions of literals over the shared symbols: the literals A implies
// are found from A's models (each model drops the candidates it falsifies, until A implies
// the rest), and of those only what B's refutation needs is kept. Such an interpolant is
// word-level and small, and usually much weaker than A.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "solve/interpolation.h"
#include "solve/solving.h"

namespace msat_engine::itp {

// ---- Checker ----

Checker::Checker(Z3_context z, const std::vector<Z3_ast> &base, bool from_scratch)
    : z_(z), keep_(z), base_(base), from_scratch_(from_scratch) {
  Z3_solver s = Z3_mk_simple_solver(z);
  check_z3(z);
  s_.reset(z, s);
  for (Z3_ast f : base) Z3_solver_assert(z, s_, f);
  check_z3(z);
}

Z3_ast Checker::guard(Z3_ast f) {
  Z3_ast p = keep_(Z3_mk_fresh_const(z_, "quiltbind.itp", Z3_mk_bool_sort(z_)));
  Z3_solver_assert(z_, s_, keep_(Z3_mk_implies(z_, p, f)));
  check_z3(z_);
  guarded_.emplace(p, f);
  from_scratch_ = from_scratch_ || msat_engine::needs_own_solver(z_, f);
  return p;
}

Z3_lbool Checker::run(Z3_solver s, const std::vector<Z3_ast> &assumptions, const Deadline &d) {
  Z3_lbool r = Z3_L_UNDEF;
  {
    BoundedCall bounded(z_, d);
    r = Z3_solver_check_assumptions(z_, s, static_cast<unsigned>(assumptions.size()),
                                    assumptions.data());
  }
  if (Z3_get_error_code(z_) != Z3_OK) {
    Z3_set_error(z_, Z3_OK);
    return Z3_L_UNDEF;
  }
  if (r == Z3_L_TRUE) {
    model_.reset(z_, Z3_solver_get_model(z_, s));
    Z3_set_error(z_, Z3_OK);
  }
  return r;
}

// What a check apart holds: all of it lives in the context of its own.
struct Checker::Apart : OwnContext {
  Z3Ref<Z3_ast_vector> formulas;
  Z3Ref<Z3_solver> solver;
  Z3Ref<Z3_tactic> tactic;  // of the solver, when it is a tactic solver
  Z3Ref<Z3_model> model;
  Z3_lbool answer = Z3_L_UNDEF;
};

Z3_lbool Checker::check(const std::vector<Z3_ast> &assumptions, const Deadline &d) {
  model_.reset();
  apart_.reset();
  if (d.passed()) return Z3_L_UNDEF;
  if (!from_scratch_) return run(s_, assumptions, d);
  last_assumed_ = assumptions;
  // While stopped works fill the room for those left behind, a check apart would wait for
  // one of them to end, and the wait would eat the interpolation's time: then it runs here,
  // where a stop request waits for Z3 instead.
  if (under_stop_watcher() && left_behind_count() < max_left_behind)
    return run_apart(assumptions, d);
  Z3_solver s = Z3_mk_solver(z_);
  check_z3(z_);
  last_.reset(z_, s);
  for (Z3_ast f : base_) Z3_solver_assert(z_, last_, f);
  for (Z3_ast p : assumptions) Z3_solver_assert(z_, last_, guarded_.at(p));
  check_z3(z_);
  return run(last_, {}, d);
}

Z3_lbool Checker::run_apart(const std::vector<Z3_ast> &assumptions, const Deadline &d) {
  auto apart = std::make_shared<Apart>();
  Z3_context own = apart->z();
  {
    // One translation for all of it, so that every symbol has one copy there.
    Z3Ref<Z3_ast_vector> here(z_, Z3_mk_ast_vector(z_));
    for (Z3_ast f : base_) Z3_ast_vector_push(z_, here, f);
    for (Z3_ast p : assumptions) Z3_ast_vector_push(z_, here, guarded_.at(p));
    check_z3(z_);
    apart->formulas.reset(own, Z3_ast_vector_translate(z_, here, own));
    if (Z3_get_error_code(own) != Z3_OK || !apart->formulas) return Z3_L_UNDEF;
  }
  Apart *a = apart.get();
  // A stop can leave this check behind, so it runs no step under one of Z3's timers (see
  // own_context_tactic): the procedures Z3 would time come one check each, held to their time.
  bool finished = run_watched_on_own_context(0, apart, [a, d] {
    Z3_context z = a->z();
    bool failed = false;
    // One check of all the formulas on a fresh solver of the tactic (Z3's general one
    // without), held to limit.
    auto checked = [a, z, &failed](Z3_tactic t, const Deadline &limit) {
      a->solver.reset(z, t != nullptr ? Z3_mk_solver_from_tactic(z, t) : Z3_mk_solver(z));
      if (!a->solver) {
        failed = true;
        return Z3_L_UNDEF;
      }
      for (unsigned i = 0, n = Z3_ast_vector_size(z, a->formulas); i < n; ++i)
        Z3_solver_assert(z, a->solver, Z3_ast_vector_get(z, a->formulas, i));
      Z3_lbool r = Z3_L_UNDEF;
      {
        BoundedCall bounded(z, limit);
        r = Z3_solver_check(z, a->solver);
      }
      failed = Z3_get_error_code(z) != Z3_OK;
      return r;
    };
    // A try's own time, or what is left of d when that ends first.
    auto within = [&d](unsigned ms) {
      if (ms == 0) return d;
      Deadline own_time(std::chrono::milliseconds{ms});
      return d.bounded() && d.end() <= own_time.end() ? d : own_time;
    };
    Z3_lbool r = Z3_L_UNDEF;
    try {
      a->tactic = own_context_tactic(z);
      r = checked(a->tactic, d);
      if (!failed && r == Z3_L_UNDEF && !d.passed()) {
        Nonlinear kind = nonlinear_kind(z, a->formulas);
        // Other mixes of theories beyond the tactic go to Z3's general solver, which times
        // nothing for them.
        if (kind == Nonlinear::none)
          r = checked(nullptr, d);
        else
          try_nonlinear(z, kind, a->tactic, [&](unsigned ms) {
            r = checked(a->tactic, within(ms));
            return failed || r != Z3_L_UNDEF || d.passed();
          });
      }
    } catch (const OutOfMemory &) {
      throw;
    } catch (const EngineError &) {
      return;  // unknown, as for an error Z3 reports
    }
    if (failed) return;
    if (r == Z3_L_TRUE) {
      a->model.reset(z, Z3_solver_get_model(z, a->solver));
      if (Z3_get_error_code(z) != Z3_OK || !a->model) return;
    }
    a->answer = r;
  });
  // A check that was stopped may still run there: nothing of it is touched again.
  if (!finished) return Z3_L_UNDEF;
  if (apart->answer == Z3_L_TRUE) apart_ = apart;
  return apart->answer;
}

std::unordered_set<Z3_ast> Checker::core() {
  if (from_scratch_) return {last_assumed_.begin(), last_assumed_.end()};
  std::unordered_set<Z3_ast> out;
  Z3Ref<Z3_ast_vector> v(z_, Z3_solver_get_unsat_core(z_, s_));
  check_z3(z_);
  // The literals stay held by keep_ when v goes.
  for (unsigned i = 0, n = Z3_ast_vector_size(z_, v); i < n; ++i)
    out.insert(Z3_ast_vector_get(z_, v, i));
  return out;
}

std::vector<Z3_ast> Checker::evaluated(const std::vector<Z3_ast> &ts) {
  std::vector<Z3_ast> out(ts.size(), nullptr);
  if (apart_) {
    // A model's symbols are the copies made for its check, which translating the terms
    // again finds (a fresh constant copied back here would be another one). All of them go
    // in one translation each way, so that what they share is copied once.
    Z3_context own = apart_->z();
    Z3Ref<Z3_ast_vector> here(z_, Z3_mk_ast_vector(z_));
    for (Z3_ast t : ts) Z3_ast_vector_push(z_, here, t);
    Z3Ref<Z3_ast_vector> there(own, Z3_ast_vector_translate(z_, here, own));
    Z3Ref<Z3_ast_vector> values(own, Z3_mk_ast_vector(own));
    std::vector<char> has(ts.size(), 0);
    for (std::size_t i = 0; there && i < ts.size(); ++i) {
      Z3_ast v = nullptr;
      Z3_ast t = Z3_ast_vector_get(own, there, static_cast<unsigned>(i));
      has[i] = Z3_model_eval(own, apart_->model, t, true, &v) && v != nullptr;
      Z3_ast_vector_push(own, values, has[i] ? v : t);
    }
    Z3Ref<Z3_ast_vector> back;
    if (there && Z3_get_error_code(own) == Z3_OK)
      back.reset(z_, Z3_ast_vector_translate(own, values, z_));
    Z3_set_error(own, Z3_OK);
    for (std::size_t i = 0; back && i < ts.size(); ++i)
      if (has[i]) out[i] = keep_(Z3_ast_vector_get(z_, back, static_cast<unsigned>(i)));
  } else if (model_ != nullptr) {
    for (std::size_t i = 0; i < ts.size(); ++i) {
      Z3_ast v = nullptr;
      if (Z3_model_eval(z_, model_, ts[i], true, &v) && v != nullptr) out[i] = keep_(v);
    }
  }
  if (Z3_get_error_code(z_) != Z3_OK) std::fill(out.begin(), out.end(), nullptr);
  Z3_set_error(z_, Z3_OK);
  return out;
}

std::vector<Z3_lbool> Checker::values(const std::vector<Z3_ast> &fs) {
  std::vector<Z3_lbool> out;
  for (Z3_ast v : evaluated(fs)) out.push_back(v ? Z3_get_bool_value(z_, v) : Z3_L_UNDEF);
  return out;
}

Z3_lbool Checker::value(Z3_ast f) { return values({f}).front(); }

std::vector<Z3_ast> Checker::term_values(const std::vector<Z3_ast> &ts) {
  std::vector<Z3_ast> out = evaluated(ts);
  for (Z3_ast &v : out)
    if (v != nullptr && !Z3_is_numeral_ast(z_, v)) v = nullptr;
  return out;
}

Z3_ast Checker::term_value(Z3_ast t) { return term_values({t}).front(); }

bool needs_own_solver(Z3_context z, const std::vector<Z3_ast> &parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [z](Z3_ast f) { return msat_engine::needs_own_solver(z, f); });
}

Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, bool from_scratch,
                     const Deadline &d) {
  Checker c(z, parts, from_scratch);
  return c.check({}, d);
}

Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, const Deadline &d) {
  return satisfiable(z, parts, needs_own_solver(z, parts), d);
}

// ---- symbols ----

SymbolSet symbols_of(Z3_context z, const std::vector<Z3_ast> &parts) {
  SymbolSet out;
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
      case Z3_QUANTIFIER_AST:
        todo.push_back(Z3_get_quantifier_body(z, a));
        break;
      default:
        break;
    }
  }
  return out;
}

std::string describe(Z3_context z, const SymbolSet &symbols) {
  std::vector<std::string> names;
  for (Z3_func_decl d : symbols) {
    std::string sort;
    for (unsigned i = 0, n = Z3_get_domain_size(z, d); i < n; ++i)
      sort += std::string(Z3_sort_to_string(z, Z3_get_domain(z, d, i))) + " ";
    if (!sort.empty()) sort += "-> ";
    sort += Z3_sort_to_string(z, Z3_get_range(z, d));
    names.push_back(text::decl_name(z, d) + " (" + sort + ")");
  }
  std::sort(names.begin(), names.end());
  std::string out;
  constexpr std::size_t shown = 4;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

void for_each_term_over(Z3_context z, const std::vector<Z3_ast> &formulas, const SymbolSet &symbols,
                        const std::function<void(Z3_ast)> &visit) {
  std::unordered_map<Z3_ast, bool> over;  // whether the term speaks of `symbols` only
  std::vector<std::pair<Z3_ast, bool>> todo;
  for (auto it = formulas.rbegin(); it != formulas.rend(); ++it) todo.push_back({*it, false});
  while (!todo.empty()) {
    auto [t, expanded] = todo.back();
    todo.pop_back();
    if (over.count(t) != 0) continue;
    Z3_ast_kind kind = Z3_get_ast_kind(z, t);
    if (kind != Z3_APP_AST) {
      bool number = kind == Z3_NUMERAL_AST;  // not quantifiers and their variables
      over.emplace(t, number);
      if (number) visit(t);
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
    bool ok = !text::is_uninterpreted(z, d) || symbols.count(d) != 0;
    for (unsigned i = 0; ok && i < n; ++i) ok = over.at(Z3_get_app_arg(z, app, i));
    over.emplace(t, ok);
    if (ok) visit(t);
  }
}

bool is_value(Z3_context z, Z3_ast a) {
  return Z3_is_numeral_ast(z, a) ||
         (Z3_get_ast_kind(z, a) == Z3_APP_AST && Z3_get_app_num_args(z, Z3_to_app(z, a)) == 0 &&
          !text::is_uninterpreted(z, Z3_get_app_decl(z, Z3_to_app(z, a))));
}

namespace {

// ---- candidates ----

bool is_app_of(Z3_context z, Z3_ast t, Z3_decl_kind k) {
  return Z3_get_ast_kind(z, t) == Z3_APP_AST &&
         Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, t))) == k;
}

bool is_connective(Z3_context z, Z3_app app) {
  switch (Z3_get_decl_kind(z, Z3_get_app_decl(z, app))) {
    case Z3_OP_AND:
    case Z3_OP_OR:
    case Z3_OP_NOT:
    case Z3_OP_IMPLIES:
    case Z3_OP_XOR:
    case Z3_OP_IFF:
    case Z3_OP_ITE:
    case Z3_OP_TRUE:
    case Z3_OP_FALSE:
      return true;
    case Z3_OP_EQ:
    case Z3_OP_DISTINCT:
      return Z3_get_sort_kind(z, Z3_get_sort(z, Z3_get_app_arg(z, app, 0))) == Z3_BOOL_SORT;
    default:
      return false;
  }
}

// The atoms and the non-Boolean terms (not values) of a set of formulas that speak of
// shared symbols only, in the order first met.
struct SharedVocabulary {
  std::vector<Z3_ast> atoms;
  std::vector<Z3_ast> terms;
};

SharedVocabulary vocabulary(Z3_context z, const std::vector<Z3_ast> &parts,
                            const SymbolSet &shared) {
  SharedVocabulary out;
  for_each_term_over(z, parts, shared, [&](Z3_ast t) {
    if (is_value(z, t)) return;
    if (Z3_get_sort_kind(z, Z3_get_sort(z, t)) != Z3_BOOL_SORT)
      out.terms.push_back(t);
    else if (!is_connective(z, Z3_to_app(z, t)))
      out.atoms.push_back(t);
  });
  return out;
}

// Comparisons between two terms of one sort that the theory of the sort orders.
void comparisons(Z3_context z, Z3Pool &keep, Z3_ast s, Z3_ast t, std::vector<Z3_ast> &out) {
  out.push_back(keep(Z3_mk_eq(z, s, t)));
  switch (Z3_get_sort_kind(z, Z3_get_sort(z, s))) {
    case Z3_INT_SORT:
    case Z3_REAL_SORT:
      out.push_back(keep(Z3_mk_le(z, s, t)));
      out.push_back(keep(Z3_mk_le(z, t, s)));
      break;
    case Z3_BV_SORT:
      out.push_back(keep(Z3_mk_bvule(z, s, t)));
      out.push_back(keep(Z3_mk_bvule(z, t, s)));
      out.push_back(keep(Z3_mk_bvsle(z, s, t)));
      out.push_back(keep(Z3_mk_bvsle(z, t, s)));
      break;
    case Z3_FLOATING_POINT_SORT:
      out.push_back(keep(Z3_mk_fpa_leq(z, s, t)));
      out.push_back(keep(Z3_mk_fpa_leq(z, t, s)));
      break;
    default:
      break;
  }
}

// Most shared terms compared pairwise per sort: enough for the relations a word-level
// proof passes between the two sides, few enough to stay cheap.
constexpr std::size_t terms_per_sort = 12;
constexpr std::size_t most_candidates = 600;
// Most cubes of a disjunction of cubes before it is given up for elimination.
constexpr std::size_t most_cubes = 8;

}  // namespace

CandidateLiterals candidates(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &a,
                             const std::vector<Z3_ast> &b, const SymbolSet &shared) {
  std::vector<Z3_ast> both(b.begin(), b.end());
  both.insert(both.end(), a.begin(), a.end());
  SharedVocabulary v = vocabulary(z, both, shared);
  CandidateLiterals result;
  std::vector<Z3_ast> &out = result.literals;
  std::unordered_set<Z3_ast> seen;
  auto add = [&](Z3_ast c) {
    if (out.size() < most_candidates && seen.insert(c).second) out.push_back(c);
  };
  for (Z3_ast atom : v.atoms) add(atom);
  // Constants first: they are what the relations of a proof are mostly about.
  std::stable_partition(v.terms.begin(), v.terms.end(),
                        [&](Z3_ast t) { return Z3_get_app_num_args(z, Z3_to_app(z, t)) == 0; });
  std::vector<std::vector<Z3_ast>> by_sort;
  for (Z3_ast t : v.terms) {
    Z3_sort s = Z3_get_sort(z, t);
    auto group = std::find_if(by_sort.begin(), by_sort.end(), [&](const std::vector<Z3_ast> &g) {
      return Z3_is_eq_sort(z, Z3_get_sort(z, g.front()), s);
    });
    if (group == by_sort.end())
      by_sort.push_back({t});
    else if (group->size() < terms_per_sort)
      group->push_back(t);
  }
  std::vector<Z3_ast> made;
  for (const auto &group : by_sort) {
    result.terms.insert(result.terms.end(), group.begin(), group.end());
    for (std::size_t i = 0; i < group.size(); ++i)
      for (std::size_t j = i + 1; j < group.size(); ++j) {
        made.clear();
        comparisons(z, keep, group[i], group[j], made);
        for (Z3_ast c : made) add(c);
      }
  }
  return result;
}

namespace {

// The literals with each equality of an ordered sort given as its two inequalities, so that
// the weaker half alone can be kept.
std::vector<Z3_ast> split_equalities(Z3_context z, Z3Pool &keep,
                                     const std::vector<Z3_ast> &literals) {
  std::vector<Z3_ast> out;
  for (Z3_ast t : literals) {
    Z3_app app = Z3_get_ast_kind(z, t) == Z3_APP_AST ? Z3_to_app(z, t) : nullptr;
    if (app == nullptr || Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) != Z3_OP_EQ ||
        Z3_get_app_num_args(z, app) != 2) {
      out.push_back(t);
      continue;
    }
    Z3_ast l = Z3_get_app_arg(z, app, 0), r = Z3_get_app_arg(z, app, 1);
    switch (Z3_get_sort_kind(z, Z3_get_sort(z, l))) {
      case Z3_INT_SORT:
      case Z3_REAL_SORT:
        out.push_back(keep(Z3_mk_le(z, l, r)));
        out.push_back(keep(Z3_mk_le(z, r, l)));
        break;
      case Z3_BV_SORT:
        out.push_back(keep(Z3_mk_bvule(z, l, r)));
        out.push_back(keep(Z3_mk_bvule(z, r, l)));
        break;
      default:
        out.push_back(t);
    }
  }
  return out;
}

// A literal that the given one implies and that says less (a strict comparison made
// non-strict), or null.
Z3_ast weaker(Z3_context z, Z3Pool &keep, Z3_ast t) {
  if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return nullptr;
  Z3_app app = Z3_to_app(z, t);
  Z3_decl_kind k = Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
  if (k == Z3_OP_NOT) {
    Z3_ast inner = Z3_get_app_arg(z, app, 0);
    if (Z3_get_ast_kind(z, inner) != Z3_APP_AST) return nullptr;
    Z3_app in = Z3_to_app(z, inner);
    if (Z3_get_app_num_args(z, in) != 2) return nullptr;
    Z3_ast l = Z3_get_app_arg(z, in, 0), r = Z3_get_app_arg(z, in, 1);
    // not (l <= r) is r < l, weakened to r <= l; likewise for the bit-vector orders
    switch (Z3_get_decl_kind(z, Z3_get_app_decl(z, in))) {
      case Z3_OP_LE:
        return keep(Z3_mk_le(z, r, l));
      case Z3_OP_GE:
        return keep(Z3_mk_ge(z, r, l));
      case Z3_OP_ULEQ:
        return keep(Z3_mk_bvule(z, r, l));
      case Z3_OP_SLEQ:
        return keep(Z3_mk_bvsle(z, r, l));
      default:
        return nullptr;
    }
  }
  if (Z3_get_app_num_args(z, app) != 2) return nullptr;
  Z3_ast l = Z3_get_app_arg(z, app, 0), r = Z3_get_app_arg(z, app, 1);
  switch (k) {
    case Z3_OP_LT:
      return keep(Z3_mk_le(z, l, r));
    case Z3_OP_GT:
      return keep(Z3_mk_ge(z, l, r));
    case Z3_OP_ULT:
      return keep(Z3_mk_bvule(z, l, r));
    case Z3_OP_SLT:
      return keep(Z3_mk_bvsle(z, l, r));
    default:
      return nullptr;
  }
}

// A comparison of a term with a number, t <= k or k <= t, over integers, reals or unsigned
// bit-vectors (of at most 62 bits, so that every step stays within 64 bits).
struct Bound {
  Z3_ast term;
  bool upper;  // t <= k
  std::int64_t k;
  std::int64_t least, most;  // the range k may be moved in
  enum { arithmetic, unsigned_bv } kind;
};

std::optional<Bound> as_bound(Z3_context z, Z3_ast literal) {
  if (Z3_get_ast_kind(z, literal) != Z3_APP_AST) return std::nullopt;
  Z3_app app = Z3_to_app(z, literal);
  if (Z3_get_app_num_args(z, app) != 2) return std::nullopt;
  Z3_decl_kind op = Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
  if (op != Z3_OP_LE && op != Z3_OP_GE && op != Z3_OP_ULEQ) return std::nullopt;
  Z3_ast l = Z3_get_app_arg(z, app, 0), r = Z3_get_app_arg(z, app, 1);
  bool number_right = Z3_is_numeral_ast(z, r);
  if (number_right == Z3_is_numeral_ast(z, l)) return std::nullopt;
  Bound out{number_right ? l : r, number_right == (op != Z3_OP_GE), 0, 0, 0, Bound::arithmetic};
  Z3_ast k = number_right ? r : l;
  constexpr std::int64_t far = std::int64_t{1} << 62;
  if (op == Z3_OP_ULEQ) {
    unsigned width = Z3_get_bv_sort_size(z, Z3_get_sort(z, k));
    std::uint64_t v = 0;
    if (width > 62 || !Z3_get_numeral_uint64(z, k, &v)) return std::nullopt;
    out = {out.term,
           out.upper,
           static_cast<std::int64_t>(v),
           0,
           static_cast<std::int64_t>((std::uint64_t{1} << width) - 1),
           Bound::unsigned_bv};
  } else {
    std::int64_t v = 0;
    if (!Z3_get_numeral_int64(z, k, &v) || v <= -far || v >= far) return std::nullopt;
    out.k = v;
    out.least = -far;
    out.most = far;
  }
  Z3_set_error(z, Z3_OK);
  return out;
}

Z3_ast make_bound(Z3_context z, Z3Pool &keep, const Bound &b, std::int64_t k) {
  Z3_sort s = Z3_get_sort(z, b.term);
  Z3_ast n =
      keep(b.kind == Bound::unsigned_bv ? Z3_mk_unsigned_int64(z, static_cast<std::uint64_t>(k), s)
                                        : Z3_mk_int64(z, k, s));
  if (b.kind == Bound::unsigned_bv)
    return keep(b.upper ? Z3_mk_bvule(z, b.term, n) : Z3_mk_bvule(z, n, b.term));
  return keep(b.upper ? Z3_mk_le(z, b.term, n) : Z3_mk_le(z, n, b.term));
}

// The two halves of a split equality, where both were kept, joined again: l <= r and
// r <= l become l = r, which says the same in one literal.
std::vector<Z3_ast> rejoined(Z3_context z, Z3Pool &keep, std::vector<Z3_ast> literals) {
  auto halves = [&](Z3_ast t, Z3_ast &l, Z3_ast &r) {
    if (!is_app_of(z, t, Z3_OP_LE) && !is_app_of(z, t, Z3_OP_ULEQ)) return Z3_OP_UNINTERPRETED;
    Z3_app app = Z3_to_app(z, t);
    l = Z3_get_app_arg(z, app, 0);
    r = Z3_get_app_arg(z, app, 1);
    return Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
  };
  for (std::size_t i = 0; i < literals.size(); ++i) {
    Z3_ast l = nullptr, r = nullptr;
    Z3_decl_kind k = halves(literals[i], l, r);
    if (k == Z3_OP_UNINTERPRETED) continue;
    for (std::size_t j = i + 1; j < literals.size(); ++j) {
      Z3_ast l2 = nullptr, r2 = nullptr;
      if (halves(literals[j], l2, r2) != k || l2 != r || r2 != l) continue;
      literals[i] = keep(Z3_mk_eq(z, l, r));
      literals.erase(literals.begin() + static_cast<std::ptrdiff_t>(j));
      break;
    }
  }
  return literals;
}

// Most checks spent moving one bound: enough to find the last number of a 31-bit range.
constexpr int most_bound_steps = 64;

}  // namespace

Z3_ast Refuter::guard(Z3_ast literal) {
  auto [it, fresh] = guard_of_.emplace(literal, nullptr);
  if (fresh) {
    it->second = checker_.guard(literal);
    literal_of_.emplace(it->second, literal);
  }
  return it->second;
}

std::optional<std::vector<Z3_ast>> Refuter::needed(Z3Pool &keep,
                                                   const std::vector<Z3_ast> &literals,
                                                   const Deadline &d) {
  std::vector<Z3_ast> guards;
  for (Z3_ast l : literals) guards.push_back(guard(l));
  if (checker_.check(guards, d) != Z3_L_FALSE) return std::nullopt;
  auto in_core = checker_.core();
  std::vector<Z3_ast> kept;
  for (Z3_ast g : guards)
    if (in_core.count(g) != 0 && std::find(kept.begin(), kept.end(), g) == kept.end())
      kept.push_back(g);
  // Literals dropped a block at a time, the block halved after each pass: where the core
  // says nothing (a check from scratch answers with all it assumed), this takes far fewer
  // checks than one per literal when few of many are needed. Where the core is Z3's own it
  // is small already, and one literal at a time is enough.
  std::size_t block = checker_.informative_core() ? 1 : std::max<std::size_t>(1, kept.size() / 2);
  for (; block >= 1 && !d.passed(); block /= 2)
    for (std::size_t i = 0; i < kept.size() && kept.size() > 1 && !d.passed();) {
      std::size_t n = std::min(block, kept.size() - i);
      if (n == kept.size()) break;  // all of them are needed together
      std::vector<Z3_ast> without(kept);
      auto from = without.begin() + static_cast<std::ptrdiff_t>(i);
      without.erase(from, from + static_cast<std::ptrdiff_t>(n));
      if (checker_.check(without, d) == Z3_L_FALSE) {
        auto smaller = checker_.core();
        std::vector<Z3_ast> next;
        for (Z3_ast g : without)
          if (smaller.count(g) != 0) next.push_back(g);
        kept = std::move(next);
      } else {
        i += n;
      }
    }
  auto still_refutes = [&](std::vector<Z3_ast> &trial, std::size_t i, Z3_ast literal) {
    trial[i] = guard(literal);
    return checker_.check(trial, d) == Z3_L_FALSE;
  };
  for (std::size_t i = 0; i < kept.size() && !d.passed(); ++i) {
    Z3_ast w = weaker(z_, keep, literal_of_.at(kept[i]));
    std::vector<Z3_ast> trial(kept);
    if (w != nullptr && still_refutes(trial, i, w)) kept = std::move(trial);
  }
  // Each bound on a number moved as far as the refutation allows: doubling the step until
  // it no longer refutes, then halving between the last number that did and the first
  // that did not.
  for (std::size_t i = 0; i < kept.size() && !d.passed(); ++i) {
    std::optional<Bound> b = as_bound(z_, literal_of_.at(kept[i]));
    if (!b) continue;
    std::int64_t good = b->k, limit = b->upper ? b->most : b->least, bad = limit;
    bool bad_tried = false;
    std::vector<Z3_ast> trial(kept);
    int steps = 0;
    auto away = [&](std::int64_t from, std::int64_t by) {
      return b->upper ? from + by : from - by;
    };
    for (std::int64_t step = 1; steps < most_bound_steps && !d.passed(); step *= 2, ++steps) {
      std::int64_t room = b->upper ? limit - good : good - limit;
      if (room <= 0) break;
      std::int64_t next = away(good, std::min(step, room));
      if (still_refutes(trial, i, make_bound(z_, keep, *b, next))) {
        good = next;
      } else {
        bad = next;
        bad_tried = true;
        break;
      }
    }
    while (bad_tried && steps++ < most_bound_steps && !d.passed()) {
      std::int64_t gap = b->upper ? bad - good : good - bad;
      if (gap <= 1) break;
      std::int64_t mid = away(good, gap / 2);
      if (still_refutes(trial, i, make_bound(z_, keep, *b, mid)))
        good = mid;
      else
        bad = mid;
    }
    if (good != b->k) kept[i] = guard(make_bound(z_, keep, *b, good));
  }
  std::vector<Z3_ast> out;
  for (Z3_ast g : kept) out.push_back(literal_of_.at(g));
  return rejoined(z_, keep, out);
}

namespace {

// For every shared term of an ordered sort that the model gives a number, the two bounds
// that pin it to that number.
void model_bounds(Z3_context z, Z3Pool &keep, Checker &c, const std::vector<Z3_ast> &terms,
                  std::vector<Z3_ast> &out) {
  std::vector<Z3_ast> ordered;
  for (Z3_ast t : terms) {
    Z3_sort_kind k = Z3_get_sort_kind(z, Z3_get_sort(z, t));
    if (k == Z3_INT_SORT || k == Z3_REAL_SORT || k == Z3_BV_SORT) ordered.push_back(t);
  }
  std::vector<Z3_ast> values = c.term_values(ordered);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    Z3_ast t = ordered[i], v = values[i];
    Z3_sort_kind k = Z3_get_sort_kind(z, Z3_get_sort(z, t));
    if (v == nullptr) continue;
    if (k == Z3_BV_SORT) {
      out.push_back(keep(Z3_mk_bvule(z, t, v)));
      out.push_back(keep(Z3_mk_bvule(z, v, t)));
    } else {
      out.push_back(keep(Z3_mk_le(z, t, v)));
      out.push_back(keep(Z3_mk_le(z, v, t)));
    }
  }
}

// The candidates the model decides, each as the literal the model makes true.
std::vector<Z3_ast> model_literals(Z3_context z, Z3Pool &keep, Checker &c,
                                   const std::vector<Z3_ast> &cands) {
  std::vector<Z3_ast> out;
  std::vector<Z3_lbool> values = c.values(cands);
  for (std::size_t i = 0; i < cands.size(); ++i) {
    if (values[i] == Z3_L_TRUE) out.push_back(cands[i]);
    if (values[i] == Z3_L_FALSE) out.push_back(keep(Z3_mk_not(z, cands[i])));
  }
  return out;
}

}  // namespace

std::optional<std::vector<Z3_ast>> separating_literals(Z3_context z, Z3Pool &keep, Checker &ca,
                                                       Refuter &rb, const CandidateLiterals &cands,
                                                       const Deadline &d) {
  // The literals true in every model of A, found by dropping what a model falsifies until
  // A implies the conjunction of the rest.
  if (ca.check({}, d) != Z3_L_TRUE) return std::nullopt;
  // Bounds from the model are left to the cubes: here they would rarely survive the
  // models, and they make nonlinear checks much slower.
  std::vector<Z3_ast> literals = model_literals(z, keep, ca, cands.literals);
  for (;;) {
    if (literals.empty()) return std::nullopt;
    Z3_ast all = keep(Z3_mk_and(z, static_cast<unsigned>(literals.size()), literals.data()));
    Z3_ast g = ca.guard(keep(Z3_mk_not(z, all)));
    Z3_lbool r = ca.check({g}, d);
    if (r == Z3_L_FALSE) break;
    if (r != Z3_L_TRUE) return std::nullopt;
    std::size_t before = literals.size();
    std::vector<Z3_lbool> values = ca.values(literals);
    std::vector<Z3_ast> kept;
    for (std::size_t i = 0; i < literals.size(); ++i)
      if (values[i] == Z3_L_TRUE) kept.push_back(literals[i]);
    literals = std::move(kept);
    if (literals.size() == before) return std::nullopt;  // the model does not decide them
  }
  return rb.needed(keep, split_equalities(z, keep, literals), d);
}

std::optional<std::vector<std::vector<Z3_ast>>> separating_cubes(Z3_context z, Z3Pool &keep,
                                                                 Checker &ca, Refuter &rb,
                                                                 const CandidateLiterals &cands,
                                                                 const Deadline &d) {
  std::vector<std::vector<Z3_ast>> cubes;
  std::vector<Z3_ast> covered;  // guards of the negated cubes
  for (std::size_t n = 0; n <= most_cubes; ++n) {
    Z3_lbool r = ca.check(covered, d);
    if (r == Z3_L_FALSE) return cubes;
    if (r != Z3_L_TRUE || n == most_cubes) return std::nullopt;
    std::vector<Z3_ast> literals = model_literals(z, keep, ca, cands.literals);
    model_bounds(z, keep, ca, cands.terms, literals);
    auto cube = rb.needed(keep, split_equalities(z, keep, literals), d);
    if (!cube) return std::nullopt;
    Z3_ast all = cube->empty()
                     ? keep(Z3_mk_true(z))
                     : keep(Z3_mk_and(z, static_cast<unsigned>(cube->size()), cube->data()));
    covered.push_back(ca.guard(keep(Z3_mk_not(z, all))));
    cubes.push_back(std::move(*cube));
  }
  return std::nullopt;
}

Z3_ast weakest_part(Z3_context z, Z3Pool &keep, Z3_ast f, Refuter &rb, const Deadline &d) {
  // Each disjunct contradicts B on its own, so each is weakened on its own.
  if (is_app_of(z, f, Z3_OP_OR)) {
    Z3_app app = Z3_to_app(z, f);
    std::vector<Z3_ast> disjuncts;
    for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i) {
      Z3_ast part = Z3_get_app_arg(z, app, i);
      Z3_ast w = d.passed() ? nullptr : weakest_part(z, keep, part, rb, d);
      disjuncts.push_back(w != nullptr ? w : part);
    }
    return keep(Z3_mk_or(z, static_cast<unsigned>(disjuncts.size()), disjuncts.data()));
  }
  std::vector<Z3_ast> conjuncts, todo{f};
  while (!todo.empty()) {
    Z3_ast t = todo.back();
    todo.pop_back();
    if (is_app_of(z, t, Z3_OP_AND)) {
      Z3_app app = Z3_to_app(z, t);
      for (unsigned i = Z3_get_app_num_args(z, app); i-- > 0;)
        todo.push_back(Z3_get_app_arg(z, app, i));
      continue;
    }
    if (!is_app_of(z, t, Z3_OP_TRUE)) conjuncts.push_back(t);
  }
  if (conjuncts.empty()) return nullptr;
  auto part = rb.needed(keep, split_equalities(z, keep, conjuncts), d);
  if (!part) return nullptr;
  if (part->empty()) return keep(Z3_mk_true(z));
  if (part->size() == 1) return part->front();
  return keep(Z3_mk_and(z, static_cast<unsigned>(part->size()), part->data()));
}

}  // namespace msat_engine::itp
