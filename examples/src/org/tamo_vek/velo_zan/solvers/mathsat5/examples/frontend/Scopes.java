package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What the script has declared, defined and named, level by level of push and pop. The engine
 * keeps every declaration for the life of its environment; these levels decide what is in
 * scope for models, definitions and names.
 */
final class Scopes {
  /** A declared function or constant, with its sorts as the script wrote them. */
  record Declared(String name, String symbolText, List<String> domain, String range) {}

  /** A named assertion: its label and the term it stands for. */
  record Named(String label, long term, String text) {}

  private static final class Level {
    final List<Declared> declared = new ArrayList<>();
    final List<String> definitions = new ArrayList<>();
    final Map<String, Named> named = new LinkedHashMap<>();
  }

  private final Deque<Level> levels = new ArrayDeque<>();

  Scopes() {
    levels.push(new Level());
  }

  int depth() {
    return levels.size() - 1;
  }

  void push() {
    levels.push(new Level());
  }

  void pop() {
    if (depth() == 0) throw new IllegalStateException("no level to pop");
    levels.pop();
  }

  void clear() {
    levels.clear();
    levels.push(new Level());
  }

  void declare(Declared d) {
    levels.peek().declared.add(d);
  }

  /** A define-fun, define-sort or the like, as text that later text is read after. */
  void define(String definition) {
    levels.peek().definitions.add(definition);
  }

  void name(Named n) {
    levels.peek().named.put(n.label(), n);
  }

  /** Every declaration in scope, oldest first; a name declared again hides the older one. */
  List<Declared> declared() {
    Map<String, Declared> byName = new LinkedHashMap<>();
    for (Iterator<Level> it = levels.descendingIterator(); it.hasNext();) {
      for (Declared d : it.next().declared) {
        byName.remove(d.name());
        byName.put(d.name(), d);
      }
    }
    return new ArrayList<>(byName.values());
  }

  /** The definitions in scope, oldest first, as one text. */
  String definitions() {
    StringBuilder text = new StringBuilder();
    for (Iterator<Level> it = levels.descendingIterator(); it.hasNext();) {
      for (String d : it.next().definitions) text.append(d).append('\n');
    }
    return text.toString();
  }

  /** The named assertions in scope, oldest first. */
  List<Named> named() {
    List<Named> all = new ArrayList<>();
    for (Iterator<Level> it = levels.descendingIterator(); it.hasNext();) {
      all.addAll(it.next().named.values());
    }
    return all;
  }
}
