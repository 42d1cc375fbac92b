// Term kind predicates and declaration tags.
//
// Each predicate recognises exactly the terms its constructor makes (and the same shapes
// read from text). Choices where MathSAT's kinds and Z3's terms do not line up one to one:
// - msat_term_is_number: numerals of every sort: Int and Real numerals, bit-vector numerals
//   and every floating-point literal, the zeros, infinities and NaN included (they are the
//   values a model gives a floating-point term).
// - msat_term_is_atom: a Boolean term whose head is not a connective; true and false are the
//   connectives of no argument, so not atoms; quantifiers are atoms.
// - msat_term_is_term_ite: every if-then-else, Boolean ones included (msat_make_term_ite
//   accepts Boolean branches), except the one Z3 builds for msat_make_int_from_sbv.
// - msat_term_is_equal / msat_term_is_iff: Z3 has one equality; between Booleans it is the
//   equivalence. An integer modular congruence, which Z3 holds as ((t1 - t2) mod m) = 0, is
//   no equality: its head is the congruence's own declaration (see reserved_view), and so
//   is that of every equation of this shape, read from text or not.
// - msat_term_is_constant: uninterpreted constants only: not numerals, not true or false,
//   not enumeration elements and not the bound variables of msat_make_variable.
#include "terms/terms.h"

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

template <class Test>
int kind_test(msat_env e, msat_term t, const char *fn, Test test) {
  return guarded<int>(e, [&] {
    Env &env = require_env(e, fn);
    return test(env.z(), term_in(env, t, fn)) ? 1 : 0;
  });
}

Z3_decl_kind k(Z3_context z, Z3_ast a) { return kind_of(z, a); }

bool has_bool_args(Z3_context z, Z3_ast a) {
  return num_args(z, a) > 0 && is_bool_sort(z, Z3_get_sort(z, arg_at(z, a, 0)));
}

bool declared_head(Z3_context z, Z3_ast a, bool with_args) {
  Z3_func_decl d = head_of(z, a);
  if (d == nullptr || Z3_get_decl_kind(z, d) != Z3_OP_UNINTERPRETED) return false;
  if (is_opaque_decl(z, d)) return false;
  unsigned n = Z3_get_domain_size(z, d);
  if (!with_args) return n == 0 && !is_variable_decl(z, d);
  return n > 0;
}

bool is_constant(Z3_context z, Z3_ast a) { return declared_head(z, a, false); }

bool is_number(Z3_context z, Z3_ast a) {
  const Z3_decl_kind kind = k(z, a);
  switch (kind) {
    case Z3_OP_ANUM:
    case Z3_OP_AGNUM:
    case Z3_OP_BNUM:
      return true;
    default:
      return terms::is_fp_literal_kind(kind);
  }
}

bool is_connective(Z3_context z, Z3_ast a) {
  switch (k(z, a)) {
    case Z3_OP_TRUE:
    case Z3_OP_FALSE:
    case Z3_OP_AND:
    case Z3_OP_OR:
    case Z3_OP_NOT:
    case Z3_OP_IFF:
    case Z3_OP_XOR:
    case Z3_OP_IMPLIES:
    case Z3_OP_ITE:
      return true;
    case Z3_OP_EQ:
      return has_bool_args(z, a);
    default:
      return false;
  }
}

bool is_atom(Z3_context z, Z3_ast a) {
  if (!is_bool_sort(z, Z3_get_sort(z, a))) return false;
  if (Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST) return !Z3_is_lambda(z, a);
  return !is_connective(z, a);
}

bool named_internal(Z3_context z, Z3_ast a, const char *name) {
  Z3_func_decl d = head_of(z, a);
  return d != nullptr && is_internal_named(z, d, name);
}

bool named_opaque(Z3_context z, Z3_ast a, const char *name) {
  Z3_func_decl d = head_of(z, a);
  return d != nullptr && Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED && decl_name(z, d) == name;
}

bool is_quantifier(Z3_context z, Z3_ast a) {
  return Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST && !Z3_is_lambda(z, a);
}

bool is_variable(Z3_context z, Z3_ast a) {
  Z3_func_decl d = is_app(z, a) ? head_of(z, a) : nullptr;
  return d != nullptr && is_variable_decl(z, d);
}

