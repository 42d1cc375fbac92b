// Projection: the conjunction of some formulas with a set of their symbols existentially
// quantified away. Local arrays defined by writes are replaced by the arrays they equal,
// reads through writes become case splits, and local functions, reads of local arrays and
// shared functions applied to local terms become fresh constants under Ackermann's
// reduction, so that only constants are quantified; those that only equalities mention are
// eliminated by cases, the rest by Z3's quantifier elimination.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "core/z3_ref.h"
#include "solve/interpolation.h"

namespace msat_engine::itp {

namespace {

// Whether a step that builds terms for long should give up: its share of the time ran out,
// or the termination test (or the whole time limit) asked the run to stop.
bool out_of_time(const Deadline &d) { return d.passed() || stop_was_asked(); }

bool is_app_of(Z3_context z, Z3_ast t, Z3_decl_kind k) {
  return Z3_get_ast_kind(z, t) == Z3_APP_AST &&
         Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, t))) == k;
}

// Memoised rewriting of a term bottom-up: rewrite(t, args) answers t's new form from its
// arguments' new forms (t itself when nothing changes).
template <class F>
Z3_ast rewrite_up(Z3_context z, Z3Pool &keep, Z3_ast root, F &&rewrite) {
  std::unordered_map<Z3_ast, Z3_ast> done;
  std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
  std::vector<Z3_ast> args;
  while (!todo.empty()) {
    auto [t, expanded] = todo.back();
    todo.pop_back();
    if (done.count(t) != 0) continue;
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) {
      done.emplace(t, t);
      continue;
    }
    Z3_app app = Z3_to_app(z, t);
    unsigned n = Z3_get_app_num_args(z, app);
    if (!expanded) {
      todo.push_back({t, true});
      for (unsigned i = 0; i < n; ++i) todo.push_back({Z3_get_app_arg(z, app, i), false});
      continue;
    }
    args.clear();
    bool same = true;
    for (unsigned i = 0; i < n; ++i) {
      args.push_back(done.at(Z3_get_app_arg(z, app, i)));
      same = same && args.back() == Z3_get_app_arg(z, app, i);
    }
    Z3_ast rebuilt = same ? t : keep(Z3_update_term(z, t, n, args.data()));
    done.emplace(t, rewrite(rebuilt));
  }
  return done.at(root);
}

// Whether terms mention any of a set of symbols, remembered per term.
class Mentions {
 public:
  Mentions(Z3_context z, const SymbolSet &symbols) : z_(z), symbols_(symbols) {}
  bool operator()(Z3_ast root) {
    std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
    while (!todo.empty()) {
      auto [t, expanded] = todo.back();
      todo.pop_back();
      if (known_.count(t) != 0) continue;
      if (Z3_get_ast_kind(z_, t) != Z3_APP_AST) {
        known_.emplace(t, Z3_get_ast_kind(z_, t) == Z3_QUANTIFIER_AST &&
                              (*this)(Z3_get_quantifier_body(z_, t)));
        continue;
      }
      Z3_app app = Z3_to_app(z_, t);
      unsigned n = Z3_get_app_num_args(z_, app);
      if (!expanded) {
        todo.push_back({t, true});
        for (unsigned i = 0; i < n; ++i) todo.push_back({Z3_get_app_arg(z_, app, i), false});
        continue;
      }
      bool any = symbols_.count(Z3_get_app_decl(z_, app)) != 0;
      for (unsigned i = 0; i < n && !any; ++i) any = known_.at(Z3_get_app_arg(z_, app, i));
      known_.emplace(t, any);
    }
    return known_.at(root);
  }

 private:
  Z3_context z_;
  const SymbolSet &symbols_;
  std::unordered_map<Z3_ast, bool> known_;
};

// Reads through writes where the writes or the index mention local symbols,
// select(store(m, i, e), j), become
// ite(i = j, e, select(m, j)), down to reads of the array below the writes, which for a
// local array Ackermann's reduction then treats as applications of a local function.
Z3_ast reads_over_writes(Z3_context z, Z3Pool &keep, Z3_ast a, const SymbolSet &local) {
  Mentions mentions(z, local);
  std::function<Z3_ast(Z3_ast)> read = [&](Z3_ast t) -> Z3_ast {
    if (!is_app_of(z, t, Z3_OP_SELECT)) return t;
    Z3_app sel = Z3_to_app(z, t);
    if (Z3_get_app_num_args(z, sel) != 2) return t;
    Z3_ast m = Z3_get_app_arg(z, sel, 0), j = Z3_get_app_arg(z, sel, 1);
    if (!is_app_of(z, m, Z3_OP_STORE) || (!mentions(m) && !mentions(j))) return t;
    Z3_app st = Z3_to_app(z, m);
    if (Z3_get_app_num_args(z, st) != 3) return t;
    Z3_ast inner = read(keep(Z3_mk_select(z, Z3_get_app_arg(z, st, 0), j)));
    return keep(Z3_mk_ite(z, keep(Z3_mk_eq(z, Z3_get_app_arg(z, st, 1), j)),
                          Z3_get_app_arg(z, st, 2), inner));
  };
  return rewrite_up(z, keep, a, read);
}

void conjuncts_of(Z3_context z, Z3_ast f, std::vector<Z3_ast> &out) {
  if (!is_app_of(z, f, Z3_OP_AND)) {
    out.push_back(f);
    return;
  }
  Z3_app app = Z3_to_app(z, f);
  for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
    conjuncts_of(z, Z3_get_app_arg(z, app, i), out);
}

