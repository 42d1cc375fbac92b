import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

/**
 * A user's first program, run by the packaging tests against a jar copied away from the
 * build and against an installation: it must find the native libraries on its own. It is the
 * program of the package overview, with its results checked.
 */
public final class PackagedSolve {
  public static void main(String[] args) {
    long cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    long env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    try {
      long intType = msat_get_integer_type(env);
      long x = msat_make_constant(env, msat_declare_function(env, "x", intType));
      long y = msat_make_constant(env, msat_declare_function(env, "y", intType));
      long ten = msat_make_number(env, "10");
      long four = msat_make_int_number(env, 4);
      msat_assert_formula(env, msat_make_equal(env, msat_make_plus(env, x, y), ten));
      msat_assert_formula(env, msat_make_equal(env, x, msat_make_plus(env, y, four)));
      int answer = msat_solve(env);
      System.out.println(answer == MSAT_SAT ? "sat" : answer == MSAT_UNSAT ? "unsat" : "unknown");
      if (answer != MSAT_SAT) {
        System.exit(1);
      }
      long xValue = msat_get_model_value(env, x);
      long model = msat_get_model(env);
      long yValue;
      try {
        yValue = msat_model_eval(model, y);
      } finally {
        msat_destroy_model(model);
      }
      System.out.println("x = " + msat_term_repr(xValue) + ", y = " + msat_term_repr(yValue));
      // Numerals are shared: the values are the very terms of 7 and 3.
      if (xValue != msat_make_int_number(env, 7) || yValue != msat_make_int_number(env, 3)) {
        System.out.println("wrong model");
        System.exit(1);
      }
    } finally {
      msat_destroy_env(env);
    }
    System.out.println("model checked");
  }
}
