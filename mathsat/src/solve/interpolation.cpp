// Craig interpolation. The interpolant of A and B is looked for in four ways, from the
// most abstract to the strongest:
//  1. a conjunction of literals over the shared symbols that A implies and B contradicts
//     (only those B's refutation needs, bounds on numbers moved as far as it allows);
//  2. a disjunction of such conjunctions, one per model of A the others miss;
//  3. A's projection onto the shared symbols (the local symbols eliminated), weakened by
//     dropping of each disjunct the conjuncts B's refutation does not need;
//  4. the negation of B's projection onto the shared symbols.
// All of them work on the parts of A and B that an unsat core of A and B uses, and the
// cases where one side alone is inconsistent answer false or true. Every answer is checked
// with fresh solvers before it is handed out (A implies it, it contradicts B, it speaks of
// shared symbols only), and the whole computation runs under the termination test and a
// time limit (the option interpolation_timeout, in milliseconds).
#include "solve/interpolation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "solve/solving.h"

namespace msat_engine {
namespace {

using itp::Checker;
using itp::Refuter;
using itp::SymbolSet;

constexpr const char *what = "msat_get_interpolant";
constexpr std::chrono::milliseconds default_time_limit{10000};

void require_interpolation(Env &env, const char *fn) {
  if (!option_on(env, "interpolation"))
    throw EngineError{std::string(fn) +
                      ": interpolation is not enabled (set the option "
                      "\"interpolation\" to \"true\")"};
}

void require_group(const Env &env, const char *fn, int group) {
  if (group < 1 || group >= env.solving.next_itp_group)
    throw EngineError{std::string(fn) + ": interpolation group " + std::to_string(group) +
                      " was never created (msat_create_itp_group hands groups out)"};
}

std::chrono::milliseconds time_limit(const Env &env) {
  auto it = env.options.find("interpolation_timeout");
  if (it == env.options.end()) return default_time_limit;
  return std::chrono::milliseconds(
      std::max<unsigned long long>(1, std::strtoull(it->second.c_str(), nullptr, 10)));
}

Z3_ast conjunction(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts) {
  if (parts.empty()) return keep(Z3_mk_true(z));
  if (parts.size() == 1) return parts[0];
  return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
}

// Keeps of A and B the formulas an unsat core of the two uses: the core of the
// environment's last check when it made one, or one of a check of their own, made once per
// check (every partition of the same assertions shares it).
void restrict_to_core(Env &env, std::vector<Z3_ast> &a, std::vector<Z3_ast> &b, const Deadline &d) {
  Z3_context z = env.z();
  std::unordered_set<Z3_ast> used;
  SolverState &st = env.solving;
  if (!st.unsat_core.empty() || !st.interpolation_core.empty()) {
    const auto &core = st.unsat_core.empty() ? st.interpolation_core : st.unsat_core;
    used.insert(core.begin(), core.end());
  } else {
    Checker c(z, {}, false);
    std::vector<Z3_ast> guards;
    std::unordered_map<Z3_ast, Z3_ast> formula_of;
    for (const auto *side : {&a, &b})
      for (Z3_ast f : *side) {
        guards.push_back(c.guard(f));
        formula_of.emplace(guards.back(), f);
      }
    Z3_lbool r = c.check(guards, d);
    if (r == Z3_L_TRUE)
      throw EngineError{std::string(what) +
                        ": A and B together are satisfiable (the last check was "
                        "unsatisfiable only under its assumptions)"};
    if (r != Z3_L_FALSE) return;  // no core in time: all of A and B
    for (Z3_ast g : c.core()) used.insert(formula_of.at(g));
    for (const Assertion &f : st.assertions)
      if (used.count(f.formula) != 0) st.interpolation_core.push_back(f.formula);
  }
  auto unused = [&](Z3_ast f) { return used.count(f) == 0; };
  a.erase(std::remove_if(a.begin(), a.end(), unused), a.end());
  b.erase(std::remove_if(b.begin(), b.end(), unused), b.end());
}

SymbolSet minus(const SymbolSet &from, const SymbolSet &drop) {
  SymbolSet out;
  for (Z3_func_decl d : from)
    if (drop.count(d) == 0) out.insert(d);
  return out;
}

// A failure's text without the name of the call it is prefixed with.
std::string reason(const EngineError &e) {
  std::string prefix = std::string(what) + ": ";
  return e.message.rfind(prefix, 0) == 0 ? e.message.substr(prefix.size()) : e.message;
}

bool has_quantifier(Z3_context z, Z3_ast f) {
  return any_subterm(z, f, [z](Z3_ast t) { return Z3_get_ast_kind(z, t) == Z3_QUANTIFIER_AST; });
}

// Subterms of a candidate taken ahead of the searches for being cheap to check.
constexpr std::size_t small_enough = 16;
// The least time the step after a first interpolant gets (see interpolant).
constexpr std::chrono::milliseconds least_weaker_time{200};

std::size_t dag_size(Z3_context z, Z3_ast root) {
  std::size_t n = 0;
  any_subterm(z, root, [&n](Z3_ast) { return ++n, false; });
  return n;
}

// The candidate simplified, in MathSAT's operators, and checked: A implies it, it
// contradicts B and it speaks of shared symbols only. Null (with why) when it fails.
// a_own, b_own: whether A's and B's formulas are checked from scratch (needs_own_solver).
Z3_ast accepted(Z3_context z, Z3Pool &keep, Z3_ast candidate, const std::vector<Z3_ast> &a,
                const std::vector<Z3_ast> &b, bool a_own, bool b_own, const SymbolSet &shared,
                const Deadline &d, std::string &why) {
  // Z3's simplifier sometimes makes a formula longer (it splits bit-vector comparisons
  // into extractions, for one): the smaller form is taken.
  Z3_ast simple = keep(Z3_simplify(z, candidate));
  if (dag_size(z, simple) > dag_size(z, candidate)) simple = candidate;
  // A candidate built from the input's own terms may hold an operator Z3 read but MathSAT
  // has no name for (abs, for one): such a candidate is passed over, not the whole search.
  Z3_ast itp = nullptr;
  for (Z3_ast form : {simple, candidate}) {
    try {
      itp = standard_operators(z, keep, form, what);
      break;
    } catch (const EngineError &e) {
      why = reason(e);
    }
  }
  if (itp == nullptr) return nullptr;
  for (Z3_func_decl f : itp::symbols_of(z, {itp}))
    if (shared.count(f) == 0) {
      why = "the candidate mentions " + text::decl_name(z, f) + ", which A and B do not share";
      return nullptr;
    }
  std::vector<Z3_ast> a_not_i(a);
  a_not_i.push_back(keep(Z3_mk_not(z, itp)));
  bool itp_own = needs_own_solver(z, itp);
  if (itp::satisfiable(z, a_not_i, a_own || itp_own, d) != Z3_L_FALSE) {
    why = "the candidate could not be shown to follow from A";
    return nullptr;
  }
  std::vector<Z3_ast> i_and_b(b);
  i_and_b.push_back(itp);
  if (itp::satisfiable(z, i_and_b, b_own || itp_own, d) != Z3_L_FALSE) {
    why = "the candidate could not be shown to contradict B";
    return nullptr;
  }
  return itp;
}

std::set<int> groups_of_a(const Env &env, const int *groups, std::size_t num_groups) {
  std::set<int> in_a;
  for (std::size_t i = 0; i < num_groups; ++i) {
    require_group(env, what, groups[i]);
    in_a.insert(groups[i]);
  }
  return in_a;
}

// Whether the last interpolant of this check had an A of fewer groups, all of them in
// in_a: the cut before this one in a sequence.
bool follows_last(const SolverState &st, const std::set<int> &in_a) {
  if (!st.last_interpolant || st.last_interpolant_assertions != st.assertions.size() ||
      st.last_interpolant_groups.size() >= in_a.size())
    return false;
  return std::all_of(st.last_interpolant_groups.begin(), st.last_interpolant_groups.end(),
                     [&](int g) { return in_a.count(g) != 0; });
}

// Whether the conjunction of parts is inconsistent, by a fresh solver (undecided in time).
Z3_lbool inconsistent(Z3_context z, const std::vector<Z3_ast> &parts, const Deadline &d) {
  Z3_lbool r = itp::satisfiable(z, parts, d);
  return r == Z3_L_UNDEF ? r : r == Z3_L_TRUE ? Z3_L_FALSE : Z3_L_TRUE;
}

// Whether itp follows from the last interpolant and the formulas of the groups that in_a
// adds to its groups, as the cuts of a sequence must.
Z3_lbool follows_from_last(Env &env, Z3Pool &keep, const std::set<int> &in_a, Z3_ast itp,
                           const Deadline &d) {
  Z3_context z = env.z();
  const SolverState &st = env.solving;
  std::set<int> before(st.last_interpolant_groups.begin(), st.last_interpolant_groups.end());
  std::vector<Z3_ast> parts{st.last_interpolant.get(), keep(Z3_mk_not(z, itp))};
  for (const Assertion &f : st.assertions)
    if (in_a.count(f.itp_group) != 0 && before.count(f.itp_group) == 0) parts.push_back(f.formula);
  return inconsistent(z, parts, d);
}

std::string group_list(const std::vector<int> &groups) {
  std::string out;
  for (int g : groups) out += (out.empty() ? "" : ", ") + std::to_string(g);
  return out;
}

// The conjuncts of parts (nested conjunctions flattened) with each of local's constants
// that a conjunct defines (c = t, t free of c; c or (not c) for a Boolean) replaced by its
// definition and dropped from local: (exists c. c = t and F) is F with t for c, so what
// is left says of the other symbols exactly what parts said. B's own constants are often
// names for terms over shared symbols (r = x rem y), and the negation of what is left is
// then B's projection negated, without any elimination.
std::vector<Z3_ast> without_definitions(Z3_context z, Z3Pool &keep,
                                        const std::vector<Z3_ast> &parts, SymbolSet &local,
                                        const Deadline &d) {
  std::vector<Z3_ast> out, todo(parts.rbegin(), parts.rend());
  while (!todo.empty()) {
    Z3_ast f = todo.back();
    todo.pop_back();
    Z3_app app = Z3_get_ast_kind(z, f) == Z3_APP_AST ? Z3_to_app(z, f) : nullptr;
    if (app != nullptr && Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) == Z3_OP_AND) {
      for (unsigned i = Z3_get_app_num_args(z, app); i-- > 0;)
        todo.push_back(Z3_get_app_arg(z, app, i));
      continue;
    }
    out.push_back(f);
  }
  // The constant a conjunct defines and the term it stands for, or false.
  auto definition = [&](Z3_ast f, Z3_ast &c, Z3_ast &t) {
    auto local_constant = [&](Z3_ast x) {
      if (Z3_get_ast_kind(z, x) != Z3_APP_AST) return false;
      Z3_app xa = Z3_to_app(z, x);
      return Z3_get_app_num_args(z, xa) == 0 && local.count(Z3_get_app_decl(z, xa)) != 0;
    };
    if (local_constant(f)) {
      c = f;
      t = keep(Z3_mk_true(z));
      return true;
    }
    if (Z3_get_ast_kind(z, f) != Z3_APP_AST) return false;
    Z3_app app = Z3_to_app(z, f);
    Z3_decl_kind k = Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
    if (k == Z3_OP_NOT && local_constant(Z3_get_app_arg(z, app, 0))) {
      c = Z3_get_app_arg(z, app, 0);
      t = keep(Z3_mk_false(z));
      return true;
    }
    if ((k != Z3_OP_EQ && k != Z3_OP_IFF) || Z3_get_app_num_args(z, app) != 2) return false;
    for (unsigned side = 0; side < 2; ++side) {
      Z3_ast x = Z3_get_app_arg(z, app, side), other = Z3_get_app_arg(z, app, 1 - side);
      if (local_constant(x) && !any_subterm(z, other, [x](Z3_ast s) { return s == x; })) {
        c = x;
        t = other;
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < out.size() && !d.passed();) {
    Z3_ast c = nullptr, t = nullptr;
    if (!definition(out[i], c, t)) {
      ++i;
      continue;
    }
    local.erase(Z3_get_app_decl(z, Z3_to_app(z, c)));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
    for (Z3_ast &f : out) f = keep(Z3_substitute(z, f, 1, &c, &t));
    i = 0;  // a conjunct the substitution changed may define another constant now
  }
  return out;
}

// (forall local. not parts): the weakest formula over the other symbols that contradicts
// parts. Null where local holds a function or a floating-point or rounding-mode constant,
// over which such a closure is not first order or Z3's checks of it run past any budget.
Z3_ast closed_negation(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts,
                       const SymbolSet &local) {
  std::vector<Z3_app> bound;
  for (Z3_func_decl f : local) {
    Z3_sort_kind k = Z3_get_sort_kind(z, Z3_get_range(z, f));
    if (Z3_get_domain_size(z, f) != 0 || k == Z3_FLOATING_POINT_SORT || k == Z3_ROUNDING_MODE_SORT)
      return nullptr;
    bound.push_back(Z3_to_app(z, keep(Z3_mk_app(z, f, 0, nullptr))));
  }
  Z3_ast negated = keep(Z3_simplify(z, keep(Z3_mk_not(z, conjunction(z, keep, parts)))));
  if (bound.empty()) return negated;
  return keep(Z3_simplify(z, keep(Z3_mk_forall_const(z, 0, static_cast<unsigned>(bound.size()),
                                                     bound.data(), 0, nullptr, negated))));
}

// Whether i is as strong as A's projection onto the shared symbols: i and (forall A's own
// constants. not A) are inconsistent, or i implies the projection where it was computed.
// Undecided where A has functions or floating-point constants of its own that it does not
// define (the closure is then not first order, or Z3's quantified check runs past any
// budget) or in time.
Z3_lbool as_strong_as_a(Z3_context z, Z3Pool &keep, Z3_ast i, const std::vector<Z3_ast> &a,
                        const SymbolSet &a_local, Z3_ast a_projection, const Deadline &d) {
  Z3_ast not_a = nullptr;
  if (a_projection != nullptr) {
    not_a = keep(Z3_mk_not(z, a_projection));
  } else {
    SymbolSet local(a_local);
    std::vector<Z3_ast> rest = without_definitions(z, keep, a, local, d);
    not_a = closed_negation(z, keep, rest, local);
    if (not_a == nullptr) return Z3_L_UNDEF;
  }
  return inconsistent(z, {i, not_a}, d);
}

// Every term made here is held by keep, which the caller keeps until the answer has its
// handle. With chain, A's formulas of the last interpolant's groups are replaced by that
// interpolant (which they imply): the answer then follows from the last one and the new
// groups, as the interpolants of a sequence must, and elimination has less to do.
Z3_ast interpolant(Env &env, Z3Pool &keep, const std::set<int> &in_a, bool chain,
                   const Deadline &whole) {
  const auto started = std::chrono::steady_clock::now();
  Z3_context z = env.z();
  const SolverState &st = env.solving;
  std::vector<Z3_ast> a, b;
  for (const Assertion &f : st.assertions) (in_a.count(f.itp_group) ? a : b).push_back(f.formula);
  std::unordered_set<Z3_ast> earlier;
  if (chain) {
    std::set<int> before(st.last_interpolant_groups.begin(), st.last_interpolant_groups.end());
    std::unordered_set<Z3_ast> added;
    for (const Assertion &f : st.assertions)
      if (in_a.count(f.itp_group) != 0 && before.count(f.itp_group) == 0) added.insert(f.formula);
    for (const Assertion &f : st.assertions)
      if (before.count(f.itp_group) != 0 && added.count(f.formula) == 0) earlier.insert(f.formula);
  }

  restrict_to_core(env, a, b, whole.share(0.3));
  if (chain) {
    a.erase(std::remove_if(a.begin(), a.end(), [&](Z3_ast f) { return earlier.count(f) != 0; }),
            a.end());
    a.insert(a.begin(), st.last_interpolant.get());
  }
  if (a.empty()) return keep(Z3_mk_true(z));
  if (b.empty()) return keep(Z3_mk_false(z));
  const bool a_own = itp::needs_own_solver(z, a), b_own = itp::needs_own_solver(z, b);
  Checker ca(z, a, a_own);
  if (ca.check({}, whole.share(0.1)) == Z3_L_FALSE) return keep(Z3_mk_false(z));
  Refuter rb(z, b, b_own);
  if (rb.checker().check({}, whole.share(0.1)) == Z3_L_FALSE) return keep(Z3_mk_true(z));

  SymbolSet a_symbols = itp::symbols_of(z, a), b_symbols = itp::symbols_of(z, b);
  SymbolSet shared;
  for (Z3_func_decl d : a_symbols)
    if (b_symbols.count(d) != 0) shared.insert(d);
  std::string why;
  // Whether a search or an elimination gave up because its share of the time ran out: the
  // failure then says so rather than blame the step.
  bool ran_out = false;
  auto timed_out = [&ran_out](const Deadline &share) {
    ran_out = ran_out || share.passed() || stop_was_asked();
    return ran_out;
  };

  // B's own constants that B defines need no elimination: B's projection is then B with
  // their definitions put in, and its negation is taken like B's own.
  SymbolSet b_local = minus(b_symbols, shared);
  std::vector<Z3_ast> b_rest = without_definitions(z, keep, b, b_local, whole.share(0.05));
  bool quantified = false;
  for (const auto *side : {&a, &b})
    for (Z3_ast f : *side) quantified = quantified || has_quantifier(z, f);
  // Where every check of B runs from scratch (floating point is bit-blasted anew each time,
  // non-linear arithmetic solved anew) and B has no symbols of its own left, or where the
  // problem has quantifiers (each check instantiates them anew) and B's own are constants,
  // B's closed negation is the cheapest candidate by far: two checks where the searches
  // below take tens. It is the weakest interpolant, so never as strong as A unless no
  // weaker one exists; taken when it is small.
  if ((!rb.checker().informative_core() && b_local.empty()) || quantified)
    if (Z3_ast not_b = closed_negation(z, keep, b_rest, b_local))
      if (dag_size(z, not_b) <= small_enough)
        if (Z3_ast itp =
                accepted(z, keep, not_b, a, b, a_own, b_own, shared, whole.share(0.3), why))
          return itp;

  // The first candidate accepted, from the most abstract search to the strongest. When it
  // is (or may be) as strong as A's projection, a weaker one is looked for below.
  Z3_ast first = nullptr, a_projection = nullptr;
  itp::CandidateLiterals cands = itp::candidates(z, keep, a, b, shared);
  for (Z3_ast l : itp::float_literals(z, keep, a, b, shared)) cands.literals.push_back(l);
  if (!cands.literals.empty() || !cands.terms.empty()) {
    if (!cands.literals.empty()) {
      Deadline share = whole.share(0.4);
      if (auto literals = itp::separating_literals(z, keep, ca, rb, cands, share))
        first = accepted(z, keep, conjunction(z, keep, *literals), a, b, a_own, b_own, shared,
                         whole, why);
      else
        timed_out(share);
    }
    // Elimination (next) is what most often needs the time: the cubes get a small share.
    Deadline cubes_share = whole.share(0.2);
    if (first == nullptr) {
      auto cubes = itp::separating_cubes(z, keep, ca, rb, cands, cubes_share);
      if (!cubes) timed_out(cubes_share);
      if (cubes) {
        std::vector<Z3_ast> disjuncts;
        for (const auto &cube : *cubes) disjuncts.push_back(conjunction(z, keep, cube));
        Z3_ast any =
            disjuncts.empty() ? keep(Z3_mk_false(z))
            : disjuncts.size() == 1
                ? disjuncts[0]
                : keep(Z3_mk_or(z, static_cast<unsigned>(disjuncts.size()), disjuncts.data()));
        first = accepted(z, keep, any, a, b, a_own, b_own, shared, whole, why);
      }
    }
  }

  SymbolSet a_local = minus(a_symbols, shared);
  std::string a_why;
  if (first == nullptr) {
    Deadline share = whole.share(0.6);
    if (Z3_ast projected = itp::project(z, keep, a, a_local, b, share, a_why)) {
      a_projection = projected;
      // A projection of quantified clauses keeps quantifiers, which a solver checks with
      // far more effort than B's negation where that has none: then that is tried first.
      if (has_quantifier(z, projected) && b_local.empty()) {
        Z3_ast not_b = closed_negation(z, keep, b_rest, b_local);
        if (!has_quantifier(z, not_b))
          first = accepted(z, keep, not_b, a, b, a_own, b_own, shared, whole, why);
      }
      // Checks of a quantified candidate may run to any budget without an answer: they get
      // half of what is left, so that B's side still has its turn.
      bool quantified = has_quantifier(z, projected);
      Deadline checks = quantified ? whole.share(0.5) : whole;
      Z3_ast candidate = projected;
      // a projection of quantified clauses: the clauses B's refutation needs
      if (first != nullptr)
        candidate = first;
      else if (Z3_ast fewer = itp::needed_clauses(z, keep, projected, rb, checks.share(0.3)))
        candidate = fewer;
      else if (Z3_ast part = itp::weakest_part(z, keep, projected, rb, whole.share(0.3)))
        candidate = part;
      if (first == nullptr)
        first = accepted(z, keep, candidate, a, b, a_own, b_own, shared, checks, why);
      if (first == nullptr && candidate != projected)
        first = accepted(z, keep, projected, a, b, a_own, b_own, shared, checks, why);
      if (first == nullptr && quantified && timed_out(checks))
        why = "the projection onto the shared symbols has quantifiers, and " + why +
              " in its share of the time";
      if (first == nullptr) a_why = why;
    } else {
      if (timed_out(share)) a_why = "its share of the time ran out";
      a_why = "eliminating " + itp::describe(z, a_local) + ", which only A mentions: " + a_why;
    }
  }
  // A weaker one is looked for in no more time than the first took and only while as much
  // again is left: where every check is slow (floating point is bit-blasted per check),
  // the first must not be lost to the limit. A first found at once still leaves the step
  // least_weaker_time: B's projection, the cut of its negation and the check that it is
  // weaker take tens of milliseconds each where B is checked from scratch, more on a busy
  // machine.
  Deadline weaker_share = whole;
  if (first != nullptr) {
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    auto left = std::chrono::milliseconds(whole.left_ms());
    if (left < 2 * spent) return first;
    weaker_share = Deadline(std::min(left / 2, std::max(spent, least_weaker_time)));
    if (as_strong_as_a(z, keep, first, a, a_local, a_projection, weaker_share.share(0.3)) ==
        Z3_L_FALSE)
      return first;
  }

  // The other end: the negation of B's projection, the weakest interpolant (B itself
  // negated where B has no symbols of its own or defines them), taken where it is strictly
  // weaker than a first candidate that is (or may be) as strong as A's projection. Where
  // the problem has quantifiers already, B's own constants stay universally quantified
  // rather than eliminated, which seldom succeeds there.
  std::string b_why;
  Deadline b_share = first ? weaker_share.share(0.6) : whole;
  quantified = quantified || (first != nullptr && has_quantifier(z, first));
  // The weakest candidate if it is taken: with a first one, only where strictly weaker and
  // no larger.
  auto take = [&](Z3_ast weakest, bool projected) -> Z3_ast {
    if (first == nullptr) {
      Z3_ast itp = accepted(z, keep, weakest, a, b, a_own, b_own, shared, whole, why);
      if (itp == nullptr) b_why = why;
      return itp;
    }
    // B's own negation is as small as B; a projection's negation may hold clauses that
    // B's refutation does not need.
    if (projected)
      if (Z3_ast part = itp::weakest_part(z, keep, weakest, rb, weaker_share.share(0.5)))
        weakest = part;
    // A weaker answer is worth more to a model checker only while it stays as small: a
    // projection's negation can be a clause set many times the first's size.
    if (dag_size(z, weakest) <= std::max(small_enough, dag_size(z, first)) &&
        itp::satisfiable(z, {weakest, keep(Z3_mk_not(z, first))}, weaker_share) == Z3_L_TRUE)
      if (Z3_ast itp = accepted(z, keep, weakest, a, b, a_own, b_own, shared, weaker_share, why))
        return itp;
    return first;
  };
  Z3_ast closed =
      b_local.empty() || quantified ? closed_negation(z, keep, b_rest, b_local) : nullptr;
  if (closed != nullptr)
    if (Z3_ast itp = take(closed, false)) return itp;
  if (!b_local.empty()) {
    if (Z3_ast p = itp::project(z, keep, b_rest, b_local, a, b_share, b_why)) {
      if (Z3_ast itp = take(keep(Z3_simplify(z, keep(Z3_mk_not(z, p)))), true)) return itp;
    } else {
      if (first != nullptr) return first;
      if (timed_out(b_share)) b_why = "its share of the time ran out";
      b_why = "eliminating " + itp::describe(z, b_local) + ", which only B mentions: " + b_why;
    }
  }
  timed_out(whole);
  throw EngineError{
      std::string(what) + ": " +
      (ran_out
           ? "the searches ran out of their shares of the time limit (interpolation_timeout, " +
                 std::to_string(time_limit(env).count()) + " ms) before an interpolant was found"
           : std::string("cannot compute an interpolant for these formulas")) +
      " (" + a_why + "; " + b_why + ")"};
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API int msat_create_itp_group(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    require_interpolation(env, current_call.api);
    if (env.solving.next_itp_group == std::numeric_limits<int>::max())
      throw EngineError{"msat_create_itp_group: no more interpolation groups"};
    return env.solving.next_itp_group++;
  });
}

MSAT_API int msat_set_itp_group(msat_env e, int group) {
  MSAT_PROBE(int, e, group);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    require_interpolation(env, current_call.api);
    require_group(env, current_call.api, group);
    env.solving.current_itp_group = group;
    return 0;
  });
}

