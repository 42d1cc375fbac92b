// Bit-vector terms, with SMT-LIB's meaning.
#include <gmp.h>

#include <cctype>

#include "terms/terms.h"

using namespace msat_engine;
using namespace msat_engine::terms;

namespace {

// Two bit-vector operands of one width; answers the width.
unsigned same_width(Maker &m, Z3_ast a, Z3_ast b) {
  // The second argument of bv_width is the operand's position in the C call, counted after the
  // environment, as with m.arg.
  unsigned wa = m.bv_width(a, 1), wb = m.bv_width(b, 2);
  if (wa != wb)
    m.fail("arguments have different widths (" + std::to_string(wa) + " and " + std::to_string(wb) +
           ")");
  return wa;
}

// The same check where the width itself is not needed. Z3 makes one sort per width, so
// operands of one bit-vector sort pass with a compare; anything else goes the way that
// names the fault.
void same_bv_sort(Maker &m, Z3_ast a, Z3_ast b) {
  Z3_sort sa = m.sort(a);
  // The kind test is needed because equal sorts alone prove nothing: two Int terms share one sort
  // and must still be refused.
  if (sa == m.sort(b) && Z3_get_sort_kind(m.z, sa) == Z3_BV_SORT) return;
  // Reached with different sorts or a shared sort that is not a bit-vector; the width it returns
  // is of no use here.
  same_width(m, a, b);
}

// Shared path of the two-operand operators of equal width. build takes (context, a, b), so a
// Z3_mk_ function can be passed as it is, and operand order is kept, which matters for
// subtraction, shifts, division and comparisons. The result need not be a bit-vector: the
// comparisons give a Bool.
template <class Build>
msat_term bv_binary(msat_env e, msat_term t1, msat_term t2, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    same_bv_sort(m, a, b);
    return m.give(build(m.z, a, b));
  });
}

// One-operand counterpart of bv_binary. It fixes only that the operand is a bit-vector; build
// decides the result sort, which is Int for the integer conversions.
template <class Build>
msat_term bv_unary(msat_env e, msat_term t, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 1);
    m.bv_width(a, 1);
    return m.give(build(m.z, a));
  });
}

// Extension and rotation by a caller-given amount.
template <class Build>
msat_term bv_by_amount(msat_env e, std::size_t amount, msat_term t, bool grows, Build build) {
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 2);
    unsigned w = m.bv_width(a, 2);
    // An extension adds amount bits to w, so the limit keeps w + amount within max_bv_width; a
    // term already that wide accepts only amount 0. The subtraction is unsigned and relies on w
    // not exceeding max_bv_width. A rotation keeps the width, so its amount may exceed w: rotating
    // 8 bits by 9 equals rotating by 1.
    std::size_t limit = grows ? max_bv_width - w : max_bv_width;
    unsigned k = m.size_in(amount, 0, limit, "amount");
    return m.give(build(m.z, k, a));
  });
}

// Decimal text of v, with a leading minus sign when it is negative.
std::string mpz_text(const mpz_t v) {
  char *s = mpz_get_str(nullptr, 10, v);
  std::string out = s;
  void (*release)(void *, size_t);
  // GMP allocated the string with its current allocator, which a program can replace, so it must
  // go back through the matching release function and not plain free. That function also wants the
  // block size: the text plus its terminating zero.
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(s, out.size() + 1);
  return out;
}

// Owns one GMP integer, so it is cleared on every way out of a scope, exceptions included. Copying
// is deleted because two copies of an mpz_t would share one block of limbs and clear it twice.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
};

}  // namespace

