// All-SAT enumeration over important atoms.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mathsat.h"

namespace {

// Checks msat_all_sat through the C API by comparing its returned count with the models its
// callback stored. The fixture builds an environment with a fixed set of declared symbols; a test
// asserts formulas, turns texts into atoms, and hands those to the enumeration together with a
// collector. The callback turns a model into a row of booleans, which the tests then count, check
// for duplicates or replay as assumptions. A collector must have its atoms filled in before the
// run and must outlive it, since the engine gets a bare pointer to it.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// atoms and negations run in parallel: negations[i] is the negation of atoms[i], and the callback
// recognises a literal by its handle in one or the other.
struct Collected {
  std::vector<msat_term> atoms, negations;
  std::vector<std::vector<bool>> models;  // one value per important atom
  bool well_formed = true;
  int stop_at = -1;  // answer 0 at this model (1-based); -1: never
};

// Entry i must be the very handle atoms[i] or negations[i], so the order of the literals is
// checked too. On a mismatch the loop ends but the partial row is still stored: the number of rows
// stays the number of calls, and well_formed carries the failure.
int collect(msat_term *model, int size, void *data) {
  auto *c = static_cast<Collected *>(data);
  if (size != static_cast<int>(c->atoms.size())) c->well_formed = false;
  std::vector<bool> values;
  for (int i = 0; i < size && c->well_formed; ++i) {
    if (model[i].repr == c->atoms[i].repr) {
      values.push_back(true);
    } else if (model[i].repr == c->negations[i].repr) {
      values.push_back(false);
    } else {
      c->well_formed = false;
    }
  }
  c->models.push_back(values);
  // The row is stored before this test, so stop_at = 2 answers 0 on the second call; -1 matches no
  // size.
  return static_cast<int>(c->models.size()) == c->stop_at ? 0 : 1;
}

class AllSatEnv : public ::testing::Test {
 protected:
  // The configuration can go as soon as the environment exists. The symbols are declared here
  // because the tests' texts refer to them by name.
  void SetUp() override {
    msat_config cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    std::string decls = "(declare-fun x () Int)(declare-fun h () (_ FloatingPoint 5 11))";
    for (int i = 0; i < 16; ++i) decls += "(declare-fun p" + std::to_string(i) + " () Bool)";
    ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(env, decls.c_str()))) << error_of(env);
  }
  void TearDown() override { msat_destroy_env(env); }
  msat_term term(const std::string &text) {
    msat_term t = msat_from_string(env, text.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << text << ": " << error_of(env);
    return t;
  }
  Collected atoms(const std::vector<std::string> &texts) {
    Collected c;
    for (const std::string &t : texts) {
      c.atoms.push_back(term(t));
      c.negations.push_back(msat_make_not(env, c.atoms.back()));
    }
    return c;
  }
  // Passes c itself as the callback's user data; the result is the engine's count of models, or -1
  // on failure.
  int run(Collected &c) { return msat_all_sat(env, c.atoms.data(), c.atoms.size(), collect, &c); }
  // Whether the assertions allow this assignment of c's atoms.
  msat_result allows(const Collected &c, const std::vector<bool> &values) {
    std::vector<msat_term> lits;
    for (size_t i = 0; i < values.size(); ++i)
      lits.push_back(values[i] ? c.atoms[i] : c.negations[i]);
    // The values go in as assumptions, not assertions, so asking leaves the assertion stack as it
    // was.
    return msat_solve_with_assumptions(env, lits.data(), lits.size());
  }
  msat_env env{};
};

TEST_F(AllSatEnv, TwoFreeAtomsGiveFourModels) {
  Collected c = atoms({"p0", "p1"});
  EXPECT_EQ(run(c), 4) << error_of(env);
  EXPECT_TRUE(c.well_formed);
  std::set<std::vector<bool>> distinct(c.models.begin(), c.models.end());
  EXPECT_EQ(distinct.size(), 4u);
}

TEST_F(AllSatEnv, CountsUnderConstraintsTable) {
  struct Case {
    const char *assertion;
    std::vector<std::string> atoms;
    int expected;
  };
  // The counts by hand: three atoms less the all-false row give 7; xor gives 2, doubled by the
  // free p2. For x the rows are below 0, 0 to 5, 6 to 9, and 10 up. With p0 true, x > 3 rules out
  // x < 2, leaving 1 + 2 = 3. A repeated atom adds no rows. Below 1.0, h has any sign with zero or
  // nonzero, 4 rows, doubled by p0.
  const Case cases[] = {
      {"(or p0 p1 p2)", {"p0", "p1", "p2"}, 7},
      {"(and (or p0 p1 p2) (not (and p0 p1)) (not (and p0 p2)) (not (and p1 p2)))",
       {"p0", "p1", "p2"},
       3},
      {"(xor p0 p1)", {"p0", "p1", "p2"}, 4},
      {"(and p0 (not p0))", {"p0", "p1"}, 0},
      {"true", {"(< x 0)", "(> x 5)", "(< x 10)"}, 4},
      {"(=> p0 (> x 3))", {"p0", "(< x 2)"}, 3},
      {"(= p0 (not p1))", {"p0", "p1", "p0"}, 2},
      // Floating point is checked by a solver of its own.
      {"(fp.lt h ((_ to_fp 5 11) RNE 1.0))", {"(fp.isNegative h)", "(fp.isZero h)", "p0"}, 8},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.assertion);
    // A backtrack point per case keeps one case's assertion from constraining the next.
    ASSERT_EQ(msat_push_backtrack_point(env), 0);
    ASSERT_EQ(msat_assert_formula(env, term(k.assertion)), 0);
    Collected c = atoms(k.atoms);
    EXPECT_EQ(run(c), k.expected) << error_of(env);
    EXPECT_TRUE(c.well_formed);
    std::set<std::vector<bool>> distinct(c.models.begin(), c.models.end());
    EXPECT_EQ(distinct.size(), c.models.size());
    for (const auto &m : c.models) EXPECT_EQ(allows(c, m), MSAT_SAT);
    ASSERT_EQ(msat_pop_backtrack_point(env), 0);
  }
}

