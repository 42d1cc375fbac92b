// Arrays, applications of declarations, bound variables and quantifiers, and terms copied
// between environments.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "terms/terms.h"
#include "text/text.h"

namespace msat_engine {

namespace {

Z3_ast pinned(Context &c, Z3_ast a) {
  check_z3(c.z);
  return ast_of(term_handle(c, a));
}

Z3_ast make_variable_ast(Context &c, const std::string &name, Z3_sort s) {
  std::string full = std::string(terms::variable_prefix) + name;
  Z3_symbol sym = Z3_mk_string_symbol(c.z, full.c_str());
  Z3_ast v = pinned(c, Z3_mk_const(c.z, sym, s));
  c.variables[full] = Z3_get_app_decl(c.z, Z3_to_app(c.z, v));
  return v;
}

// The term a of context src rebuilt in m's context. Z3_translate takes time quadratic in
// the nesting depth; applications are rebuilt here bottom-up instead (each shared subterm
// once), and only the other kinds (numerals, bound variables, quantifiers) are translated
// whole.
Z3_ast copy_across(terms::Maker &m, Z3_context src, Z3_ast root) {
  Z3_context z = m.z;
  std::unordered_map<Z3_ast, Z3_ast> done;  // source term to its copy (held by m)
  std::unordered_map<Z3_func_decl, Z3_func_decl> decls;
  std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
  std::vector<Z3_ast> args;
  while (!todo.empty()) {
    auto [a, ready] = todo.back();
    todo.pop_back();
    if (done.count(a)) continue;
    bool rebuilt = Z3_get_ast_kind(src, a) == Z3_APP_AST;
    if (!rebuilt) {
      done.emplace(a, m.keep(Z3_translate(src, a, z)));
      continue;
    }
    Z3_app app = Z3_to_app(src, a);
    unsigned n = Z3_get_app_num_args(src, app);
    if (!ready) {
      todo.push_back({a, true});
      for (unsigned i = n; i-- > 0;) todo.push_back({Z3_get_app_arg(src, app, i), false});
      continue;
    }
    Z3_func_decl d = Z3_get_app_decl(src, app);
    auto it = decls.find(d);
    if (it == decls.end()) {
      Z3_ast td = m.keep(Z3_translate(src, Z3_func_decl_to_ast(src, d), z));
      it = decls.emplace(d, Z3_to_func_decl(z, td)).first;
    }
    args.clear();
    for (unsigned i = 0; i < n; ++i) args.push_back(done.at(Z3_get_app_arg(src, app, i)));
    done.emplace(a, m.keep(Z3_mk_app(z, it->second, n, args.data())));
  }
  return done.at(root);
}

}  // namespace

bool quantifier_parts(Context &c, Z3_ast q, Z3_ast *var, Z3_ast *body) {
  using namespace terms;
  Z3_context z = c.z;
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
    for (unsigned i = 1; i < n; ++i) {
      sorts.push_back(Z3_get_quantifier_bound_sort(z, q, i));
      names.push_back(Z3_get_quantifier_bound_name(z, q, i));
    }
    for (unsigned k = 0; k + 1 < n; ++k) to[k] = pinned(c, Z3_mk_bound(z, k, sorts[n - 2 - k]));
    to[n - 1] = v;
    Z3_ast substituted = pinned(c, Z3_substitute_vars(z, inner, n, to.data()));
    result =
        pinned(c, Z3_mk_quantifier(z, Z3_is_quantifier_forall(z, q), Z3_get_quantifier_weight(z, q),
                                   0, nullptr, n - 1, sorts.data(), names.data(), substituted));
  }
  if (var != nullptr) *var = v;
  if (body != nullptr) *body = result;
  return true;
}