// The parts with, for every array equation l = store(m, i, v) whose written value mentions
// local symbols, the read it implies, select(l, i) = v: a definition of v that elimination
// can use where the write itself hides it.
Z3_ast with_written_values(Z3_context z, Z3Pool &keep, std::vector<Z3_ast> parts,
                           const SymbolSet &local) {
  Mentions mentions(z, local);
  for (std::size_t k = 0, n = parts.size(); k < n; ++k) {
    if (!is_app_of(z, parts[k], Z3_OP_EQ)) continue;
    Z3_app eq = Z3_to_app(z, parts[k]);
    if (Z3_get_app_num_args(z, eq) != 2) continue;
    for (unsigned side = 0; side < 2; ++side) {
      Z3_ast w = Z3_get_app_arg(z, eq, side), other = Z3_get_app_arg(z, eq, 1 - side);
      if (!is_app_of(z, w, Z3_OP_STORE) || Z3_get_app_num_args(z, Z3_to_app(z, w)) != 3) continue;
      Z3_ast i = Z3_get_app_arg(z, Z3_to_app(z, w), 1), v = Z3_get_app_arg(z, Z3_to_app(z, w), 2);
      if (mentions(v)) parts.push_back(keep(Z3_mk_eq(z, v, keep(Z3_mk_select(z, other, i)))));
    }
  }
  return conjunction_of(z, keep, parts);
}

// A local array written to and then equated with another array, m = store(a, i, v) with m,
// i and v free of a, is the other array with one place unknown: (exists a. m = store(a, i,
// v) and f(a)) is (exists w. select(m, i) = v and f(store(m, i, w))), writes on writes
// taken one at a time. Each such definition (and each plain a = m) of a local array is
// used so, the fresh values joining `local` and `bound`, until none is left (or the time).
Z3_ast arrays_through_writes(Z3_context z, Z3Pool &keep, Z3_ast all, SymbolSet &local,
                             std::vector<Z3_app> &bound, const Deadline &d) {
  constexpr int most_definitions = 64;
  for (int round = 0; round < most_definitions && !out_of_time(d); ++round) {
    std::vector<Z3_ast> parts;
    conjuncts_of(z, all, parts);
    Z3_ast array = nullptr, value = nullptr;
    std::vector<Z3_ast> added;
    std::size_t used = parts.size();
    for (std::size_t k = 0; k < parts.size() && array == nullptr; ++k) {
      if (!is_app_of(z, parts[k], Z3_OP_EQ)) continue;
      Z3_app eq = Z3_to_app(z, parts[k]);
      if (Z3_get_app_num_args(z, eq) != 2 ||
          Z3_get_sort_kind(z, Z3_get_sort(z, Z3_get_app_arg(z, eq, 0))) != Z3_ARRAY_SORT)
        continue;
      for (unsigned side = 0; side < 2 && array == nullptr; ++side) {
        Z3_ast chain = Z3_get_app_arg(z, eq, side), other = Z3_get_app_arg(z, eq, 1 - side);
        std::vector<Z3_app> writes;
        Z3_ast base = chain;
        while (is_app_of(z, base, Z3_OP_STORE) && Z3_get_app_num_args(z, Z3_to_app(z, base)) == 3) {
          writes.push_back(Z3_to_app(z, base));
          base = Z3_get_app_arg(z, writes.back(), 0);
        }
        if (Z3_get_ast_kind(z, base) != Z3_APP_AST ||
            Z3_get_app_num_args(z, Z3_to_app(z, base)) != 0)
          continue;
        Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, base));
        if (local.count(d) == 0) continue;
        SymbolSet just{d};
        Mentions mentions(z, just);
        bool free = !mentions(other);
        for (Z3_app w : writes)
          free = free && !mentions(Z3_get_app_arg(z, w, 1)) && !mentions(Z3_get_app_arg(z, w, 2));
        if (!free) continue;
        // peel the outermost write first
        Z3_ast m = other;
        for (Z3_app w : writes) {
          Z3_ast i = Z3_get_app_arg(z, w, 1), v = Z3_get_app_arg(z, w, 2);
          added.push_back(keep(Z3_mk_eq(z, keep(Z3_mk_select(z, m, i)), v)));
          Z3_ast fresh = keep(Z3_mk_fresh_const(z, "itp.cell", Z3_get_sort(z, v)));
          local.insert(Z3_get_app_decl(z, Z3_to_app(z, fresh)));
          bound.push_back(Z3_to_app(z, fresh));
          m = keep(Z3_mk_store(z, m, i, fresh));
        }
        array = base;
        value = m;
        used = k;
      }
    }
    if (array == nullptr) return with_written_values(z, keep, parts, local);
    for (std::size_t k = 0; k < parts.size(); ++k)
      if (k != used) added.push_back(keep(Z3_substitute(z, parts[k], 1, &array, &value)));
    all = added.empty() ? keep(Z3_mk_true(z))
                        : keep(Z3_mk_and(z, static_cast<unsigned>(added.size()), added.data()));
  }
  return all;
}

// The terms of the formulas over A's symbols that are not local, of sorts other than
// Boolean, a few per sort: what a shared function applied to a local term may stand for.
std::vector<Z3_ast> shared_terms(Z3_context z, const std::vector<Z3_ast> &formulas,
                                 const SymbolSet &allowed) {
  constexpr std::size_t per_sort = 12;
  std::vector<Z3_ast> out;
  std::unordered_map<Z3_sort, std::size_t> count;
  for (Z3_ast t : terms_over(z, formulas, allowed))
    if (count[Z3_get_sort(z, t)]++ < per_sort) out.push_back(t);
  return out;
}

