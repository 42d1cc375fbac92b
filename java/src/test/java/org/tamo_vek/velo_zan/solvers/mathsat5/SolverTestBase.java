package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.Map;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;

/**
 * One fresh configuration and environment per test, destroyed afterwards, and the checks the
 * tests share: whether formulas are satisfiable, valid or equivalent, decided by the solver
 * itself so that no test depends on how a result happens to be written.
 */
abstract class SolverTestBase {
  protected long cfg;
  protected long env;

  /** Options of the configuration of each test; none by default. */
  protected Map<String, String> options() {
    return Map.of();
  }

  @BeforeEach
  void createEnvironment() {
    cfg = msat_create_config();
    for (Map.Entry<String, String> option : options().entrySet()) {
      assertEquals(0, msat_set_option(cfg, option.getKey(), option.getValue()),
          "option " + option.getKey() + " refused");
    }
    env = msat_create_env(cfg);
  }

  @AfterEach
  void destroyEnvironment() {
    if (env != 0) {
      msat_destroy_env(env);
      env = 0;
    }
    if (cfg != 0) {
      msat_destroy_config(cfg);
      cfg = 0;
    }
  }

  protected long boolType() {
    return msat_get_bool_type(env);
  }

  protected long intType() {
    return msat_get_integer_type(env);
  }

  protected long realType() {
    return msat_get_rational_type(env);
  }

  protected long bvType(int width) {
    return msat_get_bv_type(env, width);
  }

  protected long fpType(int exp, int mant) {
    return msat_get_fp_type(env, exp, mant);
  }

  /** The constant of a name and type, declared here. */
  protected long constant(String name, long type) {
    return msat_make_constant(env, msat_declare_function(env, name, type));
  }

  /** The conjunction of the assertions of an SMT-LIB 2 script. */
  protected long parse(String script) {
    long term = msat_from_smtlib2(env, script);
    assertNotEquals(0L, term);
    return term;
  }

  /** Checks the formulas together with the current assertions, leaving those unchanged. */
  protected int solveWith(long... formulas) {
    msat_push_backtrack_point(env);
    try {
      for (long formula : formulas) {
        msat_assert_formula(env, formula);
      }
      return msat_solve(env);
    } finally {
      msat_pop_backtrack_point(env);
    }
  }

  protected void assertSat(long... formulas) {
    assertEquals(MSAT_SAT, solveWith(formulas), () -> "expected sat: " + texts(formulas));
  }

  protected void assertUnsat(long... formulas) {
    assertEquals(MSAT_UNSAT, solveWith(formulas), () -> "expected unsat: " + texts(formulas));
  }

  protected void assertValid(long formula) {
    assertUnsat(msat_make_not(env, formula));
  }

  /** Equivalent Boolean formulas, or equal terms of any other type. */
  protected void assertSameMeaning(long a, long b) {
    long same = msat_is_bool_type(env, msat_term_get_type(a)) == 1
        ? msat_make_iff(env, a, b)
        : msat_make_eq(env, a, b);
    assertValid(same);
  }

  protected boolean isTrue(long term) {
    return msat_term_is_true(env, term) == 1;
  }

  protected String texts(long... terms) {
    StringBuilder out = new StringBuilder();
    for (long term : terms) {
      out.append(out.length() == 0 ? "" : ", ").append(msat_term_repr(term));
    }
    return out.toString();
  }
}
