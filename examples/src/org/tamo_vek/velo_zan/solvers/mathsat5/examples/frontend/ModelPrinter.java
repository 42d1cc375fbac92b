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
    StringBuilder text = new StringBuilder("(\n");
    for (Scopes.Declared d : scopes.declared()) {
      long decl = msat_find_decl(env, d.name());
      text.append("  ")
          .append(d.domain().isEmpty() ? constant(d, decl) : function(d, decl))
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

  /**
   * A function as its whole interpretation: the model's value of f applied to variables is the
   * body over those variables, its points and its value everywhere else alike.
   */
  private String function(Scopes.Declared d, long decl) {
    int arity = d.domain().size();
    StringBuilder head = new StringBuilder("(define-fun " + d.symbolText() + " (");
    long[] parameters = new long[arity];
    Map<String, String> names = new HashMap<>();
    for (int i = 0; i < arity; i++) {
      String name = "x!" + i;
      parameters[i] = msat_make_variable(env, name, msat_decl_get_arg_type(decl, i));
      names.put(msat_to_smtlib2_term(env, parameters[i]), name);
      head.append(i == 0 ? "" : " ")
          .append('(')
          .append(name)
          .append(' ')
          .append(d.domain().get(i))
          .append(')');
    }
    head.append(") ").append(d.range()).append(' ');
    long body = msat_get_model_value(env, msat_make_uf(env, decl, parameters));
    List<Long> types = new ArrayList<>();
    types.add(msat_term_get_type(body));
    for (long p : parameters) types.add(msat_term_get_type(p));
    return head.append(parameters(value(body, types), names)).append(')').toString();
  }

  /** The text with each symbol token that names a variable replaced by its parameter name. */
  private static String parameters(String text, Map<String, String> names) {
    StringBuilder out = new StringBuilder();
    Matcher m = TOKEN.matcher(text);
    while (m.find()) {
      m.appendReplacement(out, Matcher.quoteReplacement(names.getOrDefault(m.group(), m.group())));
    }
    return m.appendTail(out).toString();
  }

  // A symbol as the writer prints it: simple, or between bars.
  private static final Pattern TOKEN = Pattern.compile("\\|[^|]*\\||[^\\s()|]+");

  // The engine names the elements of an uninterpreted sort S as S!val!0, S!val!1, ...
  private static final Pattern ELEMENT =
      Pattern.compile("(?<![^\\s()])([^\\s()|!]+)!val!([0-9]+)(?![^\\s()])");

  /**
   * A value as SMT-LIB text; an element of an uninterpreted sort S as the abstract value
   * (as @S_k S), the k-th element of S in this model.
   */
  String value(long value) {
    return value(value, List.of(msat_term_get_type(value)));
  }

  /** A value whose uninterpreted elements are of the sorts that the given types are made of. */
  private String value(long value, List<Long> types) {
    String text = msat_to_smtlib2_term(env, value);
    if (text.startsWith("(lambda ")) {
      String array = arrayByPoints(value);
      if (array != null) return array;
    }
    if (!text.contains("!val!")) return text;
    Map<String, String> sorts = new HashMap<>();
    for (long type : types) uninterpretedSorts(type, sorts);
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
