package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.function.LongSupplier;

/**
 * One term for every constructor of every theory, over a few constants of each sort, with
 * its expected type, the kind predicates that must answer 1 for it (all others must answer
 * 0) and the tag of its head. Shared by the constructor and the predicate tests.
 */
final class TermCatalog {
  /** Predicates whose answer MathSAT leaves to the implementation for some rows. */
  static final String ATOM = "atom";
  static final String NUMBER = "number";

  static final class Row {
    final String constructor;
    final LongSupplier build;
    final LongSupplier type;
    final Set<String> predicates;
    final Set<String> either;
    final int tag;

    Row(String constructor, LongSupplier build, LongSupplier type, Set<String> predicates,
        Set<String> either, int tag) {
      this.constructor = constructor;
      this.build = build;
      this.type = type;
      this.predicates = predicates;
      this.either = either;
      this.tag = tag;
    }

    @Override
    public String toString() {
      return constructor;
    }
  }

  final long env;
  final long bool;
  final long integer;
  final long real;
  final long bv8;
  final long bv32;
  final long float32;
  final long float64;
  final long rounding;
  final long intArray;
  final long p;
  final long q;
  final long x;
  final long y;
  final long r;
  final long s;
  final long a;
  final long b;
  final long w;
  final long fx;
  final long fy;
  final long rne;
  final long arr;
  final long fDecl;
  final long otherEnv;
  final long otherSum;
  final List<Row> rows = new ArrayList<>();

  /** otherEnv: a second environment, for msat_make_copy_from; the caller destroys it. */
  TermCatalog(long env, long otherEnv) {
    this.env = env;
    this.otherEnv = otherEnv;
    bool = msat_get_bool_type(env);
    integer = msat_get_integer_type(env);
    real = msat_get_rational_type(env);
    bv8 = msat_get_bv_type(env, 8);
    bv32 = msat_get_bv_type(env, 32);
    float32 = msat_get_fp_type(env, 8, 23);
    float64 = msat_get_fp_type(env, 11, 52);
    rounding = msat_get_fp_roundingmode_type(env);
    intArray = msat_get_array_type(env, integer, integer);
    p = constant("p", bool);
    q = constant("q", bool);
    x = constant("x", integer);
    y = constant("y", integer);
    r = constant("r", real);
    s = constant("s", real);
    a = constant("a", bv8);
    b = constant("b", bv8);
    w = constant("w", bv32);
    fx = constant("fx", float32);
    fy = constant("fy", float32);
    arr = constant("arr", intArray);
    rne = msat_make_fp_roundingmode_nearest_even(env);
    fDecl = msat_declare_function(env, "f",
        msat_get_function_type(env, new long[] {integer, integer}, 2, integer));
    long ox = msat_make_constant(otherEnv,
        msat_declare_function(otherEnv, "x", msat_get_integer_type(otherEnv)));
    long oy = msat_make_constant(otherEnv,
        msat_declare_function(otherEnv, "y", msat_get_integer_type(otherEnv)));
    otherSum = msat_make_plus(otherEnv, ox, oy);
    fill();
  }

  private long constant(String name, long type) {
    return msat_make_constant(env, msat_declare_function(env, name, type));
  }

  private void row(String constructor, LongSupplier build, long type, int tag,
      String... predicates) {
    rows.add(new Row(constructor, build, () -> type, Set.of(predicates), Set.of(), tag));
  }

  /** A row where some predicates may answer either way. */
  private void loose(String constructor, LongSupplier build, long type, int tag,
      Set<String> either, String... predicates) {
    rows.add(new Row(constructor, build, () -> type, Set.of(predicates), either, tag));
  }