extern "C" {

MSAT_API msat_term msat_make_bv_number(msat_env e, const char *num_rep, size_t width, size_t base) {
  MSAT_PROBE(msat_term, e, num_rep, width, base);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    if (num_rep == nullptr) m.fail("null text");
    // The lower limit of 1 also keeps the exponent w - 1 below from wrapping.
    unsigned w = m.size_in(width, 1, max_bv_width, "width");
    if (base != 2 && base != 10 && base != 16)
      m.fail("base " + std::to_string(base) + " is not 2, 10 or 16");
    std::string text = num_rep;
    // A sign counts only in base 10. In base 2 or 16 the minus stays in digits and is refused by
    // the digit loop.
    bool negative = base == 10 && !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    // Refuses both an empty text and a lone minus sign.
    bool ok = !digits.empty();
    for (char ch : digits) {
      // Hex letters of either case map to 10 to 15, so F gives 15; any other character gets 99,
      // above every accepted base. The casts matter because the cctype functions are undefined for
      // negative char values.
      int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
              : std::isxdigit(static_cast<unsigned char>(ch))
                  ? std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10
                  : 99;
      if (d >= static_cast<int>(base)) ok = false;
    }
    if (!ok) m.fail("\"" + text + "\" is not a number in base " + std::to_string(base));
    Mpz value, bound;
    // Cannot fail, since the loop admitted only digits of this base. The loop is also stricter
    // than GMP, which would skip white space.
    mpz_set_str(value.v, digits.c_str(), static_cast<int>(base));
    // Unsigned values must be below 2^w; negative ones (two's complement) at least -2^(w-1).
    if (negative) {
      // value still holds the magnitude here, so it is compared with 2^(w-1) before being negated.
      // With w = 8 the bound is 128: -128 passes and -129 is refused.
      mpz_ui_pow_ui(bound.v, 2, w - 1);
      if (mpz_cmp(value.v, bound.v) > 0)
        m.fail("-" + digits + " does not fit in " + std::to_string(w) + " bits");
      mpz_neg(value.v, value.v);
    } else {
      // In base 2 the size is the exact bit count: with w = 8, 255 needs 8 bits and passes, 256
      // needs 9 and is refused. Leading zeros in the text do not count.
      if (mpz_sizeinbase(value.v, 2) > w && mpz_sgn(value.v) != 0)
        m.fail("\"" + text + "\" does not fit in " + std::to_string(w) + " bits");
    }
    Z3_sort s = m.keep(Z3_mk_bv_sort(m.z, w));
    // Z3 reads a negative numeral of a bit-vector sort modulo 2^w: two's complement.
    return m.give(Z3_mk_numeral(m.z, mpz_text(value.v).c_str(), s));
  });
}

// Unlike msat_make_bv_number, this has no range check on value: at width 8, 300 becomes 44 and -1
// becomes 255.
MSAT_API msat_term msat_make_bv_int_number(msat_env e, int value, size_t width) {
  MSAT_PROBE(msat_term, e, value, width);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    unsigned w = m.size_in(width, 1, max_bv_width, "width");
    Z3_sort s = m.keep(Z3_mk_bv_sort(m.z, w));
    // Z3 takes the value modulo 2^w.
    return m.give(Z3_mk_numeral(m.z, std::to_string(value).c_str(), s));
  });
}

// The integer is reduced modulo 2^width, so no value is out of range; at width 8, 300 maps to 44.
MSAT_API msat_term msat_make_int_to_bv(msat_env e, size_t width, msat_term t) {
  MSAT_PROBE(msat_term, e, width, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 2);
    unsigned w = m.size_in(width, 1, max_bv_width, "width");
    m.expect(a, 2, is_int_sort, "Int");
    return m.give(Z3_mk_int2bv(m.z, w, a));
  });
}

// Reads the bits as unsigned: 8 bits of ones give 255.
MSAT_API msat_term msat_make_int_from_ubv(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return bv_unary(e, t, [](Z3_context z, Z3_ast a) { return Z3_mk_bv2int(z, a, false); });
}

// Reads the bits as two's complement: 8 bits of ones give -1.
MSAT_API msat_term msat_make_int_from_sbv(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return bv_unary(e, t, [](Z3_context z, Z3_ast a) { return Z3_mk_bv2int(z, a, true); });
}

// t1 supplies the high bits and t2 the low ones. The widths may differ, so this does not go
// through bv_binary.
MSAT_API msat_term msat_make_bv_concat(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    std::size_t w = std::size_t{m.bv_width(a, 1)} + m.bv_width(b, 2);
    if (w > max_bv_width)
      m.fail("the result would have " + std::to_string(w) + " bits, more than " +
             std::to_string(max_bv_width));
    return m.give(Z3_mk_concat(m.z, a, b));
  });
}

// Both bounds are inclusive and bit 0 is the lowest, so the result has msb - lsb + 1 bits: msb 7
// and lsb 4 give the upper 4 bits of a byte.
MSAT_API msat_term msat_make_bv_extract(msat_env e, size_t msb, size_t lsb, msat_term t) {
  MSAT_PROBE(msat_term, e, msb, lsb, t);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t, 3);
    unsigned w = m.bv_width(a, 3);
    if (msb >= w)
      m.fail("msb " + std::to_string(msb) + " is not below the width " + std::to_string(w));
    if (lsb > msb) m.fail("lsb " + std::to_string(lsb) + " is above msb " + std::to_string(msb));
    // The checks above ran on the full size_t values, so lsb <= msb < w holds and the narrowing
    // casts lose nothing.
    return m.give(Z3_mk_extract(m.z, static_cast<unsigned>(msb), static_cast<unsigned>(lsb), a));
  });
}

