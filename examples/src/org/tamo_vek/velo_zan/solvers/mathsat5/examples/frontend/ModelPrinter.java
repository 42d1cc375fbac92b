package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Writes the current model as SMT-LIB: one (define-fun ...) per declaration in scope. */
final class ModelPrinter {
  private final long env;
  private final Scopes scopes;

  ModelPrinter(long env, Scopes scopes) {
    this.env = env;
    this.scopes = scopes;
  }

  void print(PrintStream out) {
    Map<String, List<long[]>> points = functionPoints();
    StringBuilder text = new StringBuilder("(\n");
    for (Scopes.Declared d : scopes.declared()) {
      long decl = msat_find_decl(env, d.name());
      text.append("  ")
          .append(d.domain().isEmpty()
          ? constant(d, decl)
          : function(d, decl, points.getOrDefault(d.name(), List.of())))
          .append('\n');
    }
    out.print(text.append(")\n"));
  }

  private String constant(Scopes.Declared d, long decl) {
    long value = msat_get_model_value(env, msat_make_constant(env, decl));
    String text = value(value);
    // An element of a sort with parameters: the declared sort says which instance.
    if (ELEMENT.matcher(msat_to_smtlib2_term(env, value)).matches()) {
      text = text.replaceFirst(" [^ ]+\\)$", " " + Matcher.quoteReplacement(d.range()) + ")");
    }
    return "(define-fun " + d.symbolText() + " () " + d.range() + " " + text + ")";
  }

  /** The points of each function's interpretation: {application, value}, by function name. */
  private Map<String, List<long[]>> functionPoints() {
    Map<String, List<long[]>> points = new HashMap<>();
    long iterator = msat_create_model_iterator(env);
    try {
      long[] term = new long[1];
      long[] value = new long[1];
      while (msat_model_iterator_has_next(iterator) == 1) {
        msat_model_iterator_next(iterator, term, value);
        if (msat_term_arity(term[0]) == 0) continue;
        String name = msat_decl_get_name(msat_term_get_decl(term[0]));
        points.computeIfAbsent(name, k -> new ArrayList<>()).add(new long[] {term[0], value[0]});
      }
    } finally {
      msat_destroy_model_iterator(iterator);
    }
    return points;
  }

  /**
   * A function as a chain of ite over its points, ending in its value everywhere else: that
   * value is the model's at an argument tuple outside the points.
   */
  private String function(Scopes.Declared d, long decl, List<long[]> points) {
    int arity = d.domain().size();
    StringBuilder head = new StringBuilder("(define-fun " + d.symbolText() + " (");
    for (int i = 0; i < arity; i++) {
      head.append(i == 0 ? "" : " ")
          .append("(x!")
          .append(i)
          .append(' ')
          .append(d.domain().get(i))
          .append(')');
    }
    head.append(") ").append(d.range()).append(' ');
    Map<String, String> table = new LinkedHashMap<>();
    List<List<Long>> argsOf = new ArrayList<>();
    for (long[] point : points) {
      StringBuilder guard = new StringBuilder();
      List<Long> args = new ArrayList<>();
      for (int i = 0; i < arity; i++) {
        long arg = msat_term_get_arg(point[0], i);
        args.add(arg);
        guard.append(" (= x!").append(i).append(' ').append(value(arg)).append(')');
      }
      String condition = arity == 1 ? guard.substring(1) : "(and" + guard + ")";
      if (table.putIfAbsent(condition, value(point[1])) == null) argsOf.add(args);
    }
    String otherwise;
    long outside = PointOutside.find(env, decl, argsOf);
    if (outside != 0) {
      otherwise = value(msat_get_model_value(env, outside));
    } else if (!table.isEmpty()) {
      // The points cover every argument tuple: the most frequent value serves as the default.
      Map<String, Integer> counts = new HashMap<>();
      for (String v : table.values()) counts.merge(v, 1, Integer::sum);
      otherwise = Collections.max(counts.entrySet(), Map.Entry.comparingByValue()).getKey();
    } else {
      throw new IllegalStateException("no value for " + d.name());
    }
    // A point with the default value needs no test of its own.
    final String byDefault = otherwise;
    table.values().removeIf(byDefault::equals);
    StringBuilder body = new StringBuilder();
    int open = 0;
    for (Map.Entry<String, String> point : table.entrySet()) {
      body.append("(ite ").append(point.getKey()).append(' ').append(point.getValue()).append(' ');
      open++;
    }
    body.append(otherwise).append(")".repeat(open));
    return head.append(body).append(')').toString();
  }

  // The engine names the elements of an uninterpreted sort S as S!val!0, S!val!1, ...
  private static final Pattern ELEMENT =
      Pattern.compile("(?<![^\\s()])([^\\s()|!]+)!val!([0-9]+)(?![^\\s()])");

