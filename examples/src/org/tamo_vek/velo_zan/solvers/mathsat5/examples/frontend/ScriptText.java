package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;
import java.util.function.BiConsumer;
import org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.NamedTermsWrapper;

/**
 * Hands declarations, definitions and assertions to the engine as SMT-LIB text, many commands
 * in one call: the engine reads text with the environment's declarations in scope, so only
 * the definitions (which it does not keep) are given again in front of each batch. A batch
 * that fails is retried command by command, so that the fault is reported at its command.
 */
final class ScriptText {
  /** A declaration, definition or assertion waiting to be read. */
  record Pending(Sexpr command, String text, Scopes.Declared declared, String definition,
      String label, boolean userLabel) {}

  /** A batch read: the assertions' terms, in the order of their commands. */
  record Read(List<Pending> commands, List<Long> assertions) {}

  private final List<Pending> pending = new ArrayList<>();
  private int labels;

  void clear() {
    pending.clear();
  }

  boolean isEmpty() {
    return pending.isEmpty();
  }

  void declare(Sexpr command, Scopes.Declared declared) {
    pending.add(new Pending(command, command.text(), declared, null, null, false));
  }

  /** A command that the engine reads and that adds nothing to the environment. */
  void define(Sexpr command) {
    pending.add(new Pending(command, command.text(), null, command.text(), null, false));
  }

  /** A command the engine keeps by itself (declare-sort, enumerations). */
  void keep(Sexpr command) {
    pending.add(new Pending(command, command.text(), null, null, null, false));
  }

  /** An assertion; unnamed ones get a label of their own to single out their term. */
  void assertion(Sexpr command, Sexpr term, String userLabel) {
    if (userLabel != null) {
      pending.add(new Pending(command, command.text(), null, null, userLabel, true));
      return;
    }
    // Symbols starting with '.' are the solver's own; a script cannot name one.
    String label = ".a" + labels++;
    pending.add(new Pending(command, "(assert (! " + term.text() + " :named " + label + "))", null,
        null, label, false));
  }

  /**
   * Reads everything pending. Each batch read is given to onRead; each command that fails alone
   * is given to onError with the engine's message.
   */
  void flush(long env, Scopes scopes, java.util.function.Consumer<Read> onRead,
      BiConsumer<Pending, String> onError) {
    if (pending.isEmpty()) return;
    List<Pending> batch = new ArrayList<>(pending);
    pending.clear();
    try {
      onRead.accept(read(env, scopes, batch));
      return;
    } catch (IllegalArgumentException e) {
      if (batch.size() == 1) {
        onError.accept(batch.get(0), e.getMessage());
        return;
      }
    }
    for (Pending p : batch) {
      try {
        onRead.accept(read(env, scopes, List.of(p)));
      } catch (IllegalArgumentException e) {
        onError.accept(p, e.getMessage());
      }
    }
  }

  private static Read read(long env, Scopes scopes, List<Pending> batch) {
    StringBuilder text = new StringBuilder(scopes.definitions());
    List<String> expected = new ArrayList<>();
    for (Pending p : batch) {
      text.append(p.text()).append('\n');
      if (p.label() != null) expected.add(p.label());
    }
    NamedTermsWrapper named = msat_named_list_from_smtlib2(env, text.toString());
    List<Long> terms = new ArrayList<>();
    int next = 0;
    for (int i = 0; i < named.names.length && next < expected.size(); i++) {
      if (expected.get(next).equals(named.names[i])) {
        terms.add(named.terms[i]);
        next++;
      }
    }
    if (next != expected.size()) {
      throw new IllegalArgumentException(
          "the engine did not read the assertion named " + expected.get(next));
    }
    for (Pending p : batch) {
      if (p.definition() != null) scopes.define(p.definition());
      if (p.declared() != null) scopes.declare(p.declared());
    }
    return new Read(batch, terms);
  }

  /**
   * A term of any sort, read with the declarations and definitions in scope. The engine reads
   * whole assertions; the term is taken back out of an equation with itself.
   */
  static long term(long env, Scopes scopes, Sexpr term) {
    String t = term.text();
    long formula =
        msat_from_smtlib2(env, scopes.definitions() + "(assert (= " + t + " " + t + "))\n");
    if (msat_term_arity(formula) == 2
        && (msat_term_is_equal(env, formula) == 1 || msat_term_is_iff(env, formula) == 1)) {
      return msat_term_get_arg(formula, 0);
    }
    if (msat_term_is_true(env, formula) == 1) {
      // An equation the engine folded away: the term is a Boolean one the engine can read alone.
      return msat_from_smtlib2(env, scopes.definitions() + "(assert " + t + ")\n");
    }
    throw new IllegalArgumentException("cannot read the term " + t);
  }
}
