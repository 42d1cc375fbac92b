// Local predicates under quantifiers, eliminated by resolution. Where every clause (a
// universally closed disjunction of literals) has at most one literal of a predicate P,
// (exists P. F) is F's clauses without P together with every resolvent on P: the least P
// that the clauses with P positive allow, P(x) = (or (exists y. (and (= x s) (not C))) ...),
// makes those clauses true and the others exactly the resolvents. A resolvent of
// (C or P(s)) and (D or not P(t)) is (C or D or s != t), an argument equal to a variable of
// its clause substituted instead where it can be; a definition (forall x. P(x) = q) is two
// such clauses. No elimination of Z3 reaches such predicates, and first-order problems (the
// clause sets of theorem provers) consist of them.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "solve/interpolation.h"

namespace msat_engine::itp {

namespace {

// A disjunction of literals, universally closed over its variables (fresh constants of
// its own, so that two clauses never share one).
struct Clause {
  std::vector<Z3_ast> literals;
  std::vector<Z3_ast> variables;
};

bool is_op(Z3_context z, Z3_ast t, Z3_decl_kind k) {
  return Z3_get_ast_kind(z, t) == Z3_APP_AST &&
         Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, t))) == k;
}

Z3_ast arg(Z3_context z, Z3_ast t, unsigned i) { return Z3_get_app_arg(z, Z3_to_app(z, t), i); }
unsigned arity(Z3_context z, Z3_ast t) { return Z3_get_app_num_args(z, Z3_to_app(z, t)); }

class Clauses {
 public:
  Clauses(Z3_context z, Z3Pool &keep, const SymbolSet &local) : z_(z), keep_(keep) {
    for (Z3_func_decl f : local)
      if (Z3_get_domain_size(z, f) > 0 && Z3_get_sort_kind(z, Z3_get_range(z, f)) == Z3_BOOL_SORT)
        predicates_.insert(f);
  }

  bool any_predicates() const { return !predicates_.empty(); }
  const std::vector<Z3_app> &skolems() const { return skolems_; }

  // Adds the clauses of f; false where f is not made of clauses over the predicates (a
  // predicate inside another connective, or under an existential quantifier).
  bool add(Z3_ast f, std::vector<Z3_ast> variables = {}) {
    // (exists x. g) outside every universal quantifier is g of a fresh constant, which the
    // caller quantifies with A's own constants
    while (variables.empty() && Z3_get_ast_kind(z_, f) == Z3_QUANTIFIER_AST &&
           Z3_is_quantifier_exists(z_, f)) {
      unsigned n = Z3_get_quantifier_num_bound(z_, f);
      std::vector<Z3_ast> to(n);
      for (unsigned i = 0; i < n; ++i) {
        to[i] =
            keep_(Z3_mk_fresh_const(z_, "itp.sk", Z3_get_quantifier_bound_sort(z_, f, n - 1 - i)));
        skolems_.push_back(Z3_to_app(z_, to[i]));
      }
      f = keep_(Z3_substitute_vars(z_, Z3_get_quantifier_body(z_, f), n, to.data()));
    }
    while (Z3_get_ast_kind(z_, f) == Z3_QUANTIFIER_AST && Z3_is_quantifier_forall(z_, f)) {
      // variable i is the (n - 1 - i)th bound; each gets a fresh constant
      unsigned n = Z3_get_quantifier_num_bound(z_, f);
      std::vector<Z3_ast> to(n);
      for (unsigned i = 0; i < n; ++i) {
        to[i] =
            keep_(Z3_mk_fresh_const(z_, "itp.v", Z3_get_quantifier_bound_sort(z_, f, n - 1 - i)));
        variables.push_back(to[i]);
      }
      f = keep_(Z3_substitute_vars(z_, Z3_get_quantifier_body(z_, f), n, to.data()));
    }
    // a definition (forall x. (= (P x) q)) is the two clauses (not (P x)) or q, (P x) or not q
    if ((is_op(z_, f, Z3_OP_EQ) || is_op(z_, f, Z3_OP_IFF)) && arity(z_, f) == 2 &&
        Z3_get_sort_kind(z_, Z3_get_sort(z_, arg(z_, f, 0))) == Z3_BOOL_SORT) {
      Z3_ast l = arg(z_, f, 0), r = arg(z_, f, 1);
      Z3_ast both[2] = {keep_(Z3_mk_implies(z_, l, r)), keep_(Z3_mk_implies(z_, r, l))};
      f = keep_(Z3_mk_and(z_, 2, both));
    }
    if (is_op(z_, f, Z3_OP_AND)) {
      // (forall x. (and a b)) is (and (forall x. a) (forall x. b)): each its own variables
      for (unsigned i = 0, n = arity(z_, f); i < n; ++i) {
        std::vector<Z3_ast> own = variables;
        Z3_ast part = renamed(arg(z_, f, i), own);
        if (!add(part, own)) return false;
      }
      return true;
    }
    Clause c{{}, variables};
    std::vector<Z3_ast> todo{f};
    while (!todo.empty()) {
      Z3_ast l = todo.back();
      todo.pop_back();
      if (is_op(z_, l, Z3_OP_OR)) {
        for (unsigned i = 0, n = arity(z_, l); i < n; ++i) todo.push_back(arg(z_, l, i));
      } else if (is_op(z_, l, Z3_OP_IMPLIES)) {
        todo.push_back(keep_(Z3_mk_not(z_, arg(z_, l, 0))));
        todo.push_back(arg(z_, l, 1));
      } else if (predicate_of(l) == nullptr && mentions_predicate(l)) {
        return false;
      } else {
        c.literals.push_back(l);
      }
    }
    clauses_.push_back(std::move(c));
    return true;
  }

