// Inputs that Z3 4.8.12 cannot take (its release build ends the process where it reaches
// code marked unreachable) and that the engine routes around. Each check runs in a child
// process, so that a guard that stops working shows as a failed test with Z3's exit status
// instead of ending the test run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mathsat.h"

namespace {

// The child's exit status: 10 + the check's answer (MSAT_UNKNOWN -1, MSAT_UNSAT 0, MSAT_SAT 1),
// or 2 when it could not be set up. Z3 ends the process with 114 on an assertion violation.
constexpr int exit_unsat = 10 + MSAT_UNSAT, exit_sat = 10 + MSAT_SAT,
              exit_unknown = 10 + MSAT_UNKNOWN;

// Builds the formula with build(env) in a fresh environment, asserts it and checks it.
[[noreturn]] void solve_and_exit(const std::function<msat_term(msat_env)> &build) {
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  msat_term f = build(env);
  if (MSAT_ERROR_TERM(f) || msat_assert_formula(env, f) != 0) std::_Exit(2);
  std::_Exit(10 + msat_solve(env));
}

msat_term text(msat_env env, const std::string &script) {
  return msat_from_smtlib2(env, script.c_str());
}

const std::string fp_symbols =
    "(declare-fun r () RoundingMode)(declare-fun p () Bool)"
    "(declare-fun a () (_ FloatingPoint 5 11))(declare-fun b () (_ FloatingPoint 5 11))"
    "(declare-fun c () (_ FloatingPoint 5 11))";

class Z3Guards : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// An assertion over the symbols and the exit status its check must give.
struct AnswerRow {
  std::string assertion;
  int status;
};

void expect_answers(const std::string &symbols, const std::vector<AnswerRow> &table) {
  for (const AnswerRow &row : table) {
    std::string script = symbols + "(assert " + row.assertion + ")";
    EXPECT_EXIT(solve_and_exit([&](msat_env env) { return text(env, script); }),
                ::testing::ExitedWithCode(row.status), "")
        << row.assertion;
  }
}

TEST_F(Z3Guards, FmaUnderARoundingModeThatIsNoLiteralIsSolved) {
  // The answers also show that the guard keeps fma's meaning: under r = RTZ the fma with r is
  // the one with RTZ, and one with r is NaN exactly when the inputs make it so.
  const std::vector<AnswerRow> table = {
      {"(fp.isNaN (fp.fma r a b c))", exit_sat},
      {"(and (= r RTZ) (not (= (fp.fma r a b c) (fp.fma RTZ a b c))))", exit_unsat},
      {"(and (= r RTP) (not (= (fp.fma r a b c) (fp.fma RTP a b c))))", exit_unsat},
      {"(and (= r RNE) (distinct (fp.fma r a b c) (fp.fma RTZ a b c)))", exit_sat},
      {"(and (not (fp.isNaN a)) (not (fp.isNaN b)) (not (fp.isNaN c)) (not (fp.isInfinite a))"
       " (not (fp.isInfinite b)) (not (fp.isInfinite c)) (fp.isNaN (fp.fma r a b c)))",
       exit_unsat},
      {"(fp.isNaN (fp.fma (ite p RNE RTZ) a b c))", exit_sat},
  };
  expect_answers(fp_symbols, table);
}

TEST_F(Z3Guards, FmaMadeFromItsDeclarationIsSolved) {
  // fma's declaration taken from a term and applied to a rounding-mode constant.
  auto build = [](msat_env env) {
    msat_term model_fma = text(env, fp_symbols + "(assert (fp.isNaN (fp.fma RNE a b c)))");
    if (MSAT_ERROR_TERM(model_fma)) return model_fma;
    msat_term fma = msat_term_get_arg(model_fma, 0);
    msat_term args[] = {msat_from_string(env, "r"), msat_term_get_arg(fma, 1),
                        msat_term_get_arg(fma, 2), msat_term_get_arg(fma, 3)};
    msat_term made = msat_make_term(env, msat_term_get_decl(fma), args);
    return MSAT_ERROR_TERM(made) ? made : msat_make_fp_isnan(env, made);
  };
  EXPECT_EXIT(solve_and_exit(build), ::testing::ExitedWithCode(exit_sat), "");
}

// Z3 bit-blasts a conversion whose target has exactly two exponent bits fewer than its
// source in too few bits: unguarded, every assertion marked unsat below was answered sat,
// under literal rounding modes as well as under r.
TEST_F(Z3Guards, ConversionToTwoExponentBitsFewerKeepsItsMeaning) {
  const std::string symbols =
      "(declare-fun r () RoundingMode)(declare-fun y () (_ FloatingPoint 5 11))";
  const std::vector<AnswerRow> table = {
      {"(and (fp.isSubnormal y) (fp.isNormal ((_ to_fp 3 5) RTP y)))", exit_unsat},
      {"(and (fp.isSubnormal y) (fp.isInfinite ((_ to_fp 3 5) r y)))", exit_unsat},
      {"(= ((_ to_fp 3 5) r (fp #b1 #b00000 #b0000111111)) (_ -oo 3 5))", exit_unsat},
      // The one rounding is the direct conversion's: RTN takes a negative subnormal of
      // Float16 to the negative subnormal of (3, 5) nearest zero, the others to zero.
      {"(and (= r RTN) (fp.isNegative y) (fp.isSubnormal y)"
       " (not (= ((_ to_fp 3 5) r y) (fp #b1 #b000 #x1))))",
       exit_unsat},
      {"(and (fp.isSubnormal y) (fp.isZero ((_ to_fp 3 5) r y)))", exit_sat},
      {"(not (= ((_ to_fp 3 5) RNE (fp #b0 #b10001 #b1000000000)) (fp #b0 #b101 #x8)))",
       exit_unsat},
  };
  expect_answers(symbols, table);
  // The same conversion made by the constructor, as made and after simplification.
  auto subnormal_becomes_normal = [](msat_env env, bool simplify) {
    msat_term y =
        msat_make_constant(env, msat_declare_function(env, "y", msat_get_fp_type(env, 5, 10)));
    msat_term cast = msat_make_fp_cast(env, 3, 4, msat_make_fp_roundingmode_plus_inf(env), y);
    if (MSAT_ERROR_TERM(cast)) return cast;
    msat_term f =
        msat_make_and(env, msat_make_fp_issubnormal(env, y), msat_make_fp_isnormal(env, cast));
    return simplify && !MSAT_ERROR_TERM(f) ? msat_simplify(env, f, nullptr, 0) : f;
  };
  for (bool simplify : {false, true})
    EXPECT_EXIT(
        solve_and_exit([&](msat_env env) { return subnormal_becomes_normal(env, simplify); }),
        ::testing::ExitedWithCode(exit_unsat), "")
        << (simplify ? "simplified" : "as made");
}

// Z3 keeps the exponent of a converted integer in two bits more than the format's exponent:
// unguarded, a 31-bit vector wrapped round and every row marked unsat was answered sat.
TEST_F(Z3Guards, ConversionOfAWideBitVectorKeepsItsMeaning) {
  const std::string symbols = "(declare-fun r () RoundingMode)(declare-fun x () (_ BitVec 31))";
  const std::string zero = "#b0000000000000000000000000000000";
  const std::vector<AnswerRow> table = {
      {"(and (not (= x " + zero + ")) (fp.isZero ((_ to_fp_unsigned 3 5) RNE x)))", exit_unsat},
      {"(and (not (= x " + zero + ")) (fp.isZero ((_ to_fp 3 5) RNE x)))", exit_unsat},
      {"(and (bvugt x #b0000000000000000000000000001111)"
       " (not (fp.isInfinite ((_ to_fp_unsigned 3 5) RNE x))))",
       exit_unsat},
      // One rounding, by r: 15 is exact, 19 overflows up and is cut to the largest number
      // towards zero, -3 rounds towards +oo to itself.
      {"(and (= x #b0000000000000000000000000001111)"
       " (not (= ((_ to_fp_unsigned 3 5) r x) (fp #b0 #b110 #xe))))",
       exit_unsat},
      {"(and (= x #b0000000000000000000000000010011) (= r RTP)"
       " (not (= ((_ to_fp_unsigned 3 5) r x) (_ +oo 3 5))))",
       exit_unsat},
      {"(and (= x #b0000000000000000000000000010011) (= r RTZ)"
       " (not (= ((_ to_fp_unsigned 3 5) r x) (fp #b0 #b110 #xf))))",
       exit_unsat},
      {"(and (= x #b1111111111111111111111111111101) (= r RTP)"
       " (not (= ((_ to_fp 3 5) r x) (fp #b1 #b100 #x8))))",
       exit_unsat},
      {"(and (bvugt x #b0000000000000000000000000001111)"
       " (not (fp.isInfinite ((_ to_fp_unsigned 3 5) RTZ x))))",
       exit_sat},
  };
  expect_answers(symbols, table);
  // The constructors, signed and unsigned: a nonzero vector never becomes zero.
  for (bool is_signed : {false, true}) {
    auto nonzero_becomes_zero = [&](msat_env env) {
      msat_term v =
          msat_make_constant(env, msat_declare_function(env, "v", msat_get_bv_type(env, 31)));
      msat_term rne = msat_make_fp_roundingmode_nearest_even(env);
      msat_term f = is_signed ? msat_make_fp_from_sbv(env, 3, 4, rne, v)
                              : msat_make_fp_from_ubv(env, 3, 4, rne, v);
      if (MSAT_ERROR_TERM(f)) return f;
      msat_term nonzero =
          msat_make_not(env, msat_make_equal(env, v, msat_make_bv_int_number(env, 0, 31)));
      return msat_make_and(env, nonzero, msat_make_fp_iszero(env, f));
    };
    EXPECT_EXIT(solve_and_exit(nonzero_becomes_zero), ::testing::ExitedWithCode(exit_unsat), "")
        << (is_signed ? "signed" : "unsigned");
  }
}

// Z3 keeps the sum of two exponents in two bits more than the format's exponent, and a
// subnormal's exponent counts its leading zeros: in (4, 12) and (3, 8) the product of two
// small subnormals wrapped round to a huge number, in fp.mul and fp.fma alike, and every
// row marked unsat was answered sat (the first two with a model making them false).
TEST_F(Z3Guards, ProductsOfSmallSubnormalsKeepTheirMeaning) {
  const std::string symbols =
      "(declare-fun r () RoundingMode)(declare-fun x () (_ FloatingPoint 4 12))"
      "(declare-fun y () (_ FloatingPoint 4 12))(declare-fun c () (_ FloatingPoint 4 12))"
      "(declare-fun u () (_ FloatingPoint 3 8))(declare-fun v () (_ FloatingPoint 3 8))";
  const std::string subnormals = "(fp.isSubnormal x) (fp.isSubnormal y)";
  // Both below 2^-13, so that their product is below half the smallest subnormal, 2^-17.
  const std::string tiny = subnormals +
                           " (fp.lt (fp.abs x) (fp #b0 #x0 #b00000010000))"
                           " (fp.lt (fp.abs y) (fp #b0 #x0 #b00000010000))";
  const std::vector<AnswerRow> table = {
      {"(and " + subnormals + " (fp.isNormal (fp.mul RTZ x y)))", exit_unsat},
      {"(and " + subnormals + " (fp.isNormal (fp.mul r x y)))", exit_unsat},
      {"(and (fp.isSubnormal u) (fp.isSubnormal v)"
       " (not (fp.isSubnormal (fp.mul RNE u v))) (not (fp.isZero (fp.mul RNE u v))))",
       exit_unsat},
      {"(and " + tiny + " (not (fp.isZero (fp.mul RNE x y))))", exit_unsat},
      // The one rounding is the operation's: towards +oo a positive product is the smallest
      // subnormal, towards -oo a negative one its negation, whatever mode r stands for.
      {"(and " + tiny +
           " (fp.isPositive x) (fp.isPositive y)"
           " (not (= (fp.mul RTP x y) (fp #b0 #x0 #b00000000001))))",
       exit_unsat},
      {"(and " + tiny +
           " (= r RTN) (fp.isNegative x) (fp.isPositive y)"
           " (not (= (fp.mul r x y) (fp #b1 #x0 #b00000000001))))",
       exit_unsat},
      {"(and " + subnormals + " (fp.isZero c) (fp.isNormal (fp.fma RTZ x y c)))", exit_unsat},
      {"(and " + subnormals + " (fp.isZero c) (fp.isNormal (fp.fma r x y c)))", exit_unsat},
      {"(and " + tiny +
           " (fp.isPositive x) (fp.isPositive y) (fp.isSubnormal c)"
           " (fp.isPositive c) (not (= (fp.fma RTP x y c) (fp.add RTP c (fp #b0 #x0 "
           "#b00000000001)))))",
       exit_unsat},
      // An exact zero sum keeps the sign the mode gives it.
      {"(and (fp.isZero x) (fp.isNegative x) (fp.isNormal y) (fp.isPositive y) (fp.isZero c)"
       " (fp.isPositive c) (= r RTN) (not (fp.isNegative (fp.fma r x y c))))",
       exit_unsat},
      {"(and " + subnormals + " (fp.isSubnormal (fp.mul RNE x y)))", exit_sat},
      {"(and " + subnormals + " (fp.isSubnormal (fp.fma r x y c)))", exit_sat},
  };
  expect_answers(symbols, table);
  // The product made by the constructor.
  auto normal_product = [](msat_env env) {
    msat_type f = msat_get_fp_type(env, 4, 11);
    msat_term x = msat_make_constant(env, msat_declare_function(env, "x", f));
    msat_term y = msat_make_constant(env, msat_declare_function(env, "y", f));
    msat_term product = msat_make_fp_times(env, msat_make_fp_roundingmode_zero(env), x, y);
    if (MSAT_ERROR_TERM(product)) return product;
    return msat_make_and(
        env, msat_make_and(env, msat_make_fp_issubnormal(env, x), msat_make_fp_issubnormal(env, y)),
        msat_make_fp_isnormal(env, product));
  };
  EXPECT_EXIT(solve_and_exit(normal_product), ::testing::ExitedWithCode(exit_unsat), "");
}

// Z3's square root of the smallest subnormals of (4, 12) and (3, 8) came out wrong: every
// row marked unsat was answered sat. The root of 2^-17 is 362.04 units of 2^-17.
TEST_F(Z3Guards, RootsOfTheSmallestSubnormalsKeepTheirMeaning) {
  const std::string symbols =
      "(declare-fun r () RoundingMode)(declare-fun x () (_ FloatingPoint 4 12))"
      "(declare-fun u () (_ FloatingPoint 3 8))";
  const std::string smallest =
      "(fp.isSubnormal x) (fp.isPositive x) (fp.lt x (fp #b0 #x0 #b00000000010))";
  const std::vector<AnswerRow> table = {
      {"(and " + smallest + " (not (= (fp.sqrt RNE x) (fp #b0 #x0 #b00101101010))))", exit_unsat},
      {"(and " + smallest + " (= r RTP) (not (= (fp.sqrt r x) (fp #b0 #x0 #b00101101011))))",
       exit_unsat},
      {"(and " + smallest + " (not (= (fp.sqrt r x) (fp #b0 #x0 #b00101101010))))", exit_sat},
      // The root of 2^-9, the smallest subnormal of (3, 8), is 22.63 units of 2^-9.
      {"(and (fp.isSubnormal u) (fp.isPositive u) (fp.lt u (fp #b0 #b000 #b0000010))"
       " (not (= (fp.sqrt RTZ u) (fp #b0 #b000 #b0010110))))",
       exit_unsat},
  };
  expect_answers(symbols, table);
  auto wrong_root = [](msat_env env) {
    msat_term x =
        msat_make_constant(env, msat_declare_function(env, "x", msat_get_fp_type(env, 4, 11)));
    msat_term root = msat_make_fp_sqrt(env, msat_make_fp_roundingmode_nearest_even(env), x);
    msat_term smallest = msat_from_string(env, "(fp.lt x (fp #b0 #x0 #b00000000010))");
    msat_term right = msat_from_string(env, "(fp #b0 #x0 #b00101101010)");
    if (MSAT_ERROR_TERM(root) || MSAT_ERROR_TERM(smallest) || MSAT_ERROR_TERM(right)) return root;
    msat_term positive =
        msat_make_and(env, msat_make_fp_issubnormal(env, x), msat_make_fp_ispos(env, x));
    return msat_make_and(env, msat_make_and(env, positive, smallest),
                         msat_make_not(env, msat_make_fp_equal(env, root, right)));
  };
  EXPECT_EXIT(solve_and_exit(wrong_root), ::testing::ExitedWithCode(exit_unsat), "");
}

// Z3's remainder by a subnormal came out wrong: every row but the last was answered the
// other way. Each pins its operands between two neighbours, so that no value is known before
// solving: in (3, 5) 5 rem 6/64 is 2/64; in Float16 the first remainder below is -0, and
// 9 * 2^-16 is 768 times 3 * 2^-24, so that remainder is +0 (the dividend's sign, though a
// remainder on the way there is negative).
TEST_F(Z3Guards, RemaindersBySubnormalsKeepTheirMeaning) {
  const std::string symbols =
      "(declare-fun x () (_ FloatingPoint 3 5))(declare-fun y () (_ FloatingPoint 3 5))"
      "(declare-fun h () (_ FloatingPoint 5 11))(declare-fun k () (_ FloatingPoint 5 11))";
  const std::string small =
      "(fp.isSubnormal y) (fp.lt (fp #b0 #b000 #x5) y)"
      " (fp.lt y (fp #b0 #b000 #x7)) (fp.lt (fp #b0 #b101 #x3) x)"
      " (fp.lt x (fp #b0 #b101 #x5))";
  const std::string half =
      "(fp.lt (fp #b1 #b11100 #b0011101101) h) (fp.lt h (fp #b1 #b11100 #b0011101011))"
      " (fp.lt (fp #b0 #b00000 #b0000001001) k) (fp.lt k (fp #b0 #b00000 #b0000001011))";
  const std::vector<AnswerRow> table = {
      {"(and " + small + " (not (= (fp.rem x y) (fp #b0 #b000 #x2))))", exit_unsat},
      {"(and " + small + " (= (fp.rem x y) (fp #b0 #b000 #x2)))", exit_sat},
      {"(and " + half + " (not (and (fp.isZero (fp.rem h k)) (fp.isNegative (fp.rem h k)))))",
       exit_unsat},
      {"(and (fp.lt (fp #b0 #b00010 #b0001111111) h) (fp.lt h (fp #b0 #b00010 #b0010000001))"
       " (fp.lt (fp #b0 #b00000 #b0000000010) k) (fp.lt k (fp #b0 #b00000 #b0000000100))"
       " (not (and (fp.isZero (fp.rem h k)) (fp.isPositive (fp.rem h k)))))",
       exit_unsat},
  };
  expect_answers(symbols, table);
  // Printed and read back, the remainders are the same terms, not guarded once more.
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  msat_term f =
      text(env, symbols + "(assert (fp.isNaN (fp.rem x y)))(assert (fp.isNaN (fp.rem h k)))");
  ASSERT_FALSE(MSAT_ERROR_TERM(f));
  char *printed = msat_to_smtlib2(env, f);
  ASSERT_NE(printed, nullptr);
  msat_term again = text(env, printed);
  msat_free(printed);
  EXPECT_FALSE(MSAT_ERROR_TERM(again));
  EXPECT_EQ(msat_term_id(again), msat_term_id(f));
  msat_destroy_env(env);
  msat_destroy_config(cfg);
  // The remainder's declaration inside the expansion, of format (5, 5), applied by the
  // constructor to a dividend of 24576 and a divisor of 7 * 2^-18: the remainder is -2^-18.
  auto wide_remainder = [](msat_env env) {
    msat_term isnan = text(env,
                           "(declare-fun x () (_ FloatingPoint 3 5))"
                           "(declare-fun p () (_ FloatingPoint 5 5))"
                           "(declare-fun q () (_ FloatingPoint 5 5))"
                           "(assert (fp.isNaN (fp.rem x x)))");
    if (MSAT_ERROR_TERM(isnan)) return isnan;
    msat_term inner = msat_term_get_arg(isnan, 0);
    auto is_rem = [](msat_term t) {
      char *name = msat_decl_get_name(msat_term_get_decl(t));
      const bool rem = name != nullptr && std::string(name) == "fp.rem";
      msat_free(name);
      return rem;
    };
    while (!MSAT_ERROR_TERM(inner) && msat_term_arity(inner) > 0 && !is_rem(inner))
      inner = msat_term_get_arg(inner, msat_term_arity(inner) - 1);
    if (MSAT_ERROR_TERM(inner)) return inner;
    msat_term args[] = {msat_from_string(env, "p"), msat_from_string(env, "q")};
    msat_term rem = msat_make_term(env, msat_term_get_decl(inner), args);
    msat_term pins =
        msat_from_string(env,
                         "(and (fp.lt (fp #b0 #b11101 #b0111) p) (fp.lt p (fp #b0 #b11101 #b1001))"
                         " (fp.lt (fp #b0 #b00000 #b0110) q) (fp.lt q (fp #b0 #b00000 #b1000)))");
    msat_term right = msat_from_string(env, "(fp #b1 #b00000 #b0001)");
    if (MSAT_ERROR_TERM(rem) || MSAT_ERROR_TERM(pins) || MSAT_ERROR_TERM(right)) return rem;
    return msat_make_and(env, pins, msat_make_not(env, msat_make_equal(env, rem, right)));
  };
  EXPECT_EXIT(solve_and_exit(wide_remainder), ::testing::ExitedWithCode(exit_unsat), "");
}

// Z3's solver can keep a power with a huge exponent as an unknown function while its model
// evaluation computes the true value: a "sat" then comes with a model that makes the formula
// false. Each formula here is false for every value (an even power is never negative, n^k
// grows past 2 for n > 1); the sound answers are unsat or unknown. Solved on the
// environment's solver, after a push and with unsat cores, as the typed fuzzer does.
// Every one is false: outside the stored places the two sides hold #xff and #x05.
TEST_F(Z3Guards, StoresOverOneConstantArrayNeverEqualAnother) {
  const std::string symbols =
      "(declare-fun a () (_ BitVec 8))(declare-fun b () (_ BitVec 8))"
      "(declare-fun s () (Array (_ BitVec 8) (_ BitVec 8)))"
      "(declare-fun t () (Array (_ BitVec 8) (_ BitVec 8)))"
      "(define-fun ff () (Array (_ BitVec 8) (_ BitVec 8))"
      " ((as const (Array (_ BitVec 8) (_ BitVec 8))) #xff))"
      "(define-fun five () (Array (_ BitVec 8) (_ BitVec 8))"
      " ((as const (Array (_ BitVec 8) (_ BitVec 8))) #x05))";
  expect_answers(
      symbols,
      {
          {"(= (store (store ff #x80 #x05) #x00 #x05) five)", exit_unsat},
          {"(= (store (store ff #x80 a) a b) five)", exit_unsat},
          {"(= (store (store ff a b) #x00 b) (ite (= a a) five (store five a a)))", exit_unsat},
          {"(and (= s (store (store ff #x80 a) #x00 b)) (= s five))", exit_unsat},
          {"(and (= s (store (store t #x80 a) #x00 b)) (= t ff) (= s five))", exit_unsat},
          // The stores can make the sides equal where they are stored.
          {"(= (select (store (store ff #x80 a) #x00 b) #x00) (select five "
           "#x00))",
           exit_sat},
      });
}

TEST_F(Z3Guards, PowerOfAHugeExponentIsNeverAnsweredSat) {
  const std::vector<std::string> formulas = {
      "(<= (^ x 4294967296.0) (- 1.0))",
      "(and p (<= (^ x 4294967296.0) (- 1.0)))",
      "(and (> n 1) (< (^ n 1000000007) 2))",
      "(or (and p (< (^ x 4294967296.0) 0.0)) (and (not p) (> n 1) (< (^ n 1000000007) n)))",
  };
  auto sound = [](int status) {
    return WIFEXITED(status) &&
           (WEXITSTATUS(status) == exit_unsat || WEXITSTATUS(status) == exit_unknown);
  };
  for (const std::string &formula : formulas)
    for (const char *cores : {"false", "true"}) {
      const std::string script =
          "(declare-fun x () Real)(declare-fun n () Int)(declare-fun p () Bool)(assert " + formula +
          ")";
      auto check = [&] {
        msat_config cfg = msat_create_config();
        msat_set_option(cfg, "model_generation", "true");
        msat_set_option(cfg, "unsat_core_generation", cores);
        msat_env env = msat_create_env(cfg);
        msat_term f = text(env, script);
        if (MSAT_ERROR_TERM(f) || msat_push_backtrack_point(env) != 0 ||
            msat_assert_formula(env, f) != 0)
          std::_Exit(2);
        std::_Exit(10 + msat_solve(env));
      };
      EXPECT_EXIT(check(), sound, "") << formula << " with unsat cores " << cores;
    }
}

}  // namespace
