// The assertion stack, checks, assumptions, unsat cores and statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mathsat.h"

namespace {

// Drives the solver through its C interface and compares each answer with one worked out by hand.
// The fixture's make builds environments that all know the same symbols, and TearDown destroys
// them, so tests pass handles around without freeing environments. A typical test parses text with
// term, puts it on the assertion stack with assert_all, solves, and then asks for what depends on
// that last check: a model value, a core, the responsible assumptions or statistics. Terms belong
// to the environment that read them and must be copied before another one uses them. The last test
// does without the fixture and runs whole environments on separate threads.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// n is read after the call that filled it.
std::vector<msat_term> take_terms(msat_term *array, const size_t *n) {
  std::vector<msat_term> out;
  // The count comes by pointer because callers write the filling call and &n in one argument list,
  // whose evaluation order is not fixed; a count passed by value could be copied before the call
  // sets it. A null array gives an empty vector.
  if (array != nullptr) out.assign(array, array + *n);
  // The array is released here, so callers must not free or use it afterwards.
  msat_free(array);
  return out;
}

// Order and repetition count, and terms are compared by handle, so both lists must come from the
// same environment to match.
bool same(const std::vector<msat_term> &a, const std::vector<msat_term> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].repr != b[i].repr) return false;
  return true;
}

// Membership by handle: a copy of t made in another environment is not found.
bool has(const std::vector<msat_term> &v, msat_term t) {
  return std::any_of(v.begin(), v.end(), [&](msat_term x) { return x.repr == t.repr; });
}

class SolvingEnv : public ::testing::Test {
 protected:
  // Declarations every test may use.
  static constexpr const char *symbols =
      "(declare-fun x () Int)(declare-fun y () Int)(declare-fun r () Real)"
      "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun c () Bool)"
      "(declare-fun f (Int) Int)(declare-fun v () (_ BitVec 8))(declare-fun w () (_ BitVec 8))"
      "(declare-fun arr () (Array Int Int))";

  // Callers must not destroy the result, since TearDown does. Options have to be given here
  // because they are set on the configuration before the environment is created from it.
  msat_env make(const std::map<std::string, std::string> &options = {}) {
    msat_config cfg = msat_create_config();
    for (const auto &[k, val] : options)
      EXPECT_EQ(msat_set_option(cfg, k.c_str(), val.c_str()), 0) << k;
    msat_env e = msat_create_env(cfg);
    msat_destroy_config(cfg);
    EXPECT_FALSE(MSAT_ERROR_ENV(e));
    // The script only declares, and the term it returns is not asserted, so the assertion stack
    // starts empty while later text can use the symbols.
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(e, symbols))) << error_of(e);
    envs.push_back(e);
    return e;
  }
  void TearDown() override {
    // Runs even when a fatal assertion ends a test early, so no test needs its own cleanup path.
    for (msat_env e : envs) msat_destroy_env(e);
  }
  static msat_term term(msat_env e, const char *text) {
    msat_term t = msat_from_string(e, text);
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << text << ": " << error_of(e);
    return t;
  }
  static void assert_all(msat_env e, const std::vector<msat_term> &fs) {
    // A failed ASSERT_EQ returns from this helper only; the calling test goes on with the
    // remaining formulas not asserted.
    for (msat_term f : fs) ASSERT_EQ(msat_assert_formula(e, f), 0) << error_of(e);
  }
  static std::vector<msat_term> asserted(msat_env e) {
    // Starts at a count that no test reaches, so a call that left it unwritten would not go
    // unnoticed, even with an empty stack.
    size_t n = 12345;
    msat_term *fs = msat_get_asserted_formulas(e, &n);
    // An empty stack must also give a non-null array; null is kept for failure.
    EXPECT_NE(fs, nullptr) << error_of(e);
    return take_terms(fs, &n);
  }
  // The result of checking fs alone in a fresh environment.
  msat_result check_alone(const std::vector<msat_term> &fs, msat_env from) {
    // Uses default options and none of the assertions of from, so the answer depends on fs alone.
    msat_env e = make();
    for (msat_term f : fs) {
      // The handles in fs belong to from, so each one is rebuilt in e before it is asserted.
      msat_term copy = msat_make_copy_from(e, f, from);
      EXPECT_FALSE(MSAT_ERROR_TERM(copy)) << error_of(e);
      EXPECT_EQ(msat_assert_formula(e, copy), 0) << error_of(e);
    }
    return msat_solve(e);
  }

  std::vector<msat_env> envs;
};

