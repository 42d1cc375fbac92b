package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * Every constructor of every theory: the type of its term, the tag of its head, its text
 * written and read back as the same term, and the answers of all kind predicates.
 */
class TermsTest extends SolverTestBase {
  private long otherEnv;
  private TermCatalog catalog;

  private TermCatalog catalog() {
    if (catalog == null) {
      otherEnv = msat_create_env(cfg);
      catalog = new TermCatalog(env, otherEnv);
    }
    return catalog;
  }

  @AfterEach
  void destroyOther() {
    if (otherEnv != 0) {
      msat_destroy_env(otherEnv);
      otherEnv = 0;
    }
  }

  static List<String> nativeNames(String prefix) {
    List<String> names = new ArrayList<>();
    for (Method method : Mathsat5NativeApi.class.getDeclaredMethods()) {
      if (Modifier.isNative(method.getModifiers()) && method.getName().startsWith(prefix)) {
        names.add(method.getName().substring(prefix.length()));
      }
    }
    names.sort(null);
    return names;
  }

  static String constructorOf(TermCatalog.Row row) {
    int space = row.constructor.indexOf(' ');
    return space < 0 ? row.constructor : row.constructor.substring(0, space);
  }

  @Test
  void theCatalogCoversEveryConstructorAndEveryPredicate() {
    Set<String> built = new TreeSet<>();
    Set<String> answeredOne = new TreeSet<>();
    for (TermCatalog.Row row : catalog().rows) {
      built.add(constructorOf(row));
      answeredOne.addAll(row.predicates);
    }
    Set<String> constructors = new TreeSet<>(nativeNames("msat_make_"));
    constructors.removeAll(built);
    assertEquals(Set.of(), constructors, "constructors without a term in the catalog");
    List<String> predicates = nativeNames("msat_term_is_");
    assertEquals(82, predicates.size());
    Set<String> neverOne = new TreeSet<>(predicates);
    neverOne.removeAll(answeredOne);
    assertEquals(Set.of(), neverOne, "predicates no catalog term answers 1 for");
  }

  @TestFactory
  Stream<DynamicTest> everyConstructorMakesATermOfItsType() {
    return catalog().rows.stream().map(row -> DynamicTest.dynamicTest(row.constructor, () -> {
      long term = row.build.getAsLong();
      assertNotEquals(0L, term);
      long type = msat_term_get_type(term);
      assertEquals(1, msat_type_equals(type, row.type.getAsLong()),
          () -> "type " + msat_type_repr(type) + " of " + msat_term_repr(term));
      assertFalse(msat_term_repr(term).isBlank());
      assertFalse(msat_to_smtlib2_term(env, term).isBlank());
      if (row.tag != -2) {
        assertEquals(row.tag, msat_decl_get_tag(env, msat_term_get_decl(term)),
            () -> "tag of " + msat_term_repr(term));
      }
    }));
  }

  /**
   * Each term, written as an SMT-LIB 2 script and parsed back, is the same term again. A term
   * that is not a formula is written as the formula (= probe term) over a fresh constant.
   */
  @TestFactory
  Stream<DynamicTest> everyTermSurvivesSmtlib2() {
    int[] counter = {0};
    return catalog().rows.stream()
        .filter(row -> !row.constructor.equals("variable"))
        .map(row -> DynamicTest.dynamicTest(row.constructor, () -> {
          long term = row.build.getAsLong();
          long type = msat_term_get_type(term);
          long formula = msat_is_bool_type(env, type) == 1
              ? term
              : msat_make_eq(env, constant("probe" + counter[0]++, type), term);
          String script = msat_to_smtlib2(env, formula);
          assertEquals(formula, msat_from_smtlib2(env, script), script);
        }));
  }

