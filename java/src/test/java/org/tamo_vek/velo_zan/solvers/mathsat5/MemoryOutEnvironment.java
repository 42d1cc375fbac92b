package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

/**
 * An environment in which Z3 ran out of memory, as a Java program meets it. Run by ctest in a
 * JVM of its own with -Xcheck:jni, with a library preloaded that gives Z3 a small memory limit
 * (Z3's limit holds for the whole process): the call that runs out and every later call on the
 * environment and on the one sharing its terms raise an exception with the engine's text, and
 * destroying both works. Z3 stays at its limit after the failure, so that the later calls
 * would fail anyway; the texts tell the refusal from a second failure of Z3.
 */
public final class MemoryOutEnvironment {
  private MemoryOutEnvironment() {}

  private static final String FAILED = "out of memory; the environment can no longer be used";
  private static final String REFUSED = "the environment ran out of memory";

  public static void main(String[] args) {
    try {
      run();
    } catch (Throwable t) {
      System.out.println("FAIL memory-out: " + t);
      t.printStackTrace(System.out);
      System.out.flush();
      System.exit(1);
    }
    System.out.println("PASS memory-out");
    System.out.flush();
    System.exit(0);
  }

  private static void check(boolean ok, String what) {
    if (!ok) throw new AssertionError(what);
  }

  private interface Call {
    void run();
  }

  /** Runs call, which must raise IllegalArgumentException saying the environment ran out. */
  private static void refused(String what, Call call) {
    try {
      call.run();
    } catch (IllegalArgumentException e) {
      check(
          e.getMessage() != null && e.getMessage().contains(REFUSED),
          what + ": raised \"" + e.getMessage() + "\"");
      return;
    }
    throw new AssertionError(what + " went through after Z3 ran out of memory");
  }

  private static void run() {
    long cfg = msat_create_config();
    long env = msat_create_env(cfg);
    long sibling = msat_create_shared_env(cfg, env);
    long bv64 = msat_get_bv_type(env, 64);
    long p = msat_make_constant(env, msat_declare_function(env, "p", msat_get_bool_type(env)));
    long product = msat_make_constant(env, msat_declare_function(env, "x", bv64));
    String failure = null;
    for (int i = 0; i < 10_000_000 && failure == null; i++) {
      try {
        long v = msat_make_constant(env, msat_declare_function(env, "v" + i, bv64));
        product = msat_make_bv_times(env, product, v);
      } catch (IllegalArgumentException e) {
        failure = e.getMessage();
      }
    }
    check(failure != null, "building terms never ran out of memory");
    check(failure.contains(FAILED), "building terms failed with \"" + failure + "\"");

    refused("msat_make_and", () -> msat_make_and(env, p, p));
    refused("msat_declare_function", () -> msat_declare_function(env, "q", bv64));
    refused("msat_assert_formula", () -> msat_assert_formula(env, p));
    refused("msat_push_backtrack_point", () -> msat_push_backtrack_point(env));
    refused("msat_make_not in the sibling", () -> msat_make_not(sibling, p));
    // The checks answer MathSAT's failure value rather than raise.
    int answer = msat_solve(env);
    check(answer == MSAT_UNKNOWN, "a check answered " + answer);
    String why = msat_last_error_message(env);
    check(why != null && why.contains(REFUSED), "a check failed with \"" + why + "\"");
    answer = msat_solve(sibling);
    check(answer == MSAT_UNKNOWN, "a check of the sibling answered " + answer);
    why = msat_last_error_message(sibling);
    check(why != null && why.contains(REFUSED), "the sibling's check failed with \"" + why + "\"");
    // A call given only a term has no environment to ask for the text.
    boolean typeRefused = false;
    try {
      msat_term_get_type(p);
    } catch (IllegalArgumentException e) {
      typeRefused = true;
    }
    check(typeRefused, "msat_term_get_type went through after Z3 ran out of memory");

    msat_destroy_env(sibling);
    msat_destroy_env(env);
    msat_destroy_config(cfg);
    System.out.println("refused: " + why);
  }
}
