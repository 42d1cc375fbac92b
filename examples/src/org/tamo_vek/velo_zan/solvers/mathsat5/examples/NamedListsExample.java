package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.Arrays;

/**
 * Reads the named assertions of an SMT-LIB 2 script, adds one, writes the list back as a
 * script and reads that again: names and formulas survive the round trip, and the formulas
 * hold in a model.
 *
 * <pre>
 *   java -cp quiltbind-examples.jar org.tamo_vek.velo_zan.solvers.mathsat5.examples.NamedListsExample
 * </pre>
 */
public final class NamedListsExample {
  private static final String DECLARATIONS =
      "(declare-fun x () Int)\n(declare-fun y () Int)\n";
  private static final String[] NAMES = {"smaller", "negative", "bounded"};
  private static final String[] FORMULAS = {"(< x y)", "(< y 0)", "(< (- 10) x)"};

  private NamedListsExample() {}

  public static void main(String[] args) {
    StringBuilder script = new StringBuilder(DECLARATIONS);
    for (int i = 0; i < NAMES.length; i++) {
      script.append("(assert (! ").append(FORMULAS[i]).append(" :named ").append(NAMES[i])
          .append("))\n");
    }
    long cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      NamedTermsWrapper read = msat_named_list_from_smtlib2(env, script.toString());
      check(Arrays.equals(read.names, NAMES), "the names " + Arrays.toString(NAMES) + ", not "
          + Arrays.toString(read.names));
      check(read.terms.length == NAMES.length, "one formula per name");
      for (int i = 0; i < NAMES.length; i++) {
        System.out.println(read.names[i] + ": " + msat_to_smtlib2_term(env, read.terms[i]));
        // The same formula read without a name is the same term.
        long unnamed = msat_from_smtlib2(env, DECLARATIONS + "(assert " + FORMULAS[i] + ")");
        check(read.terms[i] == unnamed, read.names[i] + " names " + FORMULAS[i]);
      }

      // One more, made through the API: x + y <= -5.
      long x = msat_make_constant(env, msat_find_decl(env, "x"));
      long y = msat_make_constant(env, msat_find_decl(env, "y"));
      long sumSmall = msat_make_leq(env, msat_make_plus(env, x, y), msat_make_number(env, "-5"));
      long[] terms = Arrays.copyOf(read.terms, read.terms.length + 1);
      String[] names = Arrays.copyOf(read.names, read.names.length + 1);
      terms[terms.length - 1] = sumSmall;
      names[names.length - 1] = "sum_small";
      String written = msat_named_list_to_smtlib2(env, new NamedTermsWrapper(terms, names));
      System.out.println("written back:\n" + written.strip());

      NamedTermsWrapper again = msat_named_list_from_smtlib2(env, written);
      check(Arrays.equals(again.names, names), "the names again, not "
          + Arrays.toString(again.names));
      check(Arrays.equals(again.terms, terms), "the same formulas again");

      for (long f : again.terms) {
        msat_assert_formula(env, f);
      }
      check(msat_solve(env) == MSAT_SAT, "the named formulas are satisfiable together");
      long model = msat_get_model(env);
      try {
        for (int i = 0; i < names.length; i++) {
          check(msat_term_is_true(env, msat_model_eval(model, again.terms[i])) == 1,
              names[i] + " true in the model");
        }
        System.out.println("model: x = " + msat_to_smtlib2_term(env, msat_model_eval(model, x))
            + ", y = " + msat_to_smtlib2_term(env, msat_model_eval(model, y)));
      } finally {
        msat_destroy_model(model);
      }
    } finally {
      msat_destroy_env(env);
    }
    System.out.println("all results as expected");
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
