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

  /** Records the size before, right after the build, and after asking the JVM to collect. */
  static void report(Harness h, String side, long beforeKb, long afterKb) throws Exception {
    System.gc();
    System.gc();
    Thread.sleep(200);
    long collectedKb = residentKb();
    h.note("memory." + side + ".before_kb", Long.toString(beforeKb));
    h.note("memory." + side + ".after_kb", Long.toString(afterKb));
    h.note("memory." + side + ".after_gc_kb", Long.toString(collectedKb));
  }
}