// One row of the table: name labels a failure, and formula may use only the symbols the fixture
// declares.
struct Case {
  const char *name;
  const char *formula;
  msat_result expected;
};

TEST_F(SolvingEnv, SolveAnswersAcrossTheoriesTable) {
  // Some answers depend on the sort. Between 3 and 4 there is a real but no integer; 2x is even
  // while 2y + 1 is odd; in eight bits #xff + #x01 is 256, which wraps to #x00.
  const Case cases[] = {
      {"bool sat", "(and (or a b) (not a))", MSAT_SAT},
      {"bool unsat", "(and (or a b) (not a) (not b))", MSAT_UNSAT},
      {"lia sat", "(and (> x 3) (< x 5))", MSAT_SAT},
      {"lia no integer between", "(and (> x 3) (< x 4))", MSAT_UNSAT},
      {"lia parity", "(= (* 2 x) (+ (* 2 y) 1))", MSAT_UNSAT},
      {"lra dense", "(and (> r 3.0) (< r 4.0))", MSAT_SAT},
      {"uf congruence", "(and (= x y) (not (= (f x) (f y))))", MSAT_UNSAT},
      {"uf free", "(and (= (f x) 1) (= (f y) 2))", MSAT_SAT},
      {"bv wraps", "(and (= v #xff) (= (bvadd v #x01) #x00))", MSAT_SAT},
      {"bv no overflow fact", "(not (= (bvadd v w) (bvadd w v)))", MSAT_UNSAT},
      {"bv unsigned order", "(and (bvult v w) (bvult w v))", MSAT_UNSAT},
      {"array read over write", "(not (= (select (store arr x 7) x) 7))", MSAT_UNSAT},
      {"array different cells", "(and (= (select arr 1) 5) (= (select arr 2) 6))", MSAT_SAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new environment for each row keeps an unsatisfiable formula from deciding the rows after
    // it.
    msat_env e = make();
    assert_all(e, {term(e, c.formula)});
    EXPECT_EQ(msat_solve(e), c.expected) << error_of(e);
  }
}

TEST_F(SolvingEnv, PushPopScopeTheAssertions) {
  msat_env e = make();
  msat_term positive = term(e, "(> x 0)"), negative = term(e, "(< x 0)"), big = term(e, "(> x 10)");
  EXPECT_EQ(msat_num_backtrack_points(e), 0u);
  assert_all(e, {positive});
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  assert_all(e, {big});
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  assert_all(e, {negative});
  EXPECT_EQ(msat_num_backtrack_points(e), 2u);
  // The list runs across all open scopes in the order of assertion, oldest first.
  EXPECT_TRUE(same(asserted(e), {positive, big, negative}));
  EXPECT_EQ(msat_solve(e), MSAT_UNSAT);

  ASSERT_EQ(msat_pop_backtrack_point(e), 0) << error_of(e);
  EXPECT_EQ(msat_num_backtrack_points(e), 1u);
  EXPECT_TRUE(same(asserted(e), {positive, big}));
  EXPECT_EQ(msat_solve(e), MSAT_SAT);
  // The popped formula is gone from the solver too, not only from the list.
  assert_all(e, {term(e, "(< x 12)")});
  // x > 0, x > 10 and x < 12 leave x = 11. If x < 0 were still in the solver, this would be
  // unsatisfiable.
  EXPECT_EQ(msat_solve(e), MSAT_SAT);

  ASSERT_EQ(msat_pop_backtrack_point(e), 0);
  EXPECT_TRUE(same(asserted(e), {positive}));
  assert_all(e, {term(e, "(< x 2)")});
  // Only x = 1 fits x > 0 and x < 2, so a leftover x > 10 would show up here.
  EXPECT_EQ(msat_solve(e), MSAT_SAT);
}

TEST_F(SolvingEnv, PoppingBelowTheFirstPointFailsCleanly) {
  msat_env e = make();
  msat_term p = term(e, "(> x 0)");
  assert_all(e, {p});
  EXPECT_NE(msat_pop_backtrack_point(e), 0);
  EXPECT_NE(error_of(e).find("no backtrack point"), std::string::npos) << error_of(e);
  // A matched push and pop brings the depth back to zero, so the pop after them must fail just as
  // the first one did.
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  ASSERT_EQ(msat_pop_backtrack_point(e), 0);
  EXPECT_NE(msat_pop_backtrack_point(e), 0);
  // Nothing was lost on the way.
  EXPECT_EQ(msat_num_backtrack_points(e), 0u);
  EXPECT_TRUE(same(asserted(e), {p}));
  assert_all(e, {term(e, "(< x 0)")});
  // x < 0 conflicts only with the first assertion, which shows that the failed pops left it in the
  // solver as well as in the list.
  EXPECT_EQ(msat_solve(e), MSAT_UNSAT);
}

TEST_F(SolvingEnv, AssertRefusesNonFormulas) {
  msat_env e = make();
  EXPECT_NE(msat_assert_formula(e, term(e, "(+ x 1)")), 0);
  EXPECT_NE(error_of(e).find("not Boolean"), std::string::npos) << error_of(e);
  EXPECT_NE(msat_assert_formula(e, msat_term{nullptr}), 0);
  msat_env other = make();
  // This formula is Boolean but belongs to another environment, which is reason enough to refuse
  // it.
  EXPECT_NE(msat_assert_formula(e, term(other, "(> x 0)")), 0);
  EXPECT_TRUE(asserted(e).empty());
  // None of the refused formulas reached the stack, and an empty stack is satisfiable.
  EXPECT_EQ(msat_solve(e), MSAT_SAT);
  EXPECT_EQ(msat_solve(msat_env{nullptr}), MSAT_UNKNOWN);
  EXPECT_NE(msat_push_backtrack_point(msat_env{nullptr}), 0);
}

TEST_F(SolvingEnv, ResetForgetsEverything) {
  msat_env e = make({{"model_generation", "true"}});
  assert_all(e, {term(e, "(> x 0)")});
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  assert_all(e, {term(e, "(< x 0)")});
  EXPECT_EQ(msat_solve(e), MSAT_UNSAT);
  ASSERT_EQ(msat_reset_env(e), 0);
  EXPECT_EQ(msat_num_backtrack_points(e), 0u);
  EXPECT_TRUE(asserted(e).empty());
  EXPECT_NE(msat_pop_backtrack_point(e), 0);
  assert_all(e, {term(e, "(< x -5)")});
  // x < -5 contradicts the x > 0 asserted before the reset, so a satisfiable answer means the old
  // assertion is gone.
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  EXPECT_EQ(msat_get_model_value(e, term(e, "(< x -5)")).repr, term(e, "true").repr);
  ASSERT_EQ(msat_reset_env(e), 0);
  // The reset drops the model but not the declarations: x still parses, yet it has no value until
  // there is another satisfiable check.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_model_value(e, term(e, "x"))));
}

TEST_F(SolvingEnv, AssumptionsHoldForOneCheckOnly) {
  msat_env e = make();
  assert_all(e, {term(e, "(> x 0)"), term(e, "(=> a (> x 10))"), term(e, "(=> b (< x 5))")});
  struct AssumptionCase {
    std::vector<const char *> assumptions;
    msat_result expected;
  };
  // In the row with (or a b), x can only be 8. Choosing a requires x > 10 and choosing b requires
  // x < 5, so both ways fail. In the row with (and a (< x 8)), a again asks for x > 10.
  const AssumptionCase cases[] = {
      {{}, MSAT_SAT},
      {{"a"}, MSAT_SAT},
      {{"a", "b"}, MSAT_UNSAT},
      {{"(not a)", "b"}, MSAT_SAT},
      {{"(< x 0)"}, MSAT_UNSAT},
      {{"(and a (< x 8))"}, MSAT_UNSAT},
      {{"(or a b)", "(> x 7)", "(< x 9)"}, MSAT_UNSAT},
      {{"false"}, MSAT_UNSAT},
      {{"true", "(= x 3)"}, MSAT_SAT},
  };
  for (const AssumptionCase &c : cases) {
    std::vector<msat_term> as;
    for (const char *t : c.assumptions) as.push_back(term(e, t));
    SCOPED_TRACE(as.size() > 0 ? c.assumptions[0] : "none");
    EXPECT_EQ(msat_solve_with_assumptions(e, as.data(), as.size()), c.expected) << error_of(e);
    // A plain check after each row shows that its assumptions, even false, did not stay behind as
    // assertions.
    EXPECT_EQ(msat_solve(e), MSAT_SAT);
  }
  msat_term not_bool = term(e, "x");
  EXPECT_EQ(msat_solve_with_assumptions(e, &not_bool, 1), MSAT_UNKNOWN);
  EXPECT_NE(error_of(e).find("not Boolean"), std::string::npos) << error_of(e);
}

TEST_F(SolvingEnv, AssumptionProxiesFollowTheStack) {
  // A non-literal assumption first used inside a backtrack point must still work after it
  // is popped.
  msat_env e = make();
  assert_all(e, {term(e, "(> x 0)")});
  msat_term small = term(e, "(< x 3)"), negative = term(e, "(< x 0)");
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  assert_all(e, {term(e, "(> x 5)")});
  // The scope adds x > 5, which leaves no room for x < 3.
  EXPECT_EQ(msat_solve_with_assumptions(e, &small, 1), MSAT_UNSAT);
  ASSERT_EQ(msat_pop_backtrack_point(e), 0);
  // With the scope popped, x may be 1 or 2. The same handle is assumed again, so whatever was set
  // up for it inside the scope must not have been lost with it.
  EXPECT_EQ(msat_solve_with_assumptions(e, &small, 1), MSAT_SAT) << error_of(e);
  EXPECT_EQ(msat_solve_with_assumptions(e, &negative, 1), MSAT_UNSAT);
}

TEST_F(SolvingEnv, UnsatAssumptionsAreAResponsibleSubset) {
  msat_env e = make();
  assert_all(e, {term(e, "(=> a (> x 10))"), term(e, "(=> b (< x 5))")});
  // a forces x > 10. Against that, either b, which gives x < 5, or (or b (< x 0)) is enough for a
  // conflict, so the checks below demand a but neither of these two.
  std::vector<msat_term> given = {term(e, "c"), term(e, "a"), term(e, "(> y 100)"),
                                  term(e, "(or b (< x 0))"), term(e, "b")};
  ASSERT_EQ(msat_solve_with_assumptions(e, given.data(), given.size()), MSAT_UNSAT);
  size_t n = 0;
  std::vector<msat_term> responsible = take_terms(msat_get_unsat_assumptions(e, &n), &n);
  ASSERT_FALSE(responsible.empty()) << error_of(e);
  for (msat_term t : responsible) EXPECT_TRUE(has(given, t));
  EXPECT_FALSE(has(responsible, given[0]));  // mentioned by no formula
  EXPECT_FALSE(has(responsible, given[2]));
  EXPECT_TRUE(has(responsible, given[1]));  // without a there is no conflict
  // The reported subset must itself be enough for the conflict, not merely be part of what was
  // given.
  EXPECT_EQ(msat_solve_with_assumptions(e, responsible.data(), responsible.size()), MSAT_UNSAT);

  // The count of 2 passes only c and a, which x = 11 satisfies, so there is nothing to blame and
  // the query must fail.
  ASSERT_EQ(msat_solve_with_assumptions(e, given.data(), 2), MSAT_SAT);
  EXPECT_EQ(msat_get_unsat_assumptions(e, &n), nullptr);
  EXPECT_NE(error_of(e).find("not unsatisfiable"), std::string::npos) << error_of(e);
}

TEST_F(SolvingEnv, UnsatCoreIsAnUnsatisfiableSubsetAsAsserted) {
  msat_env e = make({{"unsat_core_generation", "true"}});
  // The conflict needs three of these: x > 3 gives x > 2, the implication then gives f(x) < 0, and
  // the fifth formula says f(x) >= 0. The formulas on y and a play no part.
  std::vector<msat_term> fs = {term(e, "(> y 100)"),    term(e, "(> x 3)"),
                               term(e, "(= (f y) 2)"),  term(e, "(=> (> x 2) (< (f x) 0))"),
                               term(e, "(>= (f x) 0)"), term(e, "a")};
  assert_all(e, fs);
  ASSERT_EQ(msat_solve(e), MSAT_UNSAT);
  size_t n = 0;
  std::vector<msat_term> core = take_terms(msat_get_unsat_core(e, &n), &n);
  ASSERT_FALSE(core.empty()) << error_of(e);
  for (msat_term t : core) EXPECT_TRUE(has(fs, t));
  EXPECT_FALSE(has(core, fs[0]));
  EXPECT_FALSE(has(core, fs[5]));
  EXPECT_TRUE(has(core, fs[4]));
  // Solving the core by itself proves it sufficient; the membership checks above could not tell if
  // a needed formula were absent.
  EXPECT_EQ(check_alone(core, e), MSAT_UNSAT);
  // The core follows the stack: with the conflict popped there is none.
  ASSERT_EQ(msat_push_backtrack_point(e), 0);
  EXPECT_EQ(msat_solve(e), MSAT_UNSAT);
  ASSERT_EQ(msat_pop_backtrack_point(e), 0);
  // The six formulas were asserted before the push and are still on the stack. The pop alone
  // withdraws the result of the earlier check, and the core goes with it.
  EXPECT_EQ(msat_get_unsat_core(e, &n), nullptr);
}

TEST_F(SolvingEnv, UnsatCoreNeedsTheOptionAndAnUnsatCheck) {
  msat_env plain = make();
  assert_all(plain, {term(plain, "false")});
  ASSERT_EQ(msat_solve(plain), MSAT_UNSAT);
  // Nonzero at the start, so the zero expected below can only have been written by the failing
  // call.
  size_t n = 7;
  EXPECT_EQ(msat_get_unsat_core(plain, &n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_NE(error_of(plain).find("not enabled"), std::string::npos) << error_of(plain);

  msat_env cores = make({{"unsat_core_generation", "true"}});
  EXPECT_EQ(msat_get_unsat_core(cores, &n), nullptr);  // no check yet
  assert_all(cores, {term(cores, "a")});
  ASSERT_EQ(msat_solve(cores), MSAT_SAT);
  // The option alone is not enough: after a satisfiable check there is no core either.
  EXPECT_EQ(msat_get_unsat_core(cores, &n), nullptr);
  EXPECT_NE(error_of(cores).find("not unsatisfiable"), std::string::npos) << error_of(cores);
}

TEST_F(SolvingEnv, CoresAndAssumptionsTogether) {
  msat_env e = make({{"unsat_core_generation", "true"}});
  std::vector<msat_term> fs = {term(e, "(=> a (> x 10))"), term(e, "(< x 0)"), term(e, "b")};
  assert_all(e, fs);
  msat_term assume = term(e, "a");
  ASSERT_EQ(msat_solve_with_assumptions(e, &assume, 1), MSAT_UNSAT);
  size_t n = 0;
  std::vector<msat_term> core = take_terms(msat_get_unsat_core(e, &n), &n);
  // The core lists asserted formulas and leaves the assumption to the other query: a gives x > 10,
  // which clashes with x < 0, while b is unrelated.
  EXPECT_TRUE(has(core, fs[0]) && has(core, fs[1]) && !has(core, fs[2]));
  std::vector<msat_term> used = take_terms(msat_get_unsat_assumptions(e, &n), &n);
  EXPECT_TRUE(same(used, {assume}));
  // Without the assumption a may be false, and then x = -1 satisfies everything.
  EXPECT_EQ(msat_solve(e), MSAT_SAT);
}

TEST_F(SolvingEnv, OpaqueOperatorsNeverAnswerSat) {
  msat_env e = make();
  msat_term ex = msat_make_exp(e, term(e, "r"));
  ASSERT_FALSE(MSAT_ERROR_TERM(ex)) << error_of(e);
  msat_term negative = msat_make_leq(e, ex, term(e, "(- 1.0)"));  // exp(r) <= -1 is false
  assert_all(e, {negative});
  // No real r makes exp(r) <= -1 true, but the solver treats exp as opaque and could find values
  // that seem to fit. It must answer unknown rather than satisfiable.
  EXPECT_EQ(msat_solve(e), MSAT_UNKNOWN);
  msat_term t = term(e, "a");
  // The assumption has nothing to do with exp; the asserted formula is enough to keep the answer
  // unknown.
  EXPECT_EQ(msat_solve_with_assumptions(e, &t, 1), MSAT_UNKNOWN);
  assert_all(e, {term(e, "(and (> r 1.0) (< r 0.0))")});
  // r > 1 and r < 0 conflict whatever exp means, so this answer does not depend on the opaque
  // operator.
  EXPECT_EQ(msat_solve(e), MSAT_UNSAT);  // refutations stay sound

  msat_env clean = make();
  msat_term ex2 = msat_make_exp(clean, term(clean, "r"));
  msat_term eq = msat_make_equal(clean, ex2, term(clean, "2.0"));
  EXPECT_EQ(msat_solve_with_assumptions(clean, &eq, 1), MSAT_UNKNOWN);
  // Here exp occurred only in an assumption. Once that check is over, it must not weaken the
  // answer for the empty stack.
  EXPECT_EQ(msat_solve(clean), MSAT_SAT);
}

// What a check learns of an assumption is kept for the next checks under it: each kind of
// assumption (a literal, a formula that needs a stand-in, one with exp, one that is checked
// apart) answers the same when assumed again, among others and in another order.
TEST_F(SolvingEnv, AssumptionsAnswerTheSameWhenAssumedAgain) {
  msat_env e = make();
  ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(e, "(declare-fun h () (_ FloatingPoint 8 24))")))
      << error_of(e);
  assert_all(e, {term(e, "(=> a (> x 10))"), term(e, "(=> b (< x 5))")});
  msat_term ex = msat_make_exp(e, term(e, "r"));
  ASSERT_FALSE(MSAT_ERROR_TERM(ex)) << error_of(e);
  struct AssumptionCase {
    // Handles are built once and reused in each pass, so a repeated check really meets the same
    // assumptions again.
    std::vector<msat_term> assumptions;
    msat_result expected;
    std::vector<size_t> responsible;  // of an unsatisfiable check: the assumptions to blame
  };
  // The NaN rows use h, declared above for this test alone. The last one assumes a formula and its
  // negation, so both must be blamed, while c is free.
  const std::vector<AssumptionCase> cases = {
      {{term(e, "a"), term(e, "b")}, MSAT_UNSAT, {0, 1}},
      {{term(e, "(not a)"), term(e, "b")}, MSAT_SAT, {}},
      {{term(e, "c"), term(e, "(and a (< x 8))")}, MSAT_UNSAT, {1}},
      {{term(e, "a"), msat_make_equal(e, ex, term(e, "2.0"))}, MSAT_UNKNOWN, {}},
      {{term(e, "(fp.isNaN h)"), term(e, "a")}, MSAT_SAT, {}},
      {{term(e, "(fp.isNaN h)"), term(e, "(not (fp.isNaN h))"), term(e, "c")}, MSAT_UNSAT, {0, 1}},
  };
  auto check = [&](const AssumptionCase &c) {
    std::vector<msat_term> as = c.assumptions;
    EXPECT_EQ(msat_solve_with_assumptions(e, as.data(), as.size()), c.expected) << error_of(e);
    // Responsible assumptions exist only after an unsatisfiable check. The list may hold more than
    // the expected ones, but nothing that was not assumed.
    if (c.expected != MSAT_UNSAT) return;
    size_t n = 0;
    std::vector<msat_term> used = take_terms(msat_get_unsat_assumptions(e, &n), &n);
    for (msat_term t : used) EXPECT_TRUE(has(as, t));
    for (size_t i : c.responsible) EXPECT_TRUE(has(used, as[i])) << "assumption " << i;
  };
  // The first round meets each case new, and the second repeats it after all the others have been
  // checked.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE("case " + std::to_string(i) + ", round " + std::to_string(round));
      check(cases[i]);
    }
  }
  // The index is unsigned, so it is tested before it is decremented: with six cases the body sees
  // 5 down to 0 and the loop ends without using a wrapped value.
  for (size_t i = cases.size(); i-- > 0;) {
    SCOPED_TRACE("case " + std::to_string(i) + ", backwards");
    check(cases[i]);
  }
  // The two implications hold with a and b false, so this fails if any assumption was kept as a
  // fact.
  EXPECT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
}

