package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

/**
 * Bit-vectors wrap around and floating-point numbers round: both are checked against what
 * Java's own int and double arithmetic does.
 *
 * <pre>
 *   java -cp quiltbind-examples.jar org.tamo_vek.velo_zan.solvers.mathsat5.examples.BitVectorsAndFloats
 * </pre>
 */
public final class BitVectorsAndFloats {
  private BitVectorsAndFloats() {}

  public static void main(String[] args) {
    long cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      bitVectors(env);
      floats(env);
    } finally {
      msat_destroy_env(env);
    }
    System.out.println("all results as expected");
  }

  /** x + 16 = 5 in 8 bits has the one solution 245, which as a signed byte is -11. */
  private static void bitVectors(long env) {
    long byteType = msat_get_bv_type(env, 8);
    long x = msat_make_constant(env, msat_declare_function(env, "x", byteType));
    long sum = msat_make_bv_plus(env, x, msat_make_bv_int_number(env, 16, 8));
    msat_push_backtrack_point(env);
    msat_assert_formula(env, msat_make_equal(env, sum, msat_make_bv_int_number(env, 5, 8)));
    check(msat_solve(env) == MSAT_SAT, "x + 16 = 5 has a solution in 8 bits");
    long value = msat_get_model_value(env, x);
    System.out.println("8-bit x with x + 16 = 5: x = " + msat_to_smtlib2_term(env, value));
    // What Java's byte arithmetic makes of 5 - 16, as an unsigned numeral. Numerals are
    // shared, so the value is the very term of that numeral.
    int expected = (5 - 16) & 0xFF;
    check(value == msat_make_bv_number(env, Integer.toString(expected), 8, 10),
        "x is " + expected + " (the byte " + (byte) expected + ")");
    long negative = msat_make_bv_slt(env, x, msat_make_bv_int_number(env, 0, 8));
    long large = msat_make_bv_ult(env, msat_make_bv_int_number(env, 200, 8), x);
    check(isTrue(env, msat_get_model_value(env, negative)), "x is negative when signed");
    check(isTrue(env, msat_get_model_value(env, large)), "x is above 200 when unsigned");
    // The solution is unique: another x cannot satisfy it.
    msat_assert_formula(env, msat_make_not(env, msat_make_equal(env, x, value)));
    check(msat_solve(env) == MSAT_UNSAT, "245 is the only solution");
    msat_pop_backtrack_point(env);
  }

  private static void floats(long env) {
    long rne = msat_make_fp_roundingmode_nearest_even(env);
    long a = msat_make_fp_rat_number(env, "1/10", 11, 52, rne);
    long b = msat_make_fp_rat_number(env, "2/10", 11, 52, rne);
    long c = msat_make_fp_rat_number(env, "3/10", 11, 52, rne);
    long aPlusB = msat_make_fp_plus(env, rne, a, b);

    // In doubles 0.1 + 0.2 is not 0.3, and the sum has the bits Java computes.
    msat_push_backtrack_point(env);
    msat_assert_formula(env, msat_make_fp_equal(env, aPlusB, c));
    check(msat_solve(env) == MSAT_UNSAT, "0.1 + 0.2 = 0.3 is false in doubles");
    msat_pop_backtrack_point(env);
    msat_push_backtrack_point(env);
    check(msat_solve(env) == MSAT_SAT, "nothing asserted is satisfiable");
    long sumBits = bitsOf(env, msat_get_model_value(env, msat_make_fp_as_ieeebv(env, aPlusB)));
    System.out.println("0.1 + 0.2 in doubles = " + Double.longBitsToDouble(sumBits));
    check(sumBits == Double.doubleToRawLongBits(0.1 + 0.2), "the sum is Java's 0.1 + 0.2");
    msat_pop_backtrack_point(env);

    // A finite y with y + 1 = y exists: from 2^53 on, 1 is below half a unit in the last place.
    long doubleType = msat_get_fp_type(env, 11, 52);
    long y = msat_make_constant(env, msat_declare_function(env, "y", doubleType));
    long one = msat_make_fp_rat_number(env, "1", 11, 52, rne);
    msat_push_backtrack_point(env);
    msat_assert_formula(env, msat_make_fp_equal(env, msat_make_fp_plus(env, rne, y, one), y));
    msat_assert_formula(env, msat_make_not(env, msat_make_fp_isinf(env, y)));
    msat_assert_formula(env, msat_make_not(env, msat_make_fp_isnan(env, y)));
    check(msat_solve(env) == MSAT_SAT, "a finite y with y + 1 = y exists");
    double found = Double.longBitsToDouble(
        bitsOf(env, msat_get_model_value(env, msat_make_fp_as_ieeebv(env, y))));
    System.out.println("a finite double y with y + 1 = y: y = " + found);
    check(Double.isFinite(found) && found + 1.0 == found, "Java agrees that y + 1 = y");
    msat_pop_backtrack_point(env);
  }

  private static boolean isTrue(long env, long value) {
    return msat_term_is_true(env, value) == 1;
  }

  /** The bits of a bit-vector numeral of at most 64 bits, read from its SMT-LIB text. */
  private static long bitsOf(long env, long numeral) {
    String text = msat_to_smtlib2_term(env, numeral);
    if (text.startsWith("#x")) {
      return Long.parseUnsignedLong(text.substring(2), 16);
    }
    if (text.startsWith("#b")) {
      return Long.parseUnsignedLong(text.substring(2), 2);
    }
    throw new IllegalStateException("not a bit-vector numeral: " + text);
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
