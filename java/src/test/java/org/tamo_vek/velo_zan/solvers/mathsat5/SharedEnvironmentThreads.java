package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Several Java threads in one environment at once, which MathSAT forbids and real programs do
 * by mistake. Run in a JVM of its own with -Xcheck:jni by ctest, because the failure this guards
 * against (Z3 entered from two threads) ends the process. Every call must either work or be
 * refused with the engine's text; handing an environment from thread to thread between calls
 * stays allowed.
 *
 * <p>Modes: {@code inside} (a second thread calls while the first is certainly inside a check:
 * its calls on the environment and on one sharing its terms must be refused, and then work once
 * the check returned), {@code race} (four threads build terms in one environment as fast as
 * they can; whatever interleaving the machine gives must end in successes and refusals only,
 * and the environment must still answer correctly).
 */
public final class SharedEnvironmentThreads {
  private SharedEnvironmentThreads() {}

  private static final String REFUSAL = "another thread is inside a call on this environment";

  public static void main(String[] args) {
    String mode = args.length > 0 ? args[0] : "";
    try {
      switch (mode) {
        case "inside" -> inside();
        case "race" -> race();
        default -> throw new AssertionError("unknown mode \"" + mode + "\"");
      }
    } catch (Throwable t) {
      System.out.println("FAIL threads." + mode + ": " + t);
      t.printStackTrace(System.out);
      System.out.flush();
      System.exit(1);
    }
    System.out.println("PASS threads." + mode);
    System.out.flush();
    System.exit(0);
  }

  private static void check(boolean ok, String what) {
    if (!ok) throw new AssertionError(what);
  }

  private static long environment() {
    long cfg = msat_create_config();
    try {
      return msat_create_env(cfg);
    } finally {
      msat_destroy_config(cfg);
    }
  }

  private static long sharedWith(long sibling) {
    long cfg = msat_create_config();
    try {
      return msat_create_shared_env(cfg, sibling);
    } finally {
      msat_destroy_config(cfg);
    }
  }

  private static long boolVar(long env, String name) {
    return msat_make_constant(env, msat_declare_function(env, name, msat_get_bool_type(env)));
  }

  private interface Call {
    void run();
  }

  /** Runs call, which must be refused with the engine's text; answers that text. */
  private static String refused(String what, Call call) {
    try {
      call.run();
    } catch (IllegalArgumentException e) {
      check(
          e.getMessage() != null && e.getMessage().contains(REFUSAL),
          what + ": refused with \"" + e.getMessage() + "\"");
      return e.getMessage();
    }
    throw new AssertionError(what + " went through while another thread was inside a check");
  }

  private static void inside() throws Exception {
    final long env = environment();
    final long sibling = sharedWith(env);
    final long p = boolVar(env, "p");
    final long q = boolVar(env, "q");
    msat_assert_formula(env, msat_make_or(env, p, q));
    final CountDownLatch entered = new CountDownLatch(1);
    final CountDownLatch triedAll = new CountDownLatch(1);
    // The callback runs on the checking thread, inside msat_solve: while it waits, that
    // thread is certainly inside a call on the environment.
    long record =
        msat_set_termination_callback(
            env,
            () -> {
              if (entered.getCount() > 0) {
                entered.countDown();
                try {
                  check(triedAll.await(60, TimeUnit.SECONDS), "the second thread never finished");
                } catch (InterruptedException e) {
                  Thread.currentThread().interrupt();
                }
              }
              return false;
            });
    final int[] answer = {-100};
    final Throwable[] checkerFailure = {null};
    Thread checker =
        new Thread(
            () -> {
              try {
                answer[0] = msat_solve(env);
              } catch (Throwable t) {
                checkerFailure[0] = t;
              }
            },
            "checker");
    checker.start();
    check(entered.await(60, TimeUnit.SECONDS), "the check never asked its callback");
    List<String> texts = new ArrayList<>();
    try {
      texts.add(refused("msat_make_and", () -> msat_make_and(env, p, q)));
      texts.add(refused("msat_declare_function", () -> boolVar(env, "r")));
      texts.add(refused("msat_assert_formula", () -> msat_assert_formula(env, p)));
      texts.add(refused("msat_push_backtrack_point", () -> msat_push_backtrack_point(env)));
      // The checks answer MathSAT's failure value rather than raise.
      int second = msat_solve(env);
      check(second == MSAT_UNKNOWN, "a second check answered " + second);
      String why = msat_last_error_message(env);
      check(why != null && why.contains(REFUSAL), "a second check failed with \"" + why + "\"");
      // An environment sharing the terms shares the rule.
      texts.add(refused("msat_make_and in the sibling", () -> msat_make_and(sibling, p, q)));
      texts.add(refused("msat_make_not in the sibling", () -> msat_make_not(sibling, p)));
    } finally {
      triedAll.countDown();
    }
    checker.join(60_000);
    check(!checker.isAlive(), "the check did not return");
    check(checkerFailure[0] == null, "the check failed: " + checkerFailure[0]);
    check(answer[0] == MSAT_SAT, "the check answered " + answer[0]);
    System.out.println("refused: " + texts.get(0));

    // The refusals changed nothing: this thread now takes the environment over, the checking
    // thread having returned, and finds only what was asserted before.
    check(
        msat_get_asserted_formulas(env).length == 1,
        msat_get_asserted_formulas(env).length + " assertions after the refused assertion");
    check(msat_num_backtrack_points(env) == 0, "a refused push left a backtrack point");
    long both = msat_make_and(env, p, q);
    check(both != 0, "msat_make_and after the check");
    check(msat_make_and(sibling, p, q) == both, "the sibling makes another term");
    msat_free_termination_callback(record);
    msat_push_backtrack_point(env);
    msat_assert_formula(env, msat_make_not(env, p));
    msat_assert_formula(env, msat_make_not(env, q));
    check(msat_solve(env) == MSAT_UNSAT, "p or q, not p, not q is satisfiable");
    msat_pop_backtrack_point(env);
    check(msat_solve(env) == MSAT_SAT, "p or q is not satisfiable after the pop");

    // Handing over between calls: one thread after another, each using the environment alone.
    for (int round = 0; round < 4; round++) {
      final int r = round;
      final Throwable[] failure = {null};
      Thread next =
          new Thread(
              () -> {
                try {
                  long v = boolVar(env, "h" + r);
                  msat_assert_formula(env, msat_make_or(env, v, p));
                  check(msat_solve(env) == MSAT_SAT, "round " + r + ": not satisfiable");
                } catch (Throwable t) {
                  failure[0] = t;
                }
              },
              "handed-" + round);
      next.start();
      next.join(60_000);
      check(!next.isAlive(), "round " + round + " did not return");
      check(failure[0] == null, "round " + round + " on a handed-over environment: " + failure[0]);
    }
    msat_destroy_env(sibling);
    msat_destroy_env(env);
  }