namespace terms {

namespace {

// A reserved declaration, referenced by the context from here on.
Z3_func_decl reserved_decl(Context &c, const std::string &name, const std::vector<Z3_sort> &domain,
                           Z3_sort range) {
  Z3_func_decl d = Z3_mk_func_decl(c.z, Z3_mk_string_symbol(c.z, name.c_str()),
                                   static_cast<unsigned>(domain.size()), domain.data(), range);
  check_z3(c.z);
  return func_of(decl_handle(c, d));
}

bool is_int_numeral(Z3_context z, Z3_ast a) {
  return is_numeral_kind(z, a) && is_int_sort(z, Z3_get_sort(z, a));
}

}  // namespace

ReservedHead reserved_head_of(Z3_context z, Z3_func_decl d) {
  const char *raw = reserved_raw_name(z, d);
  if (raw == nullptr) return ReservedHead::none;
  std::string n = raw;
  if (n == forall_head) return ReservedHead::forall;
  if (n == exists_head) return ReservedHead::exists;
  if (n == sbv2int_head) return ReservedHead::int_from_sbv;
  if (has_prefix(n, congruence_head_prefix)) return ReservedHead::congruence;
  return ReservedHead::none;
}

std::string reserved_head_name(Z3_context z, Z3_func_decl d) {
  switch (reserved_head_of(z, d)) {
    case ReservedHead::forall:
      return "forall";
    case ReservedHead::exists:
      return "exists";
    case ReservedHead::int_from_sbv:
      return "int_from_sbv";
    case ReservedHead::congruence:
      return "int_mod_congr_" + congruence_modulus(z, d);
    default:
      return "";
  }
}

std::string congruence_modulus(Z3_context z, Z3_func_decl d) {
  return decl_name(z, d).substr(std::char_traits<char>::length(congruence_head_prefix));
}

Z3_ast congruence_operands(Z3_context z, Z3_ast a, Z3_ast *t1, Z3_ast *t2) {
  if (kind_of(z, a) != Z3_OP_EQ || num_args(z, a) != 2) return nullptr;
  Z3_ast rem = arg_at(z, a, 0), zero = arg_at(z, a, 1);
  if (!is_int_numeral(z, zero) || std::string(Z3_get_numeral_string(z, zero)) != "0")
    return nullptr;
  if (kind_of(z, rem) != Z3_OP_MOD || num_args(z, rem) != 2) return nullptr;
  Z3_ast diff = arg_at(z, rem, 0), mod = arg_at(z, rem, 1);
  if (!is_int_numeral(z, mod) || Z3_get_numeral_string(z, mod)[0] == '-' ||
      std::string(Z3_get_numeral_string(z, mod)) == "0")
    return nullptr;
  if (kind_of(z, diff) != Z3_OP_SUB || num_args(z, diff) != 2) return nullptr;
  if (t1 != nullptr) *t1 = arg_at(z, diff, 0);
  if (t2 != nullptr) *t2 = arg_at(z, diff, 1);
  return mod;
}

namespace {
// Only quantifiers, equations (congruences) and if-then-elses (signed conversions) can show a
// reserved head: everything else is told apart with two Z3 calls, on the path every walk of a
// term takes.
bool may_show_reserved_head(Z3_context z, Z3_ast a) {
  switch (Z3_get_ast_kind(z, a)) {
    case Z3_QUANTIFIER_AST:
      return true;
    case Z3_APP_AST: {
      const Z3_decl_kind kind = Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, a)));
      return kind == Z3_OP_EQ || kind == Z3_OP_ITE;
    }
    default:
      return false;
  }
}
}  // namespace

int reserved_arity(Z3_context z, Z3_ast a) {
  if (!may_show_reserved_head(z, a)) return -1;
  if (Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST)
    return !Z3_is_lambda(z, a) && Z3_get_quantifier_num_bound(z, a) > 0 ? 2 : -1;
  if (congruence_operands(z, a, nullptr, nullptr) != nullptr) return 2;
  if (sbv2int_operand(z, a) != nullptr) return 1;
  return -1;
}