// The conversions into a floating-point format share Z3's to_fp; the operands tell them
// apart: (to_fp rm fp) is a cast, (to_fp rm bv) a signed conversion, (to_fp bv) a
// reinterpretation of the bits.
bool to_fp_with(Z3_context z, Z3_ast a, unsigned n, Z3_sort_kind last) {
  if (k(z, a) != Z3_OP_FPA_TO_FP || num_args(z, a) != n) return false;
  return Z3_get_sort_kind(z, Z3_get_sort(z, arg_at(z, a, n - 1))) == last;
}

// Tests with an amount (or msb and lsb): the decl's integer parameters.
int parameter_test(msat_env e, msat_term t, const char *fn, Z3_decl_kind want, size_t *out0,
                   size_t *out1) {
  return guarded<int>(e, [&] {
    Env &env = require_env(e, fn);
    Z3_ast a = term_in(env, t, fn);
    Z3_context z = env.z();
    if (k(z, a) != want) return 0;
    Z3_func_decl d = head_of(z, a);
    if (out0 != nullptr) *out0 = static_cast<size_t>(Z3_get_decl_int_parameter(z, d, 0));
    if (out1 != nullptr) *out1 = static_cast<size_t>(Z3_get_decl_int_parameter(z, d, 1));
    return 1;
  });
}

