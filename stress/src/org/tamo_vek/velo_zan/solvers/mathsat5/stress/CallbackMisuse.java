package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * What a careless program does with termination callbacks, one way per run (each in its own
 * JVM, with -Xcheck:jni, because the faults these guard against end the process): checking
 * after the callback was freed, freeing it twice, freeing it after its environment went,
 * asking a check with unsat cores to stop, and ending the JVM while stopped work still runs.
 */
public final class CallbackMisuse {
  public static void main(String[] args) {
    String mode = args.length > 0 ? args[0] : "";
    Stress.main("misuse." + mode, () -> run(mode));
  }

  private static void run(String mode) throws InterruptedException {
    switch (mode) {
      case "free_then_solve" -> freeThenSolve();
      case "free_twice" -> freeTwice();
      case "destroy_then_free" -> destroyThenFree();
      case "stop_with_cores" -> stopWithCores();
      case "exit_with_work_left" -> exitWithWorkLeft();
      default -> throw new AssertionError("unknown mode \"" + mode + "\"");
    }
  }

  /** A check after the free runs without the callback, which is never asked again. */
  private static void freeThenSolve() {
    long env = Stress.environment();
    AtomicInteger asked = new AtomicInteger();
    long record =
        msat_set_termination_callback(
            env,
            () -> {
              asked.incrementAndGet();
              return false;
            });
    long p = Stress.boolVar(env, "p");
    msat_assert_formula(env, p);
    Stress.check(msat_solve(env) == MSAT_SAT, "check with the callback");
    Stress.check(asked.get() >= 1, "the callback was never asked");
    msat_free_termination_callback(record);
    int before = asked.get();
    System.gc();  // the callback object may go now
    for (int i = 0; i < 3; i++)
      Stress.check(msat_solve(env) == MSAT_SAT, "check " + i + " after the free");
    Stress.check(asked.get() == before, "the freed callback was asked " + (asked.get() - before) + " times");
    msat_destroy_env(env);
  }

  /** The second free of a record, and a value never handed out, are refused. */
  private static void freeTwice() {
    long env = Stress.environment();
    long record = msat_set_termination_callback(env, () -> false);
    msat_free_termination_callback(record);
    for (long handle : new long[] {record, 0x5eed0040L}) {
      try {
        msat_free_termination_callback(handle);
        throw new AssertionError("a free of " + Long.toHexString(handle) + " went through");
      } catch (IllegalArgumentException e) {
        Stress.check(
            e.getMessage().equals("TerminationCallback was already freed (or never registered)"),
            "message: " + e.getMessage());
      }
    }
    long p = Stress.boolVar(env, "p");
    msat_assert_formula(env, p);
    Stress.check(msat_solve(env) == MSAT_SAT, "check after the refused frees");
    msat_destroy_env(env);
  }

  /** A record outliving its environment is freed without reaching the environment. */
  private static void destroyThenFree() {
    for (int round = 0; round < 50; round++) {
      long env = Stress.environment();
      long record = msat_set_termination_callback(env, () -> false);
      msat_destroy_env(env);
      msat_free_termination_callback(record);
      // A new environment may take the old one's address: it has no callback of its own.
      long next = Stress.environment();
      msat_assert_formula(next, Stress.boolVar(next, "p"));
      Stress.check(msat_solve(next) == MSAT_SAT, "round " + round + ": check in the next environment");
      msat_destroy_env(next);
    }
  }

  /**
   * A floating-point remainder of Float32, which Z3 takes minutes over: with unsat cores on and
   * a backtrack point above the assertion, the push must return at once and the check, asked to
   * stop, must end soon with MSAT_UNKNOWN and say it was interrupted. The bound is generous; a
   * check that ignored the request ran for more than 90 s.
   */
  private static void stopWithCores() {
    long env = Stress.environment("unsat_core_generation", "true");
    long formula = msat_from_smtlib2(env, FP_REM);
    msat_assert_formula(env, formula);
    Thread pushWatchdog = Stress.watchdog(60_000, "misuse.stop_with_cores: push not done after 60 s");
    long pushStart = System.nanoTime();
    msat_push_backtrack_point(env);
    long pushMillis = (System.nanoTime() - pushStart) / 1_000_000;
    pushWatchdog.interrupt();
    Stress.figure("misuse.stop_with_cores.push_ms", pushMillis);
    Stress.check(pushMillis < 5_000, "the push took " + pushMillis + " ms");
    // Asked to stop 200 ms into the check, so that the request meets Z3 at work.
    final long[] stopAsked = {0};
    long record = askToStopAfter200Ms(env, stopAsked);
    Thread watchdog = Stress.watchdog(60_000, "misuse.stop_with_cores: not stopped after 60 s");
    int answer = msat_solve(env);
    long ended = System.nanoTime();
    watchdog.interrupt();
    Stress.check(stopAsked[0] != 0, "the check ended (answer " + answer + ") before it was asked to stop");
    long millis = (ended - stopAsked[0]) / 1_000_000;
    Stress.figure("misuse.stop_with_cores.ms_after_asked", millis);
    Stress.check(answer == MSAT_UNKNOWN, "answer " + answer);
    Stress.check(msat_last_error_message(env).contains("interrupted"), msat_last_error_message(env));
    Stress.check(millis < 5_000, "stopped " + millis + " ms after the callback asked");
    msat_free_termination_callback(record);
    msat_destroy_env(env);
  }

  /**
   * Registers a callback that asks to stop from 200 ms after its first call on; stopAsked[0]
   * becomes the time it first asked.
   */
  private static long askToStopAfter200Ms(long env, long[] stopAsked) {
    final long[] firstAsked = {0};
    return msat_set_termination_callback(
        env,
        () -> {
          long now = System.nanoTime();
          if (firstAsked[0] == 0) firstAsked[0] = now;
          if (now - firstAsked[0] < 200_000_000L) return false;
          if (stopAsked[0] == 0) stopAsked[0] = now;
          return true;
        });
  }

  private static final String FP_REM =
      "(declare-fun a () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
          + "(declare-fun c () (_ FloatingPoint 8 24))(assert (fp.eq (fp.rem a b) c))";

  /**
   * Two eliminations over a Float32 remainder (Z3 does not interrupt them) stopped 200 ms in,
   * so that they are left running inside Z3, and a check of it that nothing stops running on
   * another thread: then the JVM ends (System.exit, from the runner). The test passes on exit
   * status 0 alone, which a crash at exit would change.
   */
  private static void exitWithWorkLeft() throws InterruptedException {
    long env = Stress.environment();
    long formula = msat_from_smtlib2(env, FP_REM);
    long a = msat_from_string(env, "a");
    for (int i = 0; i < 2; i++) {
      long record = askToStopAfter200Ms(env, new long[1]);
      boolean failed = false;
      try {
        msat_existentially_quantify(env, formula, new long[] {a}, 1);
      } catch (IllegalArgumentException e) {
        failed = e.getMessage().contains("interrupted");
      }
      Stress.check(failed, "elimination " + i + " was not interrupted");
      msat_free_termination_callback(record);
    }
    long busy = Stress.environment();
    msat_assert_formula(busy, msat_from_smtlib2(busy, FP_REM));
    msat_set_termination_callback(busy, () -> false);
    final boolean[] entered = {false};
    Thread checker =
        new Thread(
            () -> {
              synchronized (entered) {
                entered[0] = true;
                entered.notifyAll();
              }
              msat_solve(busy);
            },
            "check-left-running");
    checker.setDaemon(true);
    checker.start();
    synchronized (entered) {
      while (!entered[0]) entered.wait();
    }
    Thread.sleep(300);  // into the check
  }
}
