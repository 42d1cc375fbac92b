package org.tamo_vek.velo_zan.bench;

import com.microsoft.z3.BoolExpr;
import com.microsoft.z3.Context;
import com.microsoft.z3.IntExpr;
import com.microsoft.z3.Solver;
import com.microsoft.z3.Status;
import com.microsoft.z3.Version;
import java.nio.file.Path;

/** The comparison side: the same workloads through Z3's own Java API. */
final class Z3Bench {
  private Z3Bench() {}

  /** Term building of one shape; answers the nanoseconds of the building alone. */
  static long buildTerms(String shape, int steps, String prefix) {
    try (Context ctx = new Context()) {
      long t0 = System.nanoTime();
      com.microsoft.z3.Expr<?> last = build(ctx, shape, steps, prefix);
      long t = System.nanoTime() - t0;
      Harness.sink ^= last.getId();
      return t;
    }
  }

  static com.microsoft.z3.Expr<?> build(Context ctx, String shape, int steps) {
    return build(ctx, shape, steps, "");
  }

  /**
   * One step makes one fresh constant and one application over it: a chain of and, a chain of
   * sums, or leq of the constant before and this one. Answers the id of the last application.
   */
  static com.microsoft.z3.Expr<?> build(Context ctx, String shape, int steps, String prefix) {
    String b = prefix + "b";
    String x = prefix + "x";
    switch (shape) {
      case "and": {
        BoolExpr acc = ctx.mkBoolConst(b + 0);
        for (int i = 1; i <= steps; ++i) acc = ctx.mkAnd(acc, ctx.mkBoolConst(b + i));
        return acc;
      }
      case "plus": {
        com.microsoft.z3.ArithExpr<com.microsoft.z3.IntSort> acc = ctx.mkIntConst(x + 0);
        for (int i = 1; i <= steps; ++i) acc = ctx.mkAdd(acc, ctx.mkIntConst(x + i));
        return acc;
      }
      case "leq": {
        IntExpr prev = ctx.mkIntConst(x + 0);
        BoolExpr last = null;
        for (int i = 1; i <= steps; ++i) {
          IntExpr c = ctx.mkIntConst(x + i);
          last = ctx.mkLe(prev, c);
          prev = c;
        }
        return last == null ? prev : last;
      }
      default:
        throw new IllegalArgumentException("unknown shape " + shape);
    }
  }

  /** Parses, asserts, then times the check alone; throws when the answer is not the expected. */
  static long solve(Problems.Problem p) {
    try (Context ctx = new Context()) {
      BoolExpr[] formulas = ctx.parseSMTLIB2String(p.text, null, null, null, null);
      Solver s = ctx.mkSolver();
      s.add(formulas);
      long t0 = System.nanoTime();
      Status st = s.check();
      long t = System.nanoTime() - t0;
      Status want = p.sat ? Status.SATISFIABLE : Status.UNSATISFIABLE;
      if (st != want) throw new IllegalStateException(p.name + ": Z3 answered " + st);
      return t;
    }
  }

  public static void main(String[] args) throws Exception {
    Harness h = Harness.fromProperties(Path.of(args[0]));
    int steps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    String only = System.getProperty("bench.only", "");
    h.note("z3.version", Version.getFullVersion().replace('\t', ' '));
    String trial = System.getProperty("bench.termTrial", "");
    if (!trial.isEmpty()) {
      // The same scheme as the bridge: warm-up, then one trial in this process.
      int warmSteps = Math.min(steps, 50_000);
      h.singleTrial("terms." + trial + ".z3java", steps, 5,
          () -> buildTerms(trial, warmSteps, "w"), () -> buildTerms(trial, steps, ""));
      return;
    }
    if (only.isEmpty() || only.contains("solve")) {
      for (Problems.Problem p : Problems.all())
        h.measure("solve." + p.name + ".z3java", 1, 2, () -> solve(p));
    }
  }
}
