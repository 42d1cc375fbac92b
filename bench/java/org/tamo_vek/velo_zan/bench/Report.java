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

  static Double ratio(Double a, Double b) {
    return a == null || b == null || b == 0 ? null : a / b;
  }

  static String times(Double r) {
    return r == null ? "n/a" : String.format("%.2f×", r);
  }

  /** A ratio and its verdict in one cell: "1.23× met". */
  String judged(Double r, double limit, boolean atMost) {
    return times(r) + " " + verdict(r, limit, atMost);
  }

  private static final String[] SIDES = {"quiltbind", "c", "z3c", "z3java"};

  /** The four timing cells of a key prefix: quiltbind, engine in C, raw Z3 C, Z3 Java. */
  private Object[] sides(String prefix, double scale) {
    Object[] cells = new Object[SIDES.length];
    for (int i = 0; i < SIDES.length; ++i) cells[i] = cell(prefix + "." + SIDES[i], scale);
    return cells;
  }

  private static Object[] concat(Object[]... parts) {
    List<Object> all = new ArrayList<>();
    for (Object[] p : parts) all.addAll(java.util.Arrays.asList(p));
    return all.toArray();
  }

  private static final String SIDE_COLUMNS = "quiltbind|engine in C|raw Z3 C|Z3 Java API";

  private void sideHeader(String title, String first, String... rest) {
    List<String> columns = new ArrayList<>(List.of(first.split("\\|")));
    columns.addAll(List.of(SIDE_COLUMNS.split("\\|")));
    columns.addAll(List.of(rest));
    header(title, columns.toArray(new String[0]));
  }

  String build(int[] stepSizes, int memorySteps) {
    out.append("Each timing is median (minimum) of the repetitions; targets are judged on the"
        + " medians. The sides: quiltbind (Java through the bridge), the engine called from C,"
        + " raw Z3 through its C API as a binding calls it (every kept result Z3_inc_ref'd, the"
        + " error code read after each call), and Z3's own Java API. The two C sides run in one"
        + " process with the repetitions of all benchmarks interleaved at random; the two Java"
        + " sides run in one JVM, in rounds whose order rotates; building, memory and teardown"
        + " run one process per trial, the order of the sides rotating from trial to trial.\n");

    header("Floor (libqbfloor.so, ns)", "sequence", "10", "1 000", "65 535", "100 000");
    row("empty static native, per call", cell("floor.empty", 1), "", "", "");
    floorRow("region in (GetLongArrayRegion), per element: the floor", "region");
    floorRow("elements in (Get/ReleaseLongArrayElements + copy, as the exports), per element",
        "in");
    floorRow("new array out (NewLongArray + SetLongArrayRegion), per element", "out");

    Double floor = median("floor.empty");
    sideHeader("Handle-only calls (ns per call)", "export", "engine / raw Z3 (≤ 1.5×)",
        "bridge over floor: quiltbind − engine − empty native (≤ 10 ns)",
        "quiltbind speed-up over Z3 Java (≥ 5× on make_and)");
    for (String f : Harness.HANDLE_EXPORTS) {
      String k = "handle." + f;
      row(concat(new Object[] {"msat_" + f}, sides(k, 1), new Object[] {
          judged(ratio(median(k + ".c"), median(k + ".z3c")), 1.5, true), bridgeOverFloor(k, floor),
          f.equals("make_and") ? judged(ratio(median(k + ".z3java"), median(k + ".quiltbind")), 5, false)
                               : times(ratio(median(k + ".z3java"), median(k + ".quiltbind")))}));
    }

    sideHeader("Model value of an Int (ns per msat_get_model_value; Z3: Model.eval / Z3_model_eval)",
        "call", "engine / raw Z3 (≤ 1.3×)",
        "bridge over floor (≤ 10 ns)", "quiltbind speed-up over Z3 Java");
    row(concat(new Object[] {"msat_get_model_value"}, sides("model.value", 1), new Object[] {
        judged(ratio(median("model.value.c"), median("model.value.z3c")), 1.3, true),
        bridgeOverFloor("model.value", floor),
        times(ratio(median("model.value.z3java"), median("model.value.quiltbind")))}));

    sideHeader("Term building (ns per step: one new constant and one application)", "shape|steps",
        "engine / raw Z3 (≤ 1.15×)", "quiltbind speed-up over Z3 Java (≥ 1.4× at 10^6)",
        "ceiling: Z3 Java / raw Z3");
    for (int steps : stepSizes) {
      for (String sh : new String[] {"and", "plus", "leq"}) {
        String k = "terms." + sh + "." + steps;
        Double speedUp = ratio(median(k + ".z3java"), median(k + ".quiltbind"));
        row(concat(new Object[] {sh, String.format("%,d", steps)}, sides(k, 1), new Object[] {
            judged(ratio(median(k + ".c"), median(k + ".z3c")), 1.15, true),
            steps == 1_000_000 ? judged(speedUp, 1.4, false) : times(speedUp),
            times(ratio(median(k + ".z3java"), median(k + ".z3c")))}));
      }
    }

    // The bridge's share is judged in the JVM, against the same engine call behind the floor's
    // conversions on the same environment and arrays (rounds alternating): the difference of
    // the two processes' figures carries the engine's run-to-run variation, tens of ns.
    sideHeader("Array calls (ns per element)", "export|n",
        "engine / raw Z3 (≤ 1.3× for make_term)", "bridge: quiltbind − engine",
        "engine behind the floor, in the JVM",
        "bridge over floor: quiltbind − engine behind the floor (≤ 3 ns, n ≥ 1 000)");
    arrayRows("solve_with_assumptions", new int[] {10, 1_000, 100_000});
    arrayRows("make_term", new int[] {10, 1_000, 65_535});
    arrayRows("get_asserted_formulas", new int[] {10, 1_000, 100_000});

    header("All-SAT, 16 free atoms, 2^16 models (ns per model)", "side", "per model",
        "models per second", "over raw Z3", "target");
    // As for the arrays, the bridge's share is judged in the JVM: the enumeration made straight
    // from Java, its models counted in C, beside the bridge's (rounds alternating).
    Double q = median("allsat.16.quiltbind");
    Double d = median("allsat.16.direct");
    Double c = median("allsat.16.c");
    Double z = median("allsat.16.z3c");
    Double cost = minus(q, d);
    row("quiltbind, Java callback", cell("allsat.16.quiltbind", 1), perSecond(q),
        times(ratio(q, z)), "bridge: quiltbind − engine in the JVM " + fmt(cost)
            + " ns per model (≤ 1 000): " + verdict(cost, 1000.0, true));
    row("engine in the JVM, C callback, models not delivered", cell("allsat.16.direct", 1),
        perSecond(d), times(ratio(d, z)), "");
    row("engine in C, C callback", cell("allsat.16.c", 1), perSecond(c), times(ratio(c, z)),
        "quiltbind − engine in C (two processes, not judged): " + fmt(minus(q, c)));
    row("raw Z3 C, the same search, C callback", cell("allsat.16.z3c", 1), perSecond(z), "", "");

    // The C process checks each problem back to back; the JVM alternates the bridge's check with
    // the engine's made straight from Java and with Z3's Java API, so the bridge is judged
    // against the engine in the JVM, after the same other work.
    sideHeader("Solving (ms per check; parsing excluded)", "problem",
        "engine in the JVM (Direct)", "quiltbind / engine in the JVM (≤ 1.05)",
        "quiltbind / engine in C (two processes, not judged)", "engine / raw Z3");
    for (Problems.Problem p : Problems.all()) {
      String k = "solve." + p.name;
      row(concat(new Object[] {p.name + (p.sat ? " (sat)" : " (unsat)")}, sides(k, 1e6),
          new Object[] {cell(k + ".direct", 1e6),
              judged(ratio(median(k + ".quiltbind"), median(k + ".direct")), 1.05, true),
              times(ratio(median(k + ".quiltbind"), median(k + ".c"))),
              times(ratio(median(k + ".c"), median(k + ".z3c")))}));
    }

    String n = Integer.toString(memorySteps);
    String steps = String.format("%,d", memorySteps);
    sideHeader("Teardown after an and chain of " + steps + " steps (ms: msat_destroy_env,"
            + " Z3_dec_ref of every kept result + Z3_del_context, Context.close)", "",
        "engine / raw Z3 (≤ 1.3×)", "quiltbind / Z3 Java");
    row(concat(new Object[] {"teardown"}, sides("teardown." + n, 1e6), new Object[] {
        judged(ratio(median("teardown." + n + ".c"), median("teardown." + n + ".z3c")), 1.3, true),
        times(ratio(median("teardown." + n + ".quiltbind"), median("teardown." + n + ".z3java")))}));

    header("Resident memory, and chain of " + steps + " steps in a fresh process (MB, VmRSS)",
        "side", "before", "after building", "after System.gc()", "growth", "growth ratio",
        "target");
    Double raw = growth(n, "z3c");
    Double java = growth(n, "z3java");
    memoryRow(n, "quiltbind", "quiltbind / Z3 Java", ratio(growth(n, "quiltbind"), java), "");
    memoryRow(n, "c", "engine / raw Z3", ratio(growth(n, "c"), raw), "(≤ 1.1×)");
    memoryRow(n, "z3c", "", null, "");
    memoryRow(n, "z3java", "", null, "");

    makeAndRows();

    out.append("\nTargets: ").append(met).append(" met, ").append(missed).append(" missed, ")
        .append(unmeasured).append(" not measured.\n");
    if (!failures.isEmpty()) {
      out.append("\nFailed measurements:\n");
      for (String f : failures) out.append("- ").append(f).append('\n');
    }
    return out.toString();
  }

  /**
   * msat_make_and once more: instructions per call under valgrind (which load cannot blur)
   * for the engine, raw Z3 and, when the run was given one, a baseline build of the engine,
   * with the baseline's time per call measured in alternation with this build's.
   */
  private void makeAndRows() {
    Double here = median("entry.make_and.this");
    Double before = median("entry.make_and.baseline");
    Double instr = median("instr.make_and.c");
    Double instrBefore = median("instr.make_and.baseline");
    Double instrRaw = median("instr.make_and.z3c");
    if (here == null && before == null && instr == null) return;
    String label = System.getProperty("bench.baseline.label", "baseline");
    header("msat_make_and: instructions per call (valgrind) and, against a baseline build, time"
        + " per call (engine in C, one process per sample, alternating)", "engine",
        "instructions per call", "ns per call", "over raw Z3");
    row("this build", fmt(instr), cell("entry.make_and.this", 1), times(ratio(instr, instrRaw)));
    if (before != null || instrBefore != null) {
      row(label, fmt(instrBefore), cell("entry.make_and.baseline", 1),
          times(ratio(instrBefore, instrRaw)));
      row("this build − " + label, fmt(minus(instr, instrBefore)), fmt(minus(here, before)), "");
    }
    row("raw Z3 C", fmt(instrRaw), "", "");
  }

  private void floorRow(String label, String kind) {
    row(label, cell("floor." + kind + ".10", 1), cell("floor." + kind + ".1000", 1),
        cell("floor." + kind + ".65535", 1), cell("floor." + kind + ".100000", 1));
  }

  /** quiltbind − engine − the empty native call, judged against 10 ns. */
  private String bridgeOverFloor(String key, Double floor) {
    Double over = minus(minus(median(key + ".quiltbind"), median(key + ".c")), floor);
    return fmt(over) + " " + verdict(over, 10.0, true);
  }

  private Double growth(String n, String side) {
    return minus(median("memory." + n + "." + side + ".after_kb"),
        median("memory." + n + "." + side + ".before_kb"));
  }

  private void memoryRow(String n, String side, String what, Double r, String limit) {
    String k = "memory." + n + "." + side;
    String label = side.equals("c") ? "engine in C" : side.equals("z3c") ? "raw Z3 C"
        : side.equals("z3java") ? "Z3 Java API" : "quiltbind";
    String judged = r == null ? "" : what + " " + times(r);
    String target = limit.isEmpty() ? "" : limit + " " + verdict(r, 1.1, true);
    // The C sides have no collector to ask.
    String collected = side.equals("c") || side.equals("z3c") ? "" : mb(median(k + ".after_gc_kb"));
    row(label, mb(median(k + ".before_kb")), mb(median(k + ".after_kb")), collected,
        mb(growth(n, side)), judged, target);
  }

  private void arrayRows(String export, int[] sizes) {
    for (int n : sizes) {
      String k = "array." + export + "." + n;
      Double bridge = minus(median(k + ".quiltbind"), median(k + ".c"));
      Double over = minus(median(k + ".quiltbind"), median(k + ".direct"));
      Double engineRatio = ratio(median(k + ".c"), median(k + ".z3c"));
      row(concat(new Object[] {"msat_" + export, String.format("%,d", n)}, sides(k, 1),
          new Object[] {export.equals("make_term") && n >= 1_000 ? judged(engineRatio, 1.3, true)
                                                                 : times(engineRatio),
              fmt(bridge), cell(k + ".direct", 1),
              n >= 1_000 ? fmt(over) + " " + verdict(over, 3.0, true) : fmt(over)}));
    }
  }

  private static String perSecond(Double nsPerModel) {
    return nsPerModel == null ? "n/a" : String.format("%,.0f", 1e9 / nsPerModel);
  }

  private static String mb(Double kb) {
    return kb == null ? "n/a" : String.format("%.1f", kb / 1024);
  }

  /**
   * Arguments: the output Markdown file, the machine description, then the result files;
   * -Dbench.steps.list gives the building sizes and -Dbench.steps the memory trials' size.
   */
  public static void main(String[] args) throws IOException {
    Report r = new Report();
    for (int i = 2; i < args.length; ++i) r.read(Path.of(args[i]));
    int[] steps = java.util.Arrays.stream(System.getProperty("bench.steps.list", "1000000")
        .trim().split("\\s+")).mapToInt(Integer::parseInt).toArray();
    int memorySteps = Integer.parseInt(System.getProperty("bench.steps", "1000000"));
    String table = r.build(steps, memorySteps);
    String machine = Files.exists(Path.of(args[1]))
        ? Files.readString(Path.of(args[1]), StandardCharsets.UTF_8) : "";
    String z3 = r.text("z3.version");
    String doc = "# Benchmark results\n\n" + machine + "- Z3 (Java API): " + z3 + "\n\n" + table;
    Files.writeString(Path.of(args[0]), doc, StandardCharsets.UTF_8);
    System.out.print(table);
  }
}