TEST_F(SolvingEnv, RandomSeedIsAccepted) {
  msat_env e = make({{"random_seed", "12345"}});
  assert_all(e, {term(e, "(and (> x 3) (< x 5))")});
  // The seed may steer the search but not the answer: x = 4 is a solution.
  EXPECT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
}

TEST_F(SolvingEnv, StatisticsAreNameValueLines) {
  msat_env e = make();
  // Each clause excludes one of the four assignments to a and b, so the conflict appears only when
  // the clauses are combined.
  assert_all(e, {term(e, "(and (or a b) (or (not a) b) (or a (not b)) (or (not a) (not b)))")});
  ASSERT_EQ(msat_solve(e), MSAT_UNSAT);
  char *stats = msat_get_search_stats(e);
  ASSERT_NE(stats, nullptr) << error_of(e);
  // Copied and freed at once, so a fatal assertion further down cannot leak the buffer.
  std::string text = stats;
  msat_free(stats);
  ASSERT_FALSE(text.empty());
  size_t start = 0, lines = 0;
  // Every line, the last included, must end in a newline and hold exactly one space with a digit
  // after it. For "abc 12\n" the space is at 3 and the newline at 6, so the next line starts at 7.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << text;
    std::string line = text.substr(start, end - start);
    size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    EXPECT_GT(space, 0u) << line;
    EXPECT_EQ(line.find(' ', space + 1), std::string::npos) << line;
    EXPECT_NE(line.find_first_of("0123456789", space), std::string::npos) << line;
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 0u);
}