  // Eliminates the predicates that occur at most once per clause, the cheapest first,
  // while the clauses stay fewer than a bound and the time lasts.
  void eliminate(const Deadline &d) {
    const std::size_t most_clauses = 4 * clauses_.size() + 256;
    for (;;) {
      if (d.passed() || stop_was_asked()) return;
      Z3_func_decl best = nullptr;
      long best_cost = 0;
      for (Z3_func_decl p : predicates_) {
        std::size_t pos = 0, neg = 0;
        bool once = true;
        for (const Clause &c : clauses_) {
          std::size_t here = 0;
          for (Z3_ast l : c.literals)
            if (predicate_of(l) == p) ++here, ++(is_op(z_, l, Z3_OP_NOT) ? neg : pos);
          once = once && here <= 1;
        }
        if (!once || pos + neg == 0) continue;
        long cost = static_cast<long>(pos * neg) - static_cast<long>(pos + neg);
        if (best == nullptr || cost < best_cost) best = p, best_cost = cost;
      }
      if (best == nullptr) return;
      if (best_cost > 0 && clauses_.size() + static_cast<std::size_t>(best_cost) > most_clauses)
        return;
      resolve_on(best);
      predicates_.erase(best);
    }
  }

  // The clauses as one formula, each closed over the variables it mentions.
  Z3_ast formula() {
    std::vector<Z3_ast> parts;
    for (const Clause &c : clauses_) {
      Z3_ast body =
          c.literals.empty() ? keep_(Z3_mk_false(z_))
          : c.literals.size() == 1
              ? c.literals[0]
              : keep_(Z3_mk_or(z_, static_cast<unsigned>(c.literals.size()), c.literals.data()));
      std::vector<Z3_app> bound;
      for (Z3_ast v : c.variables)
        if (any_subterm(z_, body, [v](Z3_ast t) { return t == v; }))
          bound.push_back(Z3_to_app(z_, v));
      parts.push_back(bound.empty()
                          ? body
                          : keep_(Z3_mk_forall_const(z_, 0, static_cast<unsigned>(bound.size()),
                                                     bound.data(), 0, nullptr, body)));
    }
    if (parts.empty()) return keep_(Z3_mk_true(z_));
    return parts.size() == 1
               ? parts[0]
               : keep_(Z3_mk_and(z_, static_cast<unsigned>(parts.size()), parts.data()));
  }

