package org.tamo_vek.velo_zan.bench;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.nio.file.Path;

/**
 * Everything through quiltbind, in one JVM with the floor measured alongside and Z3's Java API
 * measured side by side (rounds alternating): handle-only exports, model values, the array
 * exports, all-SAT with a Java callback, and solving. Term building runs one trial per process.
 */
final class BridgeBench {
  private BridgeBench() {}

  static long freshEnv() {
    long cfg = msat_create_config();
    long e = msat_create_env(cfg);
    msat_destroy_config(cfg);
    return e;
  }

  static long boolConstant(long e, String name) {
    return msat_make_constant(e, msat_declare_function(e, name, msat_get_bool_type(e)));
  }

  static long intConstant(long e, String name) {
    return msat_make_constant(e, msat_declare_function(e, name, msat_get_integer_type(e)));
  }

  static long[] atoms(long e, int n) {
    long[] a = new long[n];
    for (int i = 0; i < n; ++i) a[i] = boolConstant(e, "p" + i);
    return a;
  }

  /** The fixture of the handle-only calls and their loops, each call inline in its own loop. */
  static final class Handles {
    final long e = freshEnv();
    final long a = boolConstant(e, "a");
    final long b = boolConstant(e, "b");
    final long conj = msat_make_and(e, a, b);
    final long x = msat_make_constant(e, msat_declare_function(e, "x", msat_get_bv_type(e, 32)));
    final long y = msat_make_constant(e, msat_declare_function(e, "y", msat_get_bv_type(e, 32)));

    Handles() {
      if (msat_term_get_arg(conj, 1) != b || msat_term_arity(conj) != 2
          || msat_term_is_and(e, conj) != 1)
        throw new IllegalStateException("the fixture of the handle calls is wrong");
    }