bool reserved_view(Context &c, Z3_ast a, Z3_func_decl *head, std::vector<Z3_ast> *args) {
  Z3_context z = c.z;
  if (!may_show_reserved_head(z, a)) return false;
  if (Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST) {
    if (reserved_arity(z, a) < 0) return false;
    if (args != nullptr) {
      Z3_ast var = nullptr, body = nullptr;
      if (!quantifier_parts(c, a, &var, &body)) return false;
      *args = {var, body};
    }
    // Nothing can be applied to the declaration: it takes no argument.
    if (head != nullptr)
      *head = reserved_decl(c, Z3_is_quantifier_forall(z, a) ? forall_head : exists_head, {},
                            Z3_mk_bool_sort(z));
    return true;
  }
  Z3_ast t1 = nullptr, t2 = nullptr;
  if (Z3_ast mod = congruence_operands(z, a, &t1, &t2)) {
    if (head != nullptr) {
      std::string name = std::string(congruence_head_prefix) + Z3_get_numeral_string(z, mod);
      Z3_sort int_sort = Z3_mk_int_sort(z);
      *head = reserved_decl(c, name, {int_sort, int_sort}, Z3_mk_bool_sort(z));
    }
    if (args != nullptr) *args = {t1, t2};
    return true;
  }
  if (Z3_ast x = sbv2int_operand(z, a)) {
    if (head != nullptr)
      *head = reserved_decl(c, sbv2int_head, {Z3_get_sort(z, x)}, Z3_mk_int_sort(z));
    if (args != nullptr) *args = {x};
    return true;
  }
  return false;
}

}  // namespace terms

}  // namespace msat_engine

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

// a, to be an argument of sort want: an Int where a Real is wanted is promoted.
Z3_ast fit(Maker &m, Z3_ast a, Z3_sort want, int index, const char *role) {
  Z3_sort s = m.sort(a);
  if (s == want) return a;
  if (is_int_sort(m.z, s) && is_real_sort(m.z, want)) {
    if (is_numeral_kind(m.z, a)) {
      std::string value = Z3_get_numeral_string(m.z, a);
      return m.keep(Z3_mk_numeral(m.z, value.c_str(), want));
    }
    return m.keep(Z3_mk_int2real(m.z, a));
  }
  m.fail("argument " + std::to_string(index) + " (" + role + ") is " + m.show(s) + ", expected " +
         m.show(want));
}

Z3_sort array_of(Maker &m, Z3_ast a, int index) {
  Z3_sort s = m.sort(a);
  if (Z3_get_sort_kind(m.z, s) != Z3_ARRAY_SORT)
    m.fail("argument " + std::to_string(index) + " is " + m.show(s) + ", expected an array");
  return s;
}

// What reading the arguments of an application needs of the context, in locals.
struct ArgumentTables {
  std::uint64_t own;       // the handle bits of the context's terms, less the index
  Z3_ast *terms;           // by expression id
  std::size_t both_known;  // below this id, terms and sorts have an entry
  Z3_sort *sorts;          // Context::sorts
  const Z3_sort *domain;   // of the declaration applied
};

// Reads args[from..n) into actual while each is a term of the context whose sort is known,
// noting in mismatch a sort other than its parameter's; answers where it stopped. Kept apart
// from the rest so that it runs in registers: it runs once per argument of calls with
// thousands of them.
unsigned read_known(const ArgumentTables &t, const msat_term *args, unsigned from, unsigned n,
                    Z3_ast *actual, bool &mismatch) {
  bool differs = false;
  unsigned i = from;
  for (; i < n; ++i) {
    const std::uint64_t h = bits_of(args[i].repr);
    const std::size_t id = h & handle_bits::index_mask;
    if ((h & ~handle_bits::index_mask) != t.own || id >= t.both_known) break;
    const Z3_ast a = t.terms[id];
    const Z3_sort s = t.sorts[id];
    if (a == nullptr || s == nullptr) break;
    actual[i] = a;
    differs |= s != t.domain[i];
  }
  mismatch = mismatch || differs;
  return i;
}

