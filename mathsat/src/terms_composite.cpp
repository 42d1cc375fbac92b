// Arrays, applications of declarations, bound variables and quantifiers, and terms copied
// between environments.
#include "terms_internal.h"

namespace msat_engine {

namespace {

// Looks at the context's error state before the handle is made, so a Z3 call nested in the
// argument is checked as soon as it returns.
Z3_ast pinned(Context &c, Z3_ast a) {
  check_z3(c.z);
  return ast_of(term_handle(c, a));
}

// Z3 shares structurally equal terms, so the same name and sort in one context give the same
// constant each time. quantifier_parts relies on this to return the very variable that
// msat_make_variable built.
Z3_ast make_variable_ast(Context &c, const std::string &name, Z3_sort s) {
  std::string full = std::string(terms::variable_prefix) + name;
  Z3_symbol sym = Z3_mk_string_symbol(c.z, full.c_str());
  return pinned(c, Z3_mk_const(c.z, sym, s));
}

}  // namespace

// Takes the outermost variable off a quantifier and returns the rest with that variable as a free
// constant. On false neither output is written; on true either pointer may be null if the caller
// doesn't need it.
bool quantifier_parts(Context &c, Z3_ast q, Z3_ast *var, Z3_ast *body) {
  using namespace terms;
  Z3_context z = c.z;
  // Z3 gives lambdas the quantifier kind too, so the kind test alone would let them through.
  if (Z3_get_ast_kind(z, q) != Z3_QUANTIFIER_AST || Z3_is_lambda(z, q)) return false;
  unsigned n = Z3_get_quantifier_num_bound(z, q);
  if (n == 0) return false;
  // The first name of the binder list has the highest de Bruijn index.
  std::string name = symbol_text(z, Z3_get_quantifier_bound_name(z, q, 0));
  Z3_sort s = Z3_get_quantifier_bound_sort(z, q, 0);
  Z3_ast v = make_variable_ast(c, name, s);
  Z3_ast inner = Z3_get_quantifier_body(z, q);
  Z3_ast result;
  if (n == 1) {
    result = pinned(c, Z3_substitute_vars(z, inner, 1, &v));
  } else {
    // A binder of several variables reads as nested binders of one variable each: the
    // first variable is taken out, the others stay bound inside the body.
    std::vector<Z3_ast> to(n);
    std::vector<Z3_sort> sorts;
    std::vector<Z3_symbol> names;
    // Starts at 1 because the first binder is the one taken out; binder i lands at position i - 1
    // of the new list.
    for (unsigned i = 1; i < n; ++i) {
      sorts.push_back(Z3_get_quantifier_bound_sort(z, q, i));
      names.push_back(Z3_get_quantifier_bound_name(z, q, i));
    }
    // Position k of the substitution replaces index k, and indices run opposite to the binder
    // list. With binders x, y, z the body uses x = 2, y = 1, z = 0, and sorts holds those of y and
    // z: k = 0 takes sorts[1] (z), k = 1 takes sorts[0] (y), and to[2] becomes the free x.
    for (unsigned k = 0; k + 1 < n; ++k) to[k] = pinned(c, Z3_mk_bound(z, k, sorts[n - 2 - k]));
    to[n - 1] = v;
    Z3_ast substituted = pinned(c, Z3_substitute_vars(z, inner, n, to.data()));
    // Kind and weight carry over, while the pattern count is 0, so the new quantifier has no
    // triggers. Calling quantifier_parts on this result takes out the next variable.
    result = pinned(c, Z3_mk_quantifier(z, Z3_is_quantifier_forall(z, q),
                                        Z3_get_quantifier_weight(z, q), 0, nullptr, n - 1,
                                        sorts.data(), names.data(), substituted));
  }
  if (var != nullptr) *var = v;
  if (body != nullptr) *body = result;
  return true;
}

}  // namespace msat_engine

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