TEST_F(SolvingEnv, TheoryLemmasAreNeverInvented) {
  msat_env e = make();
  assert_all(e, {term(e, "(and (> x 3) (< x 4))")});
  ASSERT_EQ(msat_solve(e), MSAT_UNSAT);
  size_t n = 99;
  msat_term *lemmas = msat_get_theory_lemmas(e, &n);
  // Null would mean failure; having no lemmas to report is a valid, non-null result with a count
  // of zero.
  ASSERT_NE(lemmas, nullptr) << error_of(e);
  // Whatever comes back must be valid: its negation is unsatisfiable.
  std::vector<msat_term> ls = take_terms(lemmas, &n);
  for (msat_term l : ls) {
    // Each lemma gets an environment of its own, so neither the original assertions nor another
    // lemma can cause the conflict.
    msat_env check = make();
    assert_all(check, {msat_make_not(check, msat_make_copy_from(check, l, e))});
    EXPECT_EQ(msat_solve(check), MSAT_UNSAT);
  }
}

// Environments of their own on many threads at once: nothing in the solving code is shared.
TEST(SolvingThreads, IndependentEnvironmentsInParallel) {
  constexpr int threads = 16;
  // One int for each thread, sized before any thread starts: different elements can be written
  // without a lock, which the packed bits of std::vector<bool> would not allow.
  std::vector<int> ok(threads, 0);
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    // k is captured by value because the loop changes it while the threads run.
    pool.emplace_back([k, &ok] {
      msat_config cfg = msat_create_config();
      msat_set_option(cfg, "model_generation", "true");
      msat_set_option(cfg, "unsat_core_generation", k % 2 == 0 ? "true" : "false");
      msat_env e = msat_create_env(cfg);
      msat_destroy_config(cfg);
      int calls = 0;
      // The callback goes to every third thread and cores to every second, so the threads run with
      // different mixes of features. calls must outlive e, which holds its address until it is
      // destroyed at the end of this lambda.
      if (k % 3 == 0)
        msat_set_termination_callback(
            e,
            [](void *d) {
              ++*static_cast<int *>(d);
              return 0;
            },
            &calls);
      msat_term f =
          msat_from_smtlib2(e,
                            "(declare-fun x () Int)(declare-fun a () Bool)(declare-fun b () Bool)"
                            "(declare-fun c () Bool)(assert (and (> x 5) (=> a (< x 3))))");
      bool good = msat_assert_formula(e, f) == 0 && msat_solve(e) == MSAT_SAT;
      msat_term a = msat_from_string(e, "a");
      // x > 5 rules out x < 3, so a is false in every model. The value is read before the next
      // check replaces the result.
      good = good && msat_get_model_value(e, a).repr == msat_make_false(e).repr;
      good = good && msat_solve_with_assumptions(e, &a, 1) == MSAT_UNSAT;
      msat_term atoms[] = {a, msat_from_string(e, "b"), msat_from_string(e, "c"),
                           msat_from_string(e, "(> x 9)")};
      // a is fixed to false, while b, c and x > 9 are free, which gives 2 * 2 * 2 = 8
      // combinations. The callback returns 1 so that the enumeration goes on to the end.
      good = good && msat_all_sat(
                         e, atoms, 4, [](msat_term *, int, void *) { return 1; }, nullptr) == 8;
      good = good && (k % 3 != 0 || calls > 0);
      ok[k] = good ? 1 : 0;
      msat_destroy_env(e);
    });
  }
  // Joining all threads first makes their writes to ok visible here and keeps the test assertions
  // on the main thread.
  for (std::thread &t : pool) t.join();
  for (int k = 0; k < threads; ++k) EXPECT_EQ(ok[k], 1) << "thread " << k;
}

}  // namespace
