// Term kind predicates and declaration tags: every constructor's term is recognised by its
// own predicate and by no other, and rebuilding a term from its head and arguments gives
// the same handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "mathsat.h"

namespace {

// The message pointer may be null, and building a std::string from null is undefined, so a
// placeholder stands in. Tests that search the message then fail with readable output instead of
// crashing.
std::string last_error(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

using Predicate = std::function<int(msat_env, msat_term)>;

// Builds one list entry: the stringised name next to a lambda calling the function with that
// suffix. Because # and ## work on the raw token, C++ keywords such as true, and, or, not can be
// passed: P(and) yields "and" and msat_term_is_and. Stringising drops outer blanks, so P(not )
// still yields "not", the spelling the expected sets use.
#define P(name)                                                              \
  {                                                                          \
#name, [](msat_env e, msat_term t) { return msat_term_is_##name(e, t); } \
  }
// Same as P for predicates that take one extra out-parameter. The lambda passes null for it, so
// these fit the common Predicate signature; the values written there are checked in a separate
// test.
#define P_OUT1(name)                                                                  \
  {                                                                                   \
#name, [](msat_env e, msat_term t) { return msat_term_is_##name(e, t, nullptr); } \
  }

// The names here are the vocabulary of KindCase::expected. The list is a function-local static,
// built on the first call and shared afterwards. A predicate added here is at once run against
// every case of the first test, so its name must also go into the expected set of each case whose
// term it accepts, or that case fails.
const std::vector<std::pair<std::string, Predicate>> &all_predicates() {
  static const std::vector<std::pair<std::string, Predicate>> list = {
      P(true),
      P(false),
      P(boolean_constant),
      P(atom),
      P(number),
      P(and),
      P(or),
      P(not ),
      P(iff),
      P(term_ite),
      P(constant),
      P(uf),
      P(equal),
      P(leq),
      P(plus),
      P(times),
      P(divide),
      P(floor),
      P(pi),
      P(exp),
      P(sin),
      P(log),
      P(pow),
      P(asin),
      P(array_read),
      P(array_write),
      P(array_const),
      P(int_to_bv),
      P(int_from_ubv),
      P(int_from_sbv),
      P(quantifier),
      P(forall),
      P(exists),
      P(variable),
      P(bv_concat),
      P(bv_or),
      P(bv_xor),
      P(bv_and),
      P(bv_not),
      P(bv_plus),
      P(bv_minus),
      P(bv_times),
      P(bv_neg),
      P(bv_udiv),
      P(bv_urem),
      P(bv_sdiv),
      P(bv_srem),
      P(bv_ult),
      P(bv_uleq),
      P(bv_slt),
      P(bv_sleq),
      P(bv_lshl),
      P(bv_lshr),
      P(bv_ashr),
      P(bv_comp),
      P(fp_equal),
      P(fp_lt),
      P(fp_leq),
      P(fp_neg),
      P(fp_plus),
      P(fp_minus),
      P(fp_times),
      P(fp_div),
      P(fp_cast),
      P(fp_to_bv),
      P(fp_isnan),
      P(fp_isinf),
      P(fp_iszero),
      P(fp_issubnormal),
      P(fp_roundingmode_nearest_even),
      P(fp_roundingmode_zero),
      P(fp_roundingmode_plus_inf),
      P(fp_roundingmode_minus_inf),
      P(fp_from_sbv),
      P(fp_from_ubv),
      P(fp_as_ieeebv),
      P(fp_from_ieeebv),
      {"bv_extract",
       [](msat_env e, msat_term t) { return msat_term_is_bv_extract(e, t, nullptr, nullptr); }},
      P_OUT1(bv_zext),
      P_OUT1(bv_sext),
      P_OUT1(bv_rol),
      P_OUT1(bv_ror)};
  return list;
}

#undef P
#undef P_OUT1

// Adds a second constant of three sorts to what the base fixture offers, so that binary
// constructors can be given two different operands: the tests pair p with q, a with c and f with
// g.
class Predicates : public engine_test::TheoryTest {
 protected:
  // The base set-up has to run first, because the three constants are made from sorts that this
  // class does not set itself.
  void SetUp() override {
    TheoryTest::SetUp();
    q = constant("q", b);
    c = constant("c", bv8);
    g = constant("g", f32);
  }
  // Value-initialised, so the handles are null until SetUp assigns them.
  msat_term q{}, c{}, g{};
};

// One row of the table in the first test. An empty expected set is meaningful: it says that no
// listed predicate claims the term, as for fp abs, fp max or fp sqrt, which are then told apart by
// tag alone.
struct KindCase {
  const char *what;
  // A callable rather than a finished term, so construction happens inside the loop, under the
  // trace that names the case and directly before the error check that prints the engine's
  // message.
  std::function<msat_term()> make;
  std::set<std::string> expected;  // the predicates answering 1; every other answers 0
  int tag;                         // msat_decl_get_tag of the head, or -2: not checked
};

// Runs the full predicate list over each row of the table, so both missing and surplus
// recognitions show up. A new constructor needs one row; a new predicate needs an entry in
// all_predicates and its name in the rows it accepts.
TEST_F(Predicates, EachConstructorIsRecognisedByItsOwnPredicatesOnly) {
  msat_type arr_t = msat_get_array_type(env, i, i);
  msat_term arr = constant("arr", arr_t);
  msat_type fun_t = msat_get_function_type(env, &i, 1, b);
  msat_decl pf = msat_declare_function(env, "pf", fun_t);
  // Declared outside the block because a lambda in the table captures it by reference and reads it
  // later, when the loop runs.
  msat_decl enum_elem{};
  {
    const char *names[] = {"red", "green"};
    msat_type colour = msat_get_enum_type(env, "Colour", 2, names);
    // The query hands back an allocated array, which this block must release with msat_free. Only
    // the declaration of the first element is taken from it, and that is done before the array is
    // freed.
    msat_term *elems = nullptr;
    size_t n = 0;
    ASSERT_EQ(msat_is_enum_type(env, colour, &n, &elems), 1) << last_error(env);
    ASSERT_EQ(n, 2u);
    enum_elem = msat_term_get_decl(elems[0]);
    msat_free(elems);
  }
  msat_term two = msat_make_int_number(env, 2);
  msat_term half = msat_make_number(env, "1/2");
  // Serves as its own row and also as the bound variable of the forall and exists rows.
  msat_term v = msat_make_variable(env, "v", i);
  mpz_t five;
  // The congruence row captures this number by reference and uses it only when its lambda is
  // called, so it has to stay initialised until the loop below has finished.
  mpz_init_set_ui(five, 5);

  // Some rows are less obvious than their names. Equality of two Booleans is an iff, not an equal;
  // an ite over Booleans still counts as term_ite; an enumeration element is not a constant,
  // although msat_make_constant builds it. Infinities and NaN are numbers with tags of their own.
  // Signed and unsigned conversion from floating point share both predicate and tag. Predicates
  // over theory terms, such as leq or fp_isnan, are atoms too, as are quantifiers, while
  // connectives such as and or iff are not.
  const KindCase cases[] = {
      {"true", [&] { return msat_make_true(env); }, {"true"}, MSAT_TAG_TRUE},
      {"false", [&] { return msat_make_false(env); }, {"false"}, MSAT_TAG_FALSE},
      {"Boolean constant",
       [&] { return p; },
       {"boolean_constant", "constant", "atom"},
       MSAT_TAG_UNKNOWN},
      {"Int constant", [&] { return x; }, {"constant"}, MSAT_TAG_UNKNOWN},
      {"enumeration element",
       [&] { return msat_make_constant(env, enum_elem); },
       {},
       MSAT_TAG_ENUM_CONSTANT},
      {"Int number", [&] { return two; }, {"number"}, MSAT_TAG_UNKNOWN},
      {"Real number", [&] { return half; }, {"number"}, MSAT_TAG_UNKNOWN},
      {"bit-vector number",
       [&] { return msat_make_bv_int_number(env, 7, 8); },
       {"number"},
       MSAT_TAG_UNKNOWN},
      {"floating-point number",
       [&] { return msat_make_fp_rat_number(env, "1.5", 8, 23, rne); },
       {"number"},
       -2},
      {"not", [&] { return msat_make_not(env, p); }, {"not"}, MSAT_TAG_NOT},
      {"and", [&] { return msat_make_and(env, p, q); }, {"and"}, MSAT_TAG_AND},
      {"or", [&] { return msat_make_or(env, p, q); }, {"or"}, MSAT_TAG_OR},
      {"iff", [&] { return msat_make_iff(env, p, q); }, {"iff"}, MSAT_TAG_IFF},
      {"equality of Booleans", [&] { return msat_make_equal(env, p, q); }, {"iff"}, MSAT_TAG_IFF},
      {"equality", [&] { return msat_make_equal(env, x, y); }, {"equal", "atom"}, MSAT_TAG_EQ},
      {"eq", [&] { return msat_make_eq(env, a, c); }, {"equal", "atom"}, MSAT_TAG_EQ},
      {"leq", [&] { return msat_make_leq(env, x, y); }, {"leq", "atom"}, MSAT_TAG_LEQ},
      {"plus", [&] { return msat_make_plus(env, x, y); }, {"plus"}, MSAT_TAG_PLUS},
      {"times", [&] { return msat_make_times(env, two, y); }, {"times"}, MSAT_TAG_TIMES},
      {"divide", [&] { return msat_make_divide(env, u, half); }, {"divide"}, MSAT_TAG_DIVIDE},
      {"floor", [&] { return msat_make_floor(env, u); }, {"floor"}, MSAT_TAG_FLOOR},
      {"floor of an Int", [&] { return msat_make_floor(env, x); }, {"floor"}, MSAT_TAG_FLOOR},
      {"modular congruence",
       [&] { return msat_make_int_modular_congruence(env, five, x, y); },
       {"atom"},
       MSAT_TAG_INT_MOD_CONGR},
      {"pi", [&] { return msat_make_pi(env); }, {"pi"}, MSAT_TAG_PI},
      {"exp", [&] { return msat_make_exp(env, u); }, {"exp"}, MSAT_TAG_EXP},
      {"sin", [&] { return msat_make_sin(env, u); }, {"sin"}, MSAT_TAG_SIN},
      {"log", [&] { return msat_make_log(env, u); }, {"log"}, MSAT_TAG_LOG},
      {"asin", [&] { return msat_make_asin(env, u); }, {"asin"}, MSAT_TAG_ASIN},
      {"pow", [&] { return msat_make_pow(env, u, half); }, {"pow"}, MSAT_TAG_POW},
      {"term ite", [&] { return msat_make_term_ite(env, p, x, y); }, {"term_ite"}, MSAT_TAG_ITE},
      {"Boolean ite", [&] { return msat_make_term_ite(env, p, q, p); }, {"term_ite"}, MSAT_TAG_ITE},
      {"uninterpreted predicate",
       [&] {
         // msat_make_uf gets no element count, so the array has to be as long as the declaration's
         // parameter list, which is one for pf.
         msat_term args[] = {x};
         return msat_make_uf(env, pf, args);
       },
       {"uf", "atom"},
       MSAT_TAG_UNKNOWN},
      {"array read",
       [&] { return msat_make_array_read(env, arr, x); },
       {"array_read"},
       MSAT_TAG_ARRAY_READ},
      {"array write",
       [&] { return msat_make_array_write(env, arr, x, y); },
       {"array_write"},
       MSAT_TAG_ARRAY_WRITE},
      {"constant array",
       [&] { return msat_make_array_const(env, arr_t, two); },
       {"array_const"},
       MSAT_TAG_ARRAY_CONST},
      {"int to bv",
       [&] { return msat_make_int_to_bv(env, 8, x); },
       {"int_to_bv"},
       MSAT_TAG_INT_TO_BV},
      {"int from ubv",
       [&] { return msat_make_int_from_ubv(env, a); },
       {"int_from_ubv"},
       MSAT_TAG_INT_FROM_UBV},
      {"int from sbv",
       [&] { return msat_make_int_from_sbv(env, a); },
       {"int_from_sbv"},
       MSAT_TAG_INT_FROM_SBV},
      {"variable", [&] { return v; }, {"variable"}, MSAT_TAG_UNKNOWN},
      {"forall",
       [&] { return msat_make_forall(env, v, msat_make_leq(env, v, msat_make_plus(env, v, two))); },
       {"quantifier", "forall", "atom"},
       -2},
      {"exists",
       [&] { return msat_make_exists(env, v, msat_make_leq(env, v, x)); },
       {"quantifier", "exists", "atom"},
       -2},
      {"bv concat",
       [&] { return msat_make_bv_concat(env, a, c); },
       {"bv_concat"},
       MSAT_TAG_BV_CONCAT},
      {"bv extract",
       [&] { return msat_make_bv_extract(env, 6, 2, a); },
       {"bv_extract"},
       MSAT_TAG_BV_EXTRACT},
      {"bv or", [&] { return msat_make_bv_or(env, a, c); }, {"bv_or"}, MSAT_TAG_BV_OR},
      {"bv xor", [&] { return msat_make_bv_xor(env, a, c); }, {"bv_xor"}, MSAT_TAG_BV_XOR},
      {"bv and", [&] { return msat_make_bv_and(env, a, c); }, {"bv_and"}, MSAT_TAG_BV_AND},
      {"bv not", [&] { return msat_make_bv_not(env, a); }, {"bv_not"}, MSAT_TAG_BV_NOT},
      {"bv lshl", [&] { return msat_make_bv_lshl(env, a, c); }, {"bv_lshl"}, MSAT_TAG_BV_LSHL},
      {"bv lshr", [&] { return msat_make_bv_lshr(env, a, c); }, {"bv_lshr"}, MSAT_TAG_BV_LSHR},
      {"bv ashr", [&] { return msat_make_bv_ashr(env, a, c); }, {"bv_ashr"}, MSAT_TAG_BV_ASHR},
      {"bv zext", [&] { return msat_make_bv_zext(env, 3, a); }, {"bv_zext"}, MSAT_TAG_BV_ZEXT},
      {"bv sext", [&] { return msat_make_bv_sext(env, 3, a); }, {"bv_sext"}, MSAT_TAG_BV_SEXT},
      {"bv plus", [&] { return msat_make_bv_plus(env, a, c); }, {"bv_plus"}, MSAT_TAG_BV_ADD},
      {"bv minus", [&] { return msat_make_bv_minus(env, a, c); }, {"bv_minus"}, MSAT_TAG_BV_SUB},
      {"bv neg", [&] { return msat_make_bv_neg(env, a); }, {"bv_neg"}, MSAT_TAG_BV_NEG},
      {"bv times", [&] { return msat_make_bv_times(env, a, c); }, {"bv_times"}, MSAT_TAG_BV_MUL},
      {"bv udiv", [&] { return msat_make_bv_udiv(env, a, c); }, {"bv_udiv"}, MSAT_TAG_BV_UDIV},
      {"bv urem", [&] { return msat_make_bv_urem(env, a, c); }, {"bv_urem"}, MSAT_TAG_BV_UREM},
      {"bv sdiv", [&] { return msat_make_bv_sdiv(env, a, c); }, {"bv_sdiv"}, MSAT_TAG_BV_SDIV},
      {"bv srem", [&] { return msat_make_bv_srem(env, a, c); }, {"bv_srem"}, MSAT_TAG_BV_SREM},
      {"bv ult", [&] { return msat_make_bv_ult(env, a, c); }, {"bv_ult", "atom"}, MSAT_TAG_BV_ULT},
      {"bv uleq",
       [&] { return msat_make_bv_uleq(env, a, c); },
       {"bv_uleq", "atom"},
       MSAT_TAG_BV_ULE},
      {"bv slt", [&] { return msat_make_bv_slt(env, a, c); }, {"bv_slt", "atom"}, MSAT_TAG_BV_SLT},
      {"bv sleq",
       [&] { return msat_make_bv_sleq(env, a, c); },
       {"bv_sleq", "atom"},
       MSAT_TAG_BV_SLE},
      {"bv rol", [&] { return msat_make_bv_rol(env, 3, a); }, {"bv_rol"}, MSAT_TAG_BV_ROL},
      {"bv ror", [&] { return msat_make_bv_ror(env, 3, a); }, {"bv_ror"}, MSAT_TAG_BV_ROR},
      {"bv comp", [&] { return msat_make_bv_comp(env, a, c); }, {"bv_comp"}, MSAT_TAG_BV_COMP},
      {"rounding nearest even",
       [&] { return rne; },
       {"fp_roundingmode_nearest_even"},
       MSAT_TAG_FP_RM_NEAREST_EVEN},
      {"rounding zero",
       [&] { return msat_make_fp_roundingmode_zero(env); },
       {"fp_roundingmode_zero"},
       MSAT_TAG_FP_RM_ZERO},
      {"rounding plus inf",
       [&] { return msat_make_fp_roundingmode_plus_inf(env); },
       {"fp_roundingmode_plus_inf"},
       MSAT_TAG_FP_RM_PLUS_INF},
      {"rounding minus inf",
       [&] { return msat_make_fp_roundingmode_minus_inf(env); },
       {"fp_roundingmode_minus_inf"},
       MSAT_TAG_FP_RM_MINUS_INF},
      {"fp plus inf",
       [&] { return msat_make_fp_plus_inf(env, 8, 23); },
       {"number"},
       MSAT_TAG_FP_PLUS_INF},
      {"fp minus inf",
       [&] { return msat_make_fp_minus_inf(env, 8, 23); },
       {"number"},
       MSAT_TAG_FP_MINUS_INF},
      {"fp nan", [&] { return msat_make_fp_nan(env, 8, 23); }, {"number"}, MSAT_TAG_FP_NAN},
      {"fp equal",
       [&] { return msat_make_fp_equal(env, f, g); },
       {"fp_equal", "atom"},
       MSAT_TAG_FP_EQ},
      {"fp lt", [&] { return msat_make_fp_lt(env, f, g); }, {"fp_lt", "atom"}, MSAT_TAG_FP_LT},
      {"fp leq", [&] { return msat_make_fp_leq(env, f, g); }, {"fp_leq", "atom"}, MSAT_TAG_FP_LE},
      {"fp neg", [&] { return msat_make_fp_neg(env, f); }, {"fp_neg"}, MSAT_TAG_FP_NEG},
      {"fp abs", [&] { return msat_make_fp_abs(env, f); }, {}, MSAT_TAG_FP_ABS},
      {"fp max", [&] { return msat_make_fp_max(env, f, g); }, {}, MSAT_TAG_FP_MAX},
      {"fp min", [&] { return msat_make_fp_min(env, f, g); }, {}, MSAT_TAG_FP_MIN},
      {"fp plus", [&] { return msat_make_fp_plus(env, rne, f, g); }, {"fp_plus"}, MSAT_TAG_FP_ADD},
      {"fp minus",
       [&] { return msat_make_fp_minus(env, rne, f, g); },
       {"fp_minus"},
       MSAT_TAG_FP_SUB},
      {"fp times",
       [&] { return msat_make_fp_times(env, rne, f, g); },
       {"fp_times"},
       MSAT_TAG_FP_MUL},
      {"fp div", [&] { return msat_make_fp_div(env, rne, f, g); }, {"fp_div"}, MSAT_TAG_FP_DIV},
      {"fp sqrt", [&] { return msat_make_fp_sqrt(env, rne, f); }, {}, MSAT_TAG_FP_SQRT},
      {"fp round to int",
       [&] { return msat_make_fp_round_to_int(env, rne, f); },
       {},
       MSAT_TAG_FP_ROUND_TO_INT},
      {"fp cast",
       [&] { return msat_make_fp_cast(env, 11, 52, rne, f); },
       {"fp_cast"},
       MSAT_TAG_FP_CAST},
      {"fp to sbv",
       [&] { return msat_make_fp_to_sbv(env, 8, rne, f); },
       {"fp_to_bv"},
       MSAT_TAG_FP_TO_BV},
      {"fp to ubv",
       [&] { return msat_make_fp_to_ubv(env, 8, rne, f); },
       {"fp_to_bv"},
       MSAT_TAG_FP_TO_BV},
      {"fp from sbv",
       [&] { return msat_make_fp_from_sbv(env, 8, 23, rne, a); },
       {"fp_from_sbv"},
       MSAT_TAG_FP_FROM_SBV},
      {"fp from ubv",
       [&] { return msat_make_fp_from_ubv(env, 8, 23, rne, a); },
       {"fp_from_ubv"},
       MSAT_TAG_FP_FROM_UBV},
      {"fp as ieeebv",
       [&] { return msat_make_fp_as_ieeebv(env, f); },
       {"fp_as_ieeebv"},
       MSAT_TAG_FP_AS_IEEEBV},
      {"fp from ieeebv",
       [&] { return msat_make_fp_from_ieeebv(env, 8, 23, msat_make_bv_int_number(env, 0, 32)); },
       {"fp_from_ieeebv"},
       MSAT_TAG_FP_FROM_IEEEBV},
      {"fp isnan",
       [&] { return msat_make_fp_isnan(env, f); },
       {"fp_isnan", "atom"},
       MSAT_TAG_FP_ISNAN},
      {"fp isinf",
       [&] { return msat_make_fp_isinf(env, f); },
       {"fp_isinf", "atom"},
       MSAT_TAG_FP_ISINF},
      {"fp iszero",
       [&] { return msat_make_fp_iszero(env, f); },
       {"fp_iszero", "atom"},
       MSAT_TAG_FP_ISZERO},
      {"fp issubnormal",
       [&] { return msat_make_fp_issubnormal(env, f); },
       {"fp_issubnormal", "atom"},
       MSAT_TAG_FP_ISSUBNORMAL},
      {"fp isnormal",
       [&] { return msat_make_fp_isnormal(env, f); },
       {"atom"},
       MSAT_TAG_FP_ISNORMAL},
      {"fp isneg", [&] { return msat_make_fp_isneg(env, f); }, {"atom"}, MSAT_TAG_FP_ISNEG},
      {"fp ispos", [&] { return msat_make_fp_ispos(env, f); }, {"atom"}, MSAT_TAG_FP_ISPOS},
  };

  // Collects the valid predicate names to guard the table itself. The comparison loop visits only
  // listed predicates, so an expected name that matches none of them would otherwise be ignored
  // and its row would look verified.
  std::set<std::string> known;
  for (const auto &[name, test] : all_predicates()) known.insert(name);
  for (const KindCase &kc : cases) {
    SCOPED_TRACE(kc.what);
    // The handle is checked before it goes to any predicate, so a constructor that fails is
    // reported once with its message rather than as a long run of wrong answers.
    msat_term t = kc.make();
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    for (const std::string &want : kc.expected) ASSERT_EQ(known.count(want), 1u) << want;
    for (const auto &[name, test] : all_predicates()) {
      int answer = test(env, t);
      // The set's count is 0 or 1, and so is the wanted answer. For the leq row, leq and atom must
      // give 1 and the others 0. A predicate answering -1 for an error matches neither value and
      // fails the case.
      EXPECT_EQ(answer, kc.expected.count(name) ? 1 : 0) << "msat_term_is_" << name;
    }
    // The sentinel -2 skips the head altogether. The rows using it are the finite floating-point
    // number and the two quantifiers; quantifier tags are checked in
    // ReservedHeadsShowTheConstructorsArguments.
    if (kc.tag != -2) {
      msat_decl head = msat_term_get_decl(t);
      ASSERT_FALSE(MSAT_ERROR_DECL(head));
      EXPECT_EQ(msat_decl_get_tag(env, head), kc.tag);
    }
  }
  // Safe to release only now that no lambda of the table will be called again.
  mpz_clear(five);
}

// msat_term_get_decl, msat_term_arity and msat_term_get_arg give back what msat_make_term
// needs to rebuild the very same term, for the heads of every theory.
TEST_F(Predicates, RebuildingFromHeadAndArgumentsGivesTheSameHandle) {
  msat_term arr = constant("arr2", msat_get_array_type(env, i, r));
  msat_term two = msat_make_int_number(env, 2);
  mpz_t seven;
  mpz_init_set_ui(seven, 7);
  // Unlike the table of the first test, these terms are built at once while the vector is
  // initialised; errors are looked for later, one term at a time, in the loop. The list mixes
  // plain operators with heads that carry parameters, such as extract bounds, a modulus or a float
  // format, since those parameters must survive in the head alone.
  const std::vector<msat_term> terms = {
      msat_make_not(env, p),
      msat_make_and(env, p, q),
      msat_make_iff(env, p, q),
      msat_make_leq(env, x, u),  // promoted operand
      msat_make_plus(env, x, two),
      msat_make_divide(env, x, y),
      msat_make_floor(env, u),
      msat_make_int_modular_congruence(env, seven, x, y),
      msat_make_exp(env, u),
      msat_make_sin(env, u),
      msat_make_pi(env),
      msat_make_pow(env, u, two),
      msat_make_term_ite(env, p, x, u),
      msat_make_array_write(env, arr, x, two),
      msat_make_array_read(env, arr, two),
      msat_make_int_from_sbv(env, a),
      msat_make_int_to_bv(env, 4, x),
      msat_make_bv_extract(env, 5, 1, a),
      msat_make_bv_rol(env, 2, a),
      msat_make_bv_zext(env, 8, a),
      msat_make_bv_comp(env, a, c),
      msat_make_bv_number(env, "200", 8, 10),
      msat_make_fp_plus(env, rne, f, g),
      msat_make_fp_cast(env, 5, 10, msat_make_fp_roundingmode_zero(env), f),
      msat_make_fp_to_ubv(env, 16, rne, f),
      msat_make_fp_from_ieeebv(env, 5, 10, msat_make_bv_int_number(env, 1, 16)),
      msat_make_fp_nan(env, 5, 10),
      msat_make_fp_rat_number(env, "-0.75", 8, 23, rne),
  };
  // All terms exist by now and no callable refers to the number any more, so it can be cleared
  // before the loop.
  mpz_clear(seven);
  for (msat_term t : terms) {
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    char *text = msat_term_repr(t);
    // SCOPED_TRACE copies the text into its own string, which is why the buffer can be freed on
    // the next line while the trace stays active. A null text is replaced, as it could not be
    // copied.
    SCOPED_TRACE(text != nullptr ? text : "?");
    msat_free(text);
    msat_decl head = msat_term_get_decl(t);
    ASSERT_FALSE(MSAT_ERROR_DECL(head));
    size_t n = msat_term_arity(t);
    // For a term without arguments the vector is empty and data() may be a null pointer, so the
    // rebuild then rests on the head alone.
    std::vector<msat_term> args(n);
    for (size_t k = 0; k < n; ++k) args[k] = msat_term_get_arg(t, k);
    msat_term again = msat_make_term(env, head, args.data());
    ASSERT_FALSE(MSAT_ERROR_TERM(again)) << last_error(env);
    // Compares the handles themselves, not the printed form: an equal-looking but separately
    // stored term would fail here.
    EXPECT_EQ(again.repr, t.repr);
  }
}

TEST_F(Predicates, OutParametersAreFilledOnlyWhenAsked) {
  msat_term ex = msat_make_bv_extract(env, 6, 2, a);
  // The start value 99 is neither bound of the extract, so a predicate that answers 1 without
  // writing its results is caught.
  size_t msb = 99, lsb = 99;
  EXPECT_EQ(msat_term_is_bv_extract(env, ex, &msb, &lsb), 1);
  EXPECT_EQ(msb, 6u);
  EXPECT_EQ(lsb, 2u);
  // Resets the value left by the previous call; otherwise the old 2 would satisfy the check even
  // if nothing were written this time.
  lsb = 99;
  // Each out-parameter is optional on its own: leaving out the upper bound must not stop the lower
  // one from being filled.
  EXPECT_EQ(msat_term_is_bv_extract(env, ex, nullptr, &lsb), 1);
  EXPECT_EQ(lsb, 2u);

  // The four predicates share one signature, so a plain function pointer is enough. The amount is
  // the number given to the constructor, not a resulting width: zext by 5 must report 5, whatever
  // the operand's size.
  struct AmountCase {
    const char *what;
    msat_term t;
    int (*test)(msat_env, msat_term, size_t *);
    size_t amount;
  };
  const AmountCase cases[] = {
      {"zext", msat_make_bv_zext(env, 5, a), msat_term_is_bv_zext, 5},
      {"sext", msat_make_bv_sext(env, 9, a), msat_term_is_bv_sext, 9},
      {"rol", msat_make_bv_rol(env, 3, a), msat_term_is_bv_rol, 3},
      {"ror", msat_make_bv_ror(env, 7, a), msat_term_is_bv_ror, 7},
  };
  for (const AmountCase &ac : cases) {
    SCOPED_TRACE(ac.what);
    // This start value differs from every amount in the table, so it shows whether the predicate
    // wrote anything.
    size_t got = 12345;
    EXPECT_EQ(ac.test(env, ac.t, &got), 1);
    EXPECT_EQ(got, ac.amount);
    EXPECT_EQ(ac.test(env, ac.t, nullptr), 1);
    // A term of another kind leaves the out-parameter alone.
    got = 12345;
    EXPECT_EQ(ac.test(env, a, &got), 0);
    EXPECT_EQ(got, 12345u);
  }
}

// Errors must stay distinguishable from a plain no: predicates answer -1 rather than 0, and the
// tag query returns its own error tag.
TEST_F(Predicates, BadHandlesAnswerMinusOneWithAReason) {
  EXPECT_EQ(msat_term_is_and(env, msat_term{nullptr}), -1);
  EXPECT_NE(last_error(env).find("null term"), std::string::npos) << last_error(env);
  // With a null environment there is no message to look up, so only the return value is checked.
  EXPECT_EQ(msat_term_is_and(msat_env{nullptr}, p), -1);
  EXPECT_EQ(msat_decl_get_tag(env, msat_decl{nullptr}), MSAT_TAG_ERROR);

  // A second environment with the same configuration supplies a term that is well formed but
  // belongs elsewhere.
  msat_env other = msat_create_env(cfg);
  msat_term foreign = msat_make_true(other);
  // The term is a genuine true constant, so an answer of 1 would mean its owner was not looked at.
  // Ownership has to be decided before kind.
  EXPECT_EQ(msat_term_is_true(env, foreign), -1);
  EXPECT_NE(last_error(env).find("unrelated"), std::string::npos) << last_error(env);
  // On an error the out-parameter must keep its value, just as it does for a term of another kind.
  size_t amount = 7;
  EXPECT_EQ(msat_term_is_bv_zext(env, foreign, &amount), -1);
  EXPECT_EQ(amount, 7u);
  // Destroyed last, because the foreign term above belongs to this environment.
  msat_destroy_env(other);
}

// A variable, a constant of the same name and sort and a numeral are three different kinds.
TEST_F(Predicates, VariablesAreNotConstants) {
  msat_term var_x = msat_make_variable(env, "x", i);
  ASSERT_FALSE(MSAT_ERROR_TERM(var_x)) << last_error(env);
  // Sharing name and sort with the fixture's x must not make the two handles collapse into one;
  // the checks below then test both predicates on both terms.
  EXPECT_NE(var_x.repr, x.repr);
  EXPECT_EQ(msat_term_is_variable(env, var_x), 1);
  EXPECT_EQ(msat_term_is_constant(env, var_x), 0);
  EXPECT_EQ(msat_term_is_variable(env, x), 0);
  EXPECT_EQ(msat_term_is_constant(env, x), 1);
  // Repeats the check for a Boolean, where the variable could be mistaken for a propositional
  // constant.
  msat_term var_p = msat_make_variable(env, "p", b);
  EXPECT_EQ(msat_term_is_boolean_constant(env, var_p), 0);
  EXPECT_EQ(msat_term_is_boolean_constant(env, p), 1);
  // The same name and type give the same variable.
  EXPECT_EQ(msat_make_variable(env, "x", i).repr, var_x.repr);
}

// Heads with no Z3 declaration of their own show the constructor's arguments: a walk
// sees t1 and t2 of a congruence, the operand of a signed conversion, the variable and body
// of a quantifier; and the same shapes read from text are seen the same way.
TEST_F(Predicates, ReservedHeadsShowTheConstructorsArguments) {
  mpz_t twelve;
  mpz_init_set_ui(twelve, 12);
  msat_term congr = msat_make_int_modular_congruence(env, twelve, x, y);
  // The number can go as soon as the term is built; the modulus is still expected in the head's
  // name further down.
  mpz_clear(twelve);
  msat_term sbv = msat_make_int_from_sbv(env, a);
  msat_term v = msat_make_variable(env, "v", i);
  msat_term body = msat_make_leq(env, v, x);
  // Both quantifiers use the same variable and body handles, so the arguments they report can be
  // compared by handle with the originals.
  msat_term all = msat_make_forall(env, v, body), some = msat_make_exists(env, v, body);
  // The written-out form of the congruence: x and y agree modulo 12 exactly when (x - y) mod 12 is
  // 0. It must be read as the same term that the constructor gives, which the comparison after the
  // loop confirms.
  msat_term congr_text = msat_from_string(env, "(= (mod (- x y) 12) 0)");
  struct ViewCase {
    const char *what;
    msat_term t;
    int tag;
    const char *name;
    std::vector<msat_term> args;
  };
  // The modulus belongs to the head, as in int_mod_congr_12, and so does not appear among the
  // arguments, which are just x and y. A quantifier shows two arguments, the variable first and
  // the body second.
  const ViewCase cases[] = {
      {"congruence", congr, MSAT_TAG_INT_MOD_CONGR, "int_mod_congr_12", {x, y}},
      {"congruence read from text", congr_text, MSAT_TAG_INT_MOD_CONGR, "int_mod_congr_12", {x, y}},
      {"signed conversion", sbv, MSAT_TAG_INT_FROM_SBV, "int_from_sbv", {a}},
      {"forall", all, MSAT_TAG_FORALL, "forall", {v, body}},
      {"exists", some, MSAT_TAG_EXISTS, "exists", {v, body}},
  };
  for (const ViewCase &vc : cases) {
    SCOPED_TRACE(vc.what);
    ASSERT_FALSE(MSAT_ERROR_TERM(vc.t)) << last_error(env);
    msat_decl head = msat_term_get_decl(vc.t);
    ASSERT_FALSE(MSAT_ERROR_DECL(head)) << last_error(env);
    EXPECT_EQ(msat_decl_get_tag(env, head), vc.tag);
    // The name is handed over as an allocated string, so it is compared first and then freed.
    char *name = msat_decl_get_name(head);
    EXPECT_STREQ(name, vc.name);
    msat_free(name);
    // Fatal on mismatch, because the loop below asks for arguments by index up to the expected
    // count.
    ASSERT_EQ(msat_term_arity(vc.t), vc.args.size());
    for (size_t k = 0; k < vc.args.size(); ++k)
      EXPECT_EQ(msat_term_get_arg(vc.t, k).repr, vc.args[k].repr) << k;
    // The index equal to the arity is one past the last argument and must give an error term.
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_term_get_arg(vc.t, vc.args.size())));
    // The written forms of a congruence and a signed conversion are an equality and an ite. These
    // checks make sure that such an underlying shape does not show through the reserved head.
    EXPECT_EQ(msat_term_is_equal(env, vc.t), 0);
    EXPECT_EQ(msat_term_is_term_ite(env, vc.t), 0);
  }
  EXPECT_EQ(congr_text.repr, congr.repr);
  // Another modulus is another head.
  EXPECT_NE(msat_term_get_decl(congr).repr,
            msat_term_get_decl(msat_from_string(env, "(= (mod (- x y) 5) 0)")).repr);
}