// a, to be an argument of sort want: an Int where a Real is wanted is promoted.
Z3_ast fit(Maker &m, Z3_ast a, Z3_sort want, int index, const char *role) {
  Z3_sort s = m.sort(a);
  // Sorts are shared within one Z3 context, so comparing handles is enough to compare types.
  if (s == want) return a;
  if (is_int_sort(m.z, s) && is_real_sort(m.z, want)) {
    // A literal is rebuilt as a Real numeral, so Int 3 becomes the Real 3 and stays a numeral
    // instead of turning into a conversion applied to 3.
    if (is_numeral_kind(m.z, a)) {
      std::string value = Z3_get_numeral_string(m.z, a);
      return m.keep(Z3_mk_numeral(m.z, value.c_str(), want));
    }
    return m.keep(Z3_mk_int2real(m.z, a));
  }
  m.fail("argument " + std::to_string(index) + " (" + role + ") is " + m.show(s) +
         ", expected " + m.show(want));
}

// Hands back the array's sort so that callers can read its domain and range; index is the 1-based
// position used in the message.
Z3_sort array_of(Maker &m, Z3_ast a, int index) {
  Z3_sort s = m.sort(a);
  if (Z3_get_sort_kind(m.z, s) != Z3_ARRAY_SORT)
    m.fail("argument " + std::to_string(index) + " is " + m.show(s) + ", expected an array");
  return s;
}

// The args array carries no length: the declaration's arity decides how many entries are read, so
// the caller must supply at least that many.
msat_term apply(msat_env e, const char *fn, msat_decl d, msat_term args[], bool declared_only) {
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, fn);
    Z3_func_decl f = m.decl(d);
    if (declared_only && Z3_get_decl_kind(m.z, f) != Z3_OP_UNINTERPRETED)
      m.fail("the declaration " + decl_name(m.z, f) +
             " is not an uninterpreted function (msat_make_term builds any symbol)");
    unsigned n = Z3_get_domain_size(m.z, f);
    // A null array is accepted for a declaration without parameters, since nothing is read from
    // it.
    if (n > 0 && args == nullptr) m.fail("null argument array");
    std::vector<Z3_ast> actual(n);
    for (unsigned i = 0; i < n; ++i) {
      Z3_ast a = m.arg(args[i], static_cast<int>(i) + 1);
      Z3_sort want = m.keep(Z3_get_domain(m.z, f, i));
      // For a parameter list (Real, Int) and arguments 3 and 4, both Int, the first is promoted
      // and the second passes unchanged.
      actual[i] = fit(m, a, want, static_cast<int>(i) + 1, "a parameter");
    }
    return m.give(Z3_mk_app(m.z, f, n, actual.data()));
  });
}

msat_term quantify(msat_env e, const char *fn, bool forall, msat_term var, msat_term body) {
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, fn);
    Z3_ast v = m.arg(var, 1), b = m.arg(body, 2);
    Z3_func_decl d = head_of(m.z, v);
    if (d == nullptr || !is_variable_decl(m.z, d))
      m.fail("argument 1 is not a variable made by msat_make_variable");
    if (!is_bool_sort(m.z, m.sort(b)))
      m.fail("argument 2 is " + m.show(m.sort(b)) + ", expected Bool");
    // Abstracting the variable's constant binds exactly its occurrences; the binder is then
    // renamed to the name the caller gave, so the quantifier reads as written.
    Z3_app bound = Z3_to_app(m.z, v);
    // Both calls use weight 1 and no patterns. For a body p(x), the quantifier's body becomes p
    // applied to bound index 0.
    Z3_ast q0 = m.keep(forall ? Z3_mk_forall_const(m.z, 1, 1, &bound, 0, nullptr, b)
                              : Z3_mk_exists_const(m.z, 1, 1, &bound, 0, nullptr, b));
    // This body has a loose index 0 until the final call binds it again, so the new binder must
    // have one variable of the same sort.
    Z3_ast inner = m.keep(Z3_get_quantifier_body(m.z, q0));
    Z3_sort s = m.sort(v);
    std::string name = variable_name(m.z, d);
    Z3_symbol sym = Z3_mk_string_symbol(m.z, name.c_str());
    return m.give(Z3_mk_quantifier(m.z, forall, 1, 0, nullptr, 1, &s, &sym, inner));
  });
}

}  // namespace