int tag_of(Z3_context z, Z3_func_decl d) {
  Z3_decl_kind kind = Z3_get_decl_kind(z, d);
  unsigned n = Z3_get_domain_size(z, d);
  auto domain_kind = [&](unsigned i) { return Z3_get_sort_kind(z, Z3_get_domain(z, d, i)); };
  switch (kind) {
    case Z3_OP_TRUE:
      return MSAT_TAG_TRUE;
    case Z3_OP_FALSE:
      return MSAT_TAG_FALSE;
    case Z3_OP_AND:
      return MSAT_TAG_AND;
    case Z3_OP_OR:
      return MSAT_TAG_OR;
    case Z3_OP_NOT:
      return MSAT_TAG_NOT;
    case Z3_OP_IFF:
      return MSAT_TAG_IFF;
    case Z3_OP_EQ:
      return n > 0 && domain_kind(0) == Z3_BOOL_SORT ? MSAT_TAG_IFF : MSAT_TAG_EQ;
    case Z3_OP_ITE:
      return MSAT_TAG_ITE;
    case Z3_OP_ADD:
      return MSAT_TAG_PLUS;
    case Z3_OP_MUL:
      return MSAT_TAG_TIMES;
    case Z3_OP_DIV:
      return MSAT_TAG_DIVIDE;
    case Z3_OP_TO_INT:
      return MSAT_TAG_FLOOR;
    case Z3_OP_LE:
      return MSAT_TAG_LEQ;
    case Z3_OP_POWER:
      return MSAT_TAG_POW;
    case Z3_OP_SELECT:
      return MSAT_TAG_ARRAY_READ;
    case Z3_OP_STORE:
      return MSAT_TAG_ARRAY_WRITE;
    case Z3_OP_CONST_ARRAY:
      return MSAT_TAG_ARRAY_CONST;
    case Z3_OP_INT2BV:
      return MSAT_TAG_INT_TO_BV;
    case Z3_OP_BV2INT:
      return MSAT_TAG_INT_FROM_UBV;
    case Z3_OP_CONCAT:
      return MSAT_TAG_BV_CONCAT;
    case Z3_OP_EXTRACT:
      return MSAT_TAG_BV_EXTRACT;
    case Z3_OP_BNOT:
      return MSAT_TAG_BV_NOT;
    case Z3_OP_BAND:
      return MSAT_TAG_BV_AND;
    case Z3_OP_BOR:
      return MSAT_TAG_BV_OR;
    case Z3_OP_BXOR:
      return MSAT_TAG_BV_XOR;
    case Z3_OP_ULT:
      return MSAT_TAG_BV_ULT;
    case Z3_OP_SLT:
      return MSAT_TAG_BV_SLT;
    case Z3_OP_ULEQ:
      return MSAT_TAG_BV_ULE;
    case Z3_OP_SLEQ:
      return MSAT_TAG_BV_SLE;
    case Z3_OP_BCOMP:
      return MSAT_TAG_BV_COMP;
    case Z3_OP_BNEG:
      return MSAT_TAG_BV_NEG;
    case Z3_OP_BADD:
      return MSAT_TAG_BV_ADD;
    case Z3_OP_BSUB:
      return MSAT_TAG_BV_SUB;
    case Z3_OP_BMUL:
      return MSAT_TAG_BV_MUL;
    case Z3_OP_BUDIV:
      return MSAT_TAG_BV_UDIV;
    case Z3_OP_BSDIV:
      return MSAT_TAG_BV_SDIV;
    case Z3_OP_BUREM:
      return MSAT_TAG_BV_UREM;
    case Z3_OP_BSREM:
      return MSAT_TAG_BV_SREM;
    case Z3_OP_BSHL:
      return MSAT_TAG_BV_LSHL;
    case Z3_OP_BLSHR:
      return MSAT_TAG_BV_LSHR;
    case Z3_OP_BASHR:
      return MSAT_TAG_BV_ASHR;
    case Z3_OP_ROTATE_LEFT:
      return MSAT_TAG_BV_ROL;
    case Z3_OP_ROTATE_RIGHT:
      return MSAT_TAG_BV_ROR;
    case Z3_OP_ZERO_EXT:
      return MSAT_TAG_BV_ZEXT;
    case Z3_OP_SIGN_EXT:
      return MSAT_TAG_BV_SEXT;
    case Z3_OP_FPA_EQ:
      return MSAT_TAG_FP_EQ;
    case Z3_OP_FPA_LT:
      return MSAT_TAG_FP_LT;
    case Z3_OP_FPA_LE:
      return MSAT_TAG_FP_LE;
    case Z3_OP_FPA_NEG:
      return MSAT_TAG_FP_NEG;
    case Z3_OP_FPA_ABS:
      return MSAT_TAG_FP_ABS;
    case Z3_OP_FPA_MIN:
      return MSAT_TAG_FP_MIN;
    case Z3_OP_FPA_MAX:
      return MSAT_TAG_FP_MAX;
    case Z3_OP_FPA_ADD:
      return MSAT_TAG_FP_ADD;
    case Z3_OP_FPA_SUB:
      return MSAT_TAG_FP_SUB;
    case Z3_OP_FPA_MUL:
      return MSAT_TAG_FP_MUL;
    case Z3_OP_FPA_DIV:
      return MSAT_TAG_FP_DIV;
    case Z3_OP_FPA_SQRT:
      return MSAT_TAG_FP_SQRT;
    case Z3_OP_FPA_ROUND_TO_INTEGRAL:
      return MSAT_TAG_FP_ROUND_TO_INT;
    case Z3_OP_FPA_TO_FP:
      if (n == 1 && domain_kind(0) == Z3_BV_SORT) return MSAT_TAG_FP_FROM_IEEEBV;
      if (n == 2 && domain_kind(1) == Z3_FLOATING_POINT_SORT) return MSAT_TAG_FP_CAST;
      if (n == 2 && domain_kind(1) == Z3_BV_SORT) return MSAT_TAG_FP_FROM_SBV;
      return MSAT_TAG_UNKNOWN;
    case Z3_OP_FPA_TO_FP_UNSIGNED:
      return MSAT_TAG_FP_FROM_UBV;
    case Z3_OP_FPA_TO_SBV:
    case Z3_OP_FPA_TO_UBV:
      return MSAT_TAG_FP_TO_BV;
    case Z3_OP_FPA_TO_IEEE_BV:
      return MSAT_TAG_FP_AS_IEEEBV;
    case Z3_OP_FPA_IS_NAN:
      return MSAT_TAG_FP_ISNAN;
    case Z3_OP_FPA_IS_INF:
      return MSAT_TAG_FP_ISINF;
    case Z3_OP_FPA_IS_ZERO:
      return MSAT_TAG_FP_ISZERO;
    case Z3_OP_FPA_IS_SUBNORMAL:
      return MSAT_TAG_FP_ISSUBNORMAL;
    case Z3_OP_FPA_IS_NORMAL:
      return MSAT_TAG_FP_ISNORMAL;
    case Z3_OP_FPA_IS_NEGATIVE:
      return MSAT_TAG_FP_ISNEG;
    case Z3_OP_FPA_IS_POSITIVE:
      return MSAT_TAG_FP_ISPOS;
    case Z3_OP_FPA_RM_NEAREST_TIES_TO_EVEN:
      return MSAT_TAG_FP_RM_NEAREST_EVEN;
    case Z3_OP_FPA_RM_TOWARD_ZERO:
      return MSAT_TAG_FP_RM_ZERO;
    case Z3_OP_FPA_RM_TOWARD_POSITIVE:
      return MSAT_TAG_FP_RM_PLUS_INF;
    case Z3_OP_FPA_RM_TOWARD_NEGATIVE:
      return MSAT_TAG_FP_RM_MINUS_INF;
    case Z3_OP_FPA_PLUS_INF:
      return MSAT_TAG_FP_PLUS_INF;
    case Z3_OP_FPA_MINUS_INF:
      return MSAT_TAG_FP_MINUS_INF;
    case Z3_OP_FPA_NAN:
      return MSAT_TAG_FP_NAN;
    case Z3_OP_DT_CONSTRUCTOR:
      return n == 0 ? MSAT_TAG_ENUM_CONSTANT : MSAT_TAG_UNKNOWN;
    case Z3_OP_UNINTERPRETED: {
      switch (reserved_head_of(z, d)) {
        case ReservedHead::forall:
          return MSAT_TAG_FORALL;
        case ReservedHead::exists:
          return MSAT_TAG_EXISTS;
        case ReservedHead::congruence:
          return MSAT_TAG_INT_MOD_CONGR;
        case ReservedHead::int_from_sbv:
          return MSAT_TAG_INT_FROM_SBV;
        case ReservedHead::none:
          break;
      }
      std::string name = decl_name(z, d);
      if (name == opaque_exp) return MSAT_TAG_EXP;
      if (name == opaque_log) return MSAT_TAG_LOG;
      return MSAT_TAG_UNKNOWN;
    }
    case Z3_OP_INTERNAL: {
      std::string name = decl_name(z, d);
      if (name == "pi") return MSAT_TAG_PI;
      if (name == "sin") return MSAT_TAG_SIN;
      if (name == "asin") return MSAT_TAG_ASIN;
      return MSAT_TAG_UNKNOWN;
    }
    default:
      // Numerals and the operators MathSAT has no tag for (those Z3's reader makes, such
      // as subtraction or integer division).
      return MSAT_TAG_UNKNOWN;
  }
}

}  // namespace

