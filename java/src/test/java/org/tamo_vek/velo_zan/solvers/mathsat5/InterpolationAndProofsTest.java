package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayDeque;
import java.util.Deque;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/** Interpolants checked against their three properties, and proofs walked to their leaves. */
class InterpolationAndProofsTest extends SolverTestBase {
  @Override
  protected Map<String, String> options() {
    return Map.of("interpolation", "true");
  }

  /** The names of the uninterpreted constants a term mentions. */
  private Set<String> symbols(long term) {
    Set<String> names = new TreeSet<>();
    Deque<Long> todo = new ArrayDeque<>();
    Set<Long> seen = new HashSet<>();
    todo.push(term);
    while (!todo.isEmpty()) {
      long t = todo.pop();
      if (!seen.add(t)) {
        continue;
      }
      if (msat_term_is_constant(env, t) == 1) {
        names.add(msat_decl_get_name(msat_term_get_decl(t)));
      }
      for (int i = 0; i < msat_term_arity(t); i++) {
        todo.push(msat_term_get_arg(t, i));
      }
    }
    return names;
  }

  @Test
  void anInterpolantFollowsFromAContradictsBAndSpeaksOnlyOfSharedSymbols() {
    long x = constant("x", intType());
    long s = constant("s", intType());
    long z = constant("z", intType());
    long zero = msat_make_int_number(env, 0);
    long two = msat_make_int_number(env, 2);
    // A: s = x + 1 /\ x <= 0, so s <= 1.   B: s = z + 2 /\ z >= 0, so s >= 2.
    long a = msat_make_and(env,
        msat_make_eq(env, s, msat_make_plus(env, x, msat_make_int_number(env, 1))),
        msat_make_leq(env, x, zero));
    long b = msat_make_and(env, msat_make_eq(env, s, msat_make_plus(env, z, two)),
        msat_make_leq(env, zero, z));
    int groupA = msat_create_itp_group(env);
    int groupB = msat_create_itp_group(env);
    assertNotEquals(groupA, groupB);
    msat_set_itp_group(env, groupA);
    msat_assert_formula(env, a);
    msat_set_itp_group(env, groupB);
    msat_assert_formula(env, b);
    assertEquals(MSAT_UNSAT, msat_solve(env));
    // Only the first count groups form A; groupB beyond it must not be taken.
    long interpolant = msat_get_interpolant(env, new int[] {groupA, groupB}, 1);
    assertEquals(1, msat_is_bool_type(env, msat_term_get_type(interpolant)));

    long check = msat_create_env(cfg);
    try {
      long ca = msat_make_copy_from(check, a, env);
      long cb = msat_make_copy_from(check, b, env);
      long ci = msat_make_copy_from(check, interpolant, env);
      assertEquals(MSAT_UNSAT, solveIn(check, ca, msat_make_not(check, ci)), "A does not imply I");
      assertEquals(MSAT_UNSAT, solveIn(check, ci, cb), "I does not contradict B");
    } finally {
      msat_destroy_env(check);
    }
    assertTrue(Set.of("s").containsAll(symbols(interpolant)),
        "symbols beyond the shared s: " + symbols(interpolant));
  }

  private static int solveIn(long e, long... formulas) {
    msat_push_backtrack_point(e);
    try {
      for (long f : formulas) {
        msat_assert_formula(e, f);
      }
      return msat_solve(e);
    } finally {
      msat_pop_backtrack_point(e);
    }
  }

  @Test
  void aProofOfUnsatisfiabilityIsATreeOverTermLeaves() {
    long proofCfg = msat_create_config();
    assertEquals(0, msat_set_option(proofCfg, "proof_generation", "true"));
    long proofEnv = msat_create_env(proofCfg);
    try {
      long p = msat_make_constant(proofEnv,
          msat_declare_function(proofEnv, "p", msat_get_bool_type(proofEnv)));
      long q = msat_make_constant(proofEnv,
          msat_declare_function(proofEnv, "q", msat_get_bool_type(proofEnv)));
      msat_assert_formula(proofEnv, msat_make_or(proofEnv, p, q));
      msat_assert_formula(proofEnv, msat_make_not(proofEnv, p));
      msat_assert_formula(proofEnv, msat_make_not(proofEnv, q));
      assertEquals(MSAT_UNSAT, msat_solve(proofEnv));
      long manager = msat_get_proof_manager(proofEnv);
      try {
        long root = msat_get_proof(manager);
        Map<Integer, Long> nodes = new HashMap<>();
        int termLeaves = 0;
        Deque<Long> todo = new ArrayDeque<>();
        todo.push(root);
        while (!todo.isEmpty()) {
          long node = todo.pop();
          if (nodes.put(msat_proof_id(node), node) != null) {
            continue;
          }
          if (msat_proof_is_term(node) == 1) {
            termLeaves++;
            long term = msat_proof_get_term(node);
            assertFalse(msat_term_repr(term).isBlank());
            continue;
          }
          String name = msat_proof_get_name(node);
          assertTrue(name != null && !name.isBlank(), "a rule without a name");
          for (int i = 0; i < msat_proof_get_arity(node); i++) {
            todo.push(msat_proof_get_child(node, i));
          }
        }
        assertTrue(nodes.size() > 1, "the proof is a single node");
        assertTrue(termLeaves > 0, "the proof names no term");
      } finally {
        msat_destroy_proof_manager(manager);
      }
    } finally {
      msat_destroy_env(proofEnv);
      msat_destroy_config(proofCfg);
    }
  }
}
