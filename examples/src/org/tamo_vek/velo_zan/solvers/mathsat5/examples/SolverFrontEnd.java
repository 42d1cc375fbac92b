package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * A command-line SMT-LIB 2 solver on the public Java API.
 *
 * <pre>
 *   java -jar quiltbind-examples.jar [--core | --print] FILE|-
 *   java -jar quiltbind-examples.jar --version
 * </pre>
 *
 * Prints sat, unsat or unknown; after sat the model as (define-fun ...) lines, after unsat with
 * --core the unsat core (the names of named assertions, the text of the others). --print
 * writes the formula back as an SMT-LIB 2 script instead of solving it. Errors are one line on
 * stderr and exit status 1 (2 for a bad command line).
 */
public final class SolverFrontEnd {
  private static final String USAGE =
      "usage: SolverFrontEnd [--core | --print] FILE|-   or   SolverFrontEnd --version";

  private final PrintStream out;
  private long cfg;
  private long env;

  private SolverFrontEnd(PrintStream out) {
    this.out = out;
  }

  public static void main(String[] args) {
    System.exit(run(args, System.in, System.out, System.err));
  }

  /** The whole program, with its streams given, answering the exit status. */
  static int run(String[] args, InputStream in, PrintStream out, PrintStream err) {
    boolean core = false;
    boolean print = false;
    String input = null;
    for (String arg : args) {
      switch (arg) {
        case "--version":
          out.println(msat_get_version());
          return 0;
        case "--core":
          core = true;
          break;
        case "--print":
          print = true;
          break;
        case "-h":
        case "--help":
          out.println(USAGE);
          return 0;
        default:
          if (arg.startsWith("--") || input != null) {
            err.println("error: unexpected argument '" + arg + "'; " + USAGE);
            return 2;
          }
          input = arg;
      }
    }
    if (input == null || (core && print)) {
      err.println("error: " + USAGE);
      return 2;
    }
    String script;
    try {
      script = input.equals("-")
          ? new String(in.readAllBytes(), StandardCharsets.UTF_8)
          : Files.readString(Path.of(input), StandardCharsets.UTF_8);
    } catch (NoSuchFileException e) {
      err.println("error: no such file: " + input);
      return 1;
    } catch (IOException | RuntimeException e) {
      err.println("error: cannot read " + input + ": " + e.getMessage());
      return 1;
    }
    SolverFrontEnd frontEnd = new SolverFrontEnd(out);
    try {
      frontEnd.open(core);
      if (print) {
        frontEnd.print(script);
      } else {
        frontEnd.solve(script, core);
      }
      return 0;
    } catch (IllegalArgumentException e) {
      err.println("error: " + oneLine(e.getMessage()));
      return 1;
    } finally {
      frontEnd.close();
    }
  }

  private static String oneLine(String text) {
    return text == null ? "(no message)" : text.strip().replaceAll("\\s*\\R\\s*", " ");
  }

  private void open(boolean core) {
    cfg = msat_create_config();
    check(msat_set_option(cfg, "model_generation", "true"), "model_generation");
    if (core) {
      check(msat_set_option(cfg, "unsat_core_generation", "1"), "unsat_core_generation");
    }
    env = msat_create_env(cfg);
  }

  private static void check(int status, String option) {
    if (status != 0) {
      throw new IllegalArgumentException("the solver refuses the option " + option);
    }
  }

  private void close() {
    if (env != 0) {
      msat_destroy_env(env);
    }
    if (cfg != 0) {
      msat_destroy_config(cfg);
    }
  }

  private void print(String script) {
    out.print(msat_to_smtlib2(env, msat_from_smtlib2(env, script)));
    out.flush();
  }