// Replaces every application of the functions in `local`, every read of a local array and
// every application of a shared function to a term with local symbols by a fresh constant,
// and adds the functional consistency of those constants (Ackermann's reduction): among
// the applications of one function, and between a shared function's mixed applications
// and its applications to the shared terms (those of the formulas and those built from
// `terms`). With the fresh constants quantified the result follows from the formula, and
// it says all the formula says about the other symbols that the shared terms can express.
// The pairs are quadratic in the applications: null when the time runs out first.
Z3_ast ackermannize(Z3_context z, Z3Pool &keep, Z3_ast a, const SymbolSet &local,
                    const std::vector<Z3_ast> &terms, std::vector<Z3_app> &fresh_constants,
                    const Deadline &d) {
  // Applications in post order, arguments first, with whether they mention a local symbol.
  struct Flat {
    Z3_func_decl f;            // the function, or the local array read
    std::vector<Z3_ast> args;  // with inner applications already replaced
    Z3_ast constant;
    bool shared;  // an application of a shared function
  };
  std::vector<Flat> flats;
  std::unordered_map<Z3_func_decl, std::vector<Z3_ast>> shared_apps;  // over shared terms
  std::unordered_map<Z3_ast, bool> mixed;                             // mentions a local symbol
  auto decl_of = [&](Z3_ast t) { return Z3_get_app_decl(z, Z3_to_app(z, t)); };
  auto is_constant = [&](Z3_ast m) {
    return Z3_get_ast_kind(z, m) == Z3_APP_AST && Z3_get_app_num_args(z, Z3_to_app(z, m)) == 0 &&
           text::is_uninterpreted(z, decl_of(m));
  };
  auto is_local_array = [&](Z3_ast m) { return is_constant(m) && local.count(decl_of(m)) != 0; };
  std::unordered_set<Z3_func_decl> bound_decls;
  for (Z3_app c : fresh_constants) bound_decls.insert(Z3_get_app_decl(z, c));
  Z3_ast body = rewrite_up(z, keep, a, [&](Z3_ast t) -> Z3_ast {
    Z3_app app = Z3_to_app(z, t);
    Z3_func_decl d = Z3_get_app_decl(z, app);
    unsigned n = Z3_get_app_num_args(z, app);
    bool any_local = bound_decls.count(d) != 0 || local.count(d) != 0;
    for (unsigned i = 0; i < n && !any_local; ++i) {
      auto it = mixed.find(Z3_get_app_arg(z, app, i));
      any_local = it != mixed.end() && it->second;
    }
    Flat entry{d, {}, nullptr, false};
    if (n > 0 && local.count(d) != 0) {
      for (unsigned i = 0; i < n; ++i) entry.args.push_back(Z3_get_app_arg(z, app, i));
    } else if (Z3_get_decl_kind(z, d) == Z3_OP_SELECT && n == 2 &&
               is_local_array(Z3_get_app_arg(z, app, 0))) {
      entry.f = decl_of(Z3_get_app_arg(z, app, 0));
      entry.args.push_back(Z3_get_app_arg(z, app, 1));
    } else if (Z3_get_decl_kind(z, d) == Z3_OP_SELECT && n == 2 && any_local &&
               is_constant(Z3_get_app_arg(z, app, 0)) && !mixed[Z3_get_app_arg(z, app, 0)]) {
      // a shared array read at a local index: a shared function of the index
      entry.f = decl_of(Z3_get_app_arg(z, app, 0));
      entry.args.push_back(Z3_get_app_arg(z, app, 1));
      entry.shared = true;
    } else if (n > 0 && text::is_uninterpreted(z, d)) {
      if (!any_local) {
        shared_apps[d].push_back(t);
        mixed.emplace(t, false);
        return t;
      }
      entry.shared = true;
      for (unsigned i = 0; i < n; ++i) entry.args.push_back(Z3_get_app_arg(z, app, i));
    } else {
      if (Z3_get_decl_kind(z, d) == Z3_OP_SELECT && n == 2 && !any_local &&
          is_constant(Z3_get_app_arg(z, app, 0)))
        shared_apps[decl_of(Z3_get_app_arg(z, app, 0))].push_back(t);
      mixed.emplace(t, any_local);
      return t;
    }
    entry.constant = keep(Z3_mk_fresh_const(z, "itp.app", Z3_get_sort(z, t)));
    fresh_constants.push_back(Z3_to_app(z, entry.constant));
    bound_decls.insert(decl_of(entry.constant));
    mixed.emplace(entry.constant, true);
    flats.push_back(std::move(entry));
    return flats.back().constant;
  });
  if (flats.empty()) return a;
  std::vector<Z3_ast> parts{body};
  auto consistent = [&](const std::vector<Z3_ast> &l, const std::vector<Z3_ast> &r, Z3_ast lv,
                        Z3_ast rv) {
    std::vector<Z3_ast> eqs;
    for (std::size_t k = 0; k < l.size(); ++k) eqs.push_back(keep(Z3_mk_eq(z, l[k], r[k])));
    Z3_ast same_args = eqs.empty()
                           ? keep(Z3_mk_true(z))
                           : keep(Z3_mk_and(z, static_cast<unsigned>(eqs.size()), eqs.data()));
    parts.push_back(keep(Z3_mk_implies(z, same_args, keep(Z3_mk_eq(z, lv, rv)))));
  };
  for (std::size_t i = 0; i < flats.size(); ++i) {
    if (out_of_time(d)) return nullptr;
    for (std::size_t j = i + 1; j < flats.size(); ++j)
      if (flats[i].f == flats[j].f)
        consistent(flats[i].args, flats[j].args, flats[i].constant, flats[j].constant);
  }
  // A shared function's mixed application against its applications to shared terms: those
  // in the formula, and the application itself with each argument that has local symbols
  // replaced by the shared terms of its sort (f(a, s) against f(t, s) for every shared t:
  // an interpolant may need f(t, s) where neither side writes it).
  constexpr std::size_t most_instances = 24;
  std::unordered_map<Z3_func_decl, std::vector<Z3_ast>> instances;
  std::unordered_map<Z3_func_decl, std::unordered_set<Z3_ast>> seen;
  for (const Flat &e : flats) {
    if (!e.shared) continue;
    if (out_of_time(d)) return nullptr;
    std::vector<Z3_ast> &inst = instances[e.f];
    auto [known, first_of_f] = seen.try_emplace(e.f);
    std::unordered_set<Z3_ast> &met = known->second;
    if (first_of_f)
      for (Z3_ast t : shared_apps[e.f])
        if (inst.size() < most_instances && met.insert(t).second) inst.push_back(t);
    bool read = Z3_get_domain_size(z, e.f) == 0;  // of a shared array
    Z3_ast array = read ? keep(Z3_mk_app(z, e.f, 0, nullptr)) : nullptr;
    std::vector<std::vector<Z3_ast>> choices;
    for (std::size_t k = 0; k < e.args.size(); ++k) {
      if (auto it = mixed.find(e.args[k]); it == mixed.end() || !it->second) {
        choices.push_back({e.args[k]});
        continue;
      }
      Z3_sort dom = read ? Z3_get_array_sort_domain(z, Z3_get_range(z, e.f))
                         : Z3_get_domain(z, e.f, static_cast<unsigned>(k));
      choices.emplace_back();
      for (Z3_ast s : terms)
        if (Z3_is_eq_sort(z, Z3_get_sort(z, s), dom)) choices.back().push_back(s);
      if (choices.back().empty()) break;
    }
    if (choices.empty() || choices.size() != e.args.size() || choices.back().empty()) continue;
    // every combination of the choices, the first argument's changing fastest
    std::vector<std::size_t> at(choices.size(), 0);
    std::vector<Z3_ast> args(choices.size());
    for (std::size_t k = 0; inst.size() < most_instances && k < choices.size();) {
      for (std::size_t j = 0; j < choices.size(); ++j) args[j] = choices[j][at[j]];
      Z3_ast t = keep(read ? Z3_mk_select(z, array, args[0])
                           : Z3_mk_app(z, e.f, static_cast<unsigned>(args.size()), args.data()));
      if (met.insert(t).second) inst.push_back(t);
      for (k = 0; k < choices.size() && ++at[k] == choices[k].size(); ++k) at[k] = 0;
    }
  }
  for (const Flat &e : flats) {
    if (!e.shared) continue;
    if (out_of_time(d)) return nullptr;
    for (Z3_ast t : instances[e.f]) {
      Z3_app app = Z3_to_app(z, t);
      std::vector<Z3_ast> args;
      // a read's key is its array: its one argument is the index
      for (unsigned k = Z3_get_domain_size(z, e.f) == 0 ? 1 : 0, n = Z3_get_app_num_args(z, app);
           k < n; ++k)
        args.push_back(Z3_get_app_arg(z, app, k));
      consistent(e.args, args, e.constant, t);
    }
  }
  return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
}