 private:
  // The local predicate a literal applies (positively or negated), or null.
  Z3_func_decl predicate_of(Z3_ast l) const {
    if (is_op(z_, l, Z3_OP_NOT)) l = arg(z_, l, 0);
    if (Z3_get_ast_kind(z_, l) != Z3_APP_AST) return nullptr;
    Z3_func_decl f = Z3_get_app_decl(z_, Z3_to_app(z_, l));
    return predicates_.count(f) != 0 ? f : nullptr;
  }

  bool mentions_predicate(Z3_ast t) const {
    return any_subterm(z_, t, [this](Z3_ast s) {
      return Z3_get_ast_kind(z_, s) == Z3_APP_AST &&
             predicates_.count(Z3_get_app_decl(z_, Z3_to_app(z_, s))) != 0;
    });
  }

  // f with the given variables replaced by fresh ones, which take their place in `variables`.
  Z3_ast renamed(Z3_ast f, std::vector<Z3_ast> &variables) {
    std::vector<Z3_ast> fresh;
    for (Z3_ast v : variables)
      fresh.push_back(keep_(Z3_mk_fresh_const(z_, "itp.v", Z3_get_sort(z_, v))));
    Z3_ast out = variables.empty()
                     ? f
                     : keep_(Z3_substitute(z_, f, static_cast<unsigned>(variables.size()),
                                           variables.data(), fresh.data()));
    variables = fresh;
    return out;
  }

  bool occurs(Z3_ast v, Z3_ast in) const {
    return any_subterm(z_, in, [v](Z3_ast t) { return t == v; });
  }

  // The resolvent of c (with p(s)) and d (with not p(t)), or none where it is a tautology.
  std::optional<Clause> resolvent(const Clause &c, Z3_ast pos, const Clause &d, Z3_ast neg) {
    Clause r;
    for (Z3_ast l : c.literals)
      if (l != pos) r.literals.push_back(l);
    for (Z3_ast l : d.literals)
      if (l != neg) r.literals.push_back(l);
    r.variables = c.variables;
    r.variables.insert(r.variables.end(), d.variables.begin(), d.variables.end());
    Z3_ast atom = arg(z_, neg, 0);
    std::vector<std::pair<Z3_ast, Z3_ast>> pairs;
    for (unsigned i = 0, n = arity(z_, pos); i < n; ++i)
      pairs.push_back({arg(z_, pos, i), arg(z_, atom, i)});
    auto is_variable = [&](Z3_ast t) {
      return std::find(r.variables.begin(), r.variables.end(), t) != r.variables.end();
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      auto [s, t] = pairs[i];
      if (s == t) continue;
      Z3_ast from = nullptr, to = nullptr;
      if (is_variable(s) && !occurs(s, t))
        from = s, to = t;
      else if (is_variable(t) && !occurs(t, s))
        from = t, to = s;
      if (from == nullptr) {
        r.literals.push_back(keep_(Z3_mk_not(z_, keep_(Z3_mk_eq(z_, s, t)))));
        continue;
      }
      // (forall v. v != t or R(v)) is R(t)
      for (Z3_ast &l : r.literals) l = keep_(Z3_substitute(z_, l, 1, &from, &to));
      for (std::size_t j = i + 1; j < pairs.size(); ++j) {
        pairs[j].first = keep_(Z3_substitute(z_, pairs[j].first, 1, &from, &to));
        pairs[j].second = keep_(Z3_substitute(z_, pairs[j].second, 1, &from, &to));
      }
      r.variables.erase(std::find(r.variables.begin(), r.variables.end(), from));
    }
    std::vector<Z3_ast> kept;
    for (Z3_ast l : r.literals) {
      // a predicate's literal stays as it is, so that it is still seen as one
      Z3_ast s = predicate_of(l) != nullptr ? l : keep_(Z3_simplify(z_, l));
      if (Z3_is_eq_ast(z_, s, keep_(Z3_mk_true(z_)))) return std::nullopt;
      if (Z3_is_eq_ast(z_, s, keep_(Z3_mk_false(z_)))) continue;
      Z3_ast opposite = keep_(Z3_simplify(z_, keep_(Z3_mk_not(z_, s))));
      if (std::find(kept.begin(), kept.end(), opposite) != kept.end()) return std::nullopt;
      if (std::find(kept.begin(), kept.end(), s) == kept.end()) kept.push_back(s);
    }
    r.literals = std::move(kept);
    return r;
  }

