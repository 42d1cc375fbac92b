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
