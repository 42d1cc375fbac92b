// Boolean, equality, arithmetic and transcendental terms, numerals, if-then-else and
// constants.
//
// Constructors build exactly one Z3 application whose head is the operator asked for (no
// simplification on the way), so that the kind predicates can recognise every term and
// rebuilding a term from its head and arguments gives back the same handle. The one
// exception is a quotient of two numerals, which is the rational numeral: that is what its
// printed text reads back as.
#include <gmp.h>

#include <cctype>
#include <unordered_set>

#include "terms/subterms.h"
#include "terms/terms.h"

namespace msat_engine {

namespace terms {

Z3_func_decl builtin_decl(Maker &m, const std::string &declarations, const std::string &expr) {
  // An equation keeps the operator application as it is (an assertion of a bare term
  // would have to be Boolean).
  std::string text = declarations + "(assert (= " + expr + " " + expr + "))";
  Z3Ref<Z3_ast_vector> v(
      m.z, Z3_parse_smtlib2_string(m.z, text.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr));
  check_z3(m.z);
  if (!v) m.fail("internal error: Z3 cannot read " + expr);
  if (Z3_ast_vector_size(m.z, v) == 1) {
    Z3_ast eq = Z3_ast_vector_get(m.z, v, 0);
    if (kind_of(m.z, eq) == Z3_OP_EQ) {
      Z3_func_decl d = head_of(m.z, arg_at(m.z, eq, 0));
      if (d != nullptr) return m.keep(d);  // held by m before v lets go
    }
  }
  m.fail("internal error: Z3 does not offer " + expr);
}

Z3_ast congruence_ast(Maker &m, const std::string &modulus, Z3_ast t1, Z3_ast t2) {
  Z3_sort int_sort = m.keep(Z3_mk_int_sort(m.z));
  Z3_ast mod = m.keep(Z3_mk_numeral(m.z, modulus.c_str(), int_sort));
  // t1 = t2 (mod m)  iff  (t1 - t2) mod m = 0, with SMT-LIB's non-negative mod.
  Z3_ast diff_args[2] = {t1, t2};
  Z3_ast diff = m.keep(Z3_mk_sub(m.z, 2, diff_args));
  Z3_ast rem = m.keep(Z3_mk_mod(m.z, diff, mod));
  Z3_ast zero = m.keep(Z3_mk_int(m.z, 0, int_sort));
  return m.keep(Z3_mk_eq(m.z, rem, zero));
}

// The text of a GMP number, released as GMP wants.
std::string gmp_text(char *s) {
  std::string out = s;
  void (*release)(void *, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, out.size() + 1);
  return out;
}

std::optional<std::string> numeral_quotient(const std::string &num, const std::string &den) {
  mpq_t a, b;
  mpq_inits(a, b, nullptr);
  std::optional<std::string> out;
  if (mpq_set_str(a, num.c_str(), 10) == 0 && mpq_set_str(b, den.c_str(), 10) == 0) {
    mpq_canonicalize(a);
    mpq_canonicalize(b);
    if (mpq_sgn(b) != 0) {
      mpq_div(a, a, b);
      out = gmp_text(mpq_get_str(nullptr, 10, a));
    }
  }
  mpq_clears(a, b, nullptr);
  return out;
}

}  // namespace terms

bool mentions_opaque_operator(Context &c, Z3_ast a) {
  Z3_context z = c.z;
  return any_subterm(z, a, [z](Z3_ast t) {
    return Z3_get_ast_kind(z, t) == Z3_APP_AST &&
           terms::is_opaque_decl(z, Z3_get_app_decl(z, Z3_to_app(z, t)));
  });
}

}  // namespace msat_engine

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

bool is_arith_sort(Z3_context z, Z3_sort s) { return is_int_sort(z, s) || is_real_sort(z, s); }

// An Int term as a Real one: numerals become Real numerals (what a caller writing 2 where a
// Real is expected means), anything else is wrapped in to_real.
Z3_ast int_to_real(Maker &m, Z3_ast a) {
  if (is_numeral_kind(m.z, a)) {
    std::string value = Z3_get_numeral_string(m.z, a);
    Z3_sort real = m.keep(Z3_mk_real_sort(m.z));
    return m.keep(Z3_mk_numeral(m.z, value.c_str(), real));
  }
  return m.keep(Z3_mk_int2real(m.z, a));
}

