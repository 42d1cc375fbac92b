package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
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
    return "(define-fun " + d.symbolText() + " () " + d.range() + " " + value(value) + ")";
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
        if (msat_term_arity(term[0]) == 0)
          continue;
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
      if (table.putIfAbsent(condition, value(point[1])) == null)
        argsOf.add(args);
    }
    String otherwise;
    long outside = PointOutside.find(env, decl, argsOf);
    if (outside != 0) {
      otherwise = value(msat_get_model_value(env, outside));
    } else if (!table.isEmpty()) {
      // The points cover every argument tuple: the last one serves as the default.
      String last = null;
      for (String key : table.keySet()) last = key;
      otherwise = table.remove(last);
    } else {
      throw new IllegalStateException("no value for " + d.name());
    }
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
    return text.contains("!val!") ? ELEMENT.matcher(text).replaceAll("(as @$1_$2 $1)") : text;
  }
}