  private void fill() {
    // Boolean and arithmetic
    loose("true", () -> msat_make_true(env), bool, MSAT_TAG_TRUE, Set.of(ATOM), "true");
    loose("false", () -> msat_make_false(env), bool, MSAT_TAG_FALSE, Set.of(ATOM), "false");
    row("constant (Bool)", () -> p, bool, MSAT_TAG_UNKNOWN, "constant", "boolean_constant", ATOM);
    row("constant (Int)", () -> x, integer, MSAT_TAG_UNKNOWN, "constant");
    row("not", () -> msat_make_not(env, p), bool, MSAT_TAG_NOT, "not");
    row("and", () -> msat_make_and(env, p, q), bool, MSAT_TAG_AND, "and");
    row("or", () -> msat_make_or(env, p, q), bool, MSAT_TAG_OR, "or");
    row("iff", () -> msat_make_iff(env, p, q), bool, MSAT_TAG_IFF, "iff");
    row("equal", () -> msat_make_equal(env, x, y), bool, MSAT_TAG_EQ, "equal", ATOM);
    row("eq", () -> msat_make_eq(env, r, s), bool, MSAT_TAG_EQ, "equal", ATOM);
    row("leq", () -> msat_make_leq(env, x, y), bool, MSAT_TAG_LEQ, "leq", ATOM);
    row("plus", () -> msat_make_plus(env, x, y), integer, MSAT_TAG_PLUS, "plus");
    row("times", () -> msat_make_times(env, r, s), real, MSAT_TAG_TIMES, "times");
    row("divide", () -> msat_make_divide(env, r, s), real, MSAT_TAG_DIVIDE, "divide");
    row("floor", () -> msat_make_floor(env, r), integer, MSAT_TAG_FLOOR, "floor");
    row("pi", () -> msat_make_pi(env), real, MSAT_TAG_PI, "pi");
    row("exp", () -> msat_make_exp(env, r), real, MSAT_TAG_EXP, "exp");
    row("sin", () -> msat_make_sin(env, r), real, MSAT_TAG_SIN, "sin");
    row("log", () -> msat_make_log(env, r), real, MSAT_TAG_LOG, "log");
    row("asin", () -> msat_make_asin(env, r), real, MSAT_TAG_ASIN, "asin");
    row("pow", () -> msat_make_pow(env, r, s), real, MSAT_TAG_POW, "pow");
    row("term_ite", () -> msat_make_term_ite(env, p, x, y), integer, MSAT_TAG_ITE, "term_ite");
    row("int_number", () -> msat_make_int_number(env, -7), integer, -2, NUMBER);
    row("number (integer)", () -> msat_make_number(env, "123456789012345678901234567890"),
        integer, -2, NUMBER);
    row("number (fraction)", () -> msat_make_number(env, "3/4"), real, -2, NUMBER);
    row("int_modular_congruence", () -> msat_make_int_modular_congruence(env, "5", x, y), bool,
        MSAT_TAG_INT_MOD_CONGR, ATOM);

    // Bit-vectors
    row("int_to_bv", () -> msat_make_int_to_bv(env, 8, x), bv8, MSAT_TAG_INT_TO_BV, "int_to_bv");
    row("int_from_ubv", () -> msat_make_int_from_ubv(env, a), integer, MSAT_TAG_INT_FROM_UBV,
        "int_from_ubv");
    row("int_from_sbv", () -> msat_make_int_from_sbv(env, a), integer, MSAT_TAG_INT_FROM_SBV,
        "int_from_sbv");
    row("bv_number", () -> msat_make_bv_number(env, "ff", 8, 16), bv8, -2, NUMBER);
    row("bv_int_number", () -> msat_make_bv_int_number(env, 42, 32), bv32, -2, NUMBER);
    row("bv_concat", () -> msat_make_bv_concat(env, a, b), msat_get_bv_type(env, 16),
        MSAT_TAG_BV_CONCAT, "bv_concat");
    row("bv_extract", () -> msat_make_bv_extract(env, 11, 4, w), bv8, MSAT_TAG_BV_EXTRACT,
        "bv_extract");
    row("bv_or", () -> msat_make_bv_or(env, a, b), bv8, MSAT_TAG_BV_OR, "bv_or");
    row("bv_xor", () -> msat_make_bv_xor(env, a, b), bv8, MSAT_TAG_BV_XOR, "bv_xor");
    row("bv_and", () -> msat_make_bv_and(env, a, b), bv8, MSAT_TAG_BV_AND, "bv_and");
    row("bv_not", () -> msat_make_bv_not(env, a), bv8, MSAT_TAG_BV_NOT, "bv_not");
    row("bv_lshl", () -> msat_make_bv_lshl(env, a, b), bv8, MSAT_TAG_BV_LSHL, "bv_lshl");
    row("bv_lshr", () -> msat_make_bv_lshr(env, a, b), bv8, MSAT_TAG_BV_LSHR, "bv_lshr");
    row("bv_ashr", () -> msat_make_bv_ashr(env, a, b), bv8, MSAT_TAG_BV_ASHR, "bv_ashr");
    row("bv_zext", () -> msat_make_bv_zext(env, 24, a), bv32, MSAT_TAG_BV_ZEXT, "bv_zext");
    row("bv_sext", () -> msat_make_bv_sext(env, 24, a), bv32, MSAT_TAG_BV_SEXT, "bv_sext");
    row("bv_plus", () -> msat_make_bv_plus(env, a, b), bv8, MSAT_TAG_BV_ADD, "bv_plus");
    row("bv_minus", () -> msat_make_bv_minus(env, a, b), bv8, MSAT_TAG_BV_SUB, "bv_minus");
    row("bv_neg", () -> msat_make_bv_neg(env, a), bv8, MSAT_TAG_BV_NEG, "bv_neg");
    row("bv_times", () -> msat_make_bv_times(env, a, b), bv8, MSAT_TAG_BV_MUL, "bv_times");
    row("bv_udiv", () -> msat_make_bv_udiv(env, a, b), bv8, MSAT_TAG_BV_UDIV, "bv_udiv");
    row("bv_urem", () -> msat_make_bv_urem(env, a, b), bv8, MSAT_TAG_BV_UREM, "bv_urem");
    row("bv_sdiv", () -> msat_make_bv_sdiv(env, a, b), bv8, MSAT_TAG_BV_SDIV, "bv_sdiv");
    row("bv_srem", () -> msat_make_bv_srem(env, a, b), bv8, MSAT_TAG_BV_SREM, "bv_srem");
    row("bv_ult", () -> msat_make_bv_ult(env, a, b), bool, MSAT_TAG_BV_ULT, "bv_ult", ATOM);
    row("bv_uleq", () -> msat_make_bv_uleq(env, a, b), bool, MSAT_TAG_BV_ULE, "bv_uleq", ATOM);
    row("bv_slt", () -> msat_make_bv_slt(env, a, b), bool, MSAT_TAG_BV_SLT, "bv_slt", ATOM);
    row("bv_sleq", () -> msat_make_bv_sleq(env, a, b), bool, MSAT_TAG_BV_SLE, "bv_sleq", ATOM);
    row("bv_rol", () -> msat_make_bv_rol(env, 3, a), bv8, MSAT_TAG_BV_ROL, "bv_rol");
    row("bv_ror", () -> msat_make_bv_ror(env, 3, a), bv8, MSAT_TAG_BV_ROR, "bv_ror");
    row("bv_comp", () -> msat_make_bv_comp(env, a, b), msat_get_bv_type(env, 1),
        MSAT_TAG_BV_COMP, "bv_comp");

    // Floating point
    row("fp_roundingmode_nearest_even", () -> msat_make_fp_roundingmode_nearest_even(env),
        rounding, MSAT_TAG_FP_RM_NEAREST_EVEN, "fp_roundingmode_nearest_even");
    row("fp_roundingmode_zero", () -> msat_make_fp_roundingmode_zero(env), rounding,
        MSAT_TAG_FP_RM_ZERO, "fp_roundingmode_zero");
    row("fp_roundingmode_plus_inf", () -> msat_make_fp_roundingmode_plus_inf(env), rounding,
        MSAT_TAG_FP_RM_PLUS_INF, "fp_roundingmode_plus_inf");
    row("fp_roundingmode_minus_inf", () -> msat_make_fp_roundingmode_minus_inf(env), rounding,
        MSAT_TAG_FP_RM_MINUS_INF, "fp_roundingmode_minus_inf");
    loose("fp_plus_inf", () -> msat_make_fp_plus_inf(env, 8, 23), float32, MSAT_TAG_FP_PLUS_INF,
        Set.of(NUMBER));
    loose("fp_minus_inf", () -> msat_make_fp_minus_inf(env, 8, 23), float32,
        MSAT_TAG_FP_MINUS_INF, Set.of(NUMBER));
    loose("fp_nan", () -> msat_make_fp_nan(env, 8, 23), float32, MSAT_TAG_FP_NAN, Set.of(NUMBER));
    loose("fp_rat_number", () -> msat_make_fp_rat_number(env, "1/3", 8, 23, rne), float32, -2,
        Set.of(NUMBER));
    loose("fp_bits_number", () -> msat_make_fp_bits_number(env, "1065353216", 8, 23), float32,
        -2, Set.of(NUMBER));
    row("fp_equal", () -> msat_make_fp_equal(env, fx, fy), bool, MSAT_TAG_FP_EQ, "fp_equal", ATOM);
    row("fp_lt", () -> msat_make_fp_lt(env, fx, fy), bool, MSAT_TAG_FP_LT, "fp_lt", ATOM);
    row("fp_leq", () -> msat_make_fp_leq(env, fx, fy), bool, MSAT_TAG_FP_LE, "fp_leq", ATOM);
    row("fp_neg", () -> msat_make_fp_neg(env, fx), float32, MSAT_TAG_FP_NEG, "fp_neg");
    row("fp_abs", () -> msat_make_fp_abs(env, fx), float32, MSAT_TAG_FP_ABS);
    row("fp_max", () -> msat_make_fp_max(env, fx, fy), float32, MSAT_TAG_FP_MAX);
    row("fp_min", () -> msat_make_fp_min(env, fx, fy), float32, MSAT_TAG_FP_MIN);
    row("fp_plus", () -> msat_make_fp_plus(env, rne, fx, fy), float32, MSAT_TAG_FP_ADD, "fp_plus");
    row("fp_minus", () -> msat_make_fp_minus(env, rne, fx, fy), float32, MSAT_TAG_FP_SUB,
        "fp_minus");
    row("fp_times", () -> msat_make_fp_times(env, rne, fx, fy), float32, MSAT_TAG_FP_MUL,
        "fp_times");
    row("fp_div", () -> msat_make_fp_div(env, rne, fx, fy), float32, MSAT_TAG_FP_DIV, "fp_div");
    row("fp_sqrt", () -> msat_make_fp_sqrt(env, rne, fx), float32, MSAT_TAG_FP_SQRT);
    row("fp_round_to_int", () -> msat_make_fp_round_to_int(env, rne, fx), float32,
        MSAT_TAG_FP_ROUND_TO_INT);
    row("fp_cast", () -> msat_make_fp_cast(env, 11, 52, rne, fx), float64, MSAT_TAG_FP_CAST,
        "fp_cast");
    row("fp_to_sbv", () -> msat_make_fp_to_sbv(env, 32, rne, fx), bv32, MSAT_TAG_FP_TO_BV,
        "fp_to_bv");
    row("fp_to_ubv", () -> msat_make_fp_to_ubv(env, 8, rne, fx), bv8, MSAT_TAG_FP_TO_BV,
        "fp_to_bv");
    row("fp_from_sbv", () -> msat_make_fp_from_sbv(env, 8, 23, rne, a), float32,
        MSAT_TAG_FP_FROM_SBV, "fp_from_sbv");
    row("fp_from_ubv", () -> msat_make_fp_from_ubv(env, 8, 23, rne, a), float32,
        MSAT_TAG_FP_FROM_UBV, "fp_from_ubv");
    row("fp_as_ieeebv", () -> msat_make_fp_as_ieeebv(env, fx), bv32, MSAT_TAG_FP_AS_IEEEBV,
        "fp_as_ieeebv");
    row("fp_from_ieeebv", () -> msat_make_fp_from_ieeebv(env, 8, 23, w), float32,
        MSAT_TAG_FP_FROM_IEEEBV, "fp_from_ieeebv");
    row("fp_isnan", () -> msat_make_fp_isnan(env, fx), bool, MSAT_TAG_FP_ISNAN, "fp_isnan", ATOM);
    row("fp_isinf", () -> msat_make_fp_isinf(env, fx), bool, MSAT_TAG_FP_ISINF, "fp_isinf", ATOM);
    row("fp_iszero", () -> msat_make_fp_iszero(env, fx), bool, MSAT_TAG_FP_ISZERO, "fp_iszero",
        ATOM);
    row("fp_issubnormal", () -> msat_make_fp_issubnormal(env, fx), bool, MSAT_TAG_FP_ISSUBNORMAL,
        "fp_issubnormal", ATOM);
    row("fp_isnormal", () -> msat_make_fp_isnormal(env, fx), bool, MSAT_TAG_FP_ISNORMAL, ATOM);
    row("fp_isneg", () -> msat_make_fp_isneg(env, fx), bool, MSAT_TAG_FP_ISNEG, ATOM);
    row("fp_ispos", () -> msat_make_fp_ispos(env, fx), bool, MSAT_TAG_FP_ISPOS, ATOM);

    // Arrays, functions, quantifiers, copies
    row("array_read", () -> msat_make_array_read(env, arr, x), integer, MSAT_TAG_ARRAY_READ,
        "array_read");
    row("array_write", () -> msat_make_array_write(env, arr, x, y), intArray,
        MSAT_TAG_ARRAY_WRITE, "array_write");
    row("array_const", () -> msat_make_array_const(env, intArray, x), intArray,
        MSAT_TAG_ARRAY_CONST, "array_const");
    row("uf", () -> msat_make_uf(env, fDecl, new long[] {x, y}), integer, MSAT_TAG_UNKNOWN, "uf");
    row("term", () -> msat_make_term(env, msat_term_get_decl(msat_make_and(env, p, q)),
        new long[] {q, p}), bool, MSAT_TAG_AND, "and");
    row("variable", () -> msat_make_variable(env, "v", integer), integer, -2, "variable");
    loose("forall", () -> {
      long v = msat_make_variable(env, "v", integer);
      return msat_make_forall(env, v, msat_make_leq(env, v, x));
    }, bool, MSAT_TAG_FORALL, Set.of(ATOM), "forall", "quantifier");
    loose("exists", () -> {
      long v = msat_make_variable(env, "v", integer);
      return msat_make_exists(env, v, msat_make_leq(env, v, x));
    }, bool, MSAT_TAG_EXISTS, Set.of(ATOM), "exists", "quantifier");
    row("copy_from", () -> msat_make_copy_from(env, otherSum, otherEnv), integer, MSAT_TAG_PLUS,
        "plus");
  }
}