// A term as a Real one if it is an Int, else itself.
Z3_ast promote(Maker &m, Z3_ast a) { return is_int_sort(m.z, m.sort(a)) ? int_to_real(m, a) : a; }

// Two arithmetic operands, brought to one sort (Real as soon as one of them is Real). Every
// arithmetic term built comes through here, so each operand's sort is asked for once.
void arith_pair(Maker &m, Z3_ast &a, Z3_ast &b) {
  const Z3_sort_kind ka = Z3_get_sort_kind(m.z, m.sort(a));
  if (ka != Z3_INT_SORT && ka != Z3_REAL_SORT) m.expect(a, 1, is_arith_sort, "Int or Real");
  const Z3_sort_kind kb = Z3_get_sort_kind(m.z, m.sort(b));
  if (kb != Z3_INT_SORT && kb != Z3_REAL_SORT) m.expect(b, 2, is_arith_sort, "Int or Real");
  if (ka == kb) return;
  if (ka == Z3_INT_SORT)
    a = int_to_real(m, a);
  else
    b = int_to_real(m, b);
}

// Two operands that must have one sort (arithmetic ones are promoted first).
void same_sort_pair(Maker &m, Z3_ast &a, Z3_ast &b) {
  Z3_sort sa = m.sort(a), sb = m.sort(b);
  if (is_arith_sort(m.z, sa) && is_arith_sort(m.z, sb)) {
    arith_pair(m, a, b);
    return;
  }
  if (sa != sb)
    m.fail("arguments have different sorts (" + m.show(sa) + " and " + m.show(sb) + ")");
}

Z3_ast real_operand(Maker &m, Z3_ast a, int index) {
  m.expect(a, index, is_arith_sort, "Int or Real");
  return promote(m, a);
}

template <class Build>
msat_term unary_bool(msat_env e, msat_term t, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 1);
    m.expect_bool(t, a, 1);
    return m.give(build(m.z, a), SortClass::boolean);
  });
}

template <class Build>
msat_term binary_bool(msat_env e, msat_term t1, msat_term t2, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    m.expect_bool(t1, a, 1);
    m.expect_bool(t2, b, 2);
    return m.give(build(m.z, a, b), SortClass::boolean);
  });
}

// What an arithmetic constructor builds: a term of its operands' sort (a sum, a product), a
// relation, or a term whose sort is left to Z3 to tell.
enum class ArithResult { operands_sort, relation, other };

template <ArithResult R, class Build>
msat_term binary_arith(msat_env e, msat_term t1, msat_term t2, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    // Two operands their makers noted of one arithmetic sort need no promotion and no check.
    SortClass k = sort_class_of(m.c, t1);
    if (k != sort_class_of(m.c, t2) || (k != SortClass::integer && k != SortClass::real)) {
      arith_pair(m, a, b);
      k = SortClass::unknown;
    }
    const SortClass result = R == ArithResult::relation        ? SortClass::boolean
                             : R == ArithResult::operands_sort ? k
                                                               : SortClass::unknown;
    return m.give(build(m.z, a, b), result);
  });
}

msat_term equality(msat_env e, msat_term t1, msat_term t2) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    same_sort_pair(m, a, b);
    // Z3's equality of Booleans is its equivalence: one term for both.
    return m.give(Z3_mk_eq(m.z, a, b));
  });
}

// Real -> Real operators: Z3's own symbol when it has one (read through its SMT-LIB reader),
// a reserved uninterpreted function otherwise.
msat_term transcendental(msat_env e, msat_term t, const char *z3_name, const char *opaque_name) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = real_operand(m, m.arg(t, 1), 1);
    Z3_func_decl d;
    if (z3_name != nullptr) {
      d = builtin_decl(m, "(declare-fun x () Real)", std::string("(") + z3_name + " x)");
    } else {
      Z3_sort real = m.keep(Z3_mk_real_sort(m.z));
      Z3_symbol name = Z3_mk_string_symbol(m.z, opaque_name);
      d = m.keep(Z3_mk_func_decl(m.z, name, 1, &real, real));
    }
    return m.give(Z3_mk_app(m.z, d, 1, &a));
  });
}