  /**
   * A value as SMT-LIB text; an element of an uninterpreted sort S as the abstract value
   * (as @S_k S), the k-th element of S in this model.
   */
  String value(long value) {
    String text = msat_to_smtlib2_term(env, value);
    if (text.startsWith("(lambda ")) {
      String array = arrayByPoints(value);
      if (array != null) return array;
    }
    if (!text.contains("!val!")) return text;
    Map<String, String> sorts = new HashMap<>();
    uninterpretedSorts(msat_term_get_type(value), sorts);
    Matcher m = ELEMENT.matcher(text);
    StringBuilder out = new StringBuilder();
    while (m.find()) {
      String sort = sorts.getOrDefault(m.group(1), m.group(1));
      m.appendReplacement(out, Matcher.quoteReplacement(
          "(as @" + m.group(1) + "_" + m.group(2) + " " + sort + ")"));
    }
    return m.appendTail(out).toString();
  }

  // Arrays over at most this many indices are written out index by index.
  private static final int MOST_INDICES = 256;

  /**
   * An array value that the engine gives as a lambda, written as stores over a constant array
   * when its index sort is small: the value at each index is the model's.
   */
  private String arrayByPoints(long array) {
    long type = msat_term_get_type(array);
    if (msat_is_array_type(env, type) != 1) return null;
    long indexType = msat_get_array_index_type(env, type);
    List<Long> indices = new ArrayList<>();
    if (msat_is_bool_type(env, indexType) == 1) {
      indices.add(msat_make_false(env));
      indices.add(msat_make_true(env));
    } else if (msat_is_bv_type(env, indexType) == 1
        && msat_get_bv_type_size(env, indexType) <= 8) {
      int width = msat_get_bv_type_size(env, indexType);
      for (int k = 0; k < 1 << width; k++) {
        indices.add(msat_make_bv_number(env, Integer.toString(k), width, 10));
      }
    } else if (msat_is_enum_type(env, indexType) == 1) {
      for (long c : msat_get_enum_constants(env, indexType)) indices.add(c);
    }
    if (indices.isEmpty() || indices.size() > MOST_INDICES) return null;
    Map<String, String> elements = new LinkedHashMap<>();
    Map<String, Integer> counts = new HashMap<>();
    for (long index : indices) {
      String element = value(msat_get_model_value(env, msat_make_array_read(env, array, index)));
      elements.put(value(index), element);
      counts.merge(element, 1, Integer::sum);
    }
    // The constant array's element must be a value itself, not an array written with stores.
    counts.keySet().removeIf(element -> element.startsWith("(store "));
    if (counts.isEmpty()) return null;
    String otherwise = Collections.max(counts.entrySet(), Map.Entry.comparingByValue()).getKey();
    StringBuilder text = new StringBuilder();
    for (Map.Entry<String, String> e : elements.entrySet()) {
      if (!e.getValue().equals(otherwise)) text.append("(store ");
    }
    text.append("((as const ").append(sortText(type)).append(") ").append(otherwise).append(')');
    for (Map.Entry<String, String> e : elements.entrySet()) {
      if (e.getValue().equals(otherwise)) continue;
      text.append(' ').append(e.getKey()).append(' ').append(e.getValue()).append(')');
    }
    return text.toString();
  }

  /** A type as SMT-LIB text. */
  private String sortText(long type) {
    if (msat_is_bool_type(env, type) == 1) return "Bool";
    if (msat_is_integer_type(env, type) == 1) return "Int";
    if (msat_is_rational_type(env, type) == 1) return "Real";
    if (msat_is_fp_roundingmode_type(env, type) == 1) return "RoundingMode";
    if (msat_is_bv_type(env, type) == 1) return "(_ BitVec " + msat_get_bv_type_size(env, type) + ")";
    if (msat_is_fp_type(env, type) == 1) {
      // The engine counts the mantissa without its hidden bit, SMT-LIB with it.
      return "(_ FloatingPoint " + msat_get_fp_type_exp_width(env, type) + " "
          + (msat_get_fp_type_mant_width(env, type) + 1) + ")";
    }
    if (msat_is_array_type(env, type) == 1) {
      return "(Array " + sortText(msat_get_array_index_type(env, type)) + " "
          + sortText(msat_get_array_element_type(env, type)) + ")";
    }
    return msat_type_repr(type);
  }

  /** The uninterpreted sorts a type is made of, by their name, as SMT-LIB text. */
  private void uninterpretedSorts(long type, Map<String, String> sorts) {
    if (msat_is_array_type(env, type) == 1) {
      uninterpretedSorts(msat_get_array_index_type(env, type), sorts);
      uninterpretedSorts(msat_get_array_element_type(env, type), sorts);
    } else {
      String repr = msat_type_repr(type);
      String name = repr.startsWith("(") ? repr.substring(1).split("[\\s()]", 2)[0] : repr;
      sorts.put(name, repr);
    }
  }
}
