package org.tamo_vek.velo_zan.bench;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.nio.file.Path;

/** The bridge building the and chain in a fresh JVM: how much resident memory it takes. */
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
    Memory.report(h, "quiltbind", before, after);
    if (msat_term_is_and(e, chain) != 1) throw new IllegalStateException("the chain is not an and");
    // The environment is left to the end of the process: tearing down a chain this deep
    // takes the engine far longer than building it (the teardown row of the table).
  }
}
