package org.tamo_vek.velo_zan.solvers.mathsat5.stress;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * What the stress programs share: their figures, memory readings, small solver set-ups, and
 * the one way each program ends (exit status 0 when every check held, 1 otherwise).
 */
final class Stress {
  private Stress() {}

  /** Reads an integer system property, so that a long or a quick run is a flag away. */
  static int count(String property, int fallback) {
    return Integer.getInteger("stress." + property, fallback);
  }

  /** Prints a figure of the run in one greppable line. */
  static void figure(String name, Object value) {
    System.out.println("FIGURE " + name + " = " + value);
    System.out.flush();
  }

  static void note(String text) {
    System.out.println(text);
    System.out.flush();
  }

  static void check(boolean ok, String what) {
    if (!ok) throw new AssertionError(what);
  }

  /** Resident memory of the process in KiB, as the kernel counts it. */
  static long rssKib() {
    try {
      for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
        if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
      }
    } catch (IOException e) {
      throw new AssertionError("cannot read /proc/self/status: " + e);
    }
    throw new AssertionError("no VmRSS line in /proc/self/status");
  }

  /** Bytes of Java heap in use once the collector has run. */
  static long heapAfterGc() {
    Runtime rt = Runtime.getRuntime();
    for (int i = 0; i < 3; i++) {
      System.gc();
      try {
        Thread.sleep(20);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    return rt.totalMemory() - rt.freeMemory();
  }

  /**
   * Readings of resident memory (and Java heap) taken along a long loop. The first reading is
   * the baseline, taken after a warm-up in which caches, the JIT and the solver settle; memory
   * is flat when no later reading exceeds it by more than the allowance.
   */
  static final class MemoryTrace {
    private final String name;
    private final long allowanceKib;
    private final List<Long> rss = new ArrayList<>();
    private final List<Long> heap = new ArrayList<>();

    MemoryTrace(String name, long allowanceKib) {
      this.name = name;
      this.allowanceKib = allowanceKib;
    }

    void sample() {
      heap.add(heapAfterGc() / 1024);
      rss.add(rssKib());
    }

    /** Prints the readings and fails when resident memory or the heap grew past the allowance. */
    void requireFlat() {
      check(rss.size() >= 2, name + ": fewer than two memory readings");
      figure(name + ".rss_kib", rss);
      figure(name + ".heap_kib", heap);
      long rssGrowth = rss.get(rss.size() - 1) - rss.get(0);
      long heapGrowth = heap.get(heap.size() - 1) - heap.get(0);
      figure(name + ".rss_growth_kib", rssGrowth);
      figure(name + ".heap_growth_kib", heapGrowth);
      check(rssGrowth <= allowanceKib,
          name + ": resident memory grew by " + rssGrowth + " KiB (allowed " + allowanceKib + ")");
      check(heapGrowth <= allowanceKib,
          name + ": the Java heap grew by " + heapGrowth + " KiB (allowed " + allowanceKib + ")");
    }
  }

  /** An environment with these options (name, value, name, value...); the configuration is gone. */
  static long environment(String... options) {
    long cfg = msat_create_config();
    try {
      for (int i = 0; i + 1 < options.length; i += 2) {
        check(msat_set_option(cfg, options[i], options[i + 1]) == 0,
            "option " + options[i] + "=" + options[i + 1] + " refused");
      }
      return msat_create_env(cfg);
    } finally {
      msat_destroy_config(cfg);
    }
  }

  static long boolVar(long env, String name) {
    return msat_make_constant(env, msat_declare_function(env, name, msat_get_bool_type(env)));
  }

  static long intVar(long env, String name) {
    return msat_make_constant(env, msat_declare_function(env, name, msat_get_integer_type(env)));
  }

  /**
   * Ends the JVM with a failure unless interrupted within millis: a native call that never
   * returns cannot be stopped from Java, and waiting for the ctest timeout says less.
   */
  static Thread watchdog(long millis, String message) {
    Thread t =
        new Thread(
            () -> {
              try {
                Thread.sleep(millis);
              } catch (InterruptedException e) {
                return;
              }
              System.out.println("FAIL " + message);
              System.out.flush();
              Runtime.getRuntime().halt(1);
            },
            "watchdog");
    t.setDaemon(true);
    t.start();
    return t;
  }

  interface Body {
    void run() throws Throwable;
  }

  /** Runs a stress program: prints PASS or FAIL with the reason and ends the JVM accordingly. */
  static void main(String name, Body body) {
    long start = System.nanoTime();
    int status;
    try {
      body.run();
      status = 0;
    } catch (Throwable t) {
      System.out.println("FAIL " + name + ": " + t);
      t.printStackTrace(System.out);
      status = 1;
    }
    figure(name + ".seconds", String.format("%.1f", (System.nanoTime() - start) / 1e9));
    if (status == 0) System.out.println("PASS " + name);
    System.out.flush();
    System.exit(status);
  }
}
