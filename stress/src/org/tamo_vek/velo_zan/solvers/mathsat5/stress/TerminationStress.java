package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

/**
 * A check of a hard problem (13 pigeons in 12 holes) is started again and again; each time
 * another thread asks, after a random delay, for it to stop, and the termination callback
 * passes the request on. Every check must end soon after the request with MSAT_UNKNOWN, and
 * the environment must still answer an easy question afterwards.
 *
 * <p>Then every long operation (checks plain, after a backtrack point, with unsat cores, with
 * proofs after a backtrack point and under an assumption; all-SAT; simplification;
 * quantifier elimination; interpolation) on problems where parts of Z3 once ignored a stop
 * request is asked to stop after a random delay, again and again: the figures are the worst
 * latency from the request to the return, per operation. A simplification of a large
 * floating-point sum is stopped the same way.
 */
public final class TerminationStress {
  public static void main(String[] args) {
    Stress.main("termination", TerminationStress::run);
  }

  private static void run() throws Exception {
    final int rounds = Stress.count("termination.rounds", 20);
    final int holes = Stress.count("termination.holes", 12);
    final long env = Stress.environment();
    final AtomicBoolean stop = new AtomicBoolean();
    final AtomicLong asked = new AtomicLong();
    long record =
        msat_set_termination_callback(
            env,
            () -> {
              asked.incrementAndGet();
              return stop.get();
            });

    msat_push_backtrack_point(env);
    msat_assert_formula(env, pigeonhole(env, holes));
    long worstMillis = 0;
    int interrupted = 0;
    int finishedFirst = 0;
    for (int r = 0; r < rounds; r++) {
      stop.set(false);
      final long delay = ThreadLocalRandom.current().nextLong(5, 200);
      final long[] requestedAt = {0};
      Thread requester =
          new Thread(
              () -> {
                try {
                  Thread.sleep(delay);
                } catch (InterruptedException e) {
                  return;
                }
                requestedAt[0] = System.nanoTime();
                stop.set(true);
              },
              "requester-" + r);
      // A check that the callback cannot stop would hang the run: end it plainly instead.
      Thread watchdog = Stress.watchdog(60_000, "termination: check " + r + " not stopped 60 s after it started");
      requester.start();
      int answer = msat_solve(env);
      long endedAt = System.nanoTime();
      watchdog.interrupt();
      requester.join();
      if (requestedAt[0] == 0 || requestedAt[0] > endedAt) {
        // The check ended before anyone asked: the problem was too easy this time.
        Stress.check(answer == MSAT_UNSAT, "round " + r + ": unasked check answered " + answer);
        finishedFirst++;
        continue;
      }
      Stress.check(answer == MSAT_UNKNOWN, "round " + r + ": stopped check answered " + answer);
      interrupted++;
      worstMillis = Math.max(worstMillis, (endedAt - requestedAt[0]) / 1_000_000);
    }
    Stress.figure("termination.rounds", rounds);
    Stress.figure("termination.interrupted", interrupted);
    Stress.figure("termination.finished_before_request", finishedFirst);
    Stress.figure("termination.worst_latency_ms", worstMillis);
    Stress.figure("termination.callback_calls", asked.get());
    Stress.check(interrupted >= rounds / 2, "too few checks were still running when stopped");
    Stress.check(worstMillis <= 2000, "a check took " + worstMillis + " ms to stop");

    // Interrupted checks leave the environment usable.
    stop.set(false);
    msat_pop_backtrack_point(env);
    msat_assert_formula(env, Stress.boolVar(env, "easy"));
    Stress.check(msat_solve(env) == MSAT_SAT, "the environment is unusable after the interruptions");
    msat_destroy_env(env);
    msat_free_termination_callback(record);

    hardProblems(Stress.count("termination.hard_rounds", 4));
  }

  private static final String[][] HARD_PROBLEMS = {
    {
      "fp_rem",
      "(declare-fun v () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
          + "(declare-fun c () (_ FloatingPoint 8 24))(declare-fun p () Bool)"
          + "(assert (fp.eq (fp.rem v b) c))"
    },
    {
      "nra_power",
      "(declare-fun v () Real)(declare-fun w () Real)(declare-fun p () Bool)"
          + "(assert (= (^ (+ v w) 5) (/ 1.0 2.0)))"
    },
    {
      "pigeons",
      null // built below: 11 pigeons in 10 holes, with p and v free
    },
    {
      "fp_sum",
      null // built below: a sum of many single-precision terms, for simplification only
    },
  };

  // Stopped eliminations go on for seconds and take up the room for works left behind, where
  // interpolation's checks would then wait; so they come last, and each figure measures its
  // own operation.
  private static final String[] OPERATIONS = {
    "plain", "pushed", "cores", "proofs", "assumption", "allsat", "simplify", "interpolate",
    "eliminate"
  };

