package org.tamo_vek.velo_zan.bench;

import com.microsoft.z3.Context;
import java.nio.file.Path;

/**
 * Z3's Java API building the and chain in a fresh JVM: how much resident memory it takes, and
 * what closing the context then takes.
 */
final class Z3Memory {
  private Z3Memory() {}

  public static void main(String[] args) throws Exception {
    Harness h = Harness.fromProperties(Path.of(args[0]));
    int steps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    Context ctx = new Context();
    Z3Bench.build(ctx, "and", 10);
    long before = Memory.residentKb();
    com.microsoft.z3.Expr<?> chain = Z3Bench.build(ctx, "and", steps);
    long after = Memory.residentKb();
    // The chain stays reachable until measured, as the bridge's stays in its environment.
    if (!chain.isAnd()) throw new IllegalStateException("the chain is not an and");
    Memory.report(h, steps + ".z3java", before, after, () -> {
      Harness.sink ^= chain.getId();
      ctx.close();
    });
  }
}
