package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.function.BiConsumer;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.NamedTermsWrapper;

/**
 * Hands declarations, definitions and assertions to the engine as SMT-LIB text, many commands
 * in one call: the engine reads text with the environment's declarations in scope, so only
 * the definitions (which it does not keep) are given again in front of each batch. A batch
 * that fails is retried command by command, so that the fault is reported at its command.
 */
final class ScriptText {
  /**
   * A declaration, definition or assertion waiting to be read; its text holds source, as the
   * script has it, from offset on.
   */
  record Pending(Sexpr command, String text, Scopes.Declared declared, String definition,
      String label, boolean userLabel, Sexpr source, int offset) {
    Pending(Sexpr command, Scopes.Declared declared, String definition, String label,
        boolean userLabel) {
      this(command, command.text(), declared, definition, label, userLabel, command, 0);
    }
  }

  /** A fault the engine found in a text the interpreter made, and its place in the script. */
  static final class Placed extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;
    final transient Sexpr.Position position;  // null: the engine named no place of the script

    Placed(String message, Sexpr.Position position) {
      super(message);
      this.position = position;
    }
  }

  /** A piece of the script inside a text given to the engine: where it starts in that text. */
  record Piece(int offset, Sexpr source) {}

  private static final Pattern PLACE = Pattern.compile("line ([0-9]+), column ([0-9]+)");

  /**
   * The place in the script of the first place the engine's message names in text, when it
   * falls in one of the pieces; null otherwise. The engine counts columns in bytes of UTF-8.
   */
  static Sexpr.Position scriptPlace(String message, String text, List<Piece> pieces) {
    Matcher m = PLACE.matcher(message == null ? "" : message);
    if (!m.find()) return null;
    long line = Long.parseLong(m.group(1));
    long column = Long.parseLong(m.group(2));
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    int at = 0;
    for (long l = 1; l < line && at < bytes.length; at++) {
      if (bytes[at] == '\n') l++;
    }
    if (column - 1 > bytes.length - at) return null;
    int offset = new String(bytes, 0, at + (int) (column - 1), StandardCharsets.UTF_8).length();
    for (Piece p : pieces) {
      String s = p.source().text();
      if (offset < p.offset() || offset >= p.offset() + s.length()) continue;
      int l = p.source().position.line();
      int c = p.source().position.column();
      for (int i = 0; i < offset - p.offset(); i++) {
        if (s.charAt(i) == '\n') {
          l++;
          c = 1;
        } else {
          c++;
        }
      }
      return new Sexpr.Position(l, c);
    }
    return null;
  }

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
    pending.add(new Pending(command, declared, null, null, false));
  }

  /** A command that the engine reads and that adds nothing to the environment. */
  void define(Sexpr command) {
    pending.add(new Pending(command, null, command.text(), null, false));
  }

  /** A command the engine keeps by itself (declare-sort, enumerations). */
  void keep(Sexpr command) {
    pending.add(new Pending(command, null, null, null, false));
  }

  /** An assertion; unnamed ones get a label of their own to single out their term. */
  void assertion(Sexpr command, Sexpr term, String userLabel) {
    if (userLabel != null) {
      pending.add(new Pending(command, null, null, userLabel, true));
      return;
    }
    // Symbols starting with '.' are the solver's own; a script cannot name one.
    String label = ".a" + labels++;
    String open = "(assert (! ";
    pending.add(new Pending(command, open + term.text() + " :named " + label + "))", null, null,
        label, false, term, open.length()));
  }

  /**
   * Reads everything pending. Each batch read is given to onRead; each command that fails alone
   * is given to onError with the engine's message and the script's place it names (null: none).
   */
  void flush(long env, Scopes scopes, java.util.function.Consumer<Read> onRead,
      Failed onError) {
    if (pending.isEmpty()) return;
    List<Pending> batch = new ArrayList<>(pending);
    pending.clear();
    try {
      onRead.accept(read(env, scopes, batch));
      return;
    } catch (IllegalArgumentException e) {
      if (batch.size() == 1) {
        failed(batch.get(0), scopes, e, onError);
        return;
      }
    }
    for (Pending p : batch) {
      try {
        onRead.accept(read(env, scopes, List.of(p)));
      } catch (IllegalArgumentException e) {
        failed(p, scopes, e, onError);
      }
    }
  }

  /** What is told of a command the engine did not read. */
  interface Failed {
    void accept(Pending command, String message, Sexpr.Position place);
  }

  // The text read alone was the definitions in scope followed by the command's (see read).
  private static void failed(Pending p, Scopes scopes, IllegalArgumentException e, Failed to) {
    String definitions = scopes.definitions();
    String text = definitions + p.text() + "\n";
    to.accept(p, e.getMessage(), scriptPlace(e.getMessage(), text,
        List.of(new Piece(definitions.length() + p.offset(), p.source()))));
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
    String definitions = scopes.definitions();
    String open = definitions + "(assert (= ";
    String text = open + t + " " + t + "))\n";
    long formula;
    try {
      formula = msat_from_smtlib2(env, text);
    } catch (IllegalArgumentException e) {
      throw new Placed(e.getMessage(), scriptPlace(e.getMessage(), text, List.of(
          new Piece(open.length(), term), new Piece(open.length() + t.length() + 1, term))));
    }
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
