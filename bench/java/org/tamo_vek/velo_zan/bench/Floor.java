package org.tamo_vek.velo_zan.bench;

/** The natives of libqbfloor.so: the cheapest possible JNI call and array conversions. */
final class Floor {
  private Floor() {}

  static void load() {
    String path = System.getProperty("qbfloor.library");
    if (path != null) System.load(path);
    else System.loadLibrary("qbfloor");
  }

  static native void empty();

  /** Copies the array in as an export does; answers the last element copied (0 when empty). */
  static native long elementsIn(long[] array);

  /** Copies the array in with one GetLongArrayRegion; answers the last element copied. */
  static native long regionIn(long[] array);

  /** A fresh array of n elements holding 0 .. n-1, filled from native memory. */
  static native long[] newArrayOut(int n);
}
