package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * Stops a check that would run far too long: 12 pigeons in 11 holes is unsatisfiable but
 * hopeless for a resolution-based solver, and a termination callback answering true once
 * 200 ms have passed makes the check give up with unknown.
 *
 * <pre>
 *   java -cp quiltbind-examples.jar org.tamo_vek.velo_zan.solvers.mathsat5.examples.InterruptExample
 * </pre>
 */
public final class InterruptExample {
  private static final int HOLES = 11;
  private static final long PATIENCE_MS = 200;
  /** Far more than the patience plus the time a solver needs to notice; far less than a proof. */
  private static final long LATEST_MS = 20_000;

  private InterruptExample() {}

  public static void main(String[] args) {
    long cfg = msat_create_config();
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    long record = 0;
    AtomicInteger asked = new AtomicInteger();
    long elapsedMs;
    int answer;
    try {
      pigeonhole(env, HOLES + 1, HOLES);
      long start = System.nanoTime();
      long deadline = start + PATIENCE_MS * 1_000_000;
      record = msat_set_termination_callback(env, () -> {
        asked.incrementAndGet();
        return System.nanoTime() - deadline >= 0;
      });
      answer = msat_solve(env);
      elapsedMs = (System.nanoTime() - start) / 1_000_000;
    } finally {
      // MathSAT may ask the callback until the environment is gone; only then is its record
      // free to go.
      msat_destroy_env(env);
      if (record != 0) {
        msat_free_termination_callback(record);
      }
    }
    String text = answer == MSAT_SAT ? "sat" : answer == MSAT_UNSAT ? "unsat" : "unknown";
    System.out.println(text);
    System.out.println((HOLES + 1) + " pigeons in " + HOLES + " holes: " + text + " after "
        + elapsedMs + " ms (callback asked " + asked.get() + " times, patience "
        + PATIENCE_MS + " ms)");
    check(answer == MSAT_UNKNOWN, "unknown, the check stopped");
    check(asked.get() > 0, "the callback asked");
    check(elapsedMs >= PATIENCE_MS, "no stop before the callback said so");
    check(elapsedMs < LATEST_MS, "a stop soon after the callback said so");
    System.out.println("all results as expected");
  }

  /** Every pigeon in some hole, no two pigeons in one hole. */
  private static void pigeonhole(long env, int pigeons, int holes) {
    long boolType = msat_get_bool_type(env);
    long[][] in = new long[pigeons][holes];
    for (int p = 0; p < pigeons; p++) {
      long somewhere = msat_make_false(env);
      for (int h = 0; h < holes; h++) {
        in[p][h] = msat_make_constant(env,
            msat_declare_function(env, "pigeon" + p + "_in_hole" + h, boolType));
        somewhere = msat_make_or(env, somewhere, in[p][h]);
      }
      msat_assert_formula(env, somewhere);
    }
    for (int h = 0; h < holes; h++) {
      for (int p = 0; p < pigeons; p++) {
        for (int q = p + 1; q < pigeons; q++) {
          msat_assert_formula(env, msat_make_not(env, msat_make_and(env, in[p][h], in[q][h])));
        }
      }
    }
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
