// Interpolants as conjunctions of literals over the shared symbols: the literals A implies
// are found from A's models (each model drops the candidates it falsifies, until A implies
// the rest), and of those only what B's refutation needs is kept. Such an interpolant is
// word-level and small, and usually much weaker than A.
#include <algorithm>
#include <unordered_map>

#include "interpolation_internal.h"
#include "solving_internal.h"

namespace msat_engine::itp {

// ---- Checker ----

namespace {

// Whether a formula has a floating-point or rounding-mode subterm.
bool mentions_floats(Z3_context z, Z3_ast root) {
  // The test looks at sorts, so a comparison such as fp.leq, itself Boolean, is caught through its
  // arguments.
  return any_subterm(z, root, [z](Z3_ast a) {
    Z3_sort_kind k = Z3_get_sort_kind(z, Z3_get_sort(z, a));
    return k == Z3_FLOATING_POINT_SORT || k == Z3_ROUNDING_MODE_SORT;
  });
}

}  // namespace

// The base formulas are asserted for good, while later ones come in through guard() and count only
// where assumed. Once a float is met, from_scratch_ stays set and check() builds a new solver per
// call.
Checker::Checker(Z3_context z, const std::vector<Z3_ast> &base) : z_(z), keep_(z), base_(base) {
  Z3_solver s = Z3_mk_simple_solver(z);
  check_z3(z);
  s_.reset(z, s);
  for (Z3_ast f : base) {
    Z3_solver_assert(z, s_, f);
    from_scratch_ = from_scratch_ || mentions_floats(z, f);
  }
  check_z3(z);
}

// Asserts p => f for a fresh p, so f binds only in checks that assume p; elsewhere the solver may
// make p false and f drops out. This is how formulas are taken back without push and pop. The
// entry in guarded_ lets check() find f again when it builds a solver from scratch.
Z3_ast Checker::guard(Z3_ast f) {
  Z3_ast p = keep_(Z3_mk_fresh_const(z_, "quiltbind.itp", Z3_mk_bool_sort(z_)));
  Z3_solver_assert(z_, s_, keep_(Z3_mk_implies(z_, p, f)));
  check_z3(z_);
  guarded_.emplace(p, f);
  from_scratch_ = from_scratch_ || mentions_floats(z_, f);
  return p;
}

Z3_lbool Checker::run(Z3_solver s, const std::vector<Z3_ast> &assumptions, const Deadline &d) {
  // Zero leaves the solver's timeout untouched; check() has already turned away a deadline that
  // has passed.
  if (unsigned ms = d.left_ms(); ms != 0) {
    z3_ref<Z3_params> p(z_, Z3_mk_params(z_));
    Z3_params_set_uint(z_, p, Z3_mk_string_symbol(z_, "timeout"), ms);
    Z3_solver_set_params(z_, s, p);
  }
  Z3_lbool r = Z3_solver_check_assumptions(z_, s, static_cast<unsigned>(assumptions.size()),
                                           assumptions.data());
  // A Z3 failure during the search counts as "unknown" rather than throwing. The code is cleared
  // so that a later check_z3 does not report it for a call that succeeded.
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

// The old model goes first, so value() answers undefined after a check that found none, instead of
// reading a stale model. The assumptions must be guards returned by guard() of this same checker:
// the from-scratch path looks each one up with at().
Z3_lbool Checker::check(const std::vector<Z3_ast> &assumptions, const Deadline &d) {
  model_.reset();
  if (d.passed()) return Z3_L_UNDEF;
  if (!from_scratch_) return run(s_, assumptions, d);
  Z3_solver s = Z3_mk_solver(z_);
  check_z3(z_);
  last_.reset(z_, s);
  for (Z3_ast f : base_) Z3_solver_assert(z_, last_, f);
  // The guarded formulas are asserted directly, without their guards, so the solver sees a plain
  // problem with no assumptions. The price is that Z3 has no core to give; last_assumed_ stands in
  // for it in core().
  for (Z3_ast p : assumptions) Z3_solver_assert(z_, last_, guarded_.at(p));
  check_z3(z_);
  last_assumed_ = assumptions;
  return run(last_, {}, d);
}

// Meaningful only after a check that returned false. In from-scratch mode it returns the whole
// assumed set, which is a correct core but not a reduced one, so needed_against then shrinks it by
// its own trials alone.
std::unordered_set<Z3_ast> Checker::core() {
  if (from_scratch_) return {last_assumed_.begin(), last_assumed_.end()};
  std::unordered_set<Z3_ast> out;
  z3_ref<Z3_ast_vector> v(z_, Z3_solver_get_unsat_core(z_, s_));
  check_z3(z_);
  // The literals stay held by keep_ when v goes.
  for (unsigned i = 0, n = Z3_ast_vector_size(z_, v); i < n; ++i)
    out.insert(Z3_ast_vector_get(z_, v, i));
  return out;
}

Z3_lbool Checker::value(Z3_ast f) {
  Z3_ast v = nullptr;
  // Model completion is on (the true argument), so a symbol the model leaves open gets a value
  // too. A formula that still does not evaluate to true or false gives undefined.
  if (model_ == nullptr || !Z3_model_eval(z_, model_, f, true, &v) || v == nullptr) {
    Z3_set_error(z_, Z3_OK);
    return Z3_L_UNDEF;
  }
  return Z3_get_bool_value(z_, v);
}

Z3_lbool satisfiable(Z3_context z, const std::vector<Z3_ast> &parts, const Deadline &d) {
  Checker c(z, parts);
  return c.check({}, d);
}

// ---- symbols ----

symbol_set symbols_of(Z3_context z, const std::vector<Z3_ast> &parts) {
  symbol_set out;
  std::unordered_set<Z3_ast> seen;
  std::vector<Z3_ast> todo(parts.begin(), parts.end());
  while (!todo.empty()) {
    Z3_ast a = todo.back();
    todo.pop_back();
    // Terms are shared graphs: without this test a subterm used many times would be walked once
    // per path to it, which can be exponential.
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

std::string describe(Z3_context z, const symbol_set &symbols) {
  std::vector<std::string> names;
  for (Z3_func_decl d : symbols) {
    std::string sort;
    // Z3 reuses the buffer behind its returned strings, so each sort's text is copied before the
    // next call. A function over two integers reads "f (Int Int -> Bool)", a constant "x (Int)".
    for (unsigned i = 0, n = Z3_get_domain_size(z, d); i < n; ++i)
      sort += std::string(Z3_sort_to_string(z, Z3_get_domain(z, d, i))) + " ";
    if (!sort.empty()) sort += "-> ";
    sort += Z3_sort_to_string(z, Z3_get_range(z, d));
    names.push_back(text::decl_name(z, d) + " (" + sort + ")");
  }
  // Sorting makes the message independent of the set's iteration order. With six names, four are
  // shown, followed by "and 2 more".
  std::sort(names.begin(), names.end());
  std::string out;
  constexpr std::size_t shown = 4;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

namespace {

// ---- candidates ----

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
      // Equality between Booleans is "if and only if", hence structure to look inside; x = y over
      // integers is an atom.
      return Z3_get_sort_kind(z, Z3_get_sort(z, Z3_get_app_arg(z, app, 0))) == Z3_BOOL_SORT;
    default:
      return false;
  }
}

bool is_value(Z3_context z, Z3_ast a) {
  return Z3_is_numeral_ast(z, a) ||
         (Z3_get_ast_kind(z, a) == Z3_APP_AST && Z3_get_app_num_args(z, Z3_to_app(z, a)) == 0 &&
          !text::is_uninterpreted(z, Z3_get_app_decl(z, Z3_to_app(z, a))));
}

// The atoms and the non-Boolean terms of a set of formulas that speak of shared symbols
// only (outside quantifiers), in the order first met.
struct shared_vocabulary {
  std::vector<Z3_ast> atoms;
  std::vector<Z3_ast> terms;
};

shared_vocabulary vocabulary(Z3_context z, const std::vector<Z3_ast> &parts,
                             const symbol_set &shared) {
  shared_vocabulary out;
  std::unordered_map<Z3_ast, bool> only_shared;
  std::vector<std::pair<Z3_ast, bool>> todo;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back({*it, false});
  // Each application is visited twice: first it is pushed back marked expanded, with its arguments
  // above it, then it is judged once they have their entries in only_shared. The at() below relies
  // on that order. Pushing in reverse keeps the first-met order.
  while (!todo.empty()) {
    auto [t, expanded] = todo.back();
    todo.pop_back();
    if (only_shared.count(t) != 0) continue;
    Z3_ast_kind kind = Z3_get_ast_kind(z, t);
    if (kind != Z3_APP_AST) {
      only_shared.emplace(t, kind == Z3_NUMERAL_AST);  // not quantifiers and their variables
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
    // Values may stand inside larger terms but are not listed themselves, so a bound such as x <=
    // 5 becomes a candidate only if it already occurs as an atom in the formulas.
    if (!ok || is_value(z, t)) continue;
    if (Z3_get_sort_kind(z, Z3_get_sort(z, t)) == Z3_BOOL_SORT) {
      if (!is_connective(z, app)) out.atoms.push_back(t);
    } else {
      out.terms.push_back(t);
    }
  }
  return out;
}

// Comparisons between two terms of one sort that the theory of the sort orders.
void comparisons(Z3_context z, z3_pool &keep, Z3_ast s, Z3_ast t, std::vector<Z3_ast> &out) {
  // Both directions are offered because a model decides which survive. Strict orders need no
  // entry: where a model makes s <= t false, separating_literals takes its negation, which is t <
  // s for numbers and bit-vectors.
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
// Twelve terms of one sort make 66 pairs. At five comparisons each, a full bit-vector group gives
// up to 330 candidates, so two such groups already reach this cap.
constexpr std::size_t most_candidates = 600;

std::vector<Z3_ast> candidates(Z3_context z, z3_pool &keep, const std::vector<Z3_ast> &a,
                               const std::vector<Z3_ast> &b, const symbol_set &shared) {
  // B's formulas are walked first, so their terms get the places in a group before A's when
  // terms_per_sort runs out.
  std::vector<Z3_ast> both(b.begin(), b.end());
  both.insert(both.end(), a.begin(), a.end());
  shared_vocabulary v = vocabulary(z, both, shared);
  std::vector<Z3_ast> out;
  std::unordered_set<Z3_ast> seen;
  auto add = [&](Z3_ast c) {
    // Comparing pointers is enough to find duplicates, since Z3 represents equal terms by one
    // node. Atoms are added before the comparisons, so the cap cuts comparisons first.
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
      // front() is valid because a group is created with its first term in it.
      return Z3_is_eq_sort(z, Z3_get_sort(z, g.front()), s);
    });
    if (group == by_sort.end())
      by_sort.push_back({t});
    else if (group->size() < terms_per_sort)
      group->push_back(t);
  }
  std::vector<Z3_ast> made;
  for (const auto &group : by_sort)
    for (std::size_t i = 0; i < group.size(); ++i)
      for (std::size_t j = i + 1; j < group.size(); ++j) {
        made.clear();
        comparisons(z, keep, group[i], group[j], made);
        for (Z3_ast c : made) add(c);
      }
  return out;
}

// The literals with each equality of an ordered sort given as its two inequalities, so that
// the weaker half alone can be kept.
std::vector<Z3_ast> split_equalities(Z3_context z, z3_pool &keep,
                                     const std::vector<Z3_ast> &literals) {
  std::vector<Z3_ast> out;
  for (Z3_ast t : literals) {
    Z3_app app = Z3_get_ast_kind(z, t) == Z3_APP_AST ? Z3_to_app(z, t) : nullptr;
    if (app == nullptr || Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) != Z3_OP_EQ ||
        Z3_get_app_num_args(z, app) != 2) {
      out.push_back(t);
      continue;
    }
    // For x = 5 this gives x <= 5 and 5 <= x; against a B that says x > 7, the first alone is
    // enough. For bit-vectors the unsigned pair suffices, as together the two mean equality.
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
      // Floats stay whole: +0 and -0 are each fp.leq the other without being equal, and NaN equals
      // itself without being fp.leq itself, so the two inequalities would not mean the same.
      default:
        out.push_back(t);
    }
  }
  return out;
}

// A literal that the given one implies and that says less (a strict comparison made
// non-strict), or null.
Z3_ast weaker(Z3_context z, z3_pool &keep, Z3_ast t) {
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
      // Floating-point comparisons end here on purpose of meaning: not (l fp.leq r) also holds
      // when one side is NaN, so the flipped comparison would not follow from it.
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

// Of the literals (which together contradict b), a subset that still does: the checker's
// core first, then each remaining literal dropped in turn while the budget lasts, then each
// strict comparison left made non-strict where that still contradicts b.
std::optional<std::vector<Z3_ast>> needed_against(Z3_context z, z3_pool &keep,
                                                  const std::vector<Z3_ast> &b,
                                                  const std::vector<Z3_ast> &literals,
                                                  const Deadline &d) {
  Checker cb(z, b);
  std::vector<Z3_ast> guards;
  std::unordered_map<Z3_ast, Z3_ast> literal_of;
  for (Z3_ast l : literals) {
    guards.push_back(cb.guard(l));
    literal_of.emplace(guards.back(), l);
  }
  // Both a satisfiable answer and an unknown one give up here, so nothing means "not shown to
  // contradict b". A present but empty result is different: it can arise when b contradicts itself
  // and the core names no literal.
  if (cb.check(guards, d) != Z3_L_FALSE) return std::nullopt;
  auto in_core = cb.core();
  std::vector<Z3_ast> kept;
  for (Z3_ast g : guards)
    if (in_core.count(g) != 0) kept.push_back(g);
  // After a successful drop i stays put, because the next literal has moved into its place:
  // dropping g1 from g0, g1, g2 leaves g2 at index 1. An unknown answer keeps the literal, so
  // running out of time costs size, not correctness.
  for (std::size_t i = 0; i < kept.size() && kept.size() > 1 && !d.passed();) {
    std::vector<Z3_ast> without(kept);
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    if (cb.check(without, d) == Z3_L_FALSE) {
      auto smaller = cb.core();
      std::vector<Z3_ast> next;
      for (Z3_ast g : without)
        if (smaller.count(g) != 0) next.push_back(g);
      kept = std::move(next);
    } else {
      ++i;
    }
  }
  // Weakenings are tried one at a time on top of those already accepted, so the final set has been
  // checked as a whole. 5 < x against x = 3 can become 5 <= x, but against x = 5 it stays strict.
  for (std::size_t i = 0; i < kept.size() && !d.passed(); ++i) {
    Z3_ast w = weaker(z, keep, literal_of.at(kept[i]));
    if (w == nullptr) continue;
    std::vector<Z3_ast> trial(kept);
    trial[i] = cb.guard(w);
    literal_of.emplace(trial[i], w);
    if (cb.check(trial, d) == Z3_L_FALSE) kept = std::move(trial);
  }
  std::vector<Z3_ast> out;
  for (Z3_ast g : kept) out.push_back(literal_of.at(g));
  return out;
}

}  // namespace

std::optional<std::vector<Z3_ast>> separating_literals(Z3_context z, z3_pool &keep,
                                                       const std::vector<Z3_ast> &a,
                                                       const std::vector<Z3_ast> &b,
                                                       const symbol_set &shared,
                                                       const Deadline &d) {
  std::vector<Z3_ast> cands = candidates(z, keep, a, b, shared);
  if (cands.empty()) return std::nullopt;
  // The literals true in every model of A, found by dropping what a model falsifies until
  // A implies the conjunction of the rest.
  Checker ca(z, a);
  // An A without a model, or one the checker cannot decide, gives no interpolant here: the first
  // model is what fixes each candidate's sign.
  if (ca.check({}, d) != Z3_L_TRUE) return std::nullopt;
  std::vector<Z3_ast> literals;
  for (Z3_ast c : cands) {
    Z3_lbool v = ca.value(c);
    if (v == Z3_L_TRUE) literals.push_back(c);
    // A candidate false in one model of A cannot be implied by A, but its negation still may be.
    // With x = 1 and y = 2, x <= y is kept as it is and y <= x becomes its negation. Undecided
    // candidates are left out.
    if (v == Z3_L_FALSE) literals.push_back(keep(Z3_mk_not(z, c)));
  }
  for (;;) {
    if (literals.empty()) return std::nullopt;
    Z3_ast all = keep(Z3_mk_and(z, static_cast<unsigned>(literals.size()), literals.data()));
    // A together with the negated conjunction being unsatisfiable is exactly A implying it. Guards
    // of earlier rounds are not assumed, so their larger conjunctions no longer matter.
    Z3_ast g = ca.guard(keep(Z3_mk_not(z, all)));
    Z3_lbool r = ca.check({g}, d);
    if (r == Z3_L_FALSE) break;
    if (r != Z3_L_TRUE) return std::nullopt;
    // The set must shrink in each round, which bounds the loop by the number of literals.
    std::size_t before = literals.size();
    literals.erase(std::remove_if(literals.begin(), literals.end(),
                                  [&](Z3_ast l) { return ca.value(l) != Z3_L_TRUE; }),
                   literals.end());
    if (literals.size() == before) return std::nullopt;  // the model does not decide them
  }
  // A implies each literal, hence also any subset, either half of an equality and any weaker form.
  // Only the contradiction with b has to be checked from here on.
  return needed_against(z, keep, b, split_equalities(z, keep, literals), d);
}

// Splits f into conjuncts and keeps those b's refutation needs. Each is implied by f, so whatever
// implies f implies the result. It gives nothing when f is just true, or when f is not shown to
// contradict b.
std::optional<std::vector<Z3_ast>> weakest_part(Z3_context z, z3_pool &keep, Z3_ast f,
                                                const std::vector<Z3_ast> &b, const Deadline &d) {
  std::vector<Z3_ast> conjuncts, todo{f};
  while (!todo.empty()) {
    Z3_ast t = todo.back();
    todo.pop_back();
    if (Z3_get_ast_kind(z, t) == Z3_APP_AST &&
        Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, t))) == Z3_OP_AND) {
      Z3_app app = Z3_to_app(z, t);
      // Pushed last to first, so that nested conjunctions come apart in written order: (and (and p
      // q) r) gives p, q, r.
      for (unsigned i = Z3_get_app_num_args(z, app); i-- > 0;)
        todo.push_back(Z3_get_app_arg(z, app, i));
      continue;
    }
    if (!Z3_is_eq_ast(z, t, Z3_mk_true(z))) conjuncts.push_back(t);
  }
  if (conjuncts.empty()) return std::nullopt;
  return needed_against(z, keep, b, split_equalities(z, keep, conjuncts), d);
}

}  // namespace msat_engine::itp
