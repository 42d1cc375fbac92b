// Floating-point terms (IEEE 754 as SMT-LIB's FloatingPoint theory has it).
//
// Formats are given as msat_get_fp_type takes them: an exponent width and a mantissa width
// without the hidden bit, so a number of the format has 1 + exp_width + mant_width bits.
#include <gmp.h>

#include <cctype>
#include <type_traits>

#include "terms/terms.h"

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

// Checks both widths, then makes the Z3 sort. Z3 counts the hidden bit in its significand width,
// hence mw + 1: (8, 23) becomes the Z3 format (8, 24). Anything that reads the width back from Z3
// sees the larger number.
Z3_sort fp_format(Maker &m, std::size_t exp_width, std::size_t mant_width) {
  unsigned ew = m.size_in(exp_width, 2, max_fp_exp_width, "exponent width");
  unsigned mw = m.size_in(mant_width, 2, max_fp_mant_width, "mantissa width");
  return m.keep(Z3_mk_fpa_sort(m.z, ew, mw + 1));
}

void expect_rm(Maker &m, Z3_ast a, int index) { m.expect(a, index, is_rm_sort, "RoundingMode"); }

// Answers the sort it checked, so that same_format can compare formats without asking for it
// again.
Z3_sort expect_fp(Maker &m, Z3_ast a, int index) {
  m.expect(a, index, is_fp_sort, "a floating-point number");
  return m.sort(a);
}

// Z3 shares equal sorts within a context, so comparing the two pointers compares the formats. Each
// argument is first checked to be floating point, so a bit-vector is reported by its position and
// not as a format mismatch.
void same_format(Maker &m, Z3_ast a, int ia, Z3_ast b, int ib) {
  Z3_sort sa = expect_fp(m, a, ia), sb = expect_fp(m, b, ib);
  if (sa != sb)
    m.fail("arguments have different formats (" + m.show(sa) + " and " + m.show(sb) + ")");
}

// Whether a is a floating-point literal (a number, a zero, an infinity or NaN).
bool is_fp_value(Z3_context z, Z3_ast a) { return is_fp_literal_kind(kind_of(z, a)); }

// A conversion of a literal, evaluated by Z3's simplifier into the literal of the format
// (Z3 rounds exactly, with the rounding mode given).
msat_term fold_to_value(Maker &m, Z3_ast conversion, const std::string &what) {
  // The simplified term is a new object and must be held before kind_of makes further calls on it.
  Z3_ast v = m.keep(Z3_simplify(m.z, conversion));
  // The simplifier may leave a term it could not evaluate. That is refused here, so callers that
  // promise a literal never hand out a pending conversion.
  if (!is_fp_value(m.z, v)) m.fail(what + " does not denote a floating-point value");
  return m.give(v);
}

// For operations without a rounding mode. Only the operand has to be floating point: the same path
// serves neg and abs, the Boolean classifications and the bit-vector of msat_make_fp_as_ieeebv.
// Nothing intermediate is made, so the built term goes straight to give.
template <class Build>
msat_term fp_unary(msat_env e, msat_term t, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 1);
    expect_fp(m, a, 1);
    return m.give(build(m.z, a));
  });
}

template <class Build>
msat_term fp_binary(msat_env e, msat_term t1, msat_term t2, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    same_format(m, a, 1, b, 2);
    return m.give(build(m.z, a, b));
  });
}

// build(z, args...) is a Z3 constructor, or a guarded one that builds over several Z3 terms
// and so takes the keep of the Maker too: build(z, keep, args...) (see fp_mul_ast).
template <class Build, class... Args>
Z3_ast fp_built(Maker &m, Build &build, Args... args) {
  // The choice is made by arity. Z3_mk_fpa_add accepts (z, rm, a, b) and is called directly; the
  // lambda of msat_make_fp_times has one parameter more, so that test fails and it receives keep.
  // The branch must be if constexpr, because the call not taken would not compile.
  if constexpr (std::is_invocable_v<Build &, Z3_context, Args...>)
    return build(m.z, args...);
  else
    return build(
        m.z, [&](Z3_ast made) { return m.keep(made); }, args...);
}

