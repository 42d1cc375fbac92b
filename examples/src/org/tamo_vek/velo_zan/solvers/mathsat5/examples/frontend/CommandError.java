package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

/** A command that cannot be carried out; answered with (error "...") at the command's place. */
final class CommandError extends Exception {
  private static final long serialVersionUID = 1L;

  CommandError(String message) {
    super(message);
  }
}