// Whether a sort has at least n values, so that a constant of it can differ from n - 1
// terms at once.
bool many_values(Z3_context z, Z3_sort s, std::size_t n) {
  switch (Z3_get_sort_kind(z, s)) {
    case Z3_UNINTERPRETED_SORT:  // a model may make it small; the interpolant is checked
    case Z3_INT_SORT:
    case Z3_REAL_SORT:
      return true;
    case Z3_BV_SORT: {
      unsigned w = Z3_get_bv_sort_size(z, s);
      return w >= 16 || (std::size_t{1} << w) >= n;
    }
    default:
      return false;
  }
}

// Z3's elimination has no procedure for constants of an uninterpreted sort, and takes
// bit-vectors bit by bit. Where equalities are all that speak of a constant x (after
// Ackermann's reduction, so for uninterpreted sorts nothing else can),
// (exists x. f) is f with x replaced by one of the terms it is equated with, or by none of
// them (each of those equalities false). The constants so eliminated leave `bound`; those
// left when the time runs out stay there.
Z3_ast eliminate_by_cases(Z3_context z, Z3Pool &keep, Z3_ast body, std::vector<Z3_app> &bound,
                          const Deadline &d) {
  constexpr std::size_t most_terms = 16, most_size = 20000;
  // Under a quantifier a constant meets bound variables, which cannot stand for it outside.
  if (has_quantifier(z, body)) return body;
  for (auto it = bound.begin(); it != bound.end() && !out_of_time(d);) {
    Z3_ast x = Z3_app_to_ast(z, *it);
    if (!many_values(z, Z3_get_sort(z, x), most_terms + 1)) {
      ++it;
      continue;
    }
    std::vector<Z3_ast> equated;
    bool occurs = false, only_equalities = true;
    any_subterm(z, body, [&](Z3_ast t) {
      if (t == x) occurs = true;
      if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return false;
      Z3_app app = Z3_to_app(z, t);
      unsigned n = Z3_get_app_num_args(z, app);
      bool equality = n == 2 && (is_app_of(z, t, Z3_OP_EQ) || is_app_of(z, t, Z3_OP_DISTINCT));
      for (unsigned i = 0; i < n; ++i) {
        if (Z3_get_app_arg(z, app, i) != x) continue;
        occurs = true;
        if (!equality) {
          only_equalities = false;
        } else if (Z3_ast other = Z3_get_app_arg(z, app, 1 - i);
                   other != x &&
                   std::find(equated.begin(), equated.end(), other) == equated.end()) {
          equated.push_back(other);
        }
      }
      return !only_equalities;
    });
    if (!occurs) {
      it = bound.erase(it);
      continue;
    }
    if (!only_equalities || equated.size() > most_terms) {
      ++it;
      continue;
    }
    Z3_ast none = rewrite_up(z, keep, body, [&](Z3_ast t) -> Z3_ast {
      bool eq = is_app_of(z, t, Z3_OP_EQ), distinct = is_app_of(z, t, Z3_OP_DISTINCT);
      if ((!eq && !distinct) || Z3_get_app_num_args(z, Z3_to_app(z, t)) != 2) return t;
      Z3_ast l = Z3_get_app_arg(z, Z3_to_app(z, t), 0), r = Z3_get_app_arg(z, Z3_to_app(z, t), 1);
      if (l != x && r != x) return t;
      return keep(eq == (l == r) ? Z3_mk_true(z) : Z3_mk_false(z));
    });
    std::vector<Z3_ast> cases{none};
    for (Z3_ast t : equated) cases.push_back(keep(Z3_substitute(z, body, 1, &x, &t)));
    Z3_ast next =
        keep(Z3_simplify(z, keep(Z3_mk_or(z, static_cast<unsigned>(cases.size()), cases.data()))));
    std::size_t size = 0;
    any_subterm(z, next, [&](Z3_ast) { return ++size > most_size; });
    if (size > most_size) break;
    body = next;
    it = bound.erase(it);
  }
  return body;
}