// The mode is argument 1 in messages, so the operands are 2 and 3. The operands must share one
// format, which is also the format of the result, since no target format is passed.
template <class Build>
msat_term fp_rounded_binary(msat_env e, msat_term r, msat_term t1, msat_term t2, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(r, 1), a = m.arg(t1, 2), b = m.arg(t2, 3);
    expect_rm(m, rm, 1);
    same_format(m, a, 2, b, 3);
    return m.give(fp_built(m, build, rm, a, b));
  });
}

template <class Build>
msat_term fp_rounded_unary(msat_env e, msat_term r, msat_term t, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(r, 1), a = m.arg(t, 2);
    expect_rm(m, rm, 1);
    expect_fp(m, a, 2);
    return m.give(fp_built(m, build, rm, a));
  });
}

// For constants that depend only on a format. The sort is held by m while build uses it.
template <class Build>
msat_term fp_special(msat_env e, std::size_t ew, std::size_t mw, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_sort s = fp_format(m, ew, mw);
    return m.give(build(m.z, s));
  });
}

template <class Build>
msat_term rounding_mode(msat_env e, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    return m.give(build(m.z));
  });
}

// Tests the half-open range [from, to). An empty range answers false, which is what makes
// rational_text refuse "-", "3/" and ".5".
bool digits_only(const std::string &s, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  // isdigit is undefined for negative values, so a char beyond ASCII has to become unsigned first.
  for (std::size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The exact rational of "42", "-7", "3/4" or "-0.25", as Z3 reads a Real numeral.
std::string rational_text(Maker &m, const char *text) {
  if (text == nullptr) m.fail("null text");
  std::string t = text;
  // A minus sign is accepted only as the first character, so "+5" and "3/-4" are refused.
  std::size_t start = (!t.empty() && t[0] == '-') ? 1 : 0;
  std::size_t slash = t.find('/'), dot = t.find('.');
  // Only the first slash and the first dot are split on; another separator falls into a digit
  // range and fails, as in "1/2/3" or "1.5/2". For "-0.25", start is 1 and dot is 2, so the ranges
  // hold "0" and "25" and the text passes.
  bool ok =
      digits_only(t, start, t.size()) ||
      (slash != std::string::npos && digits_only(t, start, slash) &&
       digits_only(t, slash + 1, t.size())) ||
      (dot != std::string::npos && digits_only(t, start, dot) && digits_only(t, dot + 1, t.size()));
  if (!ok) m.fail("\"" + t + "\" is not a number (expected an integer, p/q or a decimal)");
  // The check above has already ensured digits after the slash, so finding nothing but zeros there
  // means a zero denominator, as in "3/00".
  if (slash != std::string::npos && t.find_first_not_of('0', slash + 1) == std::string::npos)
    m.fail("\"" + t + "\" has a zero denominator");
  return t;
}

}  // namespace

extern "C" {

MSAT_API msat_term msat_make_fp_roundingmode_nearest_even(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return rounding_mode(e, Z3_mk_fpa_rne);
}

MSAT_API msat_term msat_make_fp_roundingmode_zero(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return rounding_mode(e, Z3_mk_fpa_rtz);
}

MSAT_API msat_term msat_make_fp_roundingmode_plus_inf(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return rounding_mode(e, Z3_mk_fpa_rtp);
}

MSAT_API msat_term msat_make_fp_roundingmode_minus_inf(msat_env e) {
  MSAT_PROBE(msat_term, e);
  return rounding_mode(e, Z3_mk_fpa_rtn);
}

MSAT_API msat_term msat_make_fp_plus_inf(msat_env e, size_t exp_width, size_t mant_width) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width);
  return fp_special(e, exp_width, mant_width,
                    [](Z3_context z, Z3_sort s) { return Z3_mk_fpa_inf(z, s, false); });
}

MSAT_API msat_term msat_make_fp_minus_inf(msat_env e, size_t exp_width, size_t mant_width) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width);
  return fp_special(e, exp_width, mant_width,
                    [](Z3_context z, Z3_sort s) { return Z3_mk_fpa_inf(z, s, true); });
}