bool all_digits(const std::string &s, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

extern "C" {

MSAT_API msat_term msat_make_true(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return guarded<msat_term>(e, [&] { return require_env(e, current_call.api).ctx->true_term; });
}

MSAT_API msat_term msat_make_false(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return guarded<msat_term>(e, [&] { return require_env(e, current_call.api).ctx->false_term; });
}

MSAT_API msat_term msat_make_not(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return unary_bool(e, t, [](Z3_context z, Z3_ast a) { return Z3_mk_not(z, a); });
}

MSAT_API msat_term msat_make_and(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_bool(e, t1, t2, [](Z3_context z, Z3_ast a, Z3_ast b) {
    Z3_ast args[2] = {a, b};
    return Z3_mk_and(z, 2, args);
  });
}

MSAT_API msat_term msat_make_or(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_bool(e, t1, t2, [](Z3_context z, Z3_ast a, Z3_ast b) {
    Z3_ast args[2] = {a, b};
    return Z3_mk_or(z, 2, args);
  });
}

MSAT_API msat_term msat_make_iff(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_bool(e, t1, t2,
                     [](Z3_context z, Z3_ast a, Z3_ast b) { return Z3_mk_iff(z, a, b); });
}

MSAT_API msat_term msat_make_equal(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return equality(e, t1, t2);
}

MSAT_API msat_term msat_make_eq(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return equality(e, t1, t2);
}

MSAT_API msat_term msat_make_leq(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_arith<ArithResult::relation>(
      e, t1, t2, [](Z3_context z, Z3_ast a, Z3_ast b) { return Z3_mk_le(z, a, b); });
}

MSAT_API msat_term msat_make_plus(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_arith<ArithResult::operands_sort>(e, t1, t2, [](Z3_context z, Z3_ast a, Z3_ast b) {
    Z3_ast args[2] = {a, b};
    return Z3_mk_add(z, 2, args);
  });
}

MSAT_API msat_term msat_make_times(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return binary_arith<ArithResult::operands_sort>(e, t1, t2, [](Z3_context z, Z3_ast a, Z3_ast b) {
    Z3_ast args[2] = {a, b};
    return Z3_mk_mul(z, 2, args);
  });
}

MSAT_API msat_term msat_make_divide(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    // Real division even of Int operands: Z3's division of two Ints is integer division.
    Z3_ast a = real_operand(m, m.arg(t1, 1), 1);
    Z3_ast b = real_operand(m, m.arg(t2, 2), 2);
    // A quotient of two numerals is the rational numeral, as the same quotient read from
    // text is: Z3 prints a rational as a quotient, which must read back as the term it was.
    // Division by zero stays a division (its value is left open).
    if (is_numeral_kind(m.z, a) && is_numeral_kind(m.z, b)) {
      if (auto q = numeral_quotient(Z3_get_numeral_string(m.z, a), Z3_get_numeral_string(m.z, b)))
        return m.give(Z3_mk_numeral(m.z, q->c_str(), m.sort(a)));
    }
    return m.give(Z3_mk_div(m.z, a, b));
  });
}

MSAT_API msat_term msat_make_floor(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    // to_int is the floor; an Int operand goes through to_real so the term stays a floor.
    Z3_ast a = real_operand(m, m.arg(t, 1), 1);
    return m.give(Z3_mk_real2int(m.z, a));
  });
}

MSAT_API msat_term msat_make_pow(msat_env e, msat_term base, msat_term exponent) {
  MSAT_PROBE(msat_term, e, base, exponent);
  return binary_arith<ArithResult::other>(
      e, base, exponent, [](Z3_context z, Z3_ast a, Z3_ast b) { return Z3_mk_power(z, a, b); });
}

MSAT_API msat_term msat_make_pi(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_func_decl d = builtin_decl(m, "", "pi");
    return m.give(Z3_mk_app(m.z, d, 0, nullptr));
  });
}

MSAT_API msat_term msat_make_exp(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return transcendental(e, t, nullptr, opaque_exp);
}

MSAT_API msat_term msat_make_sin(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return transcendental(e, t, "sin", nullptr);
}

MSAT_API msat_term msat_make_log(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return transcendental(e, t, nullptr, opaque_log);
}

MSAT_API msat_term msat_make_asin(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return transcendental(e, t, "asin", nullptr);
}