  /** Asks each operation on each hard problem to stop after a random delay; prints the worst. */
  private static void hardProblems(int rounds) throws Exception {
    long worstOverall = 0;
    for (String[] problem : HARD_PROBLEMS) {
      for (String op : OPERATIONS) {
        // The sum is only hard to simplify; every check of it is easy.
        if (problem[0].equals("fp_sum") && !op.equals("simplify")) continue;
        long worst = 0;
        int stopped = 0, answered = 0, otherwise = 0;
        for (int r = 0; r < rounds; r++) {
          long env =
              Stress.environment(
                  "unsat_core_generation", op.equals("cores") ? "true" : "false",
                  "proof_generation", op.equals("proofs") ? "true" : "false",
                  "interpolation", op.equals("interpolate") ? "true" : "false");
          long f;
          if (problem[1] != null) {
            f = msat_from_smtlib2(env, problem[1]);
          } else if (problem[0].equals("fp_sum")) {
            f = floatingPointSum(env, 300_000);
          } else {
            f = msat_make_and(env, pigeonhole(env, 10), Stress.boolVar(env, "p"));
            Stress.boolVar(env, "v");
          }
          int groupOfA = 0;
          if (op.equals("interpolate")) {
            groupOfA = msat_create_itp_group(env);
            msat_set_itp_group(env, groupOfA);
            msat_assert_formula(env, f);
            msat_set_itp_group(env, msat_create_itp_group(env));
            msat_assert_formula(env, msat_make_not(env, f));
            Stress.check(msat_solve(env) == MSAT_UNSAT, problem[0] + ": A and not A is satisfiable");
          } else if (!op.equals("assumption") && !op.equals("eliminate")
              && !op.equals("simplify")) {
            msat_assert_formula(env, f);
          }
          if (op.equals("pushed") || op.equals("proofs")) msat_push_backtrack_point(env);
          final AtomicLong requestedAt = new AtomicLong();
          final long delayNanos = ThreadLocalRandom.current().nextLong(20, 400) * 1_000_000L;
          final long start = System.nanoTime();
          long record =
              msat_set_termination_callback(
                  env,
                  () -> {
                    if (System.nanoTime() - start < delayNanos) return false;
                    requestedAt.compareAndSet(0, System.nanoTime());
                    return true;
                  });
          Thread watchdog =
              Stress.watchdog(60_000, "termination: " + problem[0] + " " + op + " not stopped in 60 s");
          boolean failed = false;
          String error = "";
          try {
            switch (op) {
              case "assumption":
                failed = msat_solve_with_assumptions(env, new long[] {f}, 1) == MSAT_UNKNOWN;
                break;
              case "allsat":
                failed =
                    msat_all_sat(env, new long[] {msat_from_string(env, "p")}, 1, model -> {}) == -1;
                break;
              case "eliminate":
                msat_existentially_quantify(env, f, new long[] {msat_from_string(env, "v")}, 1);
                break;
              case "simplify":
                msat_simplify(env, f, new long[0], 0);
                break;
              case "interpolate":
                msat_get_interpolant(env, new int[] {groupOfA}, 1);
                break;
              default:
                failed = msat_solve(env) == MSAT_UNKNOWN;
            }
          } catch (IllegalArgumentException e) {
            failed = true;
            error = e.getMessage();
          }
          long endedAt = System.nanoTime();
          watchdog.interrupt();
          if (failed && error.isEmpty()) error = msat_last_error_message(env);
          if (failed && error.contains("interrupted")) {
            Stress.check(requestedAt.get() != 0, problem[0] + " " + op + ": stopped unasked");
            stopped++;
            worst = Math.max(worst, (endedAt - requestedAt.get()) / 1_000_000);
          } else if (failed) {
            Stress.note(problem[0] + " " + op + ": failed: " + error);
            otherwise++;
          } else {
            answered++;
          }
          msat_destroy_env(env);
          msat_free_termination_callback(record);
        }
        Stress.figure("termination." + problem[0] + "." + op + ".stopped", stopped);
        Stress.figure("termination." + problem[0] + "." + op + ".answered", answered);
        Stress.figure("termination." + problem[0] + "." + op + ".failed_otherwise", otherwise);
        Stress.figure("termination." + problem[0] + "." + op + ".worst_latency_ms", worst);
        worstOverall = Math.max(worstOverall, worst);
      }
    }
    Stress.figure("termination.hard.worst_latency_ms", worstOverall);
    Stress.check(worstOverall <= 2000, "an operation took " + worstOverall + " ms to stop");
  }

  /**
   * A balanced sum of n single-precision terms x * 1 + (x - x), set equal to 1: each term is
   * one the simplifier rewrites, and the sum takes it about two seconds.
   */
  private static long floatingPointSum(long env, int n) {
    long single = msat_get_fp_type(env, 8, 23);
    long rm = msat_make_fp_roundingmode_nearest_even(env);
    long one = msat_make_fp_rat_number(env, "1", 8, 23, rm);
    long[] level = new long[n];
    for (int i = 0; i < n; i++) {
      long x = msat_make_constant(env, msat_declare_function(env, "x" + i, single));
      level[i] =
          msat_make_fp_plus(
              env, rm, msat_make_fp_times(env, rm, x, one), msat_make_fp_minus(env, rm, x, x));
    }
    for (int size = n; size > 1; ) {
      int half = (size + 1) / 2;
      for (int i = 0; i < size / 2; i++)
        level[i] = msat_make_fp_plus(env, rm, level[2 * i], level[2 * i + 1]);
      if (size % 2 != 0) level[half - 1] = level[size - 1];
      size = half;
    }
    return msat_make_fp_equal(env, level[0], one);
  }

  /** Every pigeon in a hole, no two pigeons in one hole: unsatisfiable, and hard to refute. */
  private static long pigeonhole(long env, int holes) {
    int pigeons = holes + 1;
    long[][] in = new long[pigeons][holes];
    for (int p = 0; p < pigeons; p++)
      for (int h = 0; h < holes; h++) in[p][h] = Stress.boolVar(env, "in_" + p + "_" + h);
    long all = msat_make_true(env);
    for (int p = 0; p < pigeons; p++) {
      long somewhere = in[p][0];
      for (int h = 1; h < holes; h++) somewhere = msat_make_or(env, somewhere, in[p][h]);
      all = msat_make_and(env, all, somewhere);
    }
    for (int h = 0; h < holes; h++)
      for (int p = 0; p < pigeons; p++)
        for (int q = p + 1; q < pigeons; q++)
          all =
              msat_make_and(
                  env,
                  all,
                  msat_make_or(env, msat_make_not(env, in[p][h]), msat_make_not(env, in[q][h])));
    return all;
  }
}