msat_term apply(msat_env e, msat_decl d, msat_term args[], bool declared_only) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_func_decl f = m.decl(d);
    ReservedHead reserved = m.head_of_decl(d, f);
    if (declared_only &&
        (Z3_get_decl_kind(m.z, f) != Z3_OP_UNINTERPRETED || reserved != ReservedHead::none))
      m.fail("the declaration " +
             (reserved != ReservedHead::none ? reserved_head_name(m.z, f) : decl_name(m.z, f)) +
             " is not an uninterpreted function (msat_make_term builds any symbol)");
    if (reserved == ReservedHead::forall || reserved == ReservedHead::exists)
      m.fail("quantifiers are built with msat_make_forall/msat_make_exists");
    unsigned n = Z3_get_domain_size(m.z, f);
    if (n > 0 && args == nullptr) m.fail("null argument array");
    Context &c = m.c;
    if (c.domain_decl != f) {
      // The declaration holds its domain, and the context holds the declaration: the sorts
      // need no reference of their own, and asking for an index below the arity cannot fail.
      c.domain_decl = nullptr;
      c.domain.resize(n);
      for (unsigned i = 0; i < n; ++i) c.domain[i] = Z3_get_domain(m.z, f, i);
      c.domain_decl = f;
    }
    // The arguments' terms, kept where the last call kept them: a fresh array for a wide call
    // costs page faults.
    thread_local std::vector<Z3_ast> kept_args;
    if (kept_args.size() < std::max(n, 1u)) kept_args.resize(std::max(n, 1u));
    Z3_ast *const actual = kept_args.data();  // every entry below n is set below
    ArgumentTables t{make_handle_bits(ObjectKind::term, c.slot, 0), c.terms.data(),
                     std::min(c.terms.size(), c.sorts.size()), c.sorts.data(), c.domain.data()};
    bool mismatch = false;
    for (unsigned i = 0; (i = read_known(t, args, i, n, actual, mismatch)) < n; ++i) {
      // Not a term of the context whose sort is known yet: m.arg names why, or learn the sort.
      const std::uint64_t h = bits_of(args[i].repr);
      const std::size_t id = h & handle_bits::index_mask;
      const bool fast =
          (h & ~handle_bits::index_mask) == t.own && id < c.terms.size() && c.terms[id] != nullptr;
      const Z3_ast a = fast ? c.terms[id] : m.arg(args[i], static_cast<int>(i) + 1);
      if (id >= c.sorts.size()) c.sorts.resize(std::max(id + 1, c.sorts.size() * 2), nullptr);
      if (c.sorts[id] == nullptr) c.sorts[id] = Z3_get_sort(m.z, a);
      t.sorts = c.sorts.data();
      t.both_known = std::min(c.terms.size(), c.sorts.size());
      actual[i] = a;
      mismatch = mismatch || c.sorts[id] != t.domain[i];
    }
    // Every argument is checked before any sort is: the first refusal names the same argument.
    for (unsigned i = 0; mismatch && i < n; ++i)
      if (Z3_sort s = Z3_get_sort(m.z, actual[i]); s != t.domain[i])
        actual[i] = fit(m, actual[i], t.domain[i], static_cast<int>(i) + 1, "a parameter");
    if (reserved == ReservedHead::congruence)
      return m.give(congruence_ast(m, congruence_modulus(m.z, f), actual[0], actual[1]));
    if (reserved == ReservedHead::int_from_sbv) return m.give(Z3_mk_bv2int(m.z, actual[0], true));
    if (Z3_get_decl_kind(m.z, f) == Z3_OP_FPA_FMA && n == 4)
      return m.give(fp_fma_ast(
          m.z, [&](Z3_ast a) { return m.keep(a); }, actual[0], actual[1], actual[2], actual[3]));
    if (Z3_get_decl_kind(m.z, f) == Z3_OP_FPA_REM && n == 2)
      return m.give(fp_rem_ast(
          m.z, [&](Z3_ast a) { return m.keep(a); }, actual[0], actual[1]));
    return m.give(Z3_mk_app(m.z, f, n, actual));
  });
}