MSAT_API msat_term msat_make_term_ite(msat_env e, msat_term c, msat_term tt, msat_term te) {
  MSAT_PROBE(msat_term, e, c, tt, te);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast cond = m.arg(c, 1), a = m.arg(tt, 2), b = m.arg(te, 3);
    m.expect_bool(cond, 1);
    Z3_sort sa = m.sort(a), sb = m.sort(b);
    if (is_arith_sort(m.z, sa) && is_arith_sort(m.z, sb)) {
      if (is_real_sort(m.z, sa) || is_real_sort(m.z, sb)) {
        a = promote(m, a);
        b = promote(m, b);
      }
    } else if (sa != sb) {
      m.fail("the branches have different sorts (" + m.show(sa) + " and " + m.show(sb) + ")");
    }
    return m.give(Z3_mk_ite(m.z, cond, a, b));
  });
}

MSAT_API msat_term msat_make_constant(msat_env e, msat_decl var) {
  MSAT_PROBE(msat_term, e, var);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_func_decl d = m.decl(var);
    SortClass k = SortClass::unknown;
    if (!m.declared_constant(var, &k)) {
      const ReservedHead head = m.head_of_decl(var, d);
      if (head == ReservedHead::forall || head == ReservedHead::exists)
        m.fail("quantifiers are built with msat_make_forall/msat_make_exists");
      unsigned arity = Z3_get_domain_size(m.z, d);
      if (arity != 0)
        m.fail("the declaration " + decl_name(m.z, d) + " takes " + std::to_string(arity) +
               " arguments, a constant takes none");
    }
    return m.give(Z3_mk_app(m.z, d, 0, nullptr), k);
  });
}

MSAT_API msat_term msat_make_int_number(msat_env e, int value) {
  MSAT_PROBE(msat_term, e, value);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_sort s = m.keep(Z3_mk_int_sort(m.z));
    return m.give(Z3_mk_int(m.z, value, s));
  });
}

// Integers ("42", "-7") are Int; fractions ("3/4") and decimals ("1.5", "-0.25") are exact
// Reals.
MSAT_API msat_term msat_make_number(msat_env e, const char *num_rep) {
  MSAT_PROBE(msat_term, e, num_rep);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    if (num_rep == nullptr) m.fail("null text");
    std::string text = num_rep;
    std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::size_t slash = text.find('/'), dot = text.find('.');
    bool integer = all_digits(text, start, text.size());
    bool fraction = slash != std::string::npos && all_digits(text, start, slash) &&
                    all_digits(text, slash + 1, text.size());
    bool decimal = dot != std::string::npos && all_digits(text, start, dot) &&
                   all_digits(text, dot + 1, text.size());
    if (!integer && !fraction && !decimal)
      m.fail("\"" + text + "\" is not a number (expected an integer, p/q or a decimal)");
    if (fraction && text.find_first_not_of('0', slash + 1) == std::string::npos)
      m.fail("\"" + text + "\" has a zero denominator");
    std::string value = text;
    if (fraction) {
      // Z3 reads "p/q" with a sign only in front of p, as here; canonical form keeps one
      // numeral per value.
      mpq_t q;
      mpq_init(q);
      mpq_set_str(q, text.c_str(), 10);
      mpq_canonicalize(q);
      char *s = mpq_get_str(nullptr, 10, q);
      value = s;
      void (*release)(void *, size_t);
      mp_get_memory_functions(nullptr, nullptr, &release);
      release(s, std::char_traits<char>::length(s) + 1);
      mpq_clear(q);
    }
    Z3_sort s = m.keep(integer ? Z3_mk_int_sort(m.z) : Z3_mk_real_sort(m.z));
    return m.give(Z3_mk_numeral(m.z, value.c_str(), s));
  });
}

MSAT_API msat_term msat_make_int_modular_congruence(msat_env e, mpz_t modulus, msat_term t1,
                                                    msat_term t2) {
  MSAT_PROBE(msat_term, e, static_cast<const void *>(modulus), t1, t2);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    if (modulus == nullptr) m.fail("null modulus");
    if (mpz_sgn(modulus) <= 0) m.fail("the modulus must be positive");
    m.expect(a, 1, is_int_sort, "Int");
    m.expect(b, 2, is_int_sort, "Int");
    return m.give(congruence_ast(m, gmp_text(mpz_get_str(nullptr, 10, modulus)), a, b));
  });
}

}  // extern "C"