// Z3's elimination gives up on arithmetic beside applications of uninterpreted functions
// and array reads, even where the quantified constants occur in none of them: each such
// term free of the quantified constants stands in as a fresh constant (from -> to), to be
// put back after elimination.
Z3_ast purified(Z3_context z, Z3Pool &keep, Z3_ast body, const std::vector<Z3_app> &bound,
                std::vector<Z3_ast> &from, std::vector<Z3_ast> &to) {
  std::unordered_set<Z3_ast> quantified;
  for (Z3_app c : bound) quantified.insert(Z3_app_to_ast(z, c));
  std::unordered_map<Z3_ast, bool> has_bound;
  std::unordered_map<Z3_ast, Z3_ast> stand_in;
  return rewrite_up(z, keep, body, [&](Z3_ast t) -> Z3_ast {
    Z3_app app = Z3_to_app(z, t);
    unsigned n = Z3_get_app_num_args(z, app);
    bool mentions = quantified.count(t) != 0;
    for (unsigned i = 0; i < n && !mentions; ++i) {
      auto it = has_bound.find(Z3_get_app_arg(z, app, i));
      mentions = it != has_bound.end() && it->second;
    }
    has_bound.emplace(t, mentions);
    Z3_func_decl d = Z3_get_app_decl(z, app);
    bool opaque = n > 0 && (text::is_uninterpreted(z, d) || Z3_get_decl_kind(z, d) == Z3_OP_SELECT);
    if (mentions || !opaque || Z3_get_sort_kind(z, Z3_get_sort(z, t)) == Z3_BOOL_SORT) return t;
    auto [it, fresh] = stand_in.emplace(t, nullptr);
    if (fresh) {
      it->second = keep(Z3_mk_fresh_const(z, "itp.term", Z3_get_sort(z, t)));
      // t's arguments may stand in for terms already: t as it was, for one substitution back
      Z3_ast original = from.empty() ? t
                                     : keep(Z3_substitute(z, t, static_cast<unsigned>(from.size()),
                                                          from.data(), to.data()));
      from.push_back(it->second);
      to.push_back(original);
      has_bound.emplace(it->second, false);
    }
    return it->second;
  });
}

// Z3's model-based elimination does not see that an array equal to a write holds the value
// written at its index: with that value quantified it searches until stopped. The read the
// equality implies (the array at the index is the value) lets the preprocessing substitute
// the value away.
Z3_ast with_written_values(Z3_context z, Z3Pool &keep, Z3_ast body,
                           const std::vector<Z3_app> &bound) {
  std::unordered_set<Z3_ast> quantified;
  for (Z3_app c : bound) quantified.insert(Z3_app_to_ast(z, c));
  return rewrite_up(z, keep, body, [&](Z3_ast t) -> Z3_ast {
    if (!is_app_of(z, t, Z3_OP_EQ) || Z3_get_app_num_args(z, Z3_to_app(z, t)) != 2) return t;
    Z3_app eq = Z3_to_app(z, t);
    for (unsigned side = 0; side < 2; ++side) {
      Z3_ast write = Z3_get_app_arg(z, eq, side);
      if (!is_app_of(z, write, Z3_OP_STORE) || Z3_get_app_num_args(z, Z3_to_app(z, write)) != 3)
        continue;
      Z3_ast value = Z3_get_app_arg(z, Z3_to_app(z, write), 2);
      if (quantified.count(value) == 0) continue;
      Z3_ast index = Z3_get_app_arg(z, Z3_to_app(z, write), 1);
      Z3_ast array = Z3_get_app_arg(z, eq, 1 - side);
      Z3_ast read = keep(Z3_mk_select(z, array, index));
      Z3_ast rewritten =
          keep(Z3_mk_store(z, Z3_get_app_arg(z, Z3_to_app(z, write), 0), index, read));
      Z3_ast both[2] = {keep(Z3_mk_eq(z, array, rewritten)), keep(Z3_mk_eq(z, value, read))};
      return keep(Z3_mk_and(z, 2, both));
    }
    return t;
  });
}