  @TestFactory
  Stream<DynamicTest> exactlyTheMatchingPredicatesAnswerOne() throws NoSuchMethodException {
    List<String> predicates = nativeNames("msat_term_is_");
    List<Method> methods = new ArrayList<>();
    for (String predicate : predicates) {
      methods.add(Mathsat5NativeApi.class.getMethod("msat_term_is_" + predicate, long.class,
          long.class));
    }
    return catalog().rows.stream().map(row -> DynamicTest.dynamicTest(row.constructor, () -> {
      long term = row.build.getAsLong();
      List<String> wrong = new ArrayList<>();
      for (int i = 0; i < predicates.size(); i++) {
        String predicate = predicates.get(i);
        if (row.either.contains(predicate)) {
          continue;
        }
        int expected = row.predicates.contains(predicate) ? 1 : 0;
        int answer = call(methods.get(i), term);
        if (answer != expected) {
          wrong.add(predicate + "=" + answer);
        }
      }
      assertEquals(List.of(), wrong, () -> "predicates of " + msat_term_repr(term));
    }));
  }

  private int call(Method predicate, long term) {
    try {
      return (Integer) predicate.invoke(null, env, term);
    } catch (InvocationTargetException e) {
      throw new AssertionError(predicate.getName() + " threw", e.getCause());
    } catch (IllegalAccessException e) {
      throw new AssertionError(e);
    }
  }

  @Test
  void termStructureListsTheArgumentsInOrder() {
    TermCatalog c = catalog();
    long ite = msat_make_term_ite(env, c.p, c.x, c.y);
    assertEquals(3, msat_term_arity(ite));
    assertEquals(c.p, msat_term_get_arg(ite, 0));
    assertEquals(c.x, msat_term_get_arg(ite, 1));
    assertEquals(c.y, msat_term_get_arg(ite, 2));
    assertEquals(0, msat_term_arity(c.x));
    assertThrows(IllegalArgumentException.class, () -> msat_term_get_arg(ite, 3));
    assertNotEquals(msat_term_id(c.x), msat_term_id(c.y));
    assertEquals(msat_term_id(ite), msat_term_id(msat_make_term_ite(env, c.p, c.x, c.y)));
  }

  @Test
  void illTypedConstructionsFailWithTheLastError() {
    TermCatalog c = catalog();
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> msat_make_and(env, c.p, c.x));
    assertEquals(msat_last_error_message(env), e.getMessage());
    assertThrows(IllegalArgumentException.class, () -> msat_make_bv_plus(env, c.a, c.w));
    assertThrows(IllegalArgumentException.class, () -> msat_make_bv_extract(env, 8, 0, c.a));
    assertThrows(IllegalArgumentException.class, () -> msat_make_number(env, "twelve"));
    // -1 reaches MathSAT as the largest size, which no bit-vector can have.
    assertThrows(IllegalArgumentException.class, () -> msat_make_bv_zext(env, -1, c.a));
  }

  @Test
  void numeralsKeepTheirValue() {
    TermCatalog c = catalog();
    // Each pair must be the same value: checked by the solver, not by how it prints.
    assertValid(msat_make_eq(env, msat_make_bv_number(env, "ff", 8, 16),
        msat_make_bv_int_number(env, -1, 8)));
    assertValid(msat_make_eq(env, msat_make_bv_number(env, "11111111", 8, 2),
        msat_make_bv_number(env, "255", 8, 10)));
    assertValid(msat_make_eq(env, msat_make_number(env, "3/4"), msat_make_divide(env,
        msat_make_number(env, "3"), msat_make_number(env, "4"))));
    assertValid(msat_make_eq(env, msat_make_int_number(env, Integer.MIN_VALUE),
        msat_make_number(env, "-2147483648")));
    long one = msat_make_fp_bits_number(env, "1065353216", 8, 23);
    assertValid(msat_make_fp_equal(env, one, msat_make_fp_rat_number(env, "1", 8, 23, c.rne)));
    assertTrue(msat_term_is_number(env, msat_make_int_number(env, 3)) == 1);
  }
}
