package org.tamo_vek.velo_zan.bench;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.nio.file.Path;

/**
 * The bridge building the and chain in a fresh JVM: how much resident memory it takes, and
 * what msat_destroy_env then takes to tear it down.
 */
final class BridgeMemory {
  private BridgeMemory() {}

  public static void main(String[] args) throws Exception {
    Harness h = Harness.fromProperties(Path.of(args[0]));
    int steps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    long e = BridgeBench.freshEnv();
    BridgeBench.build(e, "and", 10);
    long before = Memory.residentKb();
    long chain = BridgeBench.build(e, "and", steps);
    long after = Memory.residentKb();
    if (msat_term_is_and(e, chain) != 1) throw new IllegalStateException("the chain is not an and");
    Memory.report(h, steps + ".quiltbind", before, after, () -> msat_destroy_env(e));
  }
}