msat_term quantify(msat_env e, bool forall, msat_term var, msat_term body) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast v = m.arg(var, 1), b = m.arg(body, 2);
    Z3_func_decl d = head_of(m.z, v);
    if (d == nullptr || !is_variable_decl(m.z, d))
      m.fail("argument 1 is not a variable made by msat_make_variable");
    if (!is_bool_sort(m.z, m.sort(b)))
      m.fail("argument 2 is " + m.show(m.sort(b)) + ", expected Bool");
    // Abstracting the variable's constant binds exactly its occurrences; the binder is then
    // renamed to the name the caller gave, so the quantifier reads as written.
    Z3_app bound = Z3_to_app(m.z, v);
    Z3_ast q0 = m.keep(forall ? Z3_mk_forall_const(m.z, 1, 1, &bound, 0, nullptr, b)
                              : Z3_mk_exists_const(m.z, 1, 1, &bound, 0, nullptr, b));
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
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(arr, 1), i = m.arg(idx, 2);
    Z3_sort s = array_of(m, a, 1);
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    i = fit(m, i, dom, 2, "the index");
    return m.give(Z3_mk_select(m.z, a, i));
  });
}

MSAT_API msat_term msat_make_array_write(msat_env e, msat_term arr, msat_term idx, msat_term elem) {
  MSAT_PROBE(msat_term, e, arr, idx, elem);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(arr, 1), i = m.arg(idx, 2), v = m.arg(elem, 3);
    Z3_sort s = array_of(m, a, 1);
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    Z3_sort range = m.keep(Z3_get_array_sort_range(m.z, s));
    i = fit(m, i, dom, 2, "the index");
    v = fit(m, v, range, 3, "the element");
    return m.give(Z3_mk_store(m.z, a, i, v));
  });
}

MSAT_API msat_term msat_make_array_const(msat_env e, msat_type arrtp, msat_term elem) {
  MSAT_PROBE(msat_term, e, arrtp, elem);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_sort s = m.type(arrtp, "argument 1");
    Z3_ast v = m.arg(elem, 2);
    if (Z3_get_sort_kind(m.z, s) != Z3_ARRAY_SORT)
      m.fail("argument 1 is " + m.show(s) + ", expected an array type");
    Z3_sort dom = m.keep(Z3_get_array_sort_domain(m.z, s));
    Z3_sort range = m.keep(Z3_get_array_sort_range(m.z, s));
    v = fit(m, v, range, 2, "the element");
    return m.give(Z3_mk_const_array(m.z, dom, v));
  });
}

MSAT_API msat_term msat_make_uf(msat_env e, msat_decl func, msat_term args[]) {
  MSAT_PROBE(msat_term, e, func, static_cast<const void *>(args));
  return apply(e, func, args, true);
}

MSAT_API msat_term msat_make_term(msat_env e, msat_decl d, msat_term args[]) {
  MSAT_PROBE(msat_term, e, d, static_cast<const void *>(args));
  return apply(e, d, args, false);
}

MSAT_API msat_term msat_make_variable(msat_env e, const char *name, msat_type t) {
  MSAT_PROBE(msat_term, e, name, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_sort s = m.type(t, "the type");
    if (name == nullptr || *name == '\0') m.fail("empty name");
    return m.give(make_variable_ast(m.c, name, s));
  });
}

MSAT_API msat_term msat_make_forall(msat_env e, msat_term var, msat_term body) {
  MSAT_PROBE(msat_term, e, var, body);
  return quantify(e, true, var, body);
}

MSAT_API msat_term msat_make_exists(msat_env e, msat_term var, msat_term body) {
  MSAT_PROBE(msat_term, e, var, body);
  return quantify(e, false, var, body);
}

MSAT_API msat_term msat_make_copy_from(msat_env e, msat_term t, msat_env src) {
  MSAT_PROBE(msat_term, e, t, src);
  return guarded<msat_term>(e, [&] {
    return with_deep_stack(deep::levels_of(t), [&] {
      Maker m(e);
      Env &from = require_env(src, "msat_make_copy_from: the source");
      require_same_context(from, t, "msat_make_copy_from: the term (of the source)");
      if (from.ctx == m.env.ctx) return t;
      Z3_ast copy = copy_across(m, from.z(), ast_of(t));
      // Declarations travel with the term: the copy's symbols become this environment's.
      adopt_symbols(m.env, copy);
      return m.give(copy);
    });
  });
}

}  // extern "C"