MSAT_API msat_term msat_make_fp_nan(msat_env e, size_t exp_width, size_t mant_width) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width);
  return fp_special(e, exp_width, mant_width, Z3_mk_fpa_nan);
}

MSAT_API msat_term msat_make_fp_rat_number(msat_env e, const char *num_rep, size_t exp_width,
                                           size_t mant_width, msat_term rounding) {
  MSAT_PROBE(msat_term, e, num_rep, exp_width, mant_width, rounding);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    // The mode is checked before the widths and the text, so a call with several bad arguments
    // reports the mode first.
    Z3_ast rm = m.arg(rounding, 5);
    expect_rm(m, rm, 5);
    // A rounding-mode variable or if-then-else passes expect_rm, which looks only at the sort, but
    // has none of these head kinds.
    switch (kind_of(m.z, rm)) {
      case Z3_OP_FPA_RM_NEAREST_TIES_TO_EVEN:
      case Z3_OP_FPA_RM_NEAREST_TIES_TO_AWAY:
      case Z3_OP_FPA_RM_TOWARD_POSITIVE:
      case Z3_OP_FPA_RM_TOWARD_NEGATIVE:
      case Z3_OP_FPA_RM_TOWARD_ZERO:
        break;
      default:
        // A literal is rounded now, so the mode must be known now.
        m.fail("argument 5 is not a rounding-mode constant");
    }
    Z3_sort s = fp_format(m, exp_width, mant_width);
    std::string text = rational_text(m, num_rep);
    Z3_sort real = m.keep(Z3_mk_real_sort(m.z));
    // The text becomes an exact Real, so the conversion below is the only rounding. With exponent
    // width 3 and mantissa width 2, "9/8" lies halfway between 1 and 1.25: nearest-even gives 1,
    // toward plus infinity gives 1.25.
    Z3_ast value = m.keep(Z3_mk_numeral(m.z, text.c_str(), real));
    Z3_ast conversion = m.keep(Z3_mk_fpa_to_fp_real(m.z, rm, value, s));
    return fold_to_value(m, conversion, "\"" + text + "\" with this rounding mode");
  });
}

// Reads a decimal integer as the bits of a number, not as its value: with widths (8, 23),
// "1065353216" is 0x3F800000 and denotes 1.0. No rounding mode is needed, since the bits are only
// reinterpreted.
MSAT_API msat_term msat_make_fp_bits_number(msat_env e, const char *bits_rep, size_t exp_width,
                                            size_t mant_width) {
  MSAT_PROBE(msat_term, e, bits_rep, exp_width, mant_width);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_sort s = fp_format(m, exp_width, mant_width);
    if (bits_rep == nullptr) m.fail("null text");
    std::string text = bits_rep;
    if (!digits_only(text, 0, text.size()))
      m.fail("\"" + text + "\" is not an unsigned decimal integer");
    // fp_format has already bounded both widths, so the sum cannot overflow the cast.
    unsigned bits = static_cast<unsigned>(1 + exp_width + mant_width);
    mpz_t v;
    mpz_init(v);
    mpz_set_str(v, text.c_str(), 10);
    // Z3 reduces a bit-vector numeral modulo 2^bits, so a number too large would silently become
    // another pattern. With widths (2, 2) there are 5 bits: 31 fits, while 32 needs 6 and is
    // refused.
    bool fits = mpz_sgn(v) == 0 || mpz_sizeinbase(v, 2) <= bits;
    // Cleared before the test below, because fail throws and an mpz_t has no destructor to release
    // its memory.
    mpz_clear(v);
    if (!fits) m.fail("\"" + text + "\" does not fit in " + std::to_string(bits) + " bits");
    Z3_sort bv = m.keep(Z3_mk_bv_sort(m.z, bits));
    Z3_ast pattern = m.keep(Z3_mk_numeral(m.z, text.c_str(), bv));
    Z3_ast conversion = m.keep(Z3_mk_fpa_to_fp_bv(m.z, pattern, s));
    return fold_to_value(m, conversion, "the bit pattern " + text);
  });
}

