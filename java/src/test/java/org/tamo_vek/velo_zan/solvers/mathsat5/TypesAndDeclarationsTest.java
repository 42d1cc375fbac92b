package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.LongBinaryOperator;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The types of every theory, their kind tests and queries, and declarations. */
class TypesAndDeclarationsTest extends SolverTestBase {

  /** A type of each kind, by name; the kind tests below answer 1 for exactly the named one. */
  private Map<String, Long> typesByKind() {
    Map<String, Long> types = new LinkedHashMap<>();
    types.put("bool", boolType());
    types.put("rational", realType());
    types.put("integer", intType());
    types.put("fp_roundingmode", msat_get_fp_roundingmode_type(env));
    types.put("bv", bvType(8));
    types.put("fp", fpType(5, 10));
    types.put("array", msat_get_array_type(env, intType(), boolType()));
    types.put("enum", msat_get_enum_type(env, "Color", 3, new String[] {"red", "green", "blue"}));
    types.put("simple", msat_get_simple_type(env, "U"));
    types.put("function",
        msat_get_function_type(env, new long[] {intType(), boolType()}, 2, realType()));
    return types;
  }

  @Test
  void eachKindTestAnswersOneForItsOwnKindOnly() {
    Map<String, LongBinaryOperator> tests = new LinkedHashMap<>();
    tests.put("bool", (e, t) -> msat_is_bool_type(e, t));
    tests.put("rational", (e, t) -> msat_is_rational_type(e, t));
    tests.put("integer", (e, t) -> msat_is_integer_type(e, t));
    tests.put("fp_roundingmode", (e, t) -> msat_is_fp_roundingmode_type(e, t));
    tests.put("bv", (e, t) -> msat_is_bv_type(e, t));
    tests.put("fp", (e, t) -> msat_is_fp_type(e, t));
    tests.put("array", (e, t) -> msat_is_array_type(e, t));
    tests.put("enum", (e, t) -> msat_is_enum_type(e, t));
    List<String> wrong = new ArrayList<>();
    for (Map.Entry<String, Long> type : typesByKind().entrySet()) {
      for (Map.Entry<String, LongBinaryOperator> test : tests.entrySet()) {
        long expected = test.getKey().equals(type.getKey()) ? 1 : 0;
        long answer = test.getValue().applyAsLong(env, type.getValue());
        if (answer != expected) {
          wrong.add("is_" + test.getKey() + "(" + type.getKey() + ")=" + answer);
        }
      }
    }
    assertEquals(List.of(), wrong);
  }

  @Test
  void typesAreTheSameObjectWhenAskedAgain() {
    Map<String, Long> first = typesByKind();
    Map<String, Long> second = typesByKind();
    for (String kind : first.keySet()) {
      assertEquals(1, msat_type_equals(first.get(kind), second.get(kind)), kind);
      assertFalse(msat_type_repr(first.get(kind)).isBlank(), kind);
    }
    assertEquals(0, msat_type_equals(bvType(8), bvType(16)));
    assertEquals(0, msat_type_equals(fpType(8, 23), fpType(11, 52)));
    assertEquals(0, msat_type_equals(intType(), realType()));
  }

  @Test
  void queriesAnswerThePartsOfTheirKind() {
    assertEquals(8, msat_get_bv_type_size(env, bvType(8)));
    assertEquals(1000, msat_get_bv_type_size(env, bvType(1000)));
    assertEquals(11, msat_get_fp_type_exp_width(env, fpType(11, 52)));
    assertEquals(52, msat_get_fp_type_mant_width(env, fpType(11, 52)));
    long nested = msat_get_array_type(env, bvType(4), msat_get_array_type(env, intType(), realType()));
    assertEquals(1, msat_type_equals(bvType(4), msat_get_array_index_type(env, nested)));
    long inner = msat_get_array_element_type(env, nested);
    assertEquals(1, msat_type_equals(intType(), msat_get_array_index_type(env, inner)));
    assertEquals(1, msat_type_equals(realType(), msat_get_array_element_type(env, inner)));
  }