// Why a quantifier is left, for the failure's text (which names the symbols): the sorts it
// binds and the theory that has no elimination for them here.
std::string left_quantified(Z3_context z, Z3_ast out) {
  std::vector<Z3_sort> sorts;
  any_subterm(z, out, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_QUANTIFIER_AST) return false;
    for (unsigned i = 0, n = Z3_get_quantifier_num_bound(z, t); i < n; ++i) {
      Z3_sort s = Z3_get_quantifier_bound_sort(z, t, i);
      if (std::none_of(sorts.begin(), sorts.end(),
                       [&](Z3_sort o) { return Z3_is_eq_sort(z, o, s); }))
        sorts.push_back(s);
    }
    return false;
  });
  std::string names, theories;
  auto add = [](std::string &to, const std::string &what) {
    if (to.find(what) == std::string::npos) to += (to.empty() ? "" : ", ") + what;
  };
  for (Z3_sort s : sorts) {
    add(names, Z3_sort_to_string(z, s));
    switch (Z3_get_sort_kind(z, s)) {
      case Z3_FLOATING_POINT_SORT:
      case Z3_ROUNDING_MODE_SORT:
        add(theories, "floating point, which Z3 eliminates no variables of");
        break;
      case Z3_ARRAY_SORT:
        add(theories, "arrays");
        break;
      case Z3_UNINTERPRETED_SORT:
        add(theories, "uninterpreted sorts");
        break;
      case Z3_BV_SORT:
        add(theories, "bit-vectors");
        break;
      case Z3_INT_SORT:
      case Z3_REAL_SORT:
        add(theories, "arithmetic beside nonlinear terms or quantifiers");
        break;
      default:
        add(theories, "the theory of that sort");
    }
  }
  return "a quantifier over " + (names.empty() ? "some sort" : names) + " remained (" +
         (theories.empty() ? "no elimination" : theories) + ")";
}

}  // namespace

Z3_ast conjunction_of(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts) {
  if (parts.empty()) return keep(Z3_mk_true(z));
  if (parts.size() == 1) return parts[0];
  return keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
}

bool has_quantifier(Z3_context z, Z3_ast root) {
  return any_subterm(z, root, [z](Z3_ast a) { return Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST; });
}

Z3_ast subgoals_formula(Z3_context z, Z3Pool &keep, Z3_apply_result result) {
  std::vector<Z3_ast> disjuncts;
  for (unsigned g = 0, n = Z3_apply_result_get_num_subgoals(z, result); g < n; ++g) {
    Z3_goal sub = Z3_apply_result_get_subgoal(z, result, g);
    if (Z3_goal_is_decided_unsat(z, sub)) continue;
    std::vector<Z3_ast> conjuncts;
    for (unsigned i = 0, m = Z3_goal_size(z, sub); i < m; ++i)
      conjuncts.push_back(keep(Z3_goal_formula(z, sub, i)));
    disjuncts.push_back(conjunction_of(z, keep, conjuncts));
  }
  if (disjuncts.empty()) return keep(Z3_mk_false(z));
  if (disjuncts.size() == 1) return disjuncts[0];
  return keep(Z3_mk_or(z, static_cast<unsigned>(disjuncts.size()), disjuncts.data()));
}

