package org.tamo_vek.velo_zan.bench;

/**
 * The natives of libqbdirect.so: the engine's array calls with nothing around them but the
 * floor's conversions. Loaded after quiltbind, so that both use the one libmathsat.so already
 * in the process (a handle of quiltbind's is then a handle here too).
 */
final class Direct {
  private Direct() {}

  static void load() {
    String path = System.getProperty("qbdirect.library");
    if (path != null) System.load(path);
    else System.loadLibrary("qbdirect");
  }

  /** msat_solve_with_assumptions; -2 when the copy found no memory. */
  static native int solveWithAssumptions(long env, long[] assumptions);

  /** msat_make_term; 0 when the copy found no memory. */
  static native long makeTerm(long env, long decl, long[] args);

  /** msat_get_asserted_formulas; null on failure. */
  static native long[] getAssertedFormulas(long env);
}
