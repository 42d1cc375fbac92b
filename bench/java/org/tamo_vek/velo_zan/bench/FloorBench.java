package org.tamo_vek.velo_zan.bench;

import java.nio.file.Path;

/** The floor: what the cheapest JNI call and the bare array conversions cost here. */
final class FloorBench {
  private FloorBench() {}

  // 65 535 is the largest argument list msat_make_term takes from this engine.
  static final int[] SIZES = {10, 1_000, 65_535, 100_000};

  /** Calls per trial so that each trial lasts long enough to time well. */
  static int callsFor(int elements) {
    return Math.max(20, 2_000_000 / Math.max(1, elements));
  }

  static long[] ascending(int n) {
    long[] a = new long[n];
    for (int i = 0; i < n; ++i) a[i] = i + 1;
    return a;
  }

  static void run(Harness h) throws Exception {
    h.measureLoop("floor.empty", 2_000_000, 1, n -> {
      for (int i = 0; i < n; ++i) Floor.empty();
      return n;
    });
    for (int size : SIZES) {
      long[] in = ascending(size);
      if (Floor.elementsIn(in) != size || Floor.regionIn(in) != size)
        throw new IllegalStateException("floor copy is short");
      // The exports' sequence and the bare region copy, alternately.
      h.compare(Harness.loop("floor.in." + size, callsFor(size), size, n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) s += Floor.elementsIn(in);
        return s;
      }), Harness.loop("floor.region." + size, callsFor(size), size, n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) s += Floor.regionIn(in);
        return s;
      }));
      long[] out = Floor.newArrayOut(size);
      if (out.length != size || out[size - 1] != size - 1)
        throw new IllegalStateException("floor array out is wrong");
      h.measureLoop("floor.out." + size, callsFor(size), size, n -> {
        long s = 0;
        for (int i = 0; i < n; ++i) s += Floor.newArrayOut(size).length;
        return s;
      });
    }
  }

  public static void main(String[] args) throws Exception {
    Floor.load();
    run(Harness.fromProperties(Path.of(args[0])));
  }
}
