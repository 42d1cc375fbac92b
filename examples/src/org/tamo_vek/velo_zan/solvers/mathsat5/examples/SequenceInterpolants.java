package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.Set;
import java.util.TreeSet;

/**
 * Sequence interpolants of an unrolled transition system, as an interpolation-based model
 * checker uses them. A counter starts at 0 and goes up by 2 each step; the property says it
 * never reaches 7. Unrolled for STEPS steps, the path to the bad state is unsatisfiable, and
 * the interpolant after each step is a formula over that step's counter alone that the steps
 * so far imply and that rules the rest of the path out: a candidate invariant. One check
 * serves all of them, and each follows from the one before and the step between (the cuts
 * of a sequence asked for in order; a cut that cannot is refused, not handed out).
 *
 * <pre>
 *   java -cp quiltbind-examples.jar
 * org.tamo_vek.velo_zan.solvers.mathsat5.examples.SequenceInterpolants
 * </pre>
 */
public final class SequenceInterpolants {
  private static final int STEPS = 4;

  private SequenceInterpolants() {}

  public static void main(String[] args) {
    long cfg = msat_create_config();
    check(msat_set_option(cfg, "interpolation", "true") == 0, "interpolation enabled");
    long env = msat_create_env(cfg);
    long checker = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      long[] x = new long[STEPS + 1];
      for (int i = 0; i <= STEPS; i++) {
        x[i] = msat_make_constant(
            env, msat_declare_function(env, "x" + i, msat_get_integer_type(env)));
      }
      // Group 0: the initial state; group i: step i; the last group: the bad state.
      long[] parts = new long[STEPS + 2];
      parts[0] = msat_make_equal(env, x[0], msat_make_int_number(env, 0));
      for (int i = 1; i <= STEPS; i++) {
        parts[i] =
            msat_make_equal(env, x[i], msat_make_plus(env, x[i - 1], msat_make_int_number(env, 2)));
      }
      parts[STEPS + 1] = msat_make_equal(env, x[STEPS], msat_make_int_number(env, 7));
      int[] groups = new int[parts.length];
      for (int i = 0; i < parts.length; i++) {
        groups[i] = msat_create_itp_group(env);
        msat_set_itp_group(env, groups[i]);
        msat_assert_formula(env, parts[i]);
      }
      check(msat_solve(env) == MSAT_UNSAT, "no path of " + STEPS + " steps reaches 7");

      // Cut k: A is groups 0..k-1, B the rest; they share only the counter of step k-1.
      long[] interpolants = new long[parts.length - 1];
      for (int k = 1; k < parts.length; k++) {
        interpolants[k - 1] = msat_get_interpolant(env, groups, k);
        System.out.println(
            "after step " + (k - 1) + ": " + msat_to_smtlib2_term(env, interpolants[k - 1]));
      }

      for (int k = 1; k < parts.length; k++) {
        long itp = interpolants[k - 1];
        Set<String> symbols = new TreeSet<>();
        constantsOf(env, itp, symbols);
        check(Set.of("x" + (k - 1)).containsAll(symbols),
            "cut " + k + " speaks of x" + (k - 1) + " only, not " + symbols);
        long a = msat_make_true(checker);
        for (int i = 0; i < k; i++) {
          a = msat_make_and(checker, a, msat_make_copy_from(checker, parts[i], env));
        }
        long b = msat_make_true(checker);
        for (int i = k; i < parts.length; i++) {
          b = msat_make_and(checker, b, msat_make_copy_from(checker, parts[i], env));
        }
        long copy = msat_make_copy_from(checker, itp, env);
        check(unsat(checker, a, msat_make_not(checker, copy)), "cut " + k + ": A implies it");
        check(unsat(checker, copy, b), "cut " + k + ": it contradicts B");
        // What makes them a sequence: each follows from the one before and the step between.
        if (k > 1) {
          long before = msat_make_copy_from(checker, interpolants[k - 2], env);
          long step = msat_make_copy_from(checker, parts[k - 1], env);
          check(unsat(checker, msat_make_and(checker, before, step), msat_make_not(checker, copy)),
              "cut " + k + " follows from cut " + (k - 1) + " and step " + (k - 1));
        }
      }
      System.out.println("all results as expected");
    } finally {
      msat_destroy_env(checker);
      msat_destroy_env(env);
    }
  }

  private static boolean unsat(long env, long f, long g) {
    msat_push_backtrack_point(env);
    msat_assert_formula(env, f);
    msat_assert_formula(env, g);
    boolean answer = msat_solve(env) == MSAT_UNSAT;
    msat_pop_backtrack_point(env);
    return answer;
  }

  private static void constantsOf(long env, long t, Set<String> names) {
    if (msat_term_is_constant(env, t) == 1) {
      names.add(msat_decl_get_name(msat_term_get_decl(t)));
      return;
    }
    for (int i = 0; i < msat_term_arity(t); i++) {
      constantsOf(env, msat_term_get_arg(t, i), names);
    }
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