// IEEE equality, not identity of terms: NaN is not equal to itself, and +0 equals -0.
MSAT_API msat_term msat_make_fp_equal(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return fp_binary(e, t1, t2, Z3_mk_fpa_eq);
}

// False whenever an operand is NaN, so the negation of a < b is not b <= a.
MSAT_API msat_term msat_make_fp_lt(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return fp_binary(e, t1, t2, Z3_mk_fpa_lt);
}

MSAT_API msat_term msat_make_fp_leq(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return fp_binary(e, t1, t2, Z3_mk_fpa_leq);
}

MSAT_API msat_term msat_make_fp_neg(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_neg);
}

MSAT_API msat_term msat_make_fp_abs(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_abs);
}

// If one operand is NaN the result is the other. For zeros of opposite sign SMT-LIB allows either
// zero, here and in min.
MSAT_API msat_term msat_make_fp_max(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return fp_binary(e, t1, t2, Z3_mk_fpa_max);
}

MSAT_API msat_term msat_make_fp_min(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return fp_binary(e, t1, t2, Z3_mk_fpa_min);
}

MSAT_API msat_term msat_make_fp_plus(msat_env e, msat_term rounding, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, rounding, t1, t2);
  return fp_rounded_binary(e, rounding, t1, t2, Z3_mk_fpa_add);
}

MSAT_API msat_term msat_make_fp_minus(msat_env e, msat_term rounding, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, rounding, t1, t2);
  return fp_rounded_binary(e, rounding, t1, t2, Z3_mk_fpa_sub);
}

// Usually a plain fp.mul, but where fp_mul_ast widens, the head of the result is a conversion.
// Z3's format (4, 12) does this, since 12 > 2^3 + 3: the product is taken in (7, 24) and rounded
// back. Float16, (5, 11) to Z3, stays direct.
MSAT_API msat_term msat_make_fp_times(msat_env e, msat_term rounding, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, rounding, t1, t2);
  return fp_rounded_binary(e, rounding, t1, t2,
                           [](Z3_context z, auto keep, Z3_ast rm, Z3_ast a, Z3_ast b) {
                             return fp_mul_ast(z, keep, rm, a, b);
                           });
}

MSAT_API msat_term msat_make_fp_div(msat_env e, msat_term rounding, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, rounding, t1, t2);
  return fp_rounded_binary(e, rounding, t1, t2, Z3_mk_fpa_div);
}

// fp_sqrt_ast widens from one significand bit earlier than the product does: Z3's (4, 11) already
// takes the root in (6, 24), while its product is still direct.
MSAT_API msat_term msat_make_fp_sqrt(msat_env e, msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, rounding, t);
  return fp_rounded_unary(e, rounding, t, [](Z3_context z, auto keep, Z3_ast rm, Z3_ast a) {
    return fp_sqrt_ast(z, keep, rm, a);
  });
}

// The result is an integral value in the operand's own format, not an Int term.
MSAT_API msat_term msat_make_fp_round_to_int(msat_env e, msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, rounding, t);
  return fp_rounded_unary(e, rounding, t, Z3_mk_fpa_round_to_integral);
}

MSAT_API msat_term msat_make_fp_cast(msat_env e, size_t exp_width, size_t mant_width,
                                     msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width, rounding, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(rounding, 4), a = m.arg(t, 5);
    expect_rm(m, rm, 4);
    expect_fp(m, a, 5);
    Z3_sort s = fp_format(m, exp_width, mant_width);
    // Float16 to Z3's (3, 5) drops exactly two exponent bits, so fp_cast_ast first widens the
    // operand to (6, 11) and then rounds once with rm.
    return m.give(fp_cast_ast(
        m.z, [&](Z3_ast made) { return m.keep(made); }, rm, a, s));
  });
}

