package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.Queue;
import java.util.Random;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;

/**
 * Sixteen threads, each with its own environment, building and solving at the same time.
 * Each problem has an answer known in advance (x + y = k and x - y = d have an integer
 * solution exactly when k + d is even, and then x = (k + d) / 2), so a wrong answer, a wrong
 * model, a crash or a deadlock under concurrency all show. Now and then a thread also makes
 * and destroys a short-lived environment, so that whatever the engine keeps across
 * environments is used by all threads at once.
 */
public final class ThreadStress {
  public static void main(String[] args) {
    Stress.main("threads", ThreadStress::run);
  }

  private static void run() throws Exception {
    final int threads = Stress.count("threads.count", 16);
    final int rounds = Stress.count("threads.rounds", 2000);
    final CyclicBarrier start = new CyclicBarrier(threads);
    final Queue<String> failures = new ConcurrentLinkedQueue<>();
    final long[] solvedBy = new long[threads];
    Thread[] workers = new Thread[threads];
    for (int w = 0; w < threads; w++) {
      final int id = w;
      workers[w] =
          new Thread(
              () -> {
                try {
                  start.await();
                  solvedBy[id] = work(id, rounds);
                } catch (Throwable t) {
                  failures.add("thread " + id + ": " + t);
                }
              },
              "stress-" + w);
      workers[w].start();
    }
    for (Thread t : workers) {
      t.join(600_000);
      Stress.check(!t.isAlive(), t.getName() + " still running after 10 minutes");
    }
    long total = 0;
    for (long n : solvedBy) total += n;
    Stress.figure("threads.threads", threads);
    Stress.figure("threads.checks", total);
    for (String f : failures) Stress.note("  " + f);
    Stress.check(failures.isEmpty(), failures.size() + " threads failed, first: " + failures.peek());
    Stress.check(total == (long) threads * rounds, "only " + total + " checks ran");
  }

  private static void shortLived(int r) {
    long env = Stress.environment();
    try {
      long p = Stress.boolVar(env, "p" + r);
      msat_assert_formula(env, msat_make_and(env, p, msat_make_not(env, p)));
      Stress.check(msat_solve(env) == MSAT_UNSAT, "p and not p is not unsat");
    } finally {
      msat_destroy_env(env);
    }
  }

  private static long work(int id, int rounds) {
    long env = Stress.environment("model_generation", "true", "random_seed", Integer.toString(id));
    try {
      Random random = new Random(id);
      long x = Stress.intVar(env, "x");
      long y = Stress.intVar(env, "y");
      long checks = 0;
      for (int r = 0; r < rounds; r++) {
        int k = random.nextInt(2001) - 1000;
        int d = random.nextInt(11) - 5;
        msat_push_backtrack_point(env);
        long sum = msat_make_plus(env, x, y);
        long diff = msat_make_plus(env, x, msat_make_times(env, msat_make_number(env, "-1"), y));
        msat_assert_formula(env, msat_make_equal(env, sum, msat_make_number(env, Integer.toString(k))));
        msat_assert_formula(env, msat_make_equal(env, diff, msat_make_number(env, Integer.toString(d))));
        int answer = msat_solve(env);
        boolean solvable = Math.floorMod(k + d, 2) == 0;
        Stress.check(
            answer == (solvable ? MSAT_SAT : MSAT_UNSAT),
            "round " + r + " (k=" + k + ", d=" + d + "): answer " + answer);
        if (solvable) {
          long value = msat_get_model_value(env, x);
          long want = msat_make_number(env, Integer.toString((k + d) / 2));
          Stress.check(
              value == want,
              "round " + r + ": x = " + msat_term_repr(value) + ", expected " + (k + d) / 2);
        }
        msat_pop_backtrack_point(env);
        if (r % 50 == 0) shortLived(r);
        checks++;
      }
      return checks;
    } finally {
      msat_destroy_env(env);
    }
  }
}
