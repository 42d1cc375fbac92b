package org.tamo_vek.velo_zan.bench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Joins the results of every run (lines of key, median, min, trials) into one Markdown table
 * with the targets judged on the medians of this run. A missing measurement shows as "n/a"
 * and its target as "not measured", never as met.
 */
final class Report {
  private final Map<String, double[]> values = new LinkedHashMap<>();
  private final Map<String, String> texts = new LinkedHashMap<>();
  private final List<String> failures = new ArrayList<>();
  private final StringBuilder out = new StringBuilder();
  private int met;
  private int missed;
  private int unmeasured;

  private final Map<String, List<Double>> samples = new LinkedHashMap<>();

  void read(Path file) throws IOException {
    if (!Files.exists(file)) return;
    for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
      String[] f = line.split("\t");
      if (f.length < 4) continue;
      if (f[0].startsWith("failed.")) {
        failures.add(f[0].substring("failed.".length()));
        continue;
      }
      if (f[0].startsWith("trial:")) {
        String key = f[0].substring("trial:".length());
        samples.computeIfAbsent(key, k -> new ArrayList<>()).add(Double.parseDouble(f[1]));
        double[] all = samples.get(key).stream().mapToDouble(Double::doubleValue).toArray();
        double least = java.util.Arrays.stream(all).min().getAsDouble();
        values.put(key, new double[] {Harness.median(all), least});
        continue;
      }
      try {
        values.put(f[0], new double[] {Double.parseDouble(f[1]), Double.parseDouble(f[2])});
      } catch (NumberFormatException notANumber) {
        texts.put(f[0], f[1]);
      }
    }
  }

  Double median(String key) {
    double[] v = values.get(key);
    return v == null ? null : v[0];
  }

  Double min(String key) {
    double[] v = values.get(key);
    return v == null ? null : v[1];
  }

  String text(String key) {
    return texts.getOrDefault(key, "n/a");
  }

  static String fmt(Double v) {
    if (v == null) return "n/a";
    double a = Math.abs(v);
    if (a >= 1000) return String.format("%,.0f", v);
    if (a >= 100) return String.format("%.0f", v);
    if (a >= 10) return String.format("%.1f", v);
    return String.format("%.2f", v);
  }

  /** "median (min)" of a key, the way every timing cell reads. */
  String cell(String key, double scale) {
    Double m = median(key);
    Double n = min(key);
    if (m == null) return "n/a";
    return fmt(m / scale) + " (" + fmt(n / scale) + ")";
  }

  static Double minus(Double a, Double b) {
    return a == null || b == null ? null : a - b;
  }

  String verdict(Double value, Double limit, boolean atMost) {
    if (value == null || limit == null) {
      ++unmeasured;
      return "not measured";
    }
    boolean ok = atMost ? value <= limit : value >= limit;
    if (ok) ++met;
    else ++missed;
    return ok ? "met" : "**missed**";
  }

  void row(Object... cells) {
    out.append('|');
    for (Object c : cells) out.append(' ').append(c).append(" |");
    out.append('\n');
  }

  void header(String title, String... columns) {
    out.append("\n### ").append(title).append("\n\n");
    row((Object[]) columns);
    out.append('|');
    for (int i = 0; i < columns.length; ++i) out.append("---|");
    out.append('\n');
  }

  String build() {
    out.append("Each timing is median (minimum) of the repetitions; targets are judged on the"
        + " medians.\n");

    header("Floor (libqbfloor.so, ns)", "sequence", "10", "1 000", "65 535", "100 000");
    row("empty static native, per call", cell("floor.empty", 1), "", "", "");
    row("elements in, per element", cell("floor.in.10", 1), cell("floor.in.1000", 1),
        cell("floor.in.65535", 1), cell("floor.in.100000", 1));
    row("new array out, per element", cell("floor.out.10", 1), cell("floor.out.1000", 1),
        cell("floor.out.65535", 1), cell("floor.out.100000", 1));

    header("Handle-only exports (ns per call)", "export", "Java via quiltbind", "C (engine)",
        "bridge cost (Java - C)", "limit: floor + C + 10", "target");
    Double floor = median("floor.empty");
    for (String f : new String[] {"make_true", "make_and", "make_bv_plus", "term_is_and",
        "term_get_arg", "term_arity", "get_bool_type"}) {
      Double java = median("handle." + f + ".java");
      Double c = median("handle." + f + ".c");
      Double limit = floor == null || c == null ? null : floor + c + 10;
      row("msat_" + f, cell("handle." + f + ".java", 1), cell("handle." + f + ".c", 1),
          fmt(minus(java, c)), fmt(limit), verdict(java, limit, true));
    }

    header("Term building, 10^6 steps (ns per step: one new constant and one application)",
        "shape", "quiltbind", "Z3 Java API", "engine in C", "speed-up over Z3 Java", "target ≥ 2×");
    for (String s : new String[] {"and", "plus", "leq"}) {
      Double q = median("terms." + s + ".quiltbind");
      Double z = median("terms." + s + ".z3java");
      Double ratio = q == null || z == null ? null : z / q;
      row(s, cell("terms." + s + ".quiltbind", 1), cell("terms." + s + ".z3java", 1),
          cell("terms." + s + ".c", 1), ratio == null ? "n/a" : String.format("%.2f×", ratio),
          verdict(ratio, 2.0, false));
    }

    header("Array exports (ns per element)", "export", "n", "quiltbind", "C (engine)",
        "bridge cost (Java - C)", "floor", "limit: 1.5 × floor", "target");
    arrayRows("solve_with_assumptions", "in", new int[] {10, 1_000, 100_000});
    arrayRows("make_term", "in", new int[] {10, 1_000, 65_535});
    arrayRows("get_asserted_formulas", "out", new int[] {10, 1_000, 100_000});

    header("All-SAT, 16 free atoms, 2^16 models (ns per model)", "side", "per model",
        "models per second", "bridge cost per model", "target ≤ 1 000 ns");
    Double q = median("allsat.16.quiltbind");
    Double c = median("allsat.16.c");
    Double cost = minus(q, c);
    row("quiltbind, Java callback", cell("allsat.16.quiltbind", 1), perSecond(q), fmt(cost),
        verdict(cost, 1000.0, true));
    row("engine in C, C callback", cell("allsat.16.c", 1), perSecond(c), "", "");

    header("Solving (ms per check; parsing excluded)", "problem", "quiltbind", "engine in C",
        "Z3 Java API", "quiltbind / C", "target ≤ 1.05");
    for (Problems.Problem p : Problems.all()) {
      String k = "solve." + p.name;
      Double qs = median(k + ".quiltbind");
      Double cs = median(k + ".c");
      Double ratio = qs == null || cs == null ? null : qs / cs;
      row(p.name + (p.sat ? " (sat)" : " (unsat)"), cell(k + ".quiltbind", 1e6),
          cell(k + ".c", 1e6), cell(k + ".z3java", 1e6),
          ratio == null ? "n/a" : String.format("%.3f", ratio), verdict(ratio, 1.05, true));
    }

    header("Engine teardown: msat_destroy_env after an and chain (ms, engine in C)", "steps",
        "teardown", "growth over 500 steps");
    Double t500 = median("teardown.500.c");
    Double t2000 = median("teardown.2000.c");
    row(500, cell("teardown.500.c", 1e6), "");
    row(2000, cell("teardown.2000.c", 1e6),
        t500 == null || t2000 == null ? "n/a" : String.format("%.1f× for 4× the steps", t2000 / t500));

    header("Resident memory, and chain of 10^6 steps in a fresh JVM (MB, VmRSS)", "side",
        "before", "after building", "after System.gc()", "growth");
    for (String side : new String[] {"quiltbind", "z3java"}) {
      Double before = median("memory." + side + ".before_kb");
      Double after = median("memory." + side + ".after_kb");
      Double gc = median("memory." + side + ".after_gc_kb");
      row(side, mb(before), mb(after), mb(gc), mb(minus(after, before)));
    }

    out.append("\nTargets: ").append(met).append(" met, ").append(missed).append(" missed, ")
        .append(unmeasured).append(" not measured.\n");
    if (!failures.isEmpty()) {
      out.append("\nFailed measurements:\n");
      for (String f : failures) out.append("- ").append(f).append('\n');
    }
    return out.toString();
  }

  private void arrayRows(String export, String floorKind, int[] sizes) {
    for (int n : sizes) {
      String k = "array." + export + "." + n;
      Double q = median(k + ".quiltbind");
      Double c = median(k + ".c");
      Double cost = minus(q, c);
      Double floorPer = median("floor." + floorKind + "." + n);
      Double limit = floorPer == null ? null : 1.5 * floorPer;
      String target = n >= 1_000 ? verdict(cost, limit, true) : "(not a target)";
      row("msat_" + export, n, cell(k + ".quiltbind", 1), cell(k + ".c", 1), fmt(cost),
          cell("floor." + floorKind + "." + n, 1), fmt(limit), target);
    }
  }

  private static String perSecond(Double nsPerModel) {
    return nsPerModel == null ? "n/a" : String.format("%,.0f", 1e9 / nsPerModel);
  }

  private static String mb(Double kb) {
    return kb == null ? "n/a" : String.format("%.1f", kb / 1024);
  }

  /** Arguments: the output Markdown file, the machine description, then the result files. */
  public static void main(String[] args) throws IOException {
    Report r = new Report();
    for (int i = 2; i < args.length; ++i) r.read(Path.of(args[i]));
    String table = r.build();
    String machine = Files.exists(Path.of(args[1]))
        ? Files.readString(Path.of(args[1]), StandardCharsets.UTF_8) : "";
    String z3 = r.text("z3.version");
    String doc = "# Benchmark results\n\n" + machine + "- Z3 (Java API): " + z3 + "\n\n" + table;
    Files.writeString(Path.of(args[0]), doc, StandardCharsets.UTF_8);
    System.out.print(table);
  }
}