// Near misses of the reserved shapes are what they look like.
TEST_F(Predicates, ShapesCloseToReservedOnesKeepTheirOwnHeads) {
  struct NearCase {
    const char *text;
    int tag;
  };
  // Each text differs from a reserved shape in one detail: remainder 1 instead of 0, a sum instead
  // of a difference, a modulus that is no numeral, 255 instead of 256, and a bound of 1 instead of
  // 0. The details change the meaning. For #x80, which is 128, subtracting 256 gives the signed
  // value -128 but 255 gives -127; with the bound 1, #x00 would become -256 instead of 0.
  const NearCase cases[] = {
      {"(= (mod (- x y) 5) 1)", MSAT_TAG_EQ},
      {"(= (mod (+ x y) 5) 0)", MSAT_TAG_EQ},
      {"(= (mod (- x y) x) 0)", MSAT_TAG_EQ},
      {"(ite (bvslt a #x00) (- (bv2nat a) 255) (bv2nat a))", MSAT_TAG_ITE},
      {"(ite (bvslt a #x01) (- (bv2nat a) 256) (bv2nat a))", MSAT_TAG_ITE},
  };
  for (const NearCase &nc : cases) {
    SCOPED_TRACE(nc.text);
    msat_term t = msat_from_string(env, nc.text);
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    EXPECT_EQ(msat_decl_get_tag(env, msat_term_get_decl(t)), nc.tag);
    EXPECT_EQ(msat_term_is_int_from_sbv(env, t), 0);
    // An ite has its condition and two branches, an equality its two sides; the ordinary arguments
    // are visible because no reserved head hides them.
    EXPECT_EQ(msat_term_arity(t), nc.tag == MSAT_TAG_ITE ? 3u : 2u);
  }
  EXPECT_EQ(msat_term_is_equal(env, msat_from_string(env, "(= (mod (- x y) 5) 1)")), 1);
}