namespace {

// Z3's quantifier elimination `procedure` of the goal, after simplification and the
// definitions it holds (they also free arguments of shared functions), within d. Null with
// why set when it fails or is stopped.
Z3Ref<Z3_apply_result> eliminated(Z3_context z, Z3_goal goal, const char *procedure,
                                  const Deadline &d, std::string &why) {
  auto simplify = made(z, Z3_mk_tactic(z, "simplify"));
  auto light = made(z, Z3_mk_tactic(z, "qe-light"));
  auto qe = made(z, Z3_mk_tactic(z, procedure));
  auto first = made(z, Z3_tactic_and_then(z, simplify, light));
  auto second = made(z, Z3_tactic_and_then(z, first, qe));
  auto pipeline = made(z, Z3_tactic_and_then(z, second, simplify));
  // Held to d by the engine's watcher rather than by Z3_tactic_try_for, which runs Z3's own
  // timer (see BoundedCall). The error is read before the watcher lets go: clearing a late
  // interrupt resets it.
  Z3Ref<Z3_apply_result> result;
  Z3_error_code code = Z3_OK;
  {
    BoundedCall bounded(z, d);
    Z3_apply_result raw = Z3_tactic_apply(z, pipeline, goal);
    code = Z3_get_error_code(z);
    if (code != Z3_OK) why = Z3_get_error_msg(z, code);
    // Taken before the watcher lets go: until then the result's only reference is the one
    // Z3 keeps to the last object it handed out, and clearing a late interrupt makes a
    // solver, which takes that place and frees the result (under load a late interrupt
    // made the release of the result afterwards free it twice).
    result.reset(z, raw);
  }
  if (result && code == Z3_OK) return result;
  if (code == Z3_OK) why = "no result";
  Z3_set_error(z, Z3_OK);
  return {};
}

// The elimination of q on z, simplified, with the stand-ins `from` put back as `to`.
Z3_ast eliminate_here(Z3_context z, Z3Pool &keep, Z3_ast q, const std::vector<Z3_ast> &from,
                      const std::vector<Z3_ast> &to, const char *procedure, const Deadline &d,
                      std::string &why) {
  auto goal = made(z, Z3_mk_goal(z, false, false, false));
  Z3_goal_assert(z, goal, q);
  check_z3(z);
  Z3Ref<Z3_apply_result> result = eliminated(z, goal, procedure, d, why);
  if (!result) return nullptr;
  Z3_ast out = keep(Z3_simplify(z, subgoals_formula(z, keep, result)));
  if (from.empty()) return out;
  return keep(Z3_substitute(z, out, static_cast<unsigned>(from.size()), from.data(), to.data()));
}

// What an elimination on a context of its own holds: all of it lives there.
struct EliminationApart : OwnContext {
  Z3Ref<Z3_ast_vector> input;  // q, the stand-ins, what they stand for
  Z3Ref<Z3_ast> result;
  std::string why;
};

// The elimination of q (see eliminate_here) on a Z3 context of its own: left behind when a
// stop request or d comes (for steps that do not look at Z3's interrupt), or, uninterrupted,
// never interrupted at all (abandoned instead).
Z3_ast eliminate_apart(Z3_context z, Z3Pool &keep, Z3_ast q, const std::vector<Z3_ast> &from,
                       const std::vector<Z3_ast> &to, const char *procedure, bool uninterrupted,
                       const Deadline &d, std::string &why) {
  auto apart = std::make_shared<EliminationApart>();
  Z3_context own = apart->z();
  {
    // One translation for all of it, so that every symbol has one copy there.
    Z3Ref<Z3_ast_vector> here(z, Z3_mk_ast_vector(z));
    Z3_ast_vector_push(z, here, q);
    for (Z3_ast t : from) Z3_ast_vector_push(z, here, t);
    for (Z3_ast t : to) Z3_ast_vector_push(z, here, t);
    check_z3(z);
    apart->input.reset(own, Z3_ast_vector_translate(z, here, own));
    if (Z3_get_error_code(own) != Z3_OK || !apart->input) {
      why = "the formula could not be copied to a context of its own";
      return nullptr;
    }
  }
  EliminationApart *a = apart.get();
  const std::size_t n = from.size();
  // Nothing interrupts the older procedure: it has no time limit either.
  const Deadline limit = uninterrupted ? Deadline() : d;
  auto work = [a, n, procedure, limit] {
    Z3_context z = a->z();
    Z3Pool keep(z);
    std::vector<Z3_ast> from, to;
    for (unsigned i = 0; i < n; ++i) {
      from.push_back(Z3_ast_vector_get(z, a->input, 1 + i));
      to.push_back(Z3_ast_vector_get(z, a->input, static_cast<unsigned>(1 + n + i)));
    }
    Z3_ast q = Z3_ast_vector_get(z, a->input, 0);
    if (Z3_ast out = eliminate_here(z, keep, q, from, to, procedure, limit, a->why))
      a->result.reset(z, out);
  };
  if (uninterrupted) {
    switch (run_uninterrupted(0, apart, work, d)) {
      case Uninterrupted::finished:
        break;
      case Uninterrupted::abandoned:
        why = "the time ran out during the elimination";
        return nullptr;
      case Uninterrupted::no_room:
        why = std::string("Z3's only elimination for uninterpreted sorts and functions (") +
              procedure + ") cannot be stopped safely, and " + std::to_string(max_abandoned) +
              " of its stopped runs still run";
        return nullptr;
    }
  } else if (!run_watched_on_own_context(0, apart, work, d)) {
    why = "the time ran out during the elimination";
    return nullptr;
  }
  if (!a->result) {
    why = a->why;
    return nullptr;
  }
  // The stand-ins went there: a fresh constant copied back would be another constant.
  return keep(Z3_translate(own, a->result, z));
}

}  // namespace

// Why Z3 4.8.12's older elimination (qe) runs only where nothing can interrupt it: it
// crashes the process when a time limit or an interrupt stops it part-way (a null read
// inside the tactic, on linear integer, array and bit-vector goals alike). Where no limit
// and no stop watcher can ask (msat_existentially_quantify without a termination test) it
// runs as it is: it gives up at once on non-linear problems where the model-based one (qe2)
// may search without end, and no stop can reach it. Everywhere else qe2 runs, which stops
// cleanly (and answers more often within the same time on interpolation's goals): on the
// context given, or, where Z3 does not look at its interrupt (floating point, non-linear
// arithmetic), on a context of its own that a stop leaves behind. qe2 refuses some goals at
// once (uninterpreted sorts and functions): those go to qe on a context of its own that
// nothing interrupts, abandoned when the stop comes.
Z3_ast eliminate(Z3_context z, Z3Pool &keep, Z3_ast q, const std::vector<Z3_ast> &from,
                 const std::vector<Z3_ast> &to, const Deadline &d, std::string &why) {
  if (!d.bounded() && !under_stop_watcher())
    return eliminate_here(z, keep, q, from, to, "qe", d, why);
  Z3_ast out = needs_own_solver(z, {q})
                   ? eliminate_apart(z, keep, q, from, to, "qe2", false, d, why)
                   : eliminate_here(z, keep, q, from, to, "qe2", d, why);
  if (out != nullptr || why.find("cancel") != std::string::npos || out_of_time(d)) return out;
  return eliminate_apart(z, keep, q, from, to, "qe", true, d, why);
}

