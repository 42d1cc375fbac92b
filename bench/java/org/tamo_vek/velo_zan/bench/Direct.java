package org.tamo_vek.velo_zan.bench;

/**
 * The natives of libqbdirect.so: the engine's calls with nothing around them but the floor's
 * conversions. Loaded after quiltbind, so that both use the one libmathsat.so already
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

  /** msat_solve. */
  static native int solve(long env);

  /**
   * msat_all_sat over the important atoms, each model counted in C and delivered nowhere: the
   * number of models, or msat_all_sat's failure (-1; -2 when the copy found no memory).
   */
  static native long allSat(long env, long[] important);
}
