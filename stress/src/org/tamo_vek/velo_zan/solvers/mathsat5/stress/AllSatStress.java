package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

/**
 * A million models through msat_all_sat: 20 free Boolean atoms have 2^20 of them. Each model
 * reaches Java as a fresh array; the bridge must drop its local reference to it before the
 * next one (-Xcheck:jni reports a growing count) and nothing may pile up on the heap.
 */
public final class AllSatStress {
  public static void main(String[] args) {
    Stress.main("allsat", AllSatStress::run);
  }

  private static void run() {
    final int atoms = Stress.count("allsat.atoms", 20);
    final long expected = 1L << atoms;
    final long env = Stress.environment();
    long[] important = new long[atoms];
    long[] negated = new long[atoms];
    for (int i = 0; i < atoms; i++) {
      important[i] = Stress.boolVar(env, "p" + i);
      negated[i] = msat_make_not(env, important[i]);
    }
    // Something to assert that leaves every atom free.
    msat_assert_formula(env, msat_make_or(env, important[0], negated[0]));

    final Stress.MemoryTrace memory = new Stress.MemoryTrace("allsat", 16 * 1024);
    final long sampleEvery = Math.max(1, expected / 10);
    final long[] seen = {0};
    final boolean[] distinct = new boolean[(int) expected];
    final String[] wrong = {null};
    int answer =
        msat_all_sat(
            env,
            important,
            atoms,
            model -> {
              if (wrong[0] != null) return;
              if (model.length != atoms) {
                wrong[0] = "a model of " + model.length + " atoms";
                return;
              }
              // Each model is the atoms with their polarity: read it as a number.
              int bits = 0;
              for (int i = 0; i < atoms; i++) {
                if (model[i] == important[i]) bits |= 1 << i;
                else if (model[i] != negated[i]) {
                  wrong[0] = "model position " + i + " is neither p" + i + " nor its negation";
                  return;
                }
              }
              if (distinct[bits]) wrong[0] = "model " + bits + " came twice";
              distinct[bits] = true;
              seen[0]++;
              if (seen[0] % sampleEvery == 1 && seen[0] > 1) memory.sample();
            });
    Stress.figure("allsat.models", seen[0]);
    Stress.figure("allsat.answer", answer);
    Stress.check(wrong[0] == null, "wrong model: " + wrong[0]);
    Stress.check(seen[0] == expected, "saw " + seen[0] + " models, expected " + expected);
    Stress.check(answer == expected, "msat_all_sat answered " + answer + ", expected " + expected);
    memory.sample();
    memory.requireFlat();
    msat_destroy_env(env);
  }
}
