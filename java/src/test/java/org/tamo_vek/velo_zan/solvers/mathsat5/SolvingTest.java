package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.api.Test;

/** Facts of every theory solved for real, with their models checked by evaluation. */
class SolvingTest extends SolverTestBase {
  @Override
  protected Map<String, String> options() {
    return Map.of("model_generation", "true");
  }

  static Stream<Arguments> facts() {
    return Stream.of(
        Arguments.of("bit-vector addition wraps around", MSAT_SAT,
            "(declare-fun x () (_ BitVec 8)) (assert (bvult (bvadd x #x01) x))"),
        Arguments.of("signed overflow of doubling", MSAT_SAT,
            "(declare-fun x () (_ BitVec 8))"
                + " (assert (and (bvsgt x #x00) (bvslt (bvadd x x) #x00)))"),
        Arguments.of("no 8-bit value exceeds #xff", MSAT_UNSAT,
            "(declare-fun x () (_ BitVec 8)) (assert (bvugt x #xff))"),
        Arguments.of("1 + 2^-30 rounds to 1 to nearest", MSAT_UNSAT,
            "(define-fun one () (_ FloatingPoint 8 24) ((_ to_fp 8 24) RNE 1.0))"
                + " (define-fun tiny () (_ FloatingPoint 8 24)"
                + " ((_ to_fp 8 24) RNE 0.000000000931322574615478515625))"
                + " (assert (not (fp.eq (fp.add RNE one tiny) one)))"),
        Arguments.of("1 + 2^-30 rounds above 1 towards +oo", MSAT_UNSAT,
            "(define-fun one () (_ FloatingPoint 8 24) ((_ to_fp 8 24) RNE 1.0))"
                + " (define-fun tiny () (_ FloatingPoint 8 24)"
                + " ((_ to_fp 8 24) RNE 0.000000000931322574615478515625))"
                + " (assert (not (fp.gt (fp.add RTP one tiny) one)))"),
        Arguments.of("NaN equals nothing", MSAT_UNSAT,
            "(declare-fun f () (_ FloatingPoint 8 24))"
                + " (assert (and (fp.isNaN f) (fp.eq f f)))"),
        Arguments.of("read over write at the index written", MSAT_UNSAT,
            "(declare-fun a () (Array Int Int)) (declare-fun i () Int) (declare-fun v () Int)"
                + " (assert (not (= (select (store a i v) i) v)))"),
        Arguments.of("read over write elsewhere", MSAT_UNSAT,
            "(declare-fun a () (Array Int Int)) (declare-fun i () Int) (declare-fun j () Int)"
                + " (declare-fun v () Int)"
                + " (assert (and (not (= i j)) (not (= (select (store a i v) j) (select a j)))))"),
        Arguments.of("no integer is above all integers", MSAT_UNSAT,
            "(declare-fun x () Int) (assert (forall ((y Int)) (<= y x)))"),
        Arguments.of("a linear real system with one solution", MSAT_SAT,
            "(declare-fun x () Real) (declare-fun y () Real)"
                + " (assert (and (= (+ x y) 10.0) (= (- x y) 3.0)))"),
        Arguments.of("no integer strictly between 0 and 1", MSAT_UNSAT,
            "(declare-fun x () Int) (assert (and (> x 0) (< x 1)))"),
        Arguments.of("a real strictly between 0 and 1", MSAT_SAT,
            "(declare-fun x () Real) (assert (and (> x 0.0) (< x 1.0)))"),
        Arguments.of("congruence of uninterpreted functions", MSAT_UNSAT,
            "(declare-sort U 0) (declare-fun f (U) U) (declare-fun a () U) (declare-fun b () U)"
                + " (assert (and (= a b) (not (= (f a) (f b)))))"),
        Arguments.of("an uninterpreted function may differ on other arguments", MSAT_SAT,
            "(declare-fun f (Int) Int) (declare-fun a () Int) (declare-fun b () Int)"
                + " (assert (and (not (= (f a) (f b))) (> a b)))"));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("facts")
  void factsOfEveryTheory(String name, int expected, String script) {
    long formula = parse(script);
    msat_assert_formula(env, formula);
    assertEquals(expected, msat_solve(env));
    if (expected == MSAT_SAT) {
      long model = msat_get_model(env);
      try {
        assertTrue(isTrue(msat_model_eval(model, formula)),
            () -> "the model does not satisfy " + msat_term_repr(formula));
      } finally {
        msat_destroy_model(model);
      }
    }
  }

  @Test
  void modelValuesAreTheOnlySolution() {
    long x = constant("x", realType());
    long y = constant("y", realType());
    msat_assert_formula(env, msat_make_eq(env, msat_make_plus(env, x, y), msat_make_number(env, "10")));
    msat_assert_formula(env, msat_make_eq(env, msat_make_plus(env, x,
        msat_make_times(env, msat_make_number(env, "-1"), y)), msat_make_number(env, "3")));
    assertEquals(MSAT_SAT, msat_solve(env));
    assertEquals(msat_make_number(env, "13/2"), msat_get_model_value(env, x));
    assertEquals(msat_make_number(env, "7/2"), msat_get_model_value(env, y));
  }

  @Test
  void aWrappingBitVectorModelIsTheLargestValue() {
    long x = constant("x", bvType(8));
    long one = msat_make_bv_int_number(env, 1, 8);
    msat_assert_formula(env, msat_make_bv_ult(env, msat_make_bv_plus(env, x, one), x));
    assertEquals(MSAT_SAT, msat_solve(env));
    assertEquals(msat_make_bv_number(env, "255", 8, 10), msat_get_model_value(env, x));
  }

  @Test
  void theModelIteratorWalksEveryAssignmentOnce() {
    long p = constant("p", boolType());
    long x = constant("x", intType());
    long a = constant("a", bvType(4));
    msat_assert_formula(env, p);
    msat_assert_formula(env, msat_make_leq(env, msat_make_int_number(env, 5), x));
    msat_assert_formula(env, msat_make_eq(env, a, msat_make_bv_int_number(env, 9, 4)));
    assertEquals(MSAT_SAT, msat_solve(env));
    long model = msat_get_model(env);
    long iterator = msat_model_create_iterator(model);
    Set<Long> seen = new HashSet<>();
    try {
      long[] term = new long[1];
      long[] value = new long[1];
      while (msat_model_iterator_has_next(iterator) == 1) {
        assertEquals(0, msat_model_iterator_next(iterator, term, value));
        assertNotEquals(0L, term[0]);
        assertTrue(seen.add(term[0]), "assigned twice: " + msat_term_repr(term[0]));
        assertEquals(value[0], msat_model_eval(model, term[0]));
        assertEquals(value[0], msat_get_model_value(env, term[0]));
      }
    } finally {
      msat_destroy_model_iterator(iterator);
      msat_destroy_model(model);
    }
    assertTrue(seen.containsAll(List.of(p, x, a)), "missing assignments: " + texts(p, x, a));
    long environmentIterator = msat_create_model_iterator(env);
    try {
      assertEquals(1, msat_model_iterator_has_next(environmentIterator));
    } finally {
      msat_destroy_model_iterator(environmentIterator);
    }
  }

  @Test
  void theStackForgetsWhatWasAssertedAfterAPush() {
    long x = constant("x", intType());
    long positive = msat_make_leq(env, msat_make_int_number(env, 1), x);
    long negative = msat_make_leq(env, x, msat_make_int_number(env, -1));
    msat_assert_formula(env, positive);
    assertEquals(0L, msat_num_backtrack_points(env));
    msat_push_backtrack_point(env);
    assertEquals(1L, msat_num_backtrack_points(env));
    msat_assert_formula(env, negative);
    assertEquals(MSAT_UNSAT, msat_solve(env));
    assertEquals(2, msat_get_asserted_formulas(env).length);
    msat_pop_backtrack_point(env);
    assertEquals(0L, msat_num_backtrack_points(env));
    assertEquals(MSAT_SAT, msat_solve(env));
    long[] asserted = msat_get_asserted_formulas(env);
    assertEquals(1, asserted.length);
    assertEquals(positive, asserted[0]);
    msat_reset_env(env);
    assertEquals(0, msat_get_asserted_formulas(env).length);
    msat_assert_formula(env, negative);
    assertEquals(MSAT_SAT, msat_solve(env));
  }

  @Test
  void unsatAssumptionsExplainAnAssumedConflict() {
    long p = constant("p", boolType());
    long q = constant("q", boolType());
    long r = constant("r", boolType());
    msat_assert_formula(env, msat_make_not(env, msat_make_and(env, p, q)));
    assertEquals(MSAT_SAT, msat_solve_with_assumptions(env, new long[] {p, r}, 2));
    // Only the first count assumptions are taken: q beyond the count must not count.
    assertEquals(MSAT_SAT, msat_solve_with_assumptions(env, new long[] {p, r, q}, 2));
    assertEquals(MSAT_UNSAT, msat_solve_with_assumptions(env, new long[] {p, r, q}, 3));
    long[] failed = msat_get_unsat_assumptions(env);
    assertTrue(Set.of(p, q, r).containsAll(boxed(failed)));
    assertTrue(boxed(failed).containsAll(List.of(p, q)), texts(failed));
  }

  @Test
  void aModelWithoutASatisfiableCheckIsRefusedWithTheLastError() {
    IllegalArgumentException before =
        assertThrows(IllegalArgumentException.class, () -> msat_get_model(env));
    assertEquals(msat_last_error_message(env), before.getMessage());
    msat_assert_formula(env, msat_make_false(env));
    assertEquals(MSAT_UNSAT, msat_solve(env));
    assertThrows(IllegalArgumentException.class, () -> msat_get_model(env));
  }

  @Test
  void statisticsAndLemmasComeBackAfterACheck() {
    long x = constant("x", intType());
    msat_assert_formula(env, msat_make_leq(env, x, msat_make_int_number(env, 2)));
    assertEquals(MSAT_SAT, msat_solve(env));
    String stats = msat_get_search_stats(env);
    assertFalse(stats == null || stats.isBlank());
    for (long lemma : msat_get_theory_lemmas(env)) {
      assertValid(lemma);
    }
  }

  @Test
  void transformationsKeepTheMeaning() {
    long x = constant("x", intType());
    long y = constant("y", intType());
    long zero = msat_make_int_number(env, 0);
    long formula = msat_make_and(env, msat_make_eq(env, x, y), msat_make_not(env,
        msat_make_leq(env, y, zero)));
    // Eliminating y from x = y /\ y > 0 leaves x > 0.
    long quantified = msat_existentially_quantify(env, formula, new long[] {y}, 1);
    assertSameMeaning(quantified, msat_make_not(env, msat_make_leq(env, x, zero)));
    // x + y with x := 1, y := 2 is 3 (the arrays hold more than the count takes).
    long sum = msat_make_plus(env, x, y);
    long one = msat_make_int_number(env, 1);
    long two = msat_make_int_number(env, 2);
    long substituted = msat_apply_substitution(env, sum, 2, new long[] {x, y, sum},
        new long[] {one, two, zero});
    assertSameMeaning(substituted, msat_make_int_number(env, 3));
    long simplified = msat_simplify(env, formula, new long[] {x, y}, 2);
    assertSameMeaning(simplified, formula);
  }

  static List<Long> boxed(long[] terms) {
    return java.util.Arrays.stream(terms).boxed().toList();
  }
}