std::vector<Z3_ast> terms_over(Z3_context z, const std::vector<Z3_ast> &formulas,
                               const SymbolSet &symbols) {
  std::vector<Z3_ast> out;
  for_each_term_over(z, formulas, symbols, [&](Z3_ast t) {
    if (Z3_get_sort_kind(z, Z3_get_sort(z, t)) != Z3_BOOL_SORT) out.push_back(t);
  });
  return out;
}

// The projection, or null with why set where a local function is left in it: under a
// quantifier its applications meet bound variables, which Ackermann's reduction cannot name.
Z3_ast free_of_local(Z3_context z, Z3_ast out, const SymbolSet &local, std::string &why) {
  SymbolSet left;
  for (Z3_func_decl f : symbols_of(z, {out}))
    if (local.count(f) != 0) left.insert(f);
  if (left.empty()) return out;
  why = describe(z, left) + " stayed under a quantifier, where no elimination reaches";
  return nullptr;
}

Z3_ast project(Z3_context z, Z3Pool &keep, const std::vector<Z3_ast> &parts, const SymbolSet &local,
               const std::vector<Z3_ast> &context, const Deadline &d, std::string &why) {
  Z3_ast all = parts.empty()
                   ? keep(Z3_mk_true(z))
                   : keep(Z3_mk_and(z, static_cast<unsigned>(parts.size()), parts.data()));
  std::vector<Z3_app> bound;
  for (Z3_func_decl f : local)
    if (Z3_get_domain_size(z, f) == 0)
      bound.push_back(Z3_to_app(z, keep(Z3_mk_app(z, f, 0, nullptr))));
  SymbolSet allowed;
  for (Z3_func_decl f : symbols_of(z, parts))
    if (local.count(f) == 0) allowed.insert(f);
  std::vector<Z3_ast> formulas(parts);
  formulas.insert(formulas.end(), context.begin(), context.end());
  SymbolSet own(local);
  if (has_quantifier(z, all)) {
    all = without_local_predicates(z, keep, all, local, d, bound);
    // Z3's elimination turns the clauses' universal quantifiers inside out, into a formula
    // no check of it decides in time: where only constants are left to eliminate, they stay
    // quantified over the clauses.
    bool only_constants = true;
    for (Z3_func_decl f : symbols_of(z, {all}))
      only_constants = only_constants && (local.count(f) == 0 || Z3_get_domain_size(z, f) == 0);
    if (only_constants) {
      // bound under fresh names: a variable named like A's own constant would read as it
      std::vector<Z3_ast> from, to;
      std::vector<Z3_app> fresh;
      for (Z3_app c : bound) {
        Z3_ast x = Z3_app_to_ast(z, c);
        if (!any_subterm(z, all, [x](Z3_ast t) { return t == x; })) continue;
        from.push_back(x);
        to.push_back(keep(Z3_mk_fresh_const(z, "itp.c", Z3_get_sort(z, x))));
        fresh.push_back(Z3_to_app(z, to.back()));
      }
      if (fresh.empty()) return all;
      Z3_ast body =
          keep(Z3_substitute(z, all, static_cast<unsigned>(from.size()), from.data(), to.data()));
      return keep(Z3_mk_exists_const(z, 0, static_cast<unsigned>(fresh.size()), fresh.data(), 0,
                                     nullptr, body));
    }
  }
  all = arrays_through_writes(z, keep, all, own, bound, d);
  Z3_ast body = out_of_time(d) ? nullptr
                               : ackermannize(z, keep, reads_over_writes(z, keep, all, own), own,
                                              shared_terms(z, formulas, allowed), bound, d);
  if (body == nullptr) {
    why = "the time ran out before the elimination";
    return nullptr;
  }
  if (bound.empty()) return free_of_local(z, body, local, why);
  body = eliminate_by_cases(z, keep, body, bound, d);
  if (out_of_time(d)) {
    why = "the time ran out before the elimination";
    return nullptr;
  }
  if (bound.empty()) return free_of_local(z, keep(Z3_simplify(z, body)), local, why);
  std::vector<Z3_ast> stand_ins, terms;
  body = purified(z, keep, with_written_values(z, keep, body, bound), bound, stand_ins, terms);
  Z3_ast q = keep(Z3_mk_exists_const(z, 0, static_cast<unsigned>(bound.size()), bound.data(), 0,
                                     nullptr, body));
  Z3_ast out = eliminate(z, keep, q, stand_ins, terms, d, why);
  if (out == nullptr) return nullptr;
  // Over quantified formulas a quantified projection is still an answer (often the only
  // one: A may say how many elements a sort has); without quantifiers in the formulas it is
  // not, as a model checker's formulas are quantifier-free.
  if (has_quantifier(z, out) && !has_quantifier(z, all)) {
    why = left_quantified(z, out);
    return nullptr;
  }
  return free_of_local(z, out, local, why);
}

}  // namespace msat_engine::itp