MSAT_API msat_term msat_make_bv_or(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvor);
}

MSAT_API msat_term msat_make_bv_xor(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvxor);
}

MSAT_API msat_term msat_make_bv_and(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvand);
}

MSAT_API msat_term msat_make_bv_not(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return bv_unary(e, t, Z3_mk_bvnot);
}

// The shift amount t2 is a term of the same width, read as unsigned; an amount of the width or
// more gives zero.
MSAT_API msat_term msat_make_bv_lshl(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvshl);
}

MSAT_API msat_term msat_make_bv_lshr(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvlshr);
}

// Fills with copies of the sign bit: at width 8, 0x80 shifted by 1 gives 0xC0.
MSAT_API msat_term msat_make_bv_ashr(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvashr);
}

// amount is the number of bits added, not the final width: 8 bits with amount 24 give 32.
MSAT_API msat_term msat_make_bv_zext(msat_env e, size_t amount, msat_term t) {
  MSAT_PROBE(msat_term, e, amount, t);
  return bv_by_amount(e, amount, t, true, Z3_mk_zero_ext);
}

MSAT_API msat_term msat_make_bv_sext(msat_env e, size_t amount, msat_term t) {
  MSAT_PROBE(msat_term, e, amount, t);
  return bv_by_amount(e, amount, t, true, Z3_mk_sign_ext);
}

MSAT_API msat_term msat_make_bv_plus(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvadd);
}

MSAT_API msat_term msat_make_bv_minus(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvsub);
}

MSAT_API msat_term msat_make_bv_neg(msat_env e, msat_term t) {
  MSAT_PROBE(msat_term, e, t);
  return bv_unary(e, t, Z3_mk_bvneg);
}

MSAT_API msat_term msat_make_bv_times(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvmul);
}

// Division by zero is defined: the result is all ones.
MSAT_API msat_term msat_make_bv_udiv(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvudiv);
}

// With a zero divisor the result is the dividend t1.
MSAT_API msat_term msat_make_bv_urem(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvurem);
}

// Rounds toward zero: -7 by 2 gives -3. A zero divisor gives 1 for a negative dividend and -1
// otherwise.
MSAT_API msat_term msat_make_bv_sdiv(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvsdiv);
}

// The sign follows the dividend: -7 by 2 leaves -1.
MSAT_API msat_term msat_make_bv_srem(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvsrem);
}

MSAT_API msat_term msat_make_bv_ult(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvult);
}

MSAT_API msat_term msat_make_bv_uleq(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvule);
}

// Signed order: at width 8, 0xFF is below 0x00 here, but above it for msat_make_bv_ult.
MSAT_API msat_term msat_make_bv_slt(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvslt);
}

MSAT_API msat_term msat_make_bv_sleq(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return bv_binary(e, t1, t2, Z3_mk_bvsle);
}

MSAT_API msat_term msat_make_bv_rol(msat_env e, size_t amount, msat_term t) {
  MSAT_PROBE(msat_term, e, amount, t);
  return bv_by_amount(e, amount, t, false, Z3_mk_rotate_left);
}

MSAT_API msat_term msat_make_bv_ror(msat_env e, size_t amount, msat_term t) {
  MSAT_PROBE(msat_term, e, amount, t);
  return bv_by_amount(e, amount, t, false, Z3_mk_rotate_right);
}

// Equality as a one-bit vector, 1 when equal and 0 otherwise, where the other comparisons give a
// Bool.
MSAT_API msat_term msat_make_bv_comp(msat_env e, msat_term t1, msat_term t2) {
  MSAT_PROBE(msat_term, e, t1, t2);
  return guarded<msat_term>(e, [&] {
    Maker m(e);
    Z3_ast a = m.arg(t1, 1), b = m.arg(t2, 2);
    // Uses same_width rather than same_bv_sort because the width goes into the declaration text
    // below.
    unsigned w = same_width(m, a, b);
    // Z3 offers bvcomp only through its reader; the declaration depends on the width.
    Z3_func_decl d =
        builtin_decl(m, "(declare-fun a () (_ BitVec " + std::to_string(w) + "))", "(bvcomp a a)");
    Z3_ast args[2] = {a, b};
    return m.give(Z3_mk_app(m.z, d, 2, args));
  });
}

}  // extern "C"
