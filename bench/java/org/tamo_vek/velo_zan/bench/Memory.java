package org.tamo_vek.velo_zan.bench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Resident memory of this process, for the runs that build terms in a fresh JVM each. */
final class Memory {
  private Memory() {}

  /** VmRSS of /proc/self/status in kB. */
  static long residentKb() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IOException("no VmRSS in /proc/self/status");
  }

  /**
   * Records the size before, right after the build, and after asking the JVM to collect, then
   * times the teardown of what was built.
   */
  static void report(Harness h, String prefix, long beforeKb, long afterKb, Runnable teardown)
      throws Exception {
    System.gc();
    System.gc();
    Thread.sleep(200);
    long collectedKb = residentKb();
    long t0 = System.nanoTime();
    teardown.run();
    long t = System.nanoTime() - t0;
    h.sample("memory." + prefix + ".before_kb", beforeKb);
    h.sample("memory." + prefix + ".after_kb", afterKb);
    h.sample("memory." + prefix + ".after_gc_kb", collectedKb);
    h.sample("teardown." + prefix, t);
  }
}
