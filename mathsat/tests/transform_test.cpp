// Simplification, quantifier elimination and substitution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mathsat.h"

namespace {

// A std::string built from a null pointer is undefined behaviour, so a missing message becomes the
// text "<null>", which callers can still search and print.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// Terms are compared by handle, not by shape, so both must come from the same environment. The
// walk goes down through the arguments and visits a shared subterm once per path to it, which
// suits only small formulas like those here.
bool mentions(msat_term t, msat_term sub) {
  if (t.repr == sub.repr) return true;
  for (size_t i = 0; i < msat_term_arity(t); ++i)
    if (mentions(msat_term_get_arg(t, i), sub)) return true;
  return false;
}

class TransformEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    msat_config cfg = msat_create_config();
    env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    ASSERT_FALSE(MSAT_ERROR_TERM(
        msat_from_smtlib2(env,
                          "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)"
                          "(declare-fun r () Real)(declare-fun s () Real)(declare-fun t () Real)"
                          "(declare-fun p () Bool)(declare-fun q () Bool)(declare-fun b () Bool)"
                          "(declare-fun f (Int) Int)")))
        << error_of(env);
  }
  void TearDown() override { msat_destroy_env(env); }
  msat_term term(const char *text) {
    msat_term t = msat_from_string(env, text);
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << text << ": " << error_of(env);
    return t;
  }
  // Equivalent iff the negated equivalence is unsatisfiable.
  bool equivalent(msat_term a, msat_term b) {
    EXPECT_EQ(msat_push_backtrack_point(env), 0);
    EXPECT_EQ(msat_assert_formula(env, msat_make_not(env, msat_make_iff(env, a, b))), 0);
    msat_result r = msat_solve(env);
    EXPECT_EQ(msat_pop_backtrack_point(env), 0);
    return r == MSAT_UNSAT;
  }
  void refuses_what_it_cannot_do();
  static int never_stop(void *) { return 0; }
  msat_env env{};
};

TEST_F(TransformEnv, QuantifierEliminationTable) {
  struct Case {
    const char *formula;
    std::vector<const char *> vars;
    const char *expected;
  };
  const Case cases[] = {
      {"(and (< s r) (< r t))", {"r"}, "(< s t)"},
      {"(and (< y x) (< x z))", {"x"}, "(< (+ y 1) z)"},
      {"(and (= y (* 2 x)) (> x 0))", {"x"}, "(and (> y 0) (= (mod y 2) 0))"},
      {"(or (and b p) (and (not b) q))", {"b"}, "(or p q)"},
      {"(and (<= x y) (<= y z) (> z 10))", {"y", "z"}, "true"},
      {"(and (= x (+ y 1)) (= y 3) p)", {"x", "y"}, "p"},
      {"(and (< x 0) (> x 0))", {"x"}, "false"},
  };
  // Without a termination test Z3's older procedure eliminates; under one that never asks,
  // the model-based one: both give the same answers.
  for (bool under_test : {false, true}) {
    ASSERT_EQ(msat_set_termination_callback(env, under_test ? never_stop : nullptr, nullptr), 0);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.formula) + (under_test ? " under a test" : ""));
      std::vector<msat_term> vars;
      for (const char *v : c.vars) vars.push_back(term(v));
      msat_term out = msat_existentially_quantify(env, term(c.formula), vars.data(), vars.size());
      ASSERT_FALSE(MSAT_ERROR_TERM(out)) << error_of(env);
      EXPECT_TRUE(equivalent(out, term(c.expected)));
      for (msat_term v : vars) EXPECT_FALSE(mentions(out, v));
      EXPECT_EQ(msat_term_is_quantifier(env, out), 0);
    }
  }
}

TEST_F(TransformEnv, QuantifierEliminationRefusesWhatItCannotDo) {
  for (bool under_test : {false, true}) {
    SCOPED_TRACE(under_test);
    ASSERT_EQ(msat_set_termination_callback(env, under_test ? never_stop : nullptr, nullptr), 0);
    refuses_what_it_cannot_do();
  }
}

void TransformEnv::refuses_what_it_cannot_do() {
  msat_term not_constant = term("(+ x 1)");
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_existentially_quantify(env, term("(> x 0)"), &not_constant, 1)));
  EXPECT_NE(error_of(env).find("not an uninterpreted constant"), std::string::npos)
      << error_of(env);
  msat_term x = term("x");
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_existentially_quantify(env, term("(+ x 1)"), &x, 1)));
  // Over an uninterpreted function there is no quantifier-free answer in general: either a
  // correct one or a failure that says so, never a wrong one.
  msat_term f = term("(and (= (f x) y) (= (f (+ x 1)) z) (> y z))");
  msat_term out = msat_existentially_quantify(env, f, &x, 1);
  if (MSAT_ERROR_TERM(out)) {
    EXPECT_NE(error_of(env).find("cannot eliminate"), std::string::npos) << error_of(env);
  } else {
    EXPECT_FALSE(mentions(out, x));
    EXPECT_TRUE(equivalent(out, term("(> y z)")) || equivalent(out, term("true")));
  }
  EXPECT_EQ(msat_existentially_quantify(env, term("p"), nullptr, 0).repr, term("p").repr);
}

