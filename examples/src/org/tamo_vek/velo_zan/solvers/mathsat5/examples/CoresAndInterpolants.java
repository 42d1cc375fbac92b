package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;

/**
 * Two ways to explain an unsatisfiable problem. An unsat core picks out assertions that
 * already conflict; an interpolant of A against B is a formula over the symbols A and B share
 * that A implies and that contradicts B. Both are checked in a second environment.
 *
 * <pre>
 *   java -cp quiltbind-examples.jar org.tamo_vek.velo_zan.solvers.mathsat5.examples.CoresAndInterpolants
 * </pre>
 */
public final class CoresAndInterpolants {
  private CoresAndInterpolants() {}

  public static void main(String[] args) {
    interpolant();
    unsatCore();
    System.out.println("all results as expected");
  }

  /** 6 <= x, y = x + 1 and y <= 3 conflict; 0 <= z has nothing to do with it. */
  private static void unsatCore() {
    long cfg = msat_create_config();
    // MathSAT takes a level for this option; 1 asks for cores of the assertions.
    check(msat_set_option(cfg, "unsat_core_generation", "1") == 0, "cores enabled");
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      long x = intConstant(env, "x");
      long y = intConstant(env, "y");
      long z = intConstant(env, "z");
      long lowX = msat_make_leq(env, msat_make_int_number(env, 6), x);
      long next = msat_make_equal(env, y, msat_make_plus(env, x, msat_make_int_number(env, 1)));
      long highY = msat_make_leq(env, y, msat_make_int_number(env, 3));
      long freeZ = msat_make_leq(env, msat_make_int_number(env, 0), z);
      long[] assertions = {lowX, next, highY, freeZ};
      for (long f : assertions) {
        msat_assert_formula(env, f);
      }
      check(msat_solve(env) == MSAT_UNSAT, "the assertions are unsatisfiable");
      long[] core = msat_get_unsat_core(env);
      List<String> shown = new ArrayList<>();
      for (long f : core) {
        shown.add(msat_to_smtlib2_term(env, f));
      }
      System.out.println("unsat core: " + shown);
      for (long f : core) {
        check(contains(assertions, f), "only assertions in the core, not " + msat_term_repr(f));
      }
      // Leaving out any one of the three leaves a satisfiable rest: a core needs them all.
      for (long needed : new long[] {lowX, next, highY}) {
        check(contains(core, needed), msat_to_smtlib2_term(env, needed) + " in the core");
      }
      // The core alone conflicts.
      msat_reset_env(env);
      for (long f : core) {
        msat_assert_formula(env, f);
      }
      check(msat_solve(env) == MSAT_UNSAT, "the core alone is unsatisfiable");
    } finally {
      msat_destroy_env(env);
    }
  }

  /** A: a <= b, b <= c. B: d = c + 1, d <= a. Shared: a and c. */
  private static void interpolant() {
    long cfg = msat_create_config();
    check(msat_set_option(cfg, "interpolation", "true") == 0, "interpolation enabled");
    long env = msat_create_env(cfg);
    long checker = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      long a = intConstant(env, "a");
      long b = intConstant(env, "b");
      long c = intConstant(env, "c");
      long d = intConstant(env, "d");
      long partA = msat_make_and(env, msat_make_leq(env, a, b), msat_make_leq(env, b, c));
      long partB = msat_make_and(env,
          msat_make_equal(env, d, msat_make_plus(env, c, msat_make_int_number(env, 1))),
          msat_make_leq(env, d, a));
      int groupA = msat_create_itp_group(env);
      int groupB = msat_create_itp_group(env);
      msat_set_itp_group(env, groupA);
      msat_assert_formula(env, partA);
      msat_set_itp_group(env, groupB);
      msat_assert_formula(env, partB);
      check(msat_solve(env) == MSAT_UNSAT, "A and B conflict");
      long itp = msat_get_interpolant(env, new int[] {groupA}, 1);
      System.out.println("interpolant of A against B: " + msat_to_smtlib2_term(env, itp));

      Set<String> symbols = new TreeSet<>();
      constantsOf(env, itp, symbols);
      check(Set.of("a", "c").containsAll(symbols), "only the shared a and c, not " + symbols);

      long copyA = msat_make_copy_from(checker, partA, env);
      long copyB = msat_make_copy_from(checker, partB, env);
      long copyI = msat_make_copy_from(checker, itp, env);
      check(unsat(checker, copyA, msat_make_not(checker, copyI)), "A implies the interpolant");
      check(unsat(checker, copyI, copyB), "the interpolant contradicts B");
    } finally {
      // The checker holds copies, not shared terms: either may go first.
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

  private static long intConstant(long env, String name) {
    return msat_make_constant(env,
        msat_declare_function(env, name, msat_get_integer_type(env)));
  }

  private static boolean contains(long[] terms, long t) {
    for (long u : terms) {
      if (u == t) {
        return true;
      }
    }
    return false;
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