extern "C" {

MSAT_API msat_term msat_make_array_read(msat_env e, msat_term arr, msat_term idx) {
  MSAT_PROBE(msat_term, e, arr, idx);
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, "msat_make_array_read");
    Z3_ast a = m.arg(arr, 1), i = m.arg(idx, 2);
    Z3_sort s = array_of(m, a, 1);
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    // An Int index into an array indexed by Real is promoted here; other mismatches fail.
    i = fit(m, i, dom, 2, "the index");
    return m.give(Z3_mk_select(m.z, a, i));
  });
}

MSAT_API msat_term msat_make_array_write(msat_env e, msat_term arr, msat_term idx,
                                         msat_term elem) {
  MSAT_PROBE(msat_term, e, arr, idx, elem);
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, "msat_make_array_write");
    Z3_ast a = m.arg(arr, 1), i = m.arg(idx, 2), v = m.arg(elem, 3);
    Z3_sort s = array_of(m, a, 1);
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    Z3_sort range = m.keep(Z3_get_array_sort_range(m.z, s));
    i = fit(m, i, dom, 2, "the index");
    v = fit(m, v, range, 3, "the element");
    // A store is a new term equal to the old array except at the index; the term passed as arr
    // doesn't change.
    return m.give(Z3_mk_store(m.z, a, i, v));
  });
}

MSAT_API msat_term msat_make_array_const(msat_env e, msat_type arrtp, msat_term elem) {
  MSAT_PROBE(msat_term, e, arrtp, elem);
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, "msat_make_array_const");
    Z3_sort s = m.type(arrtp, "argument 1");
    Z3_ast v = m.arg(elem, 2);
    if (Z3_get_sort_kind(m.z, s) != Z3_ARRAY_SORT)
      m.fail("argument 1 is " + m.show(s) + ", expected an array type");
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    Z3_sort range = m.keep(Z3_get_array_sort_range(m.z, s));
    // Z3 takes only the domain and infers the range from the element. Without this step, an Int 0
    // for an array type from Int to Real would give an array from Int to Int, not the requested
    // type.
    v = fit(m, v, range, 2, "the element");
    return m.give(Z3_mk_const_array(m.z, dom, v));
  });
}

MSAT_API msat_term msat_make_uf(msat_env e, msat_decl func, msat_term args[]) {
  MSAT_PROBE(msat_term, e, func, static_cast<const void *>(args));
  return apply(e, "msat_make_uf", func, args, true);
}

MSAT_API msat_term msat_make_term(msat_env e, msat_decl d, msat_term args[]) {
  MSAT_PROBE(msat_term, e, d, static_cast<const void *>(args));
  return apply(e, "msat_make_term", d, args, false);
}

MSAT_API msat_term msat_make_variable(msat_env e, const char *name, msat_type t) {
  MSAT_PROBE(msat_term, e, name, t);
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, "msat_make_variable");
    Z3_sort s = m.type(t, "the type");
    // Has to precede make_variable_ast, which builds a std::string from the pointer and can't take
    // null.
    if (name == nullptr || *name == '\0') m.fail("empty name");
    return m.give(make_variable_ast(m.c, name, s));
  });
}

MSAT_API msat_term msat_make_forall(msat_env e, msat_term var, msat_term body) {
  MSAT_PROBE(msat_term, e, var, body);
  return quantify(e, "msat_make_forall", true, var, body);
}

MSAT_API msat_term msat_make_exists(msat_env e, msat_term var, msat_term body) {
  MSAT_PROBE(msat_term, e, var, body);
  return quantify(e, "msat_make_exists", false, var, body);
}

MSAT_API msat_term msat_make_copy_from(msat_env e, msat_term t, msat_env src) {
  MSAT_PROBE(msat_term, e, t, src);
  return guarded<msat_term>(env_of(e), [&] {
    Maker m(e, "msat_make_copy_from");
    Env &from = require_env(src, "msat_make_copy_from: the source");
    // The term is checked against the source environment, not against e, which receives the copy.
    require_same_context(from, t, "msat_make_copy_from: the term (of the source)");
    // Compares contexts, not environments: two environments sharing one context can use the same
    // term directly, and Z3_translate requires two different contexts.
    if (from.ctx == m.env.ctx) return t;
    Z3_ast copy = m.keep(Z3_translate(from.z(), ast_of(t), m.z));
    // Declarations travel with the term: the copy's symbols become this environment's.
    adopt_symbols(m.env, copy);
    return m.give(copy);
  });
}

}  // extern "C"