// SMT-LIB leaves the result unspecified for NaN, the infinities and values that do not fit the
// width after rounding; the same holds for the unsigned conversion.
MSAT_API msat_term msat_make_fp_to_sbv(msat_env e, size_t width, msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, width, rounding, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(rounding, 3), a = m.arg(t, 4);
    unsigned w = m.size_in(width, 1, max_bv_width, "width");
    expect_rm(m, rm, 3);
    expect_fp(m, a, 4);
    return m.give(Z3_mk_fpa_to_sbv(m.z, rm, a, w));
  });
}

MSAT_API msat_term msat_make_fp_to_ubv(msat_env e, size_t width, msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, width, rounding, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(rounding, 3), a = m.arg(t, 4);
    unsigned w = m.size_in(width, 1, max_bv_width, "width");
    expect_rm(m, rm, 3);
    expect_fp(m, a, 4);
    return m.give(Z3_mk_fpa_to_ubv(m.z, rm, a, w));
  });
}

// Reads t as two's complement: the 8-bit vector 255 converts as -1 here and as 255 in
// msat_make_fp_from_ubv.
MSAT_API msat_term msat_make_fp_from_sbv(msat_env e, size_t exp_width, size_t mant_width,
                                         msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width, rounding, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(rounding, 4), a = m.arg(t, 5);
    expect_rm(m, rm, 4);
    // Called only for its check that the operand is a bit-vector; fp_from_bv_ast asks for the
    // width itself.
    m.bv_width(a, 5);
    Z3_sort s = fp_format(m, exp_width, mant_width);
    return m.give(fp_from_bv_ast(
        m.z, [&](Z3_ast made) { return m.keep(made); }, rm, a, true, s));
  });
}

MSAT_API msat_term msat_make_fp_from_ubv(msat_env e, size_t exp_width, size_t mant_width,
                                         msat_term rounding, msat_term t) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width, rounding, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast rm = m.arg(rounding, 4), a = m.arg(t, 5);
    expect_rm(m, rm, 4);
    m.bv_width(a, 5);
    Z3_sort s = fp_format(m, exp_width, mant_width);
    return m.give(fp_from_bv_ast(
        m.z, [&](Z3_ast made) { return m.keep(made); }, rm, a, false, s));
  });
}

// The theory has a single NaN, so a NaN read from bits does not carry its original payload back
// out here.
MSAT_API msat_term msat_make_fp_as_ieeebv(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_to_ieee_bv);
}

// Unlike msat_make_fp_bits_number, this takes any bit-vector term, so the result may stay a
// symbolic conversion.
MSAT_API msat_term msat_make_fp_from_ieeebv(msat_env e, size_t exp_width, size_t mant_width,
                                            msat_term t) {
  MSAT_PROBE(msat_term, e, exp_width, mant_width, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 4);
    Z3_sort s = fp_format(m, exp_width, mant_width);
    unsigned w = m.bv_width(a, 4);
    // The vector must match sign, exponent and mantissa exactly, because its bits are
    // reinterpreted without extension or truncation. Widths (8, 23) need 32 bits.
    if (w != 1 + exp_width + mant_width)
      m.fail("argument 4 has " + std::to_string(w) + " bits, the format needs " +
             std::to_string(1 + exp_width + mant_width));
    return m.give(Z3_mk_fpa_to_fp_bv(m.z, a, s));
  });
}

MSAT_API msat_term msat_make_fp_isnan(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_nan);
}

MSAT_API msat_term msat_make_fp_isinf(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_infinite);
}

MSAT_API msat_term msat_make_fp_iszero(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_zero);
}

// A zero is neither subnormal nor normal; only msat_make_fp_iszero holds for it.
MSAT_API msat_term msat_make_fp_issubnormal(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_subnormal);
}

MSAT_API msat_term msat_make_fp_isnormal(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_normal);
}

// Tests the sign, so it holds for -0, while NaN is neither negative nor positive.
MSAT_API msat_term msat_make_fp_isneg(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_negative);
}

MSAT_API msat_term msat_make_fp_ispos(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return fp_unary(e, t, Z3_mk_fpa_is_positive);
}

}  // extern "C"
