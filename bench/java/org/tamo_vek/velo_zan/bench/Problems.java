package org.tamo_vek.velo_zan.bench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The solving workload as SMT-LIB 2 text, so the bridge, the engine in C and Z3's Java API
 * all read exactly the same problems. Each is built from a fixed seed; its expected answer is
 * known by construction and checked by every side.
 */
final class Problems {
  static final class Problem {
    final String name;
    final boolean sat;
    final String text;

    Problem(String name, boolean sat, String text) {
      this.name = name;
      this.sat = sat;
      this.text = text;
    }
  }

  private Problems() {}

  /** A linear congruential generator, the same on every machine and every JDK. */
  static final class Lcg {
    private long state;

    Lcg(long seed) {
      state = seed;
    }

    int next(int bound) {
      state = state * 6364136223846793005L + 1442695040888963407L;
      return (int) Long.remainderUnsigned(state >>> 17, bound);
    }
  }

  static List<Problem> all() {
    List<Problem> list = new ArrayList<>();
    list.add(new Problem("php-sat", true, pigeonhole(40, 40)));
    list.add(new Problem("php-unsat", false, pigeonhole(9, 8)));
    list.add(new Problem("bv-sat", true, bvFactor(65_521L, 65_519L, true)));
    list.add(new Problem("bv-unsat", false, bvFactor(1_000_003L, 1L, false)));
    list.add(new Problem("lia-sat", true, linear("Int", 11, 22, 7, true)));
    list.add(new Problem("lia-unsat", false, linear("Int", 14, 28, 7, false)));
    list.add(new Problem("lra-sat", true, linear("Real", 14, 28, 11, true)));
    list.add(new Problem("lra-unsat", false, linear("Real", 14, 28, 11, false)));
    return list;
  }

  /** Pigeons into holes, each pigeon in some hole, no two in one: sat iff pigeons <= holes. */
  static String pigeonhole(int pigeons, int holes) {
    StringBuilder b = new StringBuilder();
    for (int i = 0; i < pigeons; ++i)
      for (int j = 0; j < holes; ++j) b.append("(declare-fun p_").append(i).append('_').append(j)
          .append(" () Bool)\n");
    for (int i = 0; i < pigeons; ++i) {
      b.append("(assert (or");
      for (int j = 0; j < holes; ++j) b.append(" p_").append(i).append('_').append(j);
      b.append("))\n");
    }
    for (int j = 0; j < holes; ++j)
      for (int i = 0; i < pigeons; ++i)
        for (int k = i + 1; k < pigeons; ++k)
          b.append("(assert (or (not p_").append(i).append('_').append(j).append(") (not p_")
              .append(k).append('_').append(j).append(")))\n");
    return b.toString();
  }

  /**
   * x * y = n over 64-bit vectors with x, y in (1, 2^32): sat when n = a * b is composite,
   * unsat when the caller passes a prime as a (and b = 1).
   */
  static String bvFactor(long a, long b, boolean composite) {
    long n = a * b;
    StringBuilder s = new StringBuilder();
    s.append("(declare-fun x () (_ BitVec 64))\n(declare-fun y () (_ BitVec 64))\n");
    s.append("(assert (bvult x #x0000000100000000))\n");
    s.append("(assert (bvult y #x0000000100000000))\n");
    s.append("(assert (bvugt x (_ bv1 64)))\n(assert (bvugt y (_ bv1 64)))\n");
    s.append("(assert (= (bvmul x y) (_ bv").append(n).append(" 64)))\n");
    if (!composite) {
      for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) throw new IllegalArgumentException(n + " is not prime");
    }
    return s.toString();
  }

  /**
   * A random system over vars variables in [0, 20]: rows inequalities sum c_i x_i <= r, each
   * right side chosen so that a hidden point satisfies it. Unsat adds the negation of a
   * positive combination of all rows, which every point of the system satisfies, so the solver
   * has to find that combination (no single row or pair shows it).
   */
  static String linear(String sort, int vars, int rows, long seed, boolean sat) {
    Lcg g = new Lcg(seed);
    int[] hidden = new int[vars];
    for (int i = 0; i < vars; ++i) hidden[i] = g.next(21);
    StringBuilder s = new StringBuilder();
    for (int i = 0; i < vars; ++i) {
      s.append("(declare-fun x").append(i).append(" () ").append(sort).append(")\n");
      s.append("(assert (<= 0 x").append(i).append("))\n");
      s.append("(assert (<= x").append(i).append(" 20))\n");
    }
    long[] combined = new long[vars];
    long combinedRhs = 0;
    for (int r = 0; r < rows; ++r) {
      int[] c = new int[vars];
      long value = 0;
      for (int i = 0; i < vars; ++i) {
        c[i] = g.next(21) - 10;
        value += (long) c[i] * hidden[i];
      }
      long rhs = value + g.next(3);
      appendRow(s, c, "<=", rhs);
      int lambda = g.next(5) + 1;
      for (int i = 0; i < vars; ++i) combined[i] += (long) lambda * c[i];
      combinedRhs += lambda * rhs;
    }
    if (!sat) {
      int[] c = new int[vars];
      for (int i = 0; i < vars; ++i) c[i] = Math.toIntExact(combined[i]);
      appendRow(s, c, ">=", combinedRhs + 1);
    }
    return s.toString();
  }

  private static void appendRow(StringBuilder s, int[] c, String op, long rhs) {
    s.append("(assert (").append(op).append(" (+");
    for (int i = 0; i < c.length; ++i) {
      s.append(" (* ").append(number(c[i])).append(" x").append(i).append(')');
    }
    s.append(") ").append(number(rhs)).append("))\n");
  }

  private static String number(long v) {
    return v < 0 ? "(- " + (-v) + ")" : Long.toString(v);
  }

  /** Writes each problem as NAME.smt2 with its expected answer in NAME.expect. */
  public static void main(String[] args) throws IOException {
    Path dir = Path.of(args[0]);
    Files.createDirectories(dir);
    for (Problem p : all()) {
      Files.writeString(dir.resolve(p.name + ".smt2"), p.text, StandardCharsets.UTF_8);
      Files.writeString(dir.resolve(p.name + ".expect"), p.sat ? "sat\n" : "unsat\n");
    }
  }
}