TEST_F(TransformEnv, SimplifyKeepsMeaningAndProtectedTerms) {
  msat_term f = term("(and true (or p false) (> (+ x 0) 1) (not (not q)))");
  msat_term simple = msat_simplify(env, f, nullptr, 0);
  ASSERT_FALSE(MSAT_ERROR_TERM(simple)) << error_of(env);
  EXPECT_TRUE(equivalent(simple, f));
  msat_term sum = term("(+ x 0)");
  // Without protection x + 0 must be folded away; the protected run below has to keep that same
  // term.
  EXPECT_FALSE(mentions(simple, sum));
  msat_term kept = msat_simplify(env, f, &sum, 1);
  ASSERT_FALSE(MSAT_ERROR_TERM(kept)) << error_of(env);
  EXPECT_TRUE(equivalent(kept, f));
  EXPECT_TRUE(mentions(kept, sum));
  // An Int term is refused, as simplification takes formulas only.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_simplify(env, term("x"), nullptr, 0)));
}

// Z3 rewrites a division by a constant into operators of its own (bvudiv_i, ...); the
// answer names the standard operators, which the term predicates know.
TEST_F(TransformEnv, SimplifyAnswersInTheStandardOperators) {
  ASSERT_FALSE(MSAT_ERROR_TERM(
      msat_from_smtlib2(env, "(declare-fun a () (_ BitVec 8))(declare-fun c () (_ BitVec 8))")));
  struct Case {
    const char *op;
    int (*is_op)(msat_env, msat_term);
  } cases[] = {{"bvudiv", msat_term_is_bv_udiv},
               {"bvurem", msat_term_is_bv_urem},
               {"bvsdiv", msat_term_is_bv_sdiv},
               {"bvsrem", msat_term_is_bv_srem}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    std::string text = std::string("(= c (") + c.op + " a #x03))";
    msat_term simple = msat_simplify(env, term(text.c_str()), nullptr, 0);
    ASSERT_FALSE(MSAT_ERROR_TERM(simple)) << error_of(env);
    // Depth-first search through the simplified term with an explicit stack, ending at the first
    // application of the expected operator.
    std::vector<msat_term> todo{simple};
    bool found = false;
    while (!todo.empty() && !found) {
      msat_term t = todo.back();
      todo.pop_back();
      found = c.is_op(env, t) == 1;
      for (size_t i = 0; i < msat_term_arity(t); ++i) todo.push_back(msat_term_get_arg(t, i));
    }
    EXPECT_TRUE(found) << msat_to_smtlib2_term(env, simple);
  }
}

// A termination test that asks to stop ends simplification and quantifier elimination with
// MathSAT's failure; one that lets them run (they then run on a worker thread, and quantifier
// elimination with Z3's procedure that stops cleanly) gives what they give without a test.
TEST_F(TransformEnv, TerminationTestStopsTransformations) {
  int calls = 0;
  auto stop = [](void *data) -> int {
    ++*static_cast<int *>(data);
    return 1;
  };
  auto go_on = [](void *data) -> int {
    ++*static_cast<int *>(data);
    return 0;
  };
  msat_term f = term("(and (< y x) (< x z) (= (f x) y))");
  msat_term x = term("x");
  msat_term y = term("y");
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
  msat_term plain_simple = msat_simplify(env, f, &y, 1);
  msat_term plain_eliminated =
      msat_existentially_quantify(env, term("(and (< y x) (< x z))"), &x, 1);
  ASSERT_FALSE(MSAT_ERROR_TERM(plain_simple)) << error_of(env);
  ASSERT_FALSE(MSAT_ERROR_TERM(plain_eliminated)) << error_of(env);
  const struct {
    msat_termination_test test;
    bool stops;
  } table[] = {{+stop, true}, {+go_on, false}};
  for (const auto &row : table) {
    SCOPED_TRACE(row.stops);
    calls = 0;
    ASSERT_EQ(msat_set_termination_callback(env, row.test, &calls), 0);
    msat_term simple = msat_simplify(env, f, &y, 1);
    msat_term eliminated = msat_existentially_quantify(env, term("(and (< y x) (< x z))"), &x, 1);
    EXPECT_EQ(MSAT_ERROR_TERM(simple), row.stops) << error_of(env);
    EXPECT_EQ(MSAT_ERROR_TERM(eliminated), row.stops) << error_of(env);
    EXPECT_GE(calls, 2);
    if (row.stops) {
      EXPECT_NE(error_of(env).find("interrupted"), std::string::npos) << error_of(env);
    } else {
      EXPECT_EQ(simple.repr, plain_simple.repr);
      // Another of Z3's procedures eliminates under a test (see the table above).
      EXPECT_TRUE(equivalent(eliminated, plain_eliminated));
    }
  }
}

