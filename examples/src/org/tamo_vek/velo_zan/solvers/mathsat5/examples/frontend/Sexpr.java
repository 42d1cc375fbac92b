package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import java.util.List;

/**
 * One s-expression as read: an atom (symbol, keyword, numeral, string literal, ...) or a list,
 * with the place in the input where it starts and its text exactly as written.
 */
public final class Sexpr {
  private final String atom;
  private final List<Sexpr> items;
  final Position position;
  // The command's text as read (comments included) and where this expression stands in it.
  private final StringBuilder source;
  private final int begin;
  private final int end;

  private Sexpr(
      String atom, List<Sexpr> items, Position position, StringBuilder source, int begin, int end) {
    this.atom = atom;
    this.items = items;
    this.position = position;
    this.source = source;
    this.begin = begin;
    this.end = end;
  }

  static Sexpr atom(String atom, Position position) {
    return new Sexpr(atom, null, position, null, 0, 0);
  }

  static Sexpr list(
      List<Sexpr> items, Position position, StringBuilder source, int begin, int end) {
    return new Sexpr(null, List.copyOf(items), position, source, begin, end);
  }

  /** The expression exactly as written. */
  String text() {
    return atom != null ? atom : source.substring(begin, end);
  }

  boolean isAtom() {
    return atom != null;
  }

  /** The atom's text as written (a quoted symbol keeps its bars), or null for a list. */
  String atom() {
    return atom;
  }

  /** Whether this is the atom {@code word} (a reserved word, keyword or plain symbol). */
  boolean is(String word) {
    return word.equals(atom);
  }

  /** The symbol this atom denotes: |x| and x are the same symbol. Null for other atoms. */
  String symbol() {
    if (atom == null || atom.isEmpty()) return null;
    if (atom.length() >= 2 && atom.charAt(0) == '|' && atom.charAt(atom.length() - 1) == '|') {
      return atom.substring(1, atom.length() - 1);
    }
    char first = atom.charAt(0);
    if (first == '"' || first == ':' || first == '#' || Character.isDigit(first)) return null;
    return atom;
  }

  boolean isKeyword() {
    return atom != null && atom.startsWith(":");
  }

  boolean isString() {
    return atom != null && atom.startsWith("\"");
  }

  /** The characters a string literal denotes ("" stands for one quote). */
  String stringValue() {
    return atom.substring(1, atom.length() - 1).replace("\"\"", "\"");
  }

  boolean isNumeral() {
    return atom != null && atom.matches("0|[1-9][0-9]*");
  }

  List<Sexpr> items() {
    return items == null ? List.of() : items;
  }

  int size() {
    return items().size();
  }

  Sexpr get(int i) {
    return items().get(i);
  }

  /** The head symbol of a non-empty list, or null. */
  String head() {
    return items != null && !items.isEmpty() && items.get(0).isAtom() ? items.get(0).atom : null;
  }

  @Override
  public String toString() {
    return text();
  }

  /** A place in the input: 1-based line and column. */
  record Position(int line, int column) {
    @Override
    public String toString() {
      return "line " + line + " column " + column;
    }
  }
}
