package org.tamo_vek.velo_zan.bench;

import com.microsoft.z3.BitVecExpr;
import com.microsoft.z3.BoolExpr;
import com.microsoft.z3.BoolSort;
import com.microsoft.z3.Context;
import com.microsoft.z3.Expr;
import com.microsoft.z3.FuncDecl;
import com.microsoft.z3.IntExpr;
import com.microsoft.z3.Model;
import com.microsoft.z3.Solver;
import com.microsoft.z3.Sort;
import com.microsoft.z3.Status;
import com.microsoft.z3.Version;
import java.nio.file.Path;

/**
 * The comparison side: the same workloads through Z3's own Java API, the calls a user would
 * pick in place of quiltbind. BridgeBench measures its loops side by side with the bridge's.
 */
final class Z3Bench {
  private Z3Bench() {}

  /** Term building of one shape; answers the nanoseconds of the building alone. */
  static long buildTerms(String shape, int steps, String prefix) {
    try (Context ctx = new Context()) {
      long t0 = System.nanoTime();
      Expr<?> last = build(ctx, shape, steps, prefix);
      long t = System.nanoTime() - t0;
      Harness.sink ^= last.getId();
      return t;
    }
  }

  static Expr<?> build(Context ctx, String shape, int steps) {
    return build(ctx, shape, steps, "");
  }

  /**
   * One step makes one fresh constant and one application over it: a chain of and, a chain of
   * sums, or leq of the constant before and this one. Answers the last application.
   */
  static Expr<?> build(Context ctx, String shape, int steps, String prefix) {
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

  /**
   * The handle-only calls of BridgeBench on a fixture of the same shape. Each loop is written
   * out so that the call sits inline in its own loop, as the bridge's loops do.
   */
  static final class Handles implements AutoCloseable {
    final Context ctx = new Context();
    final BoolExpr a = ctx.mkBoolConst("a");
    final BoolExpr b = ctx.mkBoolConst("b");
    final BoolExpr conj = ctx.mkAnd(a, b);
    final BitVecExpr x = ctx.mkBVConst("x", 32);
    final BitVecExpr y = ctx.mkBVConst("y", 32);

    Handles() {
      if (!conj.isAnd() || conj.getNumArgs() != 2 || !conj.getArgs()[1].equals(b))
        throw new IllegalStateException("the Z3 fixture of the handle calls is wrong");
    }

    /** The loop of one export's counterpart; null where Z3's Java API has none. */
    Harness.Loop loop(String export) {
      switch (export) {
        case "make_true":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (ctx.mkTrue() != null) ++s;
            return s;
          };
        case "make_and":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (ctx.mkAnd(a, b) != null) ++s;
            return s;
          };
        case "make_bv_plus":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (ctx.mkBVAdd(x, y) != null) ++s;
            return s;
          };
        case "term_is_and":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (conj.isAnd()) ++s;
            return s;
          };
        case "term_get_arg":
          // The Java API hands out all arguments at once; there is no call for one of them.
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (conj.getArgs()[1] != null) ++s;
            return s;
          };
        case "term_arity":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += conj.getNumArgs();
            return s;
          };
        case "get_bool_type":
          // mkBoolSort asks Z3; getBoolSort answers an object cached in Java.
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) if (ctx.mkBoolSort() != null) ++s;
            return s;
          };
        default:
          return null;
      }
    }

    @Override
    public void close() {
      ctx.close();
    }
  }

  /** The value of x in a model of x = 42, asked again and again. */
  static final class ModelValue implements AutoCloseable {
    final Context ctx = new Context();
    final IntExpr x = ctx.mkIntConst("x");
    final Model model;

    ModelValue() {
      Solver s = ctx.mkSolver();
      BoolExpr fixed = ctx.mkEq(x, ctx.mkInt(42));
      s.add(new BoolExpr[] {fixed});
      if (s.check() != Status.SATISFIABLE) throw new IllegalStateException("x = 42 is unsat");
      model = s.getModel();
      if (!model.eval(x, true).toString().equals("42"))
        throw new IllegalStateException("Z3 gave x another value than 42");
    }

    Harness.Loop loop() {
      return n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) if (model.eval(x, true) != null) ++s;
        return s;
      };
    }

    @Override
    public void close() {
      ctx.close();
    }
  }

  /** The array calls of BridgeBench on n Boolean constants p0 .. p(n-1). */
  static final class Arrays implements AutoCloseable {
    final Context ctx = new Context();
    final BoolExpr[] atoms;
    final Solver solver = ctx.mkSolver();

    Arrays(int n) {
      atoms = new BoolExpr[n];
      for (int i = 0; i < n; ++i) atoms[i] = ctx.mkBoolConst("p" + i);
    }

    Harness.Loop solveWithAssumptions() {
      if (solver.check(atoms) != Status.SATISFIABLE)
        throw new IllegalStateException("the assumptions alone should be satisfiable");
      return n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) if (solver.check(atoms) == Status.SATISFIABLE) ++s;
        return s;
      };
    }

    Harness.Loop makeTerm() {
      Sort[] domain = new Sort[atoms.length];
      java.util.Arrays.fill(domain, ctx.getBoolSort());
      FuncDecl<BoolSort> f = ctx.mkFuncDecl("f", domain, ctx.getBoolSort());
      Expr<?>[] args = atoms;
      if (ctx.mkApp(f, args).getNumArgs() != atoms.length)
        throw new IllegalStateException("mkApp built the wrong application");
      return n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) if (ctx.mkApp(f, args) != null) ++s;
        return s;
      };
    }

    Harness.Loop assertions() {
      solver.add(atoms);
      if (solver.getAssertions().length != atoms.length)
        throw new IllegalStateException("getAssertions answered the wrong array");
      return n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) s += solver.getAssertions().length;
        return s;
      };
    }

    @Override
    public void close() {
      ctx.close();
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

  static String version() {
    return Version.getFullVersion().replace('\t', ' ');
  }

  /** One building trial in this process (-Dbench.termTrial=SHAPE), warmed up as the bridge's. */
  public static void main(String[] args) throws Exception {
    Harness h = Harness.fromProperties(Path.of(args[0]));
    int steps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    String trial = System.getProperty("bench.termTrial", "");
    if (trial.isEmpty()) throw new IllegalArgumentException("-Dbench.termTrial=SHAPE is needed");
    int warmSteps = Math.min(steps, 50_000);
    h.singleTrial("terms." + trial + "." + steps + ".z3java", steps, 5,
        () -> buildTerms(trial, warmSteps, "w"), () -> buildTerms(trial, steps, ""));
  }
}
