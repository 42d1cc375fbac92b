package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** SMT-LIB 1 and 2 in and out, named lists, and walking and rebuilding parsed formulas. */
class TextTest extends SolverTestBase {
  static final String MIXED = "(declare-fun x () Int) (declare-fun r () Real)"
      + " (declare-fun a () (_ BitVec 8)) (declare-fun m () (Array Int (_ BitVec 8)))"
      + " (declare-fun f (Int Bool) Int) (declare-fun p () Bool)"
      + " (assert (and (or p (<= (+ x (f x p)) 7)) (= (select (store m x a) 3) (bvadd a #x01))"
      + " (< (* 2.5 r) 1.0) (ite p (bvult a #x10) (= ((_ extract 3 0) a) #b0101))))";

  @Test
  void aScriptWrittenAndReadBackIsTheSameFormula() {
    long formula = parse(MIXED);
    String script = msat_to_smtlib2(env, formula);
    assertEquals(formula, msat_from_smtlib2(env, script), script);
    String shared = msat_to_smtlib2_ext(env, formula, "ALL", 1);
    assertTrue(shared.contains("ALL"), shared);
    assertEquals(formula, msat_from_smtlib2(env, shared), shared);
    // A script read into a fresh environment means the same there.
    long other = msat_create_env(cfg);
    try {
      long there = msat_from_smtlib2(other, script);
      assertEquals(msat_make_copy_from(other, formula, env), there);
    } finally {
      msat_destroy_env(other);
    }
  }

  /** Values print as the class documentation shows them. */
  @Test
  void numeralsPrintInTheirDocumentedForm() {
    Object[][] cases = {
      {msat_make_number(env, "7"), "7"},
      {msat_make_number(env, "-5"), "(- 5)"},
      {msat_make_equal(env, realConstant("r"), msat_make_number(env, "7/3")), null},
      {msat_make_bv_number(env, "100", 12, 10), "#x064"},
      {msat_make_bv_number(env, "5", 5, 10), "#b00101"},
      {msat_make_true(env), "true"},
    };
    for (Object[] c : cases) {
      if (c[1] != null) {
        assertEquals(c[1], msat_term_repr((Long) c[0]));
        assertEquals(c[1], msat_to_smtlib2_term(env, (Long) c[0]));
      }
    }
    long sevenThirds = msat_term_get_arg((Long) cases[2][0], 1);
    assertEquals("(/ 7.0 3.0)", msat_term_repr(sevenThirds));
  }

  private long realConstant(String name) {
    return msat_make_constant(env, msat_declare_function(env, name, realType()));
  }

  /** Rebuilds a term bottom-up from the declarations and arguments the structure calls give. */
  private long rebuild(long term, Map<Long, Long> done) {
    Long known = done.get(term);
    if (known != null) {
      return known;
    }
    int arity = msat_term_arity(term);
    long result = term;
    if (arity > 0) {
      long[] args = new long[arity];
      for (int i = 0; i < arity; i++) {
        args[i] = rebuild(msat_term_get_arg(term, i), done);
      }
      result = msat_make_term(env, msat_term_get_decl(term), args);
    }
    done.put(term, result);
    return result;
  }

  @Test
  void walkingAndRebuildingAParsedFormulaGivesTheSameHandle() {
    long formula = parse(MIXED);
    Map<Long, Long> done = new HashMap<>();
    long rebuilt = rebuild(formula, done);
    assertTrue(done.size() > 20, "the walk saw only " + done.size() + " terms");
    List<String> changed = new ArrayList<>();
    for (Map.Entry<Long, Long> pair : done.entrySet()) {
      if (!pair.getKey().equals(pair.getValue())) {
        changed.add(msat_term_repr(pair.getKey()) + " became " + msat_term_repr(pair.getValue()));
      }
    }
    assertEquals(List.of(), changed);
    assertEquals(formula, rebuilt);
  }

  @Test
  void termTextIsValidSmtlib2() {
    long formula = parse(MIXED);
    long x = msat_make_constant(env, msat_find_decl(env, "x"));
    String text = msat_to_smtlib2_term(env, msat_make_plus(env, x, msat_make_int_number(env, 4)));
    long again = parse("(assert (= " + text + " (+ x 4)))");
    assertValid(again);
    assertTrue(msat_term_repr(formula).length() > 0);
  }

  @Test
  void smtlib1BenchmarksAreReadAndWritten() {
    long formula = msat_from_smtlib1(env, "(benchmark b :logic QF_LIA"
        + " :extrafuns ((x Int) (y Int))"
        + " :formula (and (< x y) (< y (+ x 1))))");
    assertUnsat(formula);
    String text = msat_to_smtlib1(env, formula);
    assertTrue(text.contains("benchmark"), text);
    assertEquals(formula, msat_from_smtlib1(env, text), text);
  }

  @ParameterizedTest
  @ValueSource(strings = {"(assert", "(assert (and x))", "(declare-fun x () Int) (assert x)",
      "(assert (= 1 true))"})
  void malformedScriptsFailWithTheLastError(String script) {
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> msat_from_smtlib2(env, script));
    assertEquals(msat_last_error_message(env), e.getMessage());
  }

  @Test
  void namedFormulasAreReadWithTheirNamesAndWrittenBack() {
    NamedTermsWrapper list = msat_named_list_from_smtlib2(env,
        "(declare-fun x () Int) (declare-fun p () Bool)"
            + " (assert (! (< x 3) :named small)) (assert p)"
            + " (assert (! (not p) :named |no p|))");
    assertArrayEquals(new String[] {"small", "no p"}, list.names);
    assertEquals(2, list.terms.length);
    long x = msat_make_constant(env, msat_find_decl(env, "x"));
    long p = msat_make_constant(env, msat_find_decl(env, "p"));
    assertSameMeaning(list.terms[0], msat_make_not(env,
        msat_make_leq(env, msat_make_int_number(env, 3), x)));
    assertEquals(msat_make_not(env, p), list.terms[1]);
    NamedTermsWrapper again =
        msat_named_list_from_smtlib2(env, msat_named_list_to_smtlib2(env, list));
    assertArrayEquals(list.names, again.names);
    assertArrayEquals(list.terms, again.terms);
  }

  @ParameterizedTest
  @ValueSource(ints = {0, 1, 100_000})
  void namedListsOfAnySizeSurviveTheRoundTrip(int size) {
    long x = constant("x", intType());
    long[] terms = new long[size];
    String[] names = new String[size];
    for (int i = 0; i < size; i++) {
      terms[i] = msat_make_eq(env, x, msat_make_int_number(env, i));
      names[i] = "n" + i;
    }
    String text = msat_named_list_to_smtlib2(env, new NamedTermsWrapper(terms, names));
    assertNotNull(text, "no text for " + size + " named terms");
    NamedTermsWrapper back = msat_named_list_from_smtlib2(env, text);
    assertArrayEquals(names, back.names);
    assertArrayEquals(terms, back.terms);
  }
}