  @Test
  void queriesOnAnotherKindThrowTheirOwnMessage() {
    long integer = intType();
    Map<String, Executable> calls = new LinkedHashMap<>();
    calls.put("Cannot get size of non-bv term", () -> msat_get_bv_type_size(env, integer));
    calls.put("Cannot get index type of non-array type",
        () -> msat_get_array_index_type(env, integer));
    calls.put("Cannot get element type of non-array type",
        () -> msat_get_array_element_type(env, bvType(3)));
    calls.put("Cannot get exponent width of non-fp term",
        () -> msat_get_fp_type_exp_width(env, bvType(32)));
    calls.put("Cannot get mantissa width of non-fp term",
        () -> msat_get_fp_type_mant_width(env, integer));
    calls.put("Cannot get enum constants for non-enum type",
        () -> msat_get_enum_constants(env, boolType()));
    for (Map.Entry<String, Executable> call : calls.entrySet()) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, call.getValue());
      assertEquals(call.getKey(), e.getMessage());
    }
  }

  @Test
  void enumerationConstantsAreDistinctValuesOfTheirType() {
    long color = msat_get_enum_type(env, "Color", 3, new String[] {"red", "green", "blue"});
    long[] constants = msat_get_enum_constants(env, color);
    assertEquals(3, constants.length);
    for (int i = 0; i < constants.length; i++) {
      assertEquals(1, msat_type_equals(color, msat_term_get_type(constants[i])));
      assertEquals(MSAT_TAG_ENUM_CONSTANT, msat_decl_get_tag(env, msat_term_get_decl(constants[i])));
      for (int j = i + 1; j < constants.length; j++) {
        assertValid(msat_make_not(env, msat_make_eq(env, constants[i], constants[j])));
      }
    }
    assertTrue(msat_term_repr(constants[1]).contains("green"), msat_term_repr(constants[1]));
    // Only the first count names make the type.
    long two = msat_get_enum_type(env, "Two", 2, new String[] {"yes", "no", "ignored"});
    assertEquals(2, msat_get_enum_constants(env, two).length);
  }

  @Test
  void declarationsAreFoundAgainAndDescribeThemselves() {
    long function = msat_get_function_type(env, new long[] {intType(), bvType(8)}, 2, boolType());
    long decl = msat_declare_function(env, "g", function);
    assertEquals(decl, msat_find_decl(env, "g"));
    assertEquals(decl, msat_declare_function(env, "g", function));
    assertEquals(msat_decl_id(decl), msat_decl_id(msat_find_decl(env, "g")));
    assertEquals(2, msat_decl_get_arity(decl));
    assertEquals(1, msat_type_equals(intType(), msat_decl_get_arg_type(decl, 0)));
    assertEquals(1, msat_type_equals(bvType(8), msat_decl_get_arg_type(decl, 1)));
    assertThrows(IllegalArgumentException.class, () -> msat_decl_get_arg_type(decl, 2));
    assertEquals(1, msat_type_equals(boolType(), msat_decl_get_return_type(decl)));
    assertEquals("g", msat_decl_get_name(decl));
    assertTrue(msat_decl_repr(decl).contains("g"), msat_decl_repr(decl));
    assertEquals(MSAT_TAG_UNKNOWN, msat_decl_get_tag(env, decl));

    long x = constant("x", intType());
    long xDecl = msat_term_get_decl(x);
    assertEquals(xDecl, msat_find_decl(env, "x"));
    assertEquals(0, msat_decl_get_arity(xDecl));
    assertThrows(IllegalArgumentException.class, () -> msat_find_decl(env, "nobody"));

    // Names an SMT-LIB script declares are found like the ones declared here.
    parse("(declare-fun |odd name| () Real) (assert (> |odd name| 0.0))");
    long odd = msat_find_decl(env, "odd name");
    assertEquals(1, msat_type_equals(realType(), msat_decl_get_return_type(odd)));
  }

  @Test
  void theTagsMirrorTheNumbersOfTheInterface() {
    assertEquals(-1, MSAT_TAG_ERROR);
    assertEquals(0, MSAT_TAG_UNKNOWN);
    long p = constant("p", boolType());
    long q = constant("q", boolType());
    assertEquals(MSAT_TAG_AND, msat_decl_get_tag(env, msat_term_get_decl(msat_make_and(env, p, q))));
    assertEquals(MSAT_TAG_OR, msat_decl_get_tag(env, msat_term_get_decl(msat_make_or(env, p, q))));
    assertEquals(MSAT_TAG_TRUE, msat_decl_get_tag(env, msat_term_get_decl(msat_make_true(env))));
    long a = constant("a", bvType(8));
    long b = constant("b", bvType(8));
    assertEquals(MSAT_TAG_BV_XOR,
        msat_decl_get_tag(env, msat_term_get_decl(msat_make_bv_xor(env, a, b))));
  }
}