  private static void race() throws Exception {
    final int threads = 4;
    final int rounds = Integer.getInteger("threads.rounds", 20_000);
    final long env = environment();
    final long[] atoms = new long[16];
    for (int i = 0; i < atoms.length; i++) atoms[i] = boolVar(env, "a" + i);
    final AtomicLong made = new AtomicLong();
    final AtomicLong refusals = new AtomicLong();
    final CyclicBarrier start = new CyclicBarrier(threads);
    ExecutorService pool = Executors.newFixedThreadPool(threads);
    List<Future<String>> builders = new ArrayList<>();
    for (int w = 0; w < threads; w++) {
      final int id = w;
      // Each builder answers why it stopped early, or null when every round ended as allowed.
      builders.add(
          pool.submit(
              () -> {
                start.await();
                for (int i = 0; i < rounds; i++) {
                  long a = atoms[(id + i) % atoms.length];
                  long b = atoms[(id * 7 + i * 3) % atoms.length];
                  try {
                    long t =
                        switch (i % 4) {
                          case 0 -> msat_make_and(env, a, b);
                          case 1 -> msat_make_or(env, a, msat_make_not(env, b));
                          case 2 -> boolVar(env, "w" + id + "_" + (i % 64));
                          default -> msat_make_iff(env, a, b);
                        };
                    if (t == 0) return "round " + i + ": a null term, no exception";
                    made.incrementAndGet();
                  } catch (IllegalArgumentException e) {
                    if (e.getMessage() == null || !e.getMessage().contains(REFUSAL))
                      return "round " + i + ": " + e.getMessage();
                    refusals.incrementAndGet();
                  }
                }
                return null;
              }));
    }
    List<String> failures = new ArrayList<>();
    for (int w = 0; w < threads; w++) {
      String why = builders.get(w).get(5, TimeUnit.MINUTES);
      if (why != null) failures.add("builder " + w + ", " + why);
    }
    pool.shutdown();
    System.out.println("FIGURE threads.race.made = " + made.get());
    System.out.println("FIGURE threads.race.refused = " + refusals.get());
    check(failures.isEmpty(), failures.size() + " builders failed, first: " + failures);
    check(
        made.get() + refusals.get() == (long) threads * rounds,
        (made.get() + refusals.get()) + " calls ended, not " + threads * rounds);
    msat_assert_formula(env, msat_make_and(env, atoms[0], msat_make_not(env, atoms[1])));
    check(msat_solve(env) == MSAT_SAT, "a0 and not a1 is not satisfiable");
    msat_assert_formula(env, msat_make_iff(env, atoms[0], atoms[1]));
    check(msat_solve(env) == MSAT_UNSAT, "a0, not a1, a0 iff a1 is satisfiable");
    msat_destroy_env(env);
  }
}
