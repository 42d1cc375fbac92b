package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;

/**
 * Enumerates every model of (a or b) and (b implies c) over a, b and c with msat_all_sat,
 * each handed to a Java callback, and compares them with the truth table worked out in Java.
 *
 * <pre>
 *   java -cp quiltbind-examples.jar org.tamo_vek.velo_zan.solvers.mathsat5.examples.AllSatExample
 * </pre>
 */
public final class AllSatExample {
  private AllSatExample() {}

  public static void main(String[] args) {
    long cfg = msat_create_config();
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      long boolType = msat_get_bool_type(env);
      long[] atoms = new long[3];
      String[] names = {"a", "b", "c"};
      for (int i = 0; i < atoms.length; i++) {
        atoms[i] = msat_make_constant(env, msat_declare_function(env, names[i], boolType));
      }
      long a = atoms[0];
      long b = atoms[1];
      long c = atoms[2];
      msat_assert_formula(env, msat_make_or(env, a, b));
      msat_assert_formula(env, msat_make_or(env, msat_make_not(env, b), c));

      List<long[]> models = new ArrayList<>();
      int count = msat_all_sat(env, atoms, atoms.length, model -> models.add(model));

      // Each model as a word of truth values, "101" for a, not b, c.
      Set<String> found = new TreeSet<>();
      for (long[] model : models) {
        found.add(word(env, model, atoms, names));
      }
      Set<String> expected = new TreeSet<>();
      for (int bits = 0; bits < 8; bits++) {
        boolean va = (bits & 4) != 0;
        boolean vb = (bits & 2) != 0;
        boolean vc = (bits & 1) != 0;
        if ((va || vb) && (!vb || vc)) {
          expected.add((va ? "1" : "0") + (vb ? "1" : "0") + (vc ? "1" : "0"));
        }
      }
      System.out.println("models of (a or b) and (b -> c), as abc: " + found);
      check(count == expected.size(), "msat_all_sat counts " + expected.size() + " models, not "
          + count);
      check(models.size() == expected.size(), "one callback per model, not " + models.size());
      check(found.equals(expected), "the models " + expected + ", not " + found);
    } finally {
      msat_destroy_env(env);
    }
    System.out.println("all results as expected");
  }

  /** The truth values of a model in the order of the atoms; every atom must appear once. */
  private static String word(long env, long[] model, long[] atoms, String[] names) {
    char[] values = new char[atoms.length];
    for (long literal : model) {
      boolean positive = msat_term_is_not(env, literal) == 0;
      long atom = positive ? literal : msat_term_get_arg(literal, 0);
      int index = -1;
      for (int i = 0; i < atoms.length; i++) {
        if (atoms[i] == atom) {
          index = i;
        }
      }
      check(index >= 0, "only the atoms in a model, not " + msat_term_repr(literal));
      check(values[index] == 0, names[index] + " once in a model");
      values[index] = positive ? '1' : '0';
    }
    for (int i = 0; i < atoms.length; i++) {
      check(values[i] != 0, names[i] + " in every model");
    }
    return new String(values);
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException("wrong result: expected " + what);
    }
  }
}