  void resolve_on(Z3_func_decl p) {
    std::vector<Clause> rest, pos, neg;
    std::vector<Z3_ast> pos_lit, neg_lit;
    for (Clause &c : clauses_) {
      auto it = std::find_if(c.literals.begin(), c.literals.end(),
                             [&](Z3_ast l) { return predicate_of(l) == p; });
      if (it == c.literals.end()) {
        rest.push_back(std::move(c));
      } else if (is_op(z_, *it, Z3_OP_NOT)) {
        neg_lit.push_back(*it);
        neg.push_back(std::move(c));
      } else {
        pos_lit.push_back(*it);
        pos.push_back(std::move(c));
      }
    }
    for (std::size_t i = 0; i < pos.size(); ++i)
      for (std::size_t j = 0; j < neg.size(); ++j)
        if (auto r = resolvent(pos[i], pos_lit[i], neg[j], neg_lit[j]))
          rest.push_back(std::move(*r));
    clauses_ = std::move(rest);
  }

  Z3_context z_;
  Z3Pool &keep_;
  SymbolSet predicates_;
  std::vector<Clause> clauses_;
  std::vector<Z3_app> skolems_;
};

}  // namespace

Z3_ast without_local_predicates(Z3_context z, Z3Pool &keep, Z3_ast f, const SymbolSet &local,
                                const Deadline &d, std::vector<Z3_app> &skolems) {
  Clauses clauses(z, keep, local);
  if (!clauses.any_predicates()) return f;
  if (!clauses.add(f)) return f;
  clauses.eliminate(d);
  skolems.insert(skolems.end(), clauses.skolems().begin(), clauses.skolems().end());
  return clauses.formula();
}

Z3_ast needed_clauses(Z3_context z, Z3Pool &keep, Z3_ast f, Refuter &rb, const Deadline &d) {
  // (exists c. clauses): c becomes fresh constants, which B does not mention
  std::vector<Z3_ast> fresh;
  if (Z3_get_ast_kind(z, f) == Z3_QUANTIFIER_AST && Z3_is_quantifier_exists(z, f)) {
    unsigned n = Z3_get_quantifier_num_bound(z, f);
    for (unsigned i = 0; i < n; ++i)
      fresh.push_back(
          keep(Z3_mk_fresh_const(z, "itp.c", Z3_get_quantifier_bound_sort(z, f, n - 1 - i))));
    f = keep(Z3_substitute_vars(z, Z3_get_quantifier_body(z, f), n, fresh.data()));
  }
  if (!is_op(z, f, Z3_OP_AND) ||
      !any_subterm(z, f, [z](Z3_ast t) { return Z3_get_ast_kind(z, t) == Z3_QUANTIFIER_AST; }))
    return nullptr;
  std::vector<Z3_ast> parts;
  for (unsigned i = 0, n = arity(z, f); i < n; ++i) parts.push_back(arg(z, f, i));
  auto kept = rb.needed(keep, parts, d);
  if (!kept || kept->size() == parts.size()) return nullptr;
  Z3_ast body = kept->empty() ? keep(Z3_mk_true(z))
                : kept->size() == 1
                    ? (*kept)[0]
                    : keep(Z3_mk_and(z, static_cast<unsigned>(kept->size()), kept->data()));
  std::vector<Z3_app> used;
  for (Z3_ast c : fresh)
    if (any_subterm(z, body, [c](Z3_ast t) { return t == c; })) used.push_back(Z3_to_app(z, c));
  if (used.empty()) return body;
  return keep(
      Z3_mk_exists_const(z, 0, static_cast<unsigned>(used.size()), used.data(), 0, nullptr, body));
}

}  // namespace msat_engine::itp
