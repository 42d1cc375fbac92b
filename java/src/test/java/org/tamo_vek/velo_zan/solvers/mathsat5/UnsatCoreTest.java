package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;
import static org.tamo_vek.velo_zan.solvers.mathsat5.SolvingTest.boxed;

import java.util.List;
import java.util.Map;
import java.util.Set;
import org.junit.jupiter.api.Test;

/** Unsat cores, in an environment made to produce them. */
class UnsatCoreTest extends SolverTestBase {
  @Override
  protected Map<String, String> options() {
    return Map.of("unsat_core_generation", "1");
  }

  @Test
  void anUnsatCoreIsAnUnsatisfiableSubsetOfTheAssertions() {
    long x = constant("x", intType());
    long y = constant("y", intType());
    long a = msat_make_leq(env, msat_make_int_number(env, 10), x);
    long b = msat_make_leq(env, y, msat_make_int_number(env, 100));
    long c = msat_make_leq(env, x, msat_make_int_number(env, 3));
    long d = msat_make_leq(env, msat_make_int_number(env, 0), y);
    for (long f : new long[] {a, b, c, d}) {
      msat_assert_formula(env, f);
    }
    assertEquals(MSAT_UNSAT, msat_solve(env));
    long[] core = msat_get_unsat_core(env);
    assertTrue(core.length > 0);
    assertTrue(Set.of(a, b, c, d).containsAll(boxed(core)), "core not among the assertions");
    msat_reset_env(env);
    assertUnsat(core);
    assertTrue(boxed(core).containsAll(List.of(a, c)), "a and c are the only conflict");
  }

  @Test
  void aCoreWithoutACheckIsRefusedWithTheLastError() {
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> msat_get_unsat_core(env));
    assertEquals(msat_last_error_message(env), e.getMessage());
  }
}
