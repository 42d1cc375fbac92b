// Types: construction, kind tests, equality and text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "mathsat.h"

namespace {

using engine_test::take;

// Checks how types are built, recognised, compared and printed through the C interface. The larger
// tests are tables whose callables build a type on demand, and a loop then checks the kind answers
// and text, or the reason for a refusal. Types are mostly compared by their repr pointers, which
// works because building the same type twice in one environment gives the same handle. A refused
// call returns an error type and leaves its reason in error(), so the text is read straight after
// the call. Names declared in the environment stay there for the later steps of a test, and the
// clash checks depend on that.
class TypesEnv : public engine_test::EnvTest {
 protected:
};

// One value for each kind test in the table below. k_none is for types that every one of those
// tests must answer with 0, as simple and function types do.
enum Kind { k_bool, k_rat, k_int, k_rm, k_bv, k_fp, k_array, k_enum, k_none };

struct TypeCase {
  const char *what;
  // A callable rather than a finished type, because the environment exists only once the test runs
  // and because the test builds the type several times to compare handles.
  std::function<msat_type(msat_env)> make;
  Kind expected;
  // The SMT-LIB text of the type. For floats it counts the hidden bit: a mantissa width of 23 is
  // printed as a significand of 24.
  const char *repr;
};

// Every kind test against every kind of type: exactly the matching one answers 1.
TEST_F(TypesEnv, KindTestsAndReprTable) {
  const TypeCase cases[] = {
      {"bool", msat_get_bool_type, k_bool, "Bool"},
      {"rational", msat_get_rational_type, k_rat, "Real"},
      {"integer", msat_get_integer_type, k_int, "Int"},
      {"rounding mode", msat_get_fp_roundingmode_type, k_rm, "RoundingMode"},
      {"bv8", [](msat_env e) { return msat_get_bv_type(e, 8); }, k_bv, "(_ BitVec 8)"},
      {"float32", [](msat_env e) { return msat_get_fp_type(e, 8, 23); }, k_fp,
       "(_ FloatingPoint 8 24)"},
      {"array",
       [](msat_env e) {
         return msat_get_array_type(e, msat_get_integer_type(e), msat_get_bool_type(e));
       },
       k_array, "(Array Int Bool)"},
      {"nested array",
       [](msat_env e) {
         // The inner array has index and element types unlike the outer one's, so a mix-up of the
         // nesting levels would show in the printed text.
         msat_type inner =
             msat_get_array_type(e, msat_get_bv_type(e, 4), msat_get_rational_type(e));
         return msat_get_array_type(e, msat_get_integer_type(e), inner);
       },
       k_array, "(Array Int (Array (_ BitVec 4) Real))"},
      {"enum",
       [](msat_env e) {
         // This runs three times in one environment, so declaring an enum again with the same name
         // and elements must return the existing type, not a clash.
         const char *names[] = {"lo", "hi"};
         return msat_get_enum_type(e, "Level", 2, names);
       },
       k_enum, "Level"},
      {"simple", [](msat_env e) { return msat_get_simple_type(e, "U"); }, k_none, "U"},
      {"function",
       [](msat_env e) {
         msat_type p[] = {msat_get_integer_type(e), msat_get_bool_type(e)};
         return msat_get_function_type(e, p, 2, msat_get_rational_type(e));
       },
       k_none, "(-> Int Bool Real)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    msat_type t = c.make(env);
    ASSERT_FALSE(MSAT_ERROR_TYPE(t)) << error();
    // The int answer is compared with a bool, which promotes to 0 or 1. An error answer of -1
    // therefore fails the check even where the kind is not expected to match.
    EXPECT_EQ(msat_is_bool_type(env, t), c.expected == k_bool);
    EXPECT_EQ(msat_is_rational_type(env, t), c.expected == k_rat);
    EXPECT_EQ(msat_is_integer_type(env, t), c.expected == k_int);
    EXPECT_EQ(msat_is_fp_roundingmode_type(env, t), c.expected == k_rm);
    // Null out-parameters ask for the kind alone; the parameterised kinds below are tested the
    // same way.
    EXPECT_EQ(msat_is_bv_type(env, t, nullptr), c.expected == k_bv);
    EXPECT_EQ(msat_is_fp_type(env, t, nullptr, nullptr), c.expected == k_fp);
    EXPECT_EQ(msat_is_array_type(env, t, nullptr, nullptr), c.expected == k_array);
    EXPECT_EQ(msat_is_enum_type(env, t, nullptr, nullptr), c.expected == k_enum);
    EXPECT_EQ(take(msat_type_repr(t)), c.repr);
    // Made again, the same type is the same handle.
    EXPECT_EQ(c.make(env).repr, t.repr);
    EXPECT_EQ(msat_type_equals(c.make(env), t), 1);
  }
}

TEST_F(TypesEnv, KindTestsFillOnlyRequestedOutParameters) {
  size_t width = 0;
  EXPECT_EQ(msat_is_bv_type(env, msat_get_bv_type(env, 37), &width), 1);
  EXPECT_EQ(width, 37u);

  size_t exp = 0, mant = 0;
  // The mantissa width comes back as it was passed in, without the hidden bit: 52 here, not 53.
  EXPECT_EQ(msat_is_fp_type(env, msat_get_fp_type(env, 11, 52), &exp, &mant), 1);
  EXPECT_EQ(exp, 11u);
  EXPECT_EQ(mant, 52u);
  // Cleared so that the value checked next must come from the call that passes null for the
  // mantissa.
  exp = 0;
  EXPECT_EQ(msat_is_fp_type(env, msat_get_fp_type(env, 5, 10), &exp, nullptr), 1);
  EXPECT_EQ(exp, 5u);

  // Index and element are of different kinds, so out-parameters filled in the wrong order would be
  // noticed.
  msat_type idx = msat_get_bv_type(env, 3), el = msat_get_fp_roundingmode_type(env);
  msat_type arr = msat_get_array_type(env, idx, el);
  msat_type got_idx{nullptr}, got_el{nullptr};
  EXPECT_EQ(msat_is_array_type(env, arr, &got_idx, &got_el), 1);
  EXPECT_EQ(got_idx.repr, idx.repr);
  EXPECT_EQ(got_el.repr, el.repr);
  // Reset because the handle from the previous call would otherwise satisfy the check even if
  // nothing were written.
  got_el = msat_type{nullptr};
  EXPECT_EQ(msat_is_array_type(env, arr, nullptr, &got_el), 1);
  EXPECT_EQ(got_el.repr, el.repr);

  // Not of the kind: the out-parameters keep what they held.
  width = 99;
  exp = mant = 77;
  // The address of a local serves only as a recognisable non-null marker; the test compares it
  // afterwards and never uses it as a type.
  got_idx = msat_type{&width};
  EXPECT_EQ(msat_is_bv_type(env, arr, &width), 0);
  EXPECT_EQ(msat_is_fp_type(env, idx, &exp, &mant), 0);
  EXPECT_EQ(msat_is_array_type(env, idx, &got_idx, nullptr), 0);
  EXPECT_EQ(width, 99u);
  EXPECT_EQ(exp, 77u);
  EXPECT_EQ(mant, 77u);
  EXPECT_EQ(got_idx.repr, static_cast<void *>(&width));
}

struct WidthCase {
  const char *what;
  std::function<msat_type(msat_env)> make;
  // A fragment of the error text. Where it includes the number, it shows that the message reports
  // the width as the caller gave it, before any narrowing.
  const char *message_part;
};

TEST_F(TypesEnv, UnusableWidthsAreRefusedClearly) {
  // Both ends of each range are tried. The huge bit-vector row spells out SIZE_MAX for a 64-bit
  // size_t. A mantissa of 65535 is the first one refused: with the hidden bit it makes a
  // significand of 65536, while 65534 makes 65535 and is accepted below.
  const WidthCase cases[] = {
      {"bv 0", [](msat_env e) { return msat_get_bv_type(e, 0); }, "width 0"},
      {"bv huge", [](msat_env e) { return msat_get_bv_type(e, SIZE_MAX); },
       "width 18446744073709551615"},
      {"bv 2^16+1", [](msat_env e) { return msat_get_bv_type(e, (size_t{1} << 16) + 1); },
       "width 65537"},
      {"fp exp 1", [](msat_env e) { return msat_get_fp_type(e, 1, 23); }, "exponent width 1"},
      {"fp exp huge", [](msat_env e) { return msat_get_fp_type(e, SIZE_MAX, 23); },
       "exponent width"},
      {"fp mant 1", [](msat_env e) { return msat_get_fp_type(e, 8, 1); }, "mantissa width 1"},
      {"fp mant 0", [](msat_env e) { return msat_get_fp_type(e, 8, 0); }, "mantissa width 0"},
      {"fp mant huge", [](msat_env e) { return msat_get_fp_type(e, 8, SIZE_MAX); },
       "mantissa width"},
      // Wider than Z3 keeps a significand: 70000 would silently become 4464.
      {"fp mant 70000", [](msat_env e) { return msat_get_fp_type(e, 8, 70000); },
       "mantissa width 70000"},
      {"fp mant 65535", [](msat_env e) { return msat_get_fp_type(e, 8, 65535); },
       "mantissa width 65535"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(MSAT_ERROR_TYPE(c.make(env)));
    EXPECT_NE(error().find(c.message_part), std::string::npos) << error();
  }
  // The smallest formats Z3 takes are accepted.
  EXPECT_FALSE(MSAT_ERROR_TYPE(msat_get_bv_type(env, 1)));
  // The boundary from the other side: the table refuses an exponent or a mantissa width of 1, and
  // 2 is enough for both.
  EXPECT_FALSE(MSAT_ERROR_TYPE(msat_get_fp_type(env, 2, 2)));
  // And the widest numeral format keeps its width.
  msat_term nan = msat_make_fp_nan(env, 8, 65534);
  ASSERT_FALSE(MSAT_ERROR_TERM(nan)) << error();
  size_t exp = 0, mant = 0;
  // The width is read back from the term's own type, so a mantissa narrowed on the way into Z3
  // would show here.
  EXPECT_EQ(msat_is_fp_type(env, msat_term_get_type(nan), &exp, &mant), 1);
  EXPECT_EQ(mant, 65534u);
  // Making a numeral must apply the same limit as making the type, since this call names the
  // format by its widths and takes no type that was already checked.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_nan(env, 8, 70000)));
}

// Equality has three answers: 1 for the same type, 0 for different ones and -1 when a handle is
// null. The pairs include types of one kind that differ only in a width or a name.
TEST_F(TypesEnv, EqualityDistinguishesTypes) {
  msat_type i = msat_get_integer_type(env), r = msat_get_rational_type(env);
  EXPECT_EQ(msat_type_equals(i, i), 1);
  EXPECT_EQ(msat_type_equals(i, r), 0);
  EXPECT_EQ(msat_type_equals(msat_get_bv_type(env, 8), msat_get_bv_type(env, 9)), 0);
  EXPECT_EQ(msat_type_equals(msat_get_simple_type(env, "A"), msat_get_simple_type(env, "B")), 0);
  EXPECT_EQ(msat_type_equals(msat_get_fp_type(env, 8, 23), msat_get_fp_type(env, 8, 24)), 0);
  EXPECT_EQ(msat_type_equals(i, msat_type{nullptr}), -1);
  EXPECT_EQ(msat_type_repr(msat_type{nullptr}), nullptr);
  EXPECT_EQ(msat_is_bool_type(env, msat_type{nullptr}), -1);
  // A null environment is an error as well, even though the type handle is valid.
  EXPECT_EQ(msat_is_bool_type(msat_env{nullptr}, i), -1);
}

TEST_F(TypesEnv, EnumTypeListsItsConstantsInOrder) {
  const char *names[] = {"red", "green", "blue"};
  msat_type color = msat_get_enum_type(env, "Color", 3, names);
  ASSERT_FALSE(MSAT_ERROR_TYPE(color)) << error();
  size_t n = 0;
  msat_term *elements = nullptr;
  // These are assertions that end the test, because the loop below indexes the returned array up
  // to n.
  ASSERT_EQ(msat_is_enum_type(env, color, &n, &elements), 1);
  ASSERT_EQ(n, 3u);
  ASSERT_NE(elements, nullptr);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(take(msat_term_repr(elements[i])), names[i]);
    EXPECT_EQ(msat_term_get_type(elements[i]).repr, color.repr);
    // The element's declaration must be the one registered under its name, so lookup by name and
    // the enum's own list agree.
    EXPECT_EQ(msat_term_get_decl(elements[i]).repr, msat_find_decl(env, names[i]).repr);
    // The constants are what text names them.
    EXPECT_EQ(msat_from_string(env, names[i]).repr, elements[i].repr);
  }
  EXPECT_NE(elements[0].repr, elements[1].repr);
  // The returned array belongs to the caller and is released with msat_free, after the last use of
  // its entries.
  msat_free(elements);

  // With null for the elements the call gives just the count, and there is no array to free.
  n = 0;
  EXPECT_EQ(msat_is_enum_type(env, color, &n, nullptr), 1);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(msat_get_enum_type(env, "Color", 3, names).repr, color.repr);
}

TEST_F(TypesEnv, EnumAndSimpleTypeNameClashesAreRefused) {
  const char *names[] = {"on", "off"};
  // The same elements as names in another order. Order is part of an enum's identity, so reusing
  // the name with this list is a clash.
  const char *other[] = {"off", "on"};
  const char *twice[] = {"a", "a"};
  ASSERT_FALSE(MSAT_ERROR_TYPE(msat_get_enum_type(env, "Switch", 2, names)));
  // Occupies the name "taken" so that a later enum cannot use it for an element.
  msat_declare_function(env, "taken", msat_get_bool_type(env));
  struct Clash {
    const char *what;
    // Takes no environment, unlike the tables above: the lambdas capture the fixture and the name
    // arrays by reference and run while both are alive.
    std::function<msat_type()> make;
    const char *message_part;
  } cases[] = {
      {"same name, other elements", [&] { return msat_get_enum_type(env, "Switch", 2, other); },
       "already names another type"},
      {"simple type over enum", [&] { return msat_get_simple_type(env, "Switch"); },
       "already names another type"},
      {"element already declared",
       [&] {
         const char *e[] = {"taken"};
         return msat_get_enum_type(env, "T", 1, e);
       },
       "\"taken\" is already declared"},
      {"element twice", [&] { return msat_get_enum_type(env, "T2", 2, twice); }, "appears twice"},
      {"no elements", [&] { return msat_get_enum_type(env, "T3", 0, names); }, "no elements"},
      {"built-in name", [&] { return msat_get_simple_type(env, "Int"); }, "built-in"},
      {"empty name", [&] { return msat_get_simple_type(env, ""); }, "empty name"},
      {"null name", [&] { return msat_get_simple_type(env, nullptr); }, "empty name"},
  };
  // The rows share one environment, so the refused enums use the separate names T, T2 and T3. A
  // leftover from one row then cannot be the cause of the next refusal.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(MSAT_ERROR_TYPE(c.make()));
    EXPECT_NE(error().find(c.message_part), std::string::npos) << error();
  }
}

TEST_F(TypesEnv, FunctionTypesDeclareFunctions) {
  msat_type i = msat_get_integer_type(env), b = msat_get_bool_type(env);
  msat_type p1[] = {i};
  msat_type p2[] = {i, i};
  msat_type f1 = msat_get_function_type(env, p1, 1, b);
  msat_type f2 = msat_get_function_type(env, p2, 2, b);
  ASSERT_FALSE(MSAT_ERROR_TYPE(f1));
  // The two types differ only in the number of parameters.
  EXPECT_NE(f1.repr, f2.repr);
  EXPECT_EQ(msat_get_function_type(env, p1, 1, b).repr, f1.repr);
  // A function of no parameters is a constant of the return type.
  EXPECT_EQ(msat_get_function_type(env, nullptr, 0, i).repr, i.repr);

  msat_decl f = msat_declare_function(env, "f", f2);
  ASSERT_FALSE(MSAT_ERROR_DECL(f));
  EXPECT_EQ(msat_decl_get_arity(f), 2u);
  EXPECT_EQ(msat_decl_get_return_type(f).repr, b.repr);
  // A function declared through the interface must be visible to the text parser under the same
  // name.
  msat_term app = msat_from_string(env, "(f 1 2)");
  ASSERT_FALSE(MSAT_ERROR_TERM(app)) << error();
  EXPECT_EQ(msat_term_get_type(app).repr, b.repr);

  // Function types are no values: they cannot be parts of other types.
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_array_type(env, i, f1)));
  EXPECT_NE(error().find("function types"), std::string::npos) << error();
  // A function type is tried as an array element, as a parameter and as a return type, since each
  // position needs its own check.
  msat_type hp[] = {f1};
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_function_type(env, hp, 1, b)));
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_function_type(env, p1, 1, f1)));
  // A null parameter array is accepted above with a count of 0, but not with a count of 2.
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_function_type(env, nullptr, 2, b)));
  // The null entry comes second, after a valid one, so checking just the first parameter would
  // miss it.
  msat_type with_null[] = {i, msat_type{nullptr}};
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_function_type(env, with_null, 2, b)));
  EXPECT_NE(error().find("null type"), std::string::npos) << error();
  // Nor can a simple type take the name the engine gives function types.
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_simple_type(env, "quiltbind.fun Int -> Bool")));
}

TEST_F(TypesEnv, SimpleTypesAreUninterpretedSorts) {
  msat_type u = msat_get_simple_type(env, "U");
  ASSERT_FALSE(MSAT_ERROR_TYPE(u));
  msat_decl a = msat_declare_function(env, "a", u);
  ASSERT_FALSE(MSAT_ERROR_DECL(a));
  msat_term eq = msat_from_string(env, "(= a a)");
  ASSERT_FALSE(MSAT_ERROR_TERM(eq)) << error();
  // Relies on the parser keeping (= a a) as an equality; folded to true it would have no argument
  // 0 to inspect.
  EXPECT_EQ(msat_term_get_type(msat_term_get_arg(eq, 0)).repr, u.repr);
  // Text names the type too.
  msat_term b = msat_from_smtlib2(env, "(declare-fun b () U)(assert (= a b))");
  ASSERT_FALSE(MSAT_ERROR_TERM(b)) << error();
  // The script declared b with the sort written as U, and its type must be the very handle that
  // the interface returned, not a second sort of the same name.
  EXPECT_EQ(msat_decl_get_return_type(msat_find_decl(env, "b")).repr, u.repr);
}

}  // namespace