  private void solve(String script, boolean core) {
    long formula = msat_from_smtlib2(env, script);
    // Each conjunct on its own, so that an unsat core can single them out.
    for (long conjunct : conjuncts(formula)) {
      msat_assert_formula(env, conjunct);
    }
    int answer = msat_solve(env);
    if (answer == MSAT_SAT) {
      out.println("sat");
      printModel();
    } else if (answer == MSAT_UNSAT) {
      out.println("unsat");
      if (core) {
        printCore(script);
      }
    } else {
      out.println("unknown");
    }
    out.flush();
  }

  private List<Long> conjuncts(long formula) {
    List<Long> result = new ArrayList<>();
    Deque<Long> todo = new ArrayDeque<>();
    todo.push(formula);
    while (!todo.isEmpty()) {
      long term = todo.pop();
      if (msat_term_is_and(env, term) == 1) {
        for (int i = msat_term_arity(term) - 1; i >= 0; i--) {
          todo.push(msat_term_get_arg(term, i));
        }
      } else if (msat_term_is_true(env, term) != 1) {
        result.add(term);
      }
    }
    return result;
  }

  private void printModel() {
    Map<String, String> constants = new TreeMap<>();
    List<String> applications = new ArrayList<>();
    long iterator = msat_create_model_iterator(env);
    try {
      long[] term = new long[1];
      long[] value = new long[1];
      while (msat_model_iterator_has_next(iterator) == 1) {
        msat_model_iterator_next(iterator, term, value);
        String valueText = text(value[0]);
        if (msat_term_arity(term[0]) == 0) {
          String name = msat_decl_get_name(msat_term_get_decl(term[0]));
          constants.put(name, "(define-fun " + symbol(name) + " () "
              + sort(msat_term_get_type(term[0])) + " " + valueText + ")");
        } else {
          applications.add("; " + text(term[0]) + " = " + valueText);
        }
      }
    } finally {
      msat_destroy_model_iterator(iterator);
    }
    constants.values().forEach(out::println);
    applications.stream().sorted().forEach(out::println);
  }

  private void printCore(String script) {
    Map<Long, String> names = new HashMap<>();
    NamedTermsWrapper named = msat_named_list_from_smtlib2(env, script);
    for (int i = 0; i < named.terms.length; i++) {
      if (named.names[i] != null) {
        names.put(named.terms[i], named.names[i]);
      }
    }
    List<String> items = new ArrayList<>();
    for (long term : msat_get_unsat_core(env)) {
      String name = names.get(term);
      items.add(name != null ? symbol(name) : text(term));
    }
    out.println("(" + String.join(" ", items) + ")");
  }

  private String text(long term) {
    try {
      return msat_to_smtlib2_term(env, term);
    } catch (IllegalArgumentException e) {
      return msat_term_repr(term);
    }
  }

  private String sort(long type) {
    if (msat_is_bool_type(env, type) == 1) return "Bool";
    if (msat_is_integer_type(env, type) == 1) return "Int";
    if (msat_is_rational_type(env, type) == 1) return "Real";
    if (msat_is_fp_roundingmode_type(env, type) == 1) return "RoundingMode";
    if (msat_is_bv_type(env, type) == 1) {
      return "(_ BitVec " + msat_get_bv_type_size(env, type) + ")";
    }
    if (msat_is_fp_type(env, type) == 1) {
      // MathSAT counts the mantissa without its hidden bit, SMT-LIB with it.
      return "(_ FloatingPoint " + msat_get_fp_type_exp_width(env, type) + " "
          + (msat_get_fp_type_mant_width(env, type) + 1) + ")";
    }
    if (msat_is_array_type(env, type) == 1) {
      return "(Array " + sort(msat_get_array_index_type(env, type)) + " "
          + sort(msat_get_array_element_type(env, type)) + ")";
    }
    return msat_type_repr(type);
  }

  private static String symbol(String name) {
    return name.matches("[A-Za-z~!@$%^&*_+=<>.?/\\-][A-Za-z0-9~!@$%^&*_+=<>.?/\\-]*")
        ? name
        : "|" + name + "|";
  }
}
