package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

/**
 * Long loops of calls that each give back all they take: resident memory must stay flat.
 * Every loop runs a tenth of its rounds before the baseline reading and repeats a bounded set
 * of terms, so anything that grows after that is a leak (a text, array or exception path not
 * released, an environment not torn down).
 *
 * <p>Modes: {@code terms} (10^6 term constructions, with printing and a failing construction
 * among them), {@code pushpop} (10^5 push/assert/pop cycles), {@code envs} (10^4 environments
 * made, used and destroyed).
 */
public final class MemoryStress {
  private static final long ALLOWANCE_KIB = 16 * 1024;
  private static final int READINGS = 10;

  public static void main(String[] args) {
    String mode = args.length > 0 ? args[0] : "";
    switch (mode) {
      case "terms" -> Stress.main("terms", MemoryStress::terms);
      case "pushpop" -> Stress.main("pushpop", MemoryStress::pushPop);
      case "envs" -> Stress.main("envs", MemoryStress::environments);
      default -> {
        System.out.println("usage: MemoryStress terms|pushpop|envs");
        System.exit(2);
      }
    }
  }

  /** Runs round(i) for i in [0, rounds), reading memory after the warm-up and then evenly. */
  private interface Round {
    void run(int i);
  }

  private static void loop(String name, int rounds, Round round) {
    Stress.MemoryTrace memory = new Stress.MemoryTrace(name, ALLOWANCE_KIB);
    int warmup = rounds / 10;
    int step = Math.max(1, (rounds - warmup) / READINGS);
    for (int i = 0; i < rounds; i++) {
      if (i == warmup || (i > warmup && (i - warmup) % step == 0)) memory.sample();
      round.run(i);
    }
    memory.sample();
    Stress.figure(name + ".rounds", rounds);
    memory.requireFlat();
  }

  private static void terms() {
    final int rounds = Stress.count("terms.rounds", 1_000_000);
    final long env = Stress.environment();
    final long x = Stress.intVar(env, "x");
    final long y = Stress.intVar(env, "y");
    final long p = Stress.boolVar(env, "p");
    final long[] made = {0};
    final long[] refused = {0};
    final long[] printed = {0};
    loop(
        "terms",
        rounds,
        i -> {
          long k = msat_make_number(env, Integer.toString(i % 1000));
          long t;
          switch (i % 5) {
            case 0 -> t = msat_make_plus(env, x, k);
            case 1 -> t = msat_make_leq(env, msat_make_plus(env, x, k), y);
            case 2 -> t = msat_make_and(env, p, msat_make_not(env, msat_make_equal(env, y, k)));
            case 3 -> t = msat_make_term_ite(env, p, k, x);
            default -> {
              // The failure path: an Int where a Boolean belongs.
              try {
                msat_make_and(env, x, p);
                throw new AssertionError("msat_make_and accepted an Int operand");
              } catch (IllegalArgumentException expected) {
                Stress.check(
                    expected.getMessage() != null && !expected.getMessage().isEmpty(),
                    "a refused construction without a message");
                refused[0]++;
              }
              t = k;
            }
          }
          made[0]++;
          if (i % 4 == 0) {
            String text = msat_term_repr(t);
            Stress.check(!text.isEmpty(), "an empty term text");
            printed[0]++;
          }
        });
    Stress.figure("terms.constructions", made[0]);
    Stress.figure("terms.refused", refused[0]);
    Stress.figure("terms.printed", printed[0]);
    msat_destroy_env(env);
  }

  private static void pushPop() {
    final int rounds = Stress.count("pushpop.rounds", 100_000);
    final long env = Stress.environment("model_generation", "true");
    final long x = Stress.intVar(env, "x");
    msat_assert_formula(env, msat_make_leq(env, x, msat_make_number(env, "5000")));
    final int base = msat_get_asserted_formulas(env).length;
    final long[] solved = {0};
    loop(
        "pushpop",
        rounds,
        i -> {
          msat_push_backtrack_point(env);
          long bound = msat_make_number(env, Integer.toString(i % 1000));
          msat_assert_formula(env, msat_make_leq(env, bound, x));
          if (i % 100 == 0) {
            Stress.check(msat_solve(env) == MSAT_SAT, "round " + i + ": not satisfiable");
            solved[0]++;
          }
          msat_pop_backtrack_point(env);
          if (i % 1000 == 0) {
            Stress.check(msat_num_backtrack_points(env) == 0, "backtrack points left after pop");
            Stress.check(
                msat_get_asserted_formulas(env).length == base, "assertions left after pop");
          }
        });
    // Popping below the bottom is an error, never a crash.
    try {
      msat_pop_backtrack_point(env);
      throw new AssertionError("popping an empty stack succeeded");
    } catch (IllegalArgumentException expected) {
      Stress.check(!expected.getMessage().isEmpty(), "popping an empty stack: no message");
    }
    Stress.figure("pushpop.checks", solved[0]);
    msat_destroy_env(env);
  }

  private static void environments() {
    final int rounds = Stress.count("envs.rounds", 10_000);
    loop(
        "envs",
        rounds,
        i -> {
          long env = Stress.environment("model_generation", "true");
          long x = Stress.intVar(env, "x");
          long k = msat_make_number(env, Integer.toString(i % 10));
          msat_assert_formula(env, msat_make_equal(env, x, k));
          Stress.check(msat_solve(env) == MSAT_SAT, "environment " + i + ": not satisfiable");
          Stress.check(msat_get_model_value(env, x) == k, "environment " + i + ": wrong model");
          msat_destroy_env(env);
        });
  }
}