MSAT_API msat_term msat_get_interpolant(msat_env e, int *groups, size_t num_groups) {
  MSAT_PROBE(msat_term, e, groups, num_groups);
  return guarded<msat_term>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    require_interpolation(env, current_call.api);
    if (groups == nullptr && num_groups != 0)
      throw EngineError{"msat_get_interpolant: null array of groups"};
    require_unsat_last_check(env, current_call.api);
    std::size_t levels = 0;
    for (const Assertion &a : env.solving.assertions) levels = std::max(levels, a.levels);
    auto limit = time_limit(env);
    msat_term out{};
    std::set<int> in_a = groups_of_a(env, groups, num_groups);
    SolverState &st = env.solving;
    run_bounded(env, current_call.api, limit, levels, [&] {
      Z3Pool keep(env.z());
      Deadline whole(limit);
      Z3_ast itp = nullptr;
      if (follows_last(st, in_a)) {
        std::string chained_why;
        try {
          itp = interpolant(env, keep, in_a, true, whole.share(0.5));
        } catch (const EngineError &e) {
          chained_why = reason(e);
        }
        // What the last interpolant keeps of A may not be enough here: all of A then, but
        // an answer from all of A need not follow from the last one, and a sequence's must.
        if (itp == nullptr) {
          itp = interpolant(env, keep, in_a, false, whole);
          Z3_lbool follows = follows_from_last(env, keep, in_a, itp, whole);
          if (follows != Z3_L_TRUE)
            throw EngineError{
                std::string(what) + ": no interpolant of groups " +
                group_list({in_a.begin(), in_a.end()}) +
                " was found that follows from the last one (of groups " +
                group_list(st.last_interpolant_groups) +
                ") and the groups added, as the cuts of a sequence must (from the last one: " +
                chained_why + "; the one from all of A " +
                (follows == Z3_L_FALSE ? "does not follow" : "could not be shown to follow") + ")"};
        }
      }
      if (itp == nullptr) itp = interpolant(env, keep, in_a, false, whole);
      out = term_handle(*env.ctx, itp);
      st.last_interpolant.reset(env.z(), itp);
      st.last_interpolant_groups.assign(in_a.begin(), in_a.end());
      st.last_interpolant_assertions = st.assertions.size();
    });
    return out;
  });
}

}  // extern "C"