// Elimination stopped by the termination test at every point from the start to past the
// end, on goals where Z3 4.8.12's older procedure crashed the process when stopped part-way:
// a bit-vector quotient against a shift, which the model-based procedure takes under a test,
// and the same beside an uninterpreted function, which only the older procedure takes (it
// then runs where nothing interrupts it, and leaves a quantifier). The process lives, and
// each call fails with the stop's text or does what it does when nothing stops it.
TEST_F(TransformEnv, EliminationStoppedAtAnyPointLeavesTheProcessAlive) {
  ASSERT_FALSE(MSAT_ERROR_TERM(
      msat_from_smtlib2(env,
                        "(declare-fun a () (_ BitVec 16))(declare-fun dv () (_ BitVec 16))"
                        "(declare-fun sh () (_ BitVec 16))(declare-fun tv () (_ BitVec 16))"
                        "(declare-fun g ((_ BitVec 16)) (_ BitVec 16))")))
      << error_of(env);
  struct Asker {
    int calls = 0, stop_from = 0;
    static int test(void *data) {
      auto *a = static_cast<Asker *>(data);
      return ++a->calls >= a->stop_from ? 1 : 0;
    }
  } asker;
  const struct {
    const char *formula;
    bool answers;  // when nothing stops it
  } cases[] = {
      {"(not (= (bvudiv a dv) (bvlshr a sh)))", true},
      {"(and (not (= (bvudiv a dv) (bvlshr a sh))) (= (g dv) tv))", false},
  };
  msat_term a = term("a");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.formula);
    msat_term f = term(c.formula);
    ASSERT_EQ(msat_set_termination_callback(env, never_stop, nullptr), 0);
    msat_term whole = msat_existentially_quantify(env, f, &a, 1);
    const std::string whole_error = MSAT_ERROR_TERM(whole) ? error_of(env) : "";
    ASSERT_EQ(MSAT_ERROR_TERM(whole), !c.answers) << whole_error;
    if (!c.answers) {
      ASSERT_NE(whole_error.find("not quantifier-free"), std::string::npos) << whole_error;
    }
    int stopped = 0;
    for (int round = 0; round < 600; ++round) {
      asker.calls = 0;
      asker.stop_from = 1 + round % 10;
      ASSERT_EQ(msat_set_termination_callback(env, Asker::test, &asker), 0);
      msat_term out = msat_existentially_quantify(env, f, &a, 1);
      ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
      if (!MSAT_ERROR_TERM(out)) {
        ASSERT_TRUE(c.answers) << msat_to_smtlib2_term(env, out);
        EXPECT_TRUE(equivalent(out, whole)) << msat_to_smtlib2_term(env, out);
        continue;
      }
      std::string text = error_of(env);
      const bool asked = text.find("interrupted") != std::string::npos;
      stopped += asked ? 1 : 0;
      // past the bound on runs left to end by themselves the older procedure is refused
      EXPECT_TRUE(asked || text.find("still run") != std::string::npos || text == whole_error)
          << text;
    }
    EXPECT_GT(stopped, 0);
  }
}

TEST_F(TransformEnv, SubstitutionIsSimultaneous) {
  msat_term x = term("x"), y = term("y");
  msat_term f = term("(and (> (- x y) 0) (= (f x) y))");
  // Replacing one after the other would turn x - y into y - y and then x - x; done at once, it
  // becomes y - x, and f(x) = y becomes f(y) = x.
  msat_term from[] = {x, y}, to[] = {y, x};
  msat_term swapped = msat_apply_substitution(env, f, 2, from, to);
  ASSERT_FALSE(MSAT_ERROR_TERM(swapped)) << error_of(env);
  EXPECT_EQ(swapped.repr, term("(and (> (- y x) 0) (= (f y) x))").repr);

  // A whole application can be replaced too, not only a constant: f(x) gives way to z + 1 while
  // the x in x - y stays.
  msat_term sub_from[] = {term("(f x)")}, sub_to[] = {term("(+ z 1)")};
  msat_term replaced = msat_apply_substitution(env, f, 1, sub_from, sub_to);
  EXPECT_TRUE(equivalent(replaced, term("(and (> (- x y) 0) (= (+ z 1) y))")));
  EXPECT_EQ(msat_apply_substitution(env, f, 0, nullptr, nullptr).repr, f.repr);
}

TEST_F(TransformEnv, SubstitutionRefusesMismatchedTypes) {
  // x is Int and p is Bool, so the pair cannot be exchanged.
  msat_term from[] = {term("x")}, to[] = {term("p")};
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_apply_substitution(env, term("(> x 0)"), 1, from, to)));
  EXPECT_NE(error_of(env).find("different types"), std::string::npos) << error_of(env);
  // A null array is an error when the count is 1, unlike the empty substitution with count 0,
  // which accepts it.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_apply_substitution(env, term("(> x 0)"), 1, nullptr, to)));
}

}  // namespace