TEST_F(AllSatEnv, StopsWhenTheCallbackAnswersZero) {
  Collected c = atoms({"p0", "p1", "p2"});
  c.stop_at = 2;
  // Eight models exist; the one at which the callback answers 0 still counts.
  EXPECT_EQ(run(c), 2);
  EXPECT_EQ(c.models.size(), 2u);
}

TEST_F(AllSatEnv, AssertionsAreUnchangedAfterwards) {
  msat_term f = term("(or p0 p1)");
  ASSERT_EQ(msat_assert_formula(env, f), 0);
  // Opened by the test, so that the count of 1 below shows the enumeration neither popped this
  // point nor left one of its own.
  ASSERT_EQ(msat_push_backtrack_point(env), 0);
  Collected c = atoms({"p0", "p1", "(> x 3)"});
  // Three ways to satisfy the disjunction, times two for x > 3.
  EXPECT_EQ(run(c), 6);
  EXPECT_EQ(msat_num_backtrack_points(env), 1u);
  size_t n = 0;
  msat_term *fs = msat_get_asserted_formulas(env, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(fs[0].repr, f.repr);
  msat_free(fs);
  // No blocking clause survived: every assignment is still possible.
  for (const auto &m : c.models) EXPECT_EQ(allows(c, m), MSAT_SAT);
  Collected again = atoms({"p0", "p1", "(> x 3)"});
  EXPECT_EQ(run(again), 6);
}

TEST_F(AllSatEnv, NoAtomsMeansOneEmptyModelWhenSatisfiable) {
  Collected c;
  // With no atoms there is nothing to tell models apart, so the callback runs once with size 0 if
  // the assertions hold, and not at all otherwise.
  EXPECT_EQ(msat_all_sat(env, nullptr, 0, collect, &c), 1);
  ASSERT_EQ(c.models.size(), 1u);
  EXPECT_TRUE(c.models[0].empty());
  ASSERT_EQ(msat_assert_formula(env, term("false")), 0);
  Collected none;
  EXPECT_EQ(msat_all_sat(env, nullptr, 0, collect, &none), 0);
  EXPECT_TRUE(none.models.empty());
}

TEST_F(AllSatEnv, ManyFreeAtomsAreAllEnumerated) {
  std::vector<std::string> names;
  for (int i = 0; i < 14; ++i) names.push_back("p" + std::to_string(i));
  Collected c = atoms(names);
  EXPECT_EQ(run(c), 1 << 14);
  EXPECT_TRUE(c.well_formed);
  std::set<std::vector<bool>> distinct(c.models.begin(), c.models.end());
  EXPECT_EQ(distinct.size(), size_t{1} << 14);
}

TEST_F(AllSatEnv, WorksUnderATerminationTestThatLetsItRun) {
  int calls = 0;
  ASSERT_EQ(msat_set_termination_callback(
                env,
                [](void *d) {
                  ++*static_cast<int *>(d);
                  return 0;
                },
                &calls),
            0);
  Collected c = atoms({"p0", "p1", "p2"});
  EXPECT_EQ(run(c), 8) << error_of(env);
  // The test must have been asked at least once per model found.
  EXPECT_GE(calls, 8);
}

TEST_F(AllSatEnv, ATerminationTestStopsTheEnumerationMidway) {
  ASSERT_EQ(msat_assert_formula(env, term("(or p0 p1)")), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("p" + std::to_string(i));
  Collected c = atoms(names);
  // The test asks to stop once two models are in, whatever the machine's speed: the
  // enumeration asks it before every check, on the caller's thread, as it hands out models.
  ASSERT_EQ(
      msat_set_termination_callback(
          env, [](void *d) { return static_cast<Collected *>(d)->models.size() >= 2 ? 1 : 0; }, &c),
      0);
  // Left alone, this would give 3 * 2^8 = 768 models; an interrupted run answers -1, not the count
  // so far.
  EXPECT_EQ(run(c), -1);
  EXPECT_NE(error_of(env).find("interrupted"), std::string::npos) << error_of(env);
  EXPECT_EQ(c.models.size(), 2u);
  // The enumeration's own scope is gone: the assertions are as they were.
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
  EXPECT_EQ(msat_num_backtrack_points(env), 0u);
  Collected again = atoms({"p0", "p1"});
  EXPECT_EQ(run(again), 3) << error_of(env);
}

// A non-Boolean atom, a null callback and a null array with a nonzero count are each refused with
// -1, before the callback sees a model.
TEST_F(AllSatEnv, RefusesBadArguments) {
  Collected c = atoms({"p0"});
  msat_term not_bool = term("x");
  EXPECT_EQ(msat_all_sat(env, &not_bool, 1, collect, &c), -1);
  EXPECT_NE(error_of(env).find("not Boolean"), std::string::npos) << error_of(env);
  EXPECT_EQ(msat_all_sat(env, c.atoms.data(), 1, nullptr, nullptr), -1);
  EXPECT_EQ(msat_all_sat(env, nullptr, 2, collect, &c), -1);
  EXPECT_TRUE(c.models.empty());
}

}  // namespace