// A quantifier's head builds nothing: no term, no constant, no application.
TEST_F(Predicates, QuantifierHeadsBuildNothing) {
  msat_term v = msat_make_variable(env, "v", i);
  // This local q hides the fixture's Boolean constant of the same name for the rest of the test.
  msat_term q = msat_make_exists(env, v, msat_make_leq(env, v, x));
  msat_decl head = msat_term_get_decl(q);
  ASSERT_FALSE(MSAT_ERROR_DECL(head)) << last_error(env);
  // These are the very parts the quantifier was made from, so a refusal below is due to the head
  // and not to unsuitable arguments.
  msat_term args[] = {v, msat_make_leq(env, v, x)};
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_term(env, head, args)));
  // The message has to point the caller to the constructors that do build quantifiers.
  EXPECT_NE(last_error(env).find("msat_make_forall/msat_make_exists"), std::string::npos)
      << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_constant(env, head)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_uf(env, head, args)));
  // Nor can text name the engine's heads.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(
      env, "(declare-fun |quiltbind.forall| () Bool)(assert |quiltbind.forall|)")));
  EXPECT_NE(last_error(env).find("reserved"), std::string::npos) << last_error(env);
  // The reserved heads of congruences and conversions are no uninterpreted functions either.
  msat_decl sbv_head = msat_term_get_decl(msat_make_int_from_sbv(env, a));
  // The address of a single handle serves as an array of one, which fits this one-argument head.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_uf(env, sbv_head, &a)));
  // In contrast to a quantifier's head, this one is accepted by msat_make_term and must lead back
  // to the constructor's own term; only the uninterpreted-function route is closed to it.
  msat_term rebuilt = msat_make_term(env, sbv_head, &a);
  EXPECT_EQ(rebuilt.repr, msat_make_int_from_sbv(env, a).repr) << last_error(env);
}

}  // namespace