    Harness.Loop loop(String export) {
      switch (export) {
        case "make_true":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_make_true(e);
            return s;
          };
        case "make_and":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_make_and(e, a, b);
            return s;
          };
        case "make_bv_plus":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_make_bv_plus(e, x, y);
            return s;
          };
        case "term_is_and":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_term_is_and(e, conj);
            return s;
          };
        case "term_get_arg":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_term_get_arg(conj, 1);
            return s;
          };
        case "term_arity":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_term_arity(conj);
            return s;
          };
        case "get_bool_type":
          return n -> {
            long s = 0;
            for (int i = 0; i < n; ++i) s += msat_get_bool_type(e);
            return s;
          };
        default:
          throw new IllegalArgumentException("no loop for " + export);
      }
    }
  }

  /** Each handle-only export next to its counterpart in Z3's Java API, rounds alternating. */
  static void handles(Harness h) throws Exception {
    Handles q = new Handles();
    try (Z3Bench.Handles z = new Z3Bench.Handles()) {
      for (String f : Harness.HANDLE_EXPORTS) {
        h.compare(Harness.loop("handle." + f + ".quiltbind", 2_000_000, 1, q.loop(f)),
            Harness.loop("handle." + f + ".z3java", 200_000, 1, z.loop(f)));
      }
    }
    msat_destroy_env(q.e);
  }

  /** msat_get_model_value of an Int next to Z3's Model.eval, in a model of x = 42. */
  static void modelValue(Harness h) throws Exception {
    long cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    long e = msat_create_env(cfg);
    msat_destroy_config(cfg);
    long x = intConstant(e, "x");
    msat_assert_formula(e, msat_make_equal(e, x, msat_make_number(e, "42")));
    if (msat_solve(e) != MSAT_SAT || !msat_term_repr(msat_get_model_value(e, x)).equals("42"))
      throw new IllegalStateException("the bridge gave x another value than 42");
    try (Z3Bench.ModelValue z = new Z3Bench.ModelValue()) {
      h.compare(Harness.loop("model.value.quiltbind", 200_000, 1, n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) s += msat_get_model_value(e, x);
        return s;
      }), Harness.loop("model.value.z3java", 200_000, 1, z.loop()));
    }
    msat_destroy_env(e);
  }

  /** The shapes of Z3Bench.build, step for step, through the bridge. */
  static long build(long e, String shape, int steps) {
    return buildNamed(e, shape, steps, "");
  }

  static long buildNamed(long e, String shape, int steps, String prefix) {
    String b = prefix + "b";
    String x = prefix + "x";
    switch (shape) {
      case "and": {
        long acc = boolConstant(e, b + 0);
        for (int i = 1; i <= steps; ++i) acc = msat_make_and(e, acc, boolConstant(e, b + i));
        return acc;
      }
      case "plus": {
        long acc = intConstant(e, x + 0);
        for (int i = 1; i <= steps; ++i) acc = msat_make_plus(e, acc, intConstant(e, x + i));
        return acc;
      }
      case "leq": {
        long prev = intConstant(e, x + 0);
        long last = prev;
        for (int i = 1; i <= steps; ++i) {
          long c = intConstant(e, x + i);
          last = msat_make_leq(e, prev, c);
          prev = c;
        }
        return last;
      }
      default:
        throw new IllegalArgumentException("unknown shape " + shape);
    }
  }

  /**
   * One building trial in this process, timing the building alone: neither environment is
   * destroyed, the process ends right after (BridgeMemory times the teardown).
   */
  static void termTrial(Harness h, String shape, int steps) throws Exception {
    // Five rounds of 50 000 steps are 10^6 calls of the bridge (type, declare, constant, apply).
    // Each round builds in an environment of its own, destroyed after it, with the names of
    // the round before, as Z3Bench warms up: the trial then starts from the same heap and the
    // same table of Z3's names on both sides, not beside everything the warm-up built.
    int warmSteps = Math.min(steps, 50_000);
    h.singleTrial("terms." + shape + "." + steps + ".quiltbind", steps, 5, () -> {
      long warmEnv = freshEnv();
      Harness.sink ^= buildNamed(warmEnv, shape, warmSteps, "w");
      msat_destroy_env(warmEnv);
      return 0;
    }, () -> {
      long e = freshEnv();
      long t0 = System.nanoTime();
      long last = build(e, shape, steps);
      long t = System.nanoTime() - t0;
      Harness.sink ^= last;
      return t;
    });
  }

  /**
   * The array exports, each beside the same engine call made straight from Java with only the
   * floor's conversions (Direct) on the same environment and arrays, and beside Z3's Java API.
   */
  static void arrays(Harness h) throws Exception {
    loadDirect();
    for (int size : new int[] {10, 1_000, 100_000}) {
      long e = freshEnv();
      long[] lits = atoms(e, size);
      if (msat_solve_with_assumptions(e, lits, size) != MSAT_SAT
          || Direct.solveWithAssumptions(e, lits) != MSAT_SAT)
        throw new IllegalStateException("the assumptions alone should be satisfiable");
      int calls = Math.max(5, 20_000 / size);
      try (Z3Bench.Arrays z = new Z3Bench.Arrays(size)) {
        h.compare(Harness.loop("array.solve_with_assumptions." + size + ".quiltbind", calls, size,
            n -> {
              long s = 0;
              for (int i = 0; i < n; ++i) s += msat_solve_with_assumptions(e, lits, size);
              return s;
            }), Harness.loop("array.solve_with_assumptions." + size + ".direct", calls, size,
            n -> {
              long s = 0;
              for (int i = 0; i < n; ++i) s += Direct.solveWithAssumptions(e, lits);
              return s;
            }), Harness.loop("array.solve_with_assumptions." + size + ".z3java", calls, size,
            z.solveWithAssumptions()));
      }
      msat_destroy_env(e);
    }
    for (int size : new int[] {10, 1_000, 65_535}) {
      long e = freshEnv();
      long[] args = atoms(e, size);
      long[] params = new long[size];
      java.util.Arrays.fill(params, msat_get_bool_type(e));
      long f = msat_declare_function(e, "f",
          msat_get_function_type(e, params, size, msat_get_bool_type(e)));
      long app = msat_make_term(e, f, args);
      if (msat_term_arity(app) != size || msat_term_get_arg(app, size - 1) != args[size - 1]
          || Direct.makeTerm(e, f, args) != app)
        throw new IllegalStateException("msat_make_term built the wrong application");
      int calls = FloorBench.callsFor(size) / 20 + 5;
      try (Z3Bench.Arrays z = new Z3Bench.Arrays(size)) {
        h.compare(Harness.loop("array.make_term." + size + ".quiltbind", calls, size, n -> {
          long s = 0;
          for (int i = 0; i < n; ++i) s += msat_make_term(e, f, args);
          return s;
        }), Harness.loop("array.make_term." + size + ".direct", calls, size, n -> {
          long s = 0;
          for (int i = 0; i < n; ++i) s += Direct.makeTerm(e, f, args);
          return s;
        }), Harness.loop("array.make_term." + size + ".z3java", calls, size, z.makeTerm()));
      }
      msat_destroy_env(e);
    }
    for (int size : new int[] {10, 1_000, 100_000}) {
      long e = freshEnv();
      long[] formulas = atoms(e, size);
      for (long t : formulas) msat_assert_formula(e, t);
      long[] back = msat_get_asserted_formulas(e);
      long[] direct = Direct.getAssertedFormulas(e);
      if (back.length != size || back[size - 1] != formulas[size - 1]
          || !java.util.Arrays.equals(back, direct))
        throw new IllegalStateException("msat_get_asserted_formulas answered the wrong array");
      int calls = FloorBench.callsFor(size) / 4 + 5;
      try (Z3Bench.Arrays z = new Z3Bench.Arrays(size)) {
        h.compare(Harness.loop("array.get_asserted_formulas." + size + ".quiltbind", calls, size,
            n -> {
              long s = 0;
              for (int i = 0; i < n; ++i) s += msat_get_asserted_formulas(e).length;
              return s;
            }), Harness.loop("array.get_asserted_formulas." + size + ".direct", calls, size,
            n -> {
              long s = 0;
              for (int i = 0; i < n; ++i) s += Direct.getAssertedFormulas(e).length;
              return s;
            }), Harness.loop("array.get_asserted_formulas." + size + ".z3java",
            // Z3's Java API makes an object per element: fewer calls keep its trials short.
            Math.max(2, calls / 5), size, z.assertions()));
      }
      msat_destroy_env(e);
    }
  }

  /** Quiltbind first (its class loads it), so that Direct shares its libmathsat.so. */
  static void loadDirect() {
    if (msat_get_version() == null) throw new IllegalStateException("no engine version");
    Direct.load();
  }

  /**
   * All-SAT through the bridge, each model delivered to a Java callback, beside the same
   * enumeration made straight from Java with the models counted in C (Direct), rounds
   * alternating in this JVM: the difference per model is what delivering a model costs.
   */
  static void allSat(Harness h, int atomCount) throws Exception {
    loadDirect();
    final long expected = 1L << atomCount;
    long[] count = new long[1];
    AllSatModelCallback cb = model -> {
      count[0] += model.length;
    };
    h.compare(new Harness.Side("allsat." + atomCount + ".quiltbind", expected, 1, () -> {
      long e = freshEnv();
      try {
        long[] important = atoms(e, atomCount);
        count[0] = 0;
        long t0 = System.nanoTime();
        int models = msat_all_sat(e, important, atomCount, cb);
        long t = System.nanoTime() - t0;
        if (models != expected || count[0] != expected * atomCount)
          throw new IllegalStateException("all-SAT delivered " + models + " models");
        return t;
      } finally {
        msat_destroy_env(e);
      }
    }), new Harness.Side("allsat." + atomCount + ".direct", expected, 1, () -> {
      long e = freshEnv();
      try {
        long[] important = atoms(e, atomCount);
        long t0 = System.nanoTime();
        long models = Direct.allSat(e, important);
        long t = System.nanoTime() - t0;
        if (models != expected)
          throw new IllegalStateException("all-SAT in C counted " + models + " models");
        return t;
      } finally {
        msat_destroy_env(e);
      }
    }));
  }

  /**
   * Each problem through the bridge, through the engine called straight from Java (Direct) and
   * through Z3's Java API, rounds alternating: the bridge's share of a check is judged against
   * the engine's check in this JVM, after the same other work, not against a C process that
   * checks the same problem back to back.
   */
  static void solving(Harness h) throws Exception {
    loadDirect();
    for (Problems.Problem p : Problems.all()) {
      h.compare(new Harness.Side("solve." + p.name + ".quiltbind", 1, 1,
                    () -> timedCheck(p, "the bridge", e -> msat_solve(e))),
          new Harness.Side("solve." + p.name + ".direct", 1, 1,
              () -> timedCheck(p, "the engine from Java", Direct::solve)),
          new Harness.Side("solve." + p.name + ".z3java", 1, 2, () -> Z3Bench.solve(p)));
    }
  }

  /** Parses and asserts p in a fresh environment, then times the check alone. */
  static long timedCheck(Problems.Problem p, String who, java.util.function.LongToIntFunction check) {
    long e = freshEnv();
    try {
      msat_assert_formula(e, msat_from_smtlib2(e, p.text));
      long t0 = System.nanoTime();
      int r = check.applyAsInt(e);
      long t = System.nanoTime() - t0;
      if (r != (p.sat ? MSAT_SAT : MSAT_UNSAT))
        throw new IllegalStateException(p.name + ": " + who + " answered " + r);
      return t;
    } finally {
      msat_destroy_env(e);
    }
  }

  public static void main(String[] args) throws Exception {
    Harness h = Harness.fromProperties(Path.of(args[0]));
    int steps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    String only = System.getProperty("bench.only", "");
    String trial = System.getProperty("bench.termTrial", "");
    if (!trial.isEmpty()) {
      termTrial(h, trial, steps);
      return;
    }
    if (only.isEmpty() || only.contains("floor")) {
      Floor.load();
      FloorBench.run(h);
    }
    h.note("z3.version", Z3Bench.version());
    if (only.isEmpty() || only.contains("handle")) handles(h);
    if (only.isEmpty() || only.contains("model")) modelValue(h);
    if (only.isEmpty() || only.contains("array")) arrays(h);
    if (only.isEmpty() || only.contains("allsat")) allSat(h, 16);
    if (only.isEmpty() || only.contains("solve")) solving(h);
  }
}
