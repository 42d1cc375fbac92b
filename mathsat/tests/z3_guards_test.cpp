// Inputs that Z3 4.8.12 cannot take (its release build ends the process where it reaches
// code marked unreachable) and that the engine routes around. Each check runs in a child
// process, so that a guard that stops working shows as a failed test with Z3's exit status
// instead of ending the test run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "mathsat.h"

namespace {

// The child's exit status: 10 + the check's answer (MSAT_UNKNOWN -1, MSAT_UNSAT 0, MSAT_SAT 1),
// or 2 when it could not be set up. Z3 ends the process with 114 on an assertion violation.
constexpr int exit_unsat = 10 + MSAT_UNSAT, exit_sat = 10 + MSAT_SAT;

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

TEST_F(Z3Guards, FmaUnderARoundingModeThatIsNoLiteralIsSolved) {
  // The answers also show that the guard keeps fma's meaning: under r = RTZ the fma with r is
  // the one with RTZ, and one with r is NaN exactly when the inputs make it so.
  const struct {
    const char *assertion;
    int status;
  } table[] = {
      {"(fp.isNaN (fp.fma r a b c))", exit_sat},
      {"(and (= r RTZ) (not (= (fp.fma r a b c) (fp.fma RTZ a b c))))", exit_unsat},
      {"(and (= r RTP) (not (= (fp.fma r a b c) (fp.fma RTP a b c))))", exit_unsat},
      {"(and (= r RNE) (distinct (fp.fma r a b c) (fp.fma RTZ a b c)))", exit_sat},
      {"(and (not (fp.isNaN a)) (not (fp.isNaN b)) (not (fp.isNaN c)) (not (fp.isInfinite a))"
       " (not (fp.isInfinite b)) (not (fp.isInfinite c)) (fp.isNaN (fp.fma r a b c)))",
       exit_unsat},
      {"(fp.isNaN (fp.fma (ite p RNE RTZ) a b c))", exit_sat},
  };
  for (const auto &row : table) {
    std::string script = fp_symbols + "(assert " + row.assertion + ")";
    EXPECT_EXIT(solve_and_exit([&](msat_env env) { return text(env, script); }),
                ::testing::ExitedWithCode(row.status), "")
        << row.assertion;
  }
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

}  // namespace