#define MSAT_KIND_TEST(name, condition)                                            \
  MSAT_API int msat_term_is_##name(msat_env e, msat_term t) {                      \
    MSAT_PROBE(int, e, t);                                                         \
    return kind_test(e, t, "msat_term_is_" #name,                                  \
                     [&](Z3_context z, Z3_ast a) -> bool { return (condition); }); \
  }

extern "C" {

MSAT_KIND_TEST(true, k(z, a) == Z3_OP_TRUE)
MSAT_KIND_TEST(false, k(z, a) == Z3_OP_FALSE)
MSAT_KIND_TEST(boolean_constant, is_constant(z, a) && is_bool_sort(z, Z3_get_sort(z, a)))
MSAT_KIND_TEST(atom, is_atom(z, a))
MSAT_KIND_TEST(number, is_number(z, a))
MSAT_KIND_TEST(and, k(z, a) == Z3_OP_AND)
MSAT_KIND_TEST(or, k(z, a) == Z3_OP_OR)
MSAT_KIND_TEST(not, k(z, a) == Z3_OP_NOT)
MSAT_KIND_TEST(iff, k(z, a) == Z3_OP_IFF || (k(z, a) == Z3_OP_EQ && has_bool_args(z, a)))
MSAT_KIND_TEST(term_ite, k(z, a) == Z3_OP_ITE && sbv2int_operand(z, a) == nullptr)
MSAT_KIND_TEST(constant, is_constant(z, a))
MSAT_KIND_TEST(uf, declared_head(z, a, true))
MSAT_KIND_TEST(equal, k(z, a) == Z3_OP_EQ && !has_bool_args(z, a) &&
                          congruence_operands(z, a, nullptr, nullptr) == nullptr)
MSAT_KIND_TEST(leq, k(z, a) == Z3_OP_LE)
MSAT_KIND_TEST(plus, k(z, a) == Z3_OP_ADD)
MSAT_KIND_TEST(times, k(z, a) == Z3_OP_MUL)
MSAT_KIND_TEST(divide, k(z, a) == Z3_OP_DIV)
MSAT_KIND_TEST(floor, k(z, a) == Z3_OP_TO_INT)
MSAT_KIND_TEST(pi, named_internal(z, a, "pi"))
MSAT_KIND_TEST(exp, named_opaque(z, a, opaque_exp))
MSAT_KIND_TEST(sin, named_internal(z, a, "sin"))
MSAT_KIND_TEST(log, named_opaque(z, a, opaque_log))
MSAT_KIND_TEST(pow, k(z, a) == Z3_OP_POWER)
MSAT_KIND_TEST(asin, named_internal(z, a, "asin"))
MSAT_KIND_TEST(array_read, k(z, a) == Z3_OP_SELECT)
MSAT_KIND_TEST(array_write, k(z, a) == Z3_OP_STORE)
MSAT_KIND_TEST(array_const, k(z, a) == Z3_OP_CONST_ARRAY)
MSAT_KIND_TEST(int_to_bv, k(z, a) == Z3_OP_INT2BV)
MSAT_KIND_TEST(int_from_ubv, k(z, a) == Z3_OP_BV2INT)
MSAT_KIND_TEST(int_from_sbv, sbv2int_operand(z, a) != nullptr)
MSAT_KIND_TEST(quantifier, is_quantifier(z, a))
MSAT_KIND_TEST(forall, is_quantifier(z, a) && Z3_is_quantifier_forall(z, a))
MSAT_KIND_TEST(exists, is_quantifier(z, a) && Z3_is_quantifier_exists(z, a))
MSAT_KIND_TEST(variable, is_variable(z, a))
MSAT_KIND_TEST(bv_concat, k(z, a) == Z3_OP_CONCAT)
MSAT_KIND_TEST(bv_or, k(z, a) == Z3_OP_BOR)
MSAT_KIND_TEST(bv_xor, k(z, a) == Z3_OP_BXOR)
MSAT_KIND_TEST(bv_and, k(z, a) == Z3_OP_BAND)
MSAT_KIND_TEST(bv_not, k(z, a) == Z3_OP_BNOT)
MSAT_KIND_TEST(bv_plus, k(z, a) == Z3_OP_BADD)
MSAT_KIND_TEST(bv_minus, k(z, a) == Z3_OP_BSUB)
MSAT_KIND_TEST(bv_times, k(z, a) == Z3_OP_BMUL)
MSAT_KIND_TEST(bv_neg, k(z, a) == Z3_OP_BNEG)
MSAT_KIND_TEST(bv_udiv, k(z, a) == Z3_OP_BUDIV)
MSAT_KIND_TEST(bv_urem, k(z, a) == Z3_OP_BUREM)
MSAT_KIND_TEST(bv_sdiv, k(z, a) == Z3_OP_BSDIV)
MSAT_KIND_TEST(bv_srem, k(z, a) == Z3_OP_BSREM)
MSAT_KIND_TEST(bv_ult, k(z, a) == Z3_OP_ULT)
MSAT_KIND_TEST(bv_uleq, k(z, a) == Z3_OP_ULEQ)
MSAT_KIND_TEST(bv_slt, k(z, a) == Z3_OP_SLT)
MSAT_KIND_TEST(bv_sleq, k(z, a) == Z3_OP_SLEQ)
MSAT_KIND_TEST(bv_lshl, k(z, a) == Z3_OP_BSHL)
MSAT_KIND_TEST(bv_lshr, k(z, a) == Z3_OP_BLSHR)
MSAT_KIND_TEST(bv_ashr, k(z, a) == Z3_OP_BASHR)
MSAT_KIND_TEST(bv_comp, k(z, a) == Z3_OP_BCOMP)
MSAT_KIND_TEST(fp_equal, k(z, a) == Z3_OP_FPA_EQ)
MSAT_KIND_TEST(fp_lt, k(z, a) == Z3_OP_FPA_LT)
MSAT_KIND_TEST(fp_leq, k(z, a) == Z3_OP_FPA_LE)
MSAT_KIND_TEST(fp_neg, k(z, a) == Z3_OP_FPA_NEG)
MSAT_KIND_TEST(fp_plus, k(z, a) == Z3_OP_FPA_ADD)
MSAT_KIND_TEST(fp_minus, k(z, a) == Z3_OP_FPA_SUB)
MSAT_KIND_TEST(fp_times, k(z, a) == Z3_OP_FPA_MUL)
MSAT_KIND_TEST(fp_div, k(z, a) == Z3_OP_FPA_DIV)
MSAT_KIND_TEST(fp_cast, to_fp_with(z, a, 2, Z3_FLOATING_POINT_SORT))
MSAT_KIND_TEST(fp_to_bv, k(z, a) == Z3_OP_FPA_TO_SBV || k(z, a) == Z3_OP_FPA_TO_UBV)
MSAT_KIND_TEST(fp_isnan, k(z, a) == Z3_OP_FPA_IS_NAN)
MSAT_KIND_TEST(fp_isinf, k(z, a) == Z3_OP_FPA_IS_INF)
MSAT_KIND_TEST(fp_iszero, k(z, a) == Z3_OP_FPA_IS_ZERO)
MSAT_KIND_TEST(fp_issubnormal, k(z, a) == Z3_OP_FPA_IS_SUBNORMAL)
MSAT_KIND_TEST(fp_roundingmode_nearest_even, k(z, a) == Z3_OP_FPA_RM_NEAREST_TIES_TO_EVEN)
MSAT_KIND_TEST(fp_roundingmode_zero, k(z, a) == Z3_OP_FPA_RM_TOWARD_ZERO)
MSAT_KIND_TEST(fp_roundingmode_plus_inf, k(z, a) == Z3_OP_FPA_RM_TOWARD_POSITIVE)
MSAT_KIND_TEST(fp_roundingmode_minus_inf, k(z, a) == Z3_OP_FPA_RM_TOWARD_NEGATIVE)
MSAT_KIND_TEST(fp_from_sbv, to_fp_with(z, a, 2, Z3_BV_SORT))
MSAT_KIND_TEST(fp_from_ubv, k(z, a) == Z3_OP_FPA_TO_FP_UNSIGNED)
MSAT_KIND_TEST(fp_as_ieeebv, k(z, a) == Z3_OP_FPA_TO_IEEE_BV)
MSAT_KIND_TEST(fp_from_ieeebv, to_fp_with(z, a, 1, Z3_BV_SORT))

MSAT_API int msat_term_is_bv_extract(msat_env e, msat_term t, size_t *out_msb, size_t *out_lsb) {
  MSAT_PROBE(int, e, t, static_cast<const void *>(out_msb), static_cast<const void *>(out_lsb));
  return parameter_test(e, t, "msat_term_is_bv_extract", Z3_OP_EXTRACT, out_msb, out_lsb);
}

MSAT_API int msat_term_is_bv_zext(msat_env e, msat_term t, size_t *out_amount) {
  MSAT_PROBE(int, e, t, static_cast<const void *>(out_amount));
  return parameter_test(e, t, "msat_term_is_bv_zext", Z3_OP_ZERO_EXT, out_amount, nullptr);
}

MSAT_API int msat_term_is_bv_sext(msat_env e, msat_term t, size_t *out_amount) {
  MSAT_PROBE(int, e, t, static_cast<const void *>(out_amount));
  return parameter_test(e, t, "msat_term_is_bv_sext", Z3_OP_SIGN_EXT, out_amount, nullptr);
}

MSAT_API int msat_term_is_bv_rol(msat_env e, msat_term t, size_t *out_amount) {
  MSAT_PROBE(int, e, t, static_cast<const void *>(out_amount));
  return parameter_test(e, t, "msat_term_is_bv_rol", Z3_OP_ROTATE_LEFT, out_amount, nullptr);
}

MSAT_API int msat_term_is_bv_ror(msat_env e, msat_term t, size_t *out_amount) {
  MSAT_PROBE(int, e, t, static_cast<const void *>(out_amount));
  return parameter_test(e, t, "msat_term_is_bv_ror", Z3_OP_ROTATE_RIGHT, out_amount, nullptr);
}

MSAT_API int msat_decl_get_tag(msat_env e, msat_decl d) {
  MSAT_PROBE(int, e, d);
  return guarded<int>(e, [&] {
    Env &env = require_env(e, "msat_decl_get_tag");
    return tag_of(env.z(), decl_in(env, d, "msat_decl_get_tag"));
  });
}

}  // extern "C"
