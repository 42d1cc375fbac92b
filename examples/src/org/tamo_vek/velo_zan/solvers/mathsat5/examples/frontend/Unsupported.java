package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

/** A well-formed command or option that this solver does not provide: answered unsupported. */
final class Unsupported extends Exception {
  private static final long serialVersionUID = 1L;

  Unsupported(String what) {
    super(what);
  }
}
