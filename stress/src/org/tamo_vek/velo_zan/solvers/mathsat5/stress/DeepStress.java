package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;

/**
 * Formulas nested 10^5 levels deep, built term by term ({@code built_bool}: and/not,
 * {@code built_sum}: +) or read from text ({@code text_script}: an SMT-LIB 2 script,
 * {@code text_term}: a single term), then printed, walked, simplified and solved, all from an ordinary Java
 * thread with the default stack size. Each step must either work or fail with an
 * IllegalArgumentException that says why; a native stack overflow kills the JVM instead, and
 * the last "step" line printed names the step that did it.
 */
public final class DeepStress {
  public static void main(String[] args) {
    String mode = args.length > 0 ? args[0] : "";
    if (!List.of("built_bool", "built_sum", "text_script", "text_term").contains(mode)) {
      System.out.println("usage: DeepStress built_bool|built_sum|text_script|text_term");
      System.exit(2);
    }
    Stress.main(
        "deep_" + mode,
        () -> {
          Throwable[] failure = {null};
          // A thread of its own, so that its stack is the JVM's default for Java threads.
          Thread t =
              new Thread(
                  () -> {
                    try {
                      run(mode);
                    } catch (Throwable e) {
                      failure[0] = e;
                    }
                  },
                  "deep");
          t.start();
          t.join();
          if (failure[0] != null) throw failure[0];
        });
  }

  private record Formula(String name, long env, long term, boolean bool) {}

  private static void run(String mode) {
    final int depth = Stress.count("deep.depth", 100_000);
    Stress.figure("deep.depth", depth);
    List<Formula> formulas = new ArrayList<>();
    long env = Stress.environment("model_generation", "true");
    long x = Stress.intVar(env, "x");
    long[] p = new long[64];
    for (int i = 0; i < p.length; i++) p[i] = Stress.boolVar(env, "p" + i);
    switch (mode) {
      case "built_bool" -> {
        // (and p1 (not (and p2 (not ... p0)))): neither the and nor the not folds away.
        long b = p[0];
        for (int i = 1; i < depth; i++) b = msat_make_and(env, p[i % p.length], msat_make_not(env, b));
        formulas.add(new Formula("boolean chain", env, b, true));
      }
      case "built_sum" -> {
        long s = x;
        for (int i = 1; i < depth; i++)
          s = msat_make_plus(env, msat_make_number(env, Integer.toString(i % 7 + 1)), s);
        formulas.add(new Formula("sum chain", env, s, false));
      }
      case "text_script" ->
          formulas.add(new Formula("script", env,
              step("msat_from_smtlib2", () -> msat_from_smtlib2(env, deepScript(depth))), true));
      default ->
          formulas.add(new Formula("term", env,
              step("msat_from_string", () -> msat_from_string(env, deepSum(depth))), false));
    }
    int failures = 0;
    for (Formula f : formulas) {
      if (f.term == 0) continue;  // reading it failed (with its message, printed above)
      Stress.note("formula " + f.name);
      failures += exercise(f, x) ? 0 : 1;
    }
    // Tearing down what the deep formula left behind is a step of its own.
    if (step("msat_destroy_env", () -> {
          msat_destroy_env(env);
          return 1;
        }) == BAD) failures++;
    Stress.figure("deep_" + mode + ".failed_steps", failures);
    Stress.check(failures == 0, failures + " steps failed without an IllegalArgumentException");
  }

  /** Prints, walks, simplifies and solves the formula; false when a step failed badly. */
  private static boolean exercise(Formula f, long x) {
    long env = f.env;
    boolean ok = true;
    ok &= step("msat_term_repr", () -> (long) msat_term_repr(f.term).length()) != BAD;
    ok &= step("msat_to_smtlib2_term", () -> (long) msat_to_smtlib2_term(env, f.term).length()) != BAD;
    ok &= step("walk by msat_term_get_arg", () -> walk(f.term)) != BAD;
    long formula = f.bool ? f.term : 0;
    if (!f.bool) {
      formula = step("msat_make_leq", () -> msat_make_leq(env, f.term, msat_make_plus(env, x, x)));
      if (formula == BAD) return false;
    }
    if (formula == 0) return ok;
    final long g = formula;
    ok &= step("msat_to_smtlib2", () -> (long) msat_to_smtlib2(env, g).length()) != BAD;
    ok &= step("msat_simplify", () -> msat_simplify(env, g, new long[0], 0)) != BAD;
    ok &= step("msat_solve", () -> {
      msat_push_backtrack_point(env);
      try {
        msat_assert_formula(env, g);
        long answer = msat_solve(env);
        Stress.check(answer != MSAT_UNSAT, "a satisfiable deep formula answered unsat");
        return answer;
      } finally {
        msat_pop_backtrack_point(env);
      }
    }) != BAD;
    return ok;
  }

  /** Follows the last argument down to a leaf; answers the depth reached. */
  private static long walk(long t) {
    long steps = 0;
    while (msat_term_arity(t) > 0) {
      t = msat_term_get_arg(t, msat_term_arity(t) - 1);
      steps++;
    }
    return steps;
  }

  private static final long BAD = Long.MIN_VALUE;

  private interface Step {
    long run();
  }

  /**
   * Runs one step: answers its value, 0 when it refused with an IllegalArgumentException that
   * has a message, BAD for anything else.
   */
  private static long step(String name, Step body) {
    Stress.note("step " + name + " ...");
    long start = System.nanoTime();
    int limit = Stress.count("deep.step_seconds", 300);
    Thread watchdog =
        Stress.watchdog(limit * 1000L, "deep: step " + name + " still running after " + limit + " s");
    try {
      long value = body.run();
      Stress.note(String.format("step %s: ok (%d) in %.1f s", name, value, (System.nanoTime() - start) / 1e9));
      return value;
    } catch (IllegalArgumentException e) {
      boolean clear = e.getMessage() != null && !e.getMessage().isBlank();
      Stress.note("step " + name + ": refused: " + e.getMessage());
      return clear ? 0 : BAD;
    } catch (Throwable e) {
      Stress.note("step " + name + ": FAILED with " + e);
      return BAD;
    } finally {
      watchdog.interrupt();
    }
  }

  private static String deepScript(int depth) {
    StringBuilder s = new StringBuilder(depth * 12);
    for (int i = 0; i < 64; i++) s.append("(declare-fun q").append(i).append(" () Bool)\n");
    s.append("(assert ");
    for (int i = 1; i < depth; i++) s.append("(and q").append(i % 64).append(" (not ");
    s.append("q0");
    for (int i = 1; i < depth; i++) s.append("))");
    s.append(")\n");
    return s.toString();
  }

  private static String deepSum(int depth) {
    StringBuilder s = new StringBuilder(depth * 6);
    for (int i = 1; i < depth; i++) s.append("(+ ").append(i % 7 + 1).append(' ');
    s.append('x');
    for (int i = 1; i < depth; i++) s.append(')');
    return s.toString();
  }
}
