// The termination test: it stops long checks, runs on the calling thread, and leaves the
// environment usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/bounded_run.h"
#include "core/engine.h"
#include "engine_fixture.h"
#include "mathsat.h"

using engine_test::env_with;
using engine_test::error_of;

namespace {

using Clock = std::chrono::steady_clock;

// n pigeons into n - 1 holes: unsatisfiable, and far beyond a few seconds for Z3 at n = 12.
std::string pigeonhole(int n) {
  std::string s;
  auto p = [](int i, int j) { return "p" + std::to_string(i) + "_" + std::to_string(j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n - 1; ++j) s += "(declare-fun " + p(i, j) + " () Bool)";
  for (int i = 0; i < n; ++i) {
    s += "(assert (or";
    for (int j = 0; j < n - 1; ++j) s += " " + p(i, j);
    s += "))";
  }
  for (int j = 0; j < n - 1; ++j)
    for (int i = 0; i < n; ++i)
      for (int k = i + 1; k < n; ++k)
        s += "(assert (or (not " + p(i, j) + ") (not " + p(k, j) + ")))";
  return s;
}

struct Probe {
  int calls = 0;
  int stop_after = -1;  // answer 1 from this call on; -1: never
  Clock::time_point stop_at = Clock::time_point::max();
  std::thread::id caller;
  bool foreign_thread = false;
  std::vector<Clock::time_point> times;
};

int test_fn(void *data) {
  auto *p = static_cast<Probe *>(data);
  p->times.push_back(Clock::now());
  if (std::this_thread::get_id() != p->caller) p->foreign_thread = true;
  ++p->calls;
  if (p->stop_after >= 0 && p->calls > p->stop_after) return 1;
  return Clock::now() >= p->stop_at ? 1 : 0;
}

class TerminationEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    env = env_with({{"model_generation", "true"}});
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    probe.caller = std::this_thread::get_id();
  }
  void TearDown() override { msat_destroy_env(env); }
  void assert_text(const std::string &script) {
    msat_term t = msat_from_smtlib2(env, script.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    ASSERT_EQ(msat_assert_formula(env, t), 0) << error_of(env);
  }
  msat_env env{};
  Probe probe;
};

TEST_F(TerminationEnv, StopsAHardCheckQuickly) {
  assert_text(pigeonhole(12));
  ASSERT_EQ(msat_push_backtrack_point(env), 0);
  ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
  probe.stop_at = Clock::now() + std::chrono::milliseconds(200);
  auto start = Clock::now();
  EXPECT_EQ(msat_solve(env), MSAT_UNKNOWN);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_NE(error_of(env).find("interrupted"), std::string::npos) << error_of(env);
  EXPECT_FALSE(probe.foreign_thread);
  // Polled again and again while Z3 ran, not once at the start; how often is a figure of the
  // termination stress run, not of a test.
  ASSERT_GE(probe.times.size(), 3u);

  // The environment works on afterwards, also without a test.
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
  ASSERT_EQ(msat_pop_backtrack_point(env), 0);
  ASSERT_EQ(msat_reset_env(env), 0);
  assert_text("(declare-fun q () Bool)(assert q)");
  EXPECT_EQ(msat_solve(env), MSAT_SAT) << error_of(env);
}

TEST_F(TerminationEnv, TestAnsweringZeroLetsTheCheckFinish) {
  assert_text(pigeonhole(8));
  ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
  EXPECT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);
  EXPECT_GE(probe.calls, 1);
  EXPECT_FALSE(probe.foreign_thread);
  assert_text("(declare-fun q () Bool)");
  int before = probe.calls;
  ASSERT_EQ(msat_reset_env(env), 0);
  assert_text("(declare-fun q () Bool)(assert q)");
  msat_term q = msat_from_string(env, "q");
  msat_term not_q = msat_make_not(env, q);
  EXPECT_EQ(msat_solve_with_assumptions(env, &not_q, 1), MSAT_UNSAT);
  EXPECT_EQ(msat_solve(env), MSAT_SAT);
  EXPECT_EQ(msat_get_model_value(env, q).repr, msat_make_true(env).repr);
  EXPECT_GT(probe.calls, before);  // the test stays registered across a reset
}

TEST_F(TerminationEnv, ATestSayingStopAtOnceMeansUnknown) {
  assert_text("(declare-fun q () Bool)(assert q)");
  probe.stop_after = 0;
  ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
  EXPECT_EQ(msat_solve(env), MSAT_UNKNOWN);
  EXPECT_NE(error_of(env).find("interrupted"), std::string::npos);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_model_value(env, msat_from_string(env, "q"))));
  msat_term q = msat_from_string(env, "q");
  EXPECT_EQ(msat_all_sat(
                env, &q, 1, [](msat_term *, int, void *) { return 1; }, nullptr),
            -1);
}

TEST_F(TerminationEnv, UnregisteringStopsTheCalls) {
  assert_text("(declare-fun q () Bool)(assert q)");
  ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
  EXPECT_EQ(msat_solve(env), MSAT_SAT);
  int calls = probe.calls;
  EXPECT_GE(calls, 1);
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, &probe), 0);
  EXPECT_EQ(msat_solve(env), MSAT_SAT);
  EXPECT_EQ(probe.calls, calls);
  EXPECT_NE(msat_set_termination_callback(msat_env{nullptr}, test_fn, &probe), 0);
}

TEST_F(TerminationEnv, AStoppedSimplificationLeavesTheEnvironmentAbleToSimplify) {
  // A balanced sum of many single-precision terms, each of which the simplifier rewrites,
  // with every variable protected: far more than one poll of the test to simplify, most of
  // it in steps between Z3's interruptible ones (where an interrupt stays pending).
  msat_type f32 = msat_get_fp_type(env, 8, 23);
  msat_term rm = msat_make_fp_roundingmode_nearest_even(env);
  msat_term one = msat_make_fp_rat_number(env, "1", 8, 23, rm);
  std::vector<msat_term> level, xs;
  for (int i = 0; i < 20000; ++i) {
    msat_term x =
        msat_make_constant(env, msat_declare_function(env, ("x" + std::to_string(i)).c_str(), f32));
    xs.push_back(x);
    level.push_back(msat_make_fp_plus(env, rm, msat_make_fp_times(env, rm, x, one),
                                      msat_make_fp_minus(env, rm, x, x)));
  }
  while (level.size() > 1) {
    std::vector<msat_term> next;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2)
      next.push_back(msat_make_fp_plus(env, rm, level[i], level[i + 1]));
    if (level.size() % 2 != 0) next.push_back(level.back());
    level.swap(next);
  }
  // Made beforehand: reading text is no step of the check.
  msat_term small = msat_from_smtlib2(env, "(declare-fun q () Bool)(assert (and q (not (not q))))");
  ASSERT_FALSE(MSAT_ERROR_TERM(small)) << error_of(env);
  msat_term q = msat_from_string(env, "q");
  msat_term big = msat_make_fp_equal(env, level[0], one);
  ASSERT_FALSE(MSAT_ERROR_TERM(big)) << error_of(env);
  probe.stop_after = 1;  // the first call comes before the work begins
  ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_simplify(env, big, xs.data(), xs.size())));
  EXPECT_NE(error_of(env).find("interrupted"), std::string::npos) << error_of(env);

  // Z3 was interrupted while it simplified; afterwards it simplifies again, under a test that
  // lets it and without one.
  probe.stop_after = -1;
  EXPECT_EQ(msat_simplify(env, small, nullptr, 0).repr, q.repr) << error_of(env);
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
  EXPECT_EQ(msat_simplify(env, small, nullptr, 0).repr, q.repr) << error_of(env);
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_simplify(env, big, nullptr, 0))) << error_of(env);
}

// Problems on which parts of Z3 once ran for minutes without looking at a stop request.
struct HardProblem {
  const char *name;
  const char *script;  // declares p (a Boolean) and v, asserts the hard formula
  msat_result answer;  // what a check answers when it finishes first (MSAT_UNKNOWN: it never does)
};
const HardProblem hard_problems[] = {
    // A floating-point remainder of Float32: minutes of bit-blasting, which Z3's incremental
    // core (after a backtrack point, under assumptions and so with unsat cores) did without
    // looking; quantifier elimination over it never looks.
    {"fp.rem of Float32",
     "(declare-fun v () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
     "(declare-fun c () (_ FloatingPoint 8 24))(declare-fun p () Bool)"
     "(assert (fp.eq (fp.rem v b) c))",
     MSAT_UNKNOWN},
    // A power of a sum set equal to a fraction: Z3's incremental core ran its non-linear
    // real arithmetic on it for minutes without looking (a check under an assumption went on
    // 90 s after the request); its tactics answer at once. Its quantifier elimination never
    // looks either.
    {"(v + w)^5 = 1/2 over the reals",
     "(declare-fun v () Real)(declare-fun w () Real)(declare-fun p () Bool)"
     "(assert (= (^ (+ v w) 5) (/ 1.0 2.0)))",
     MSAT_SAT},
    {"(v + w)^7 = 1/2 over the reals",
     "(declare-fun v () Real)(declare-fun w () Real)(declare-fun p () Bool)"
     "(assert (= (^ (+ v w) 7.0) (/ 1 2)))",
     MSAT_SAT},
};

// Every long operation on these problems either answers or stops soon after the test asks.
// The bound is generous (the operations that ignored the request ran for minutes); the
// latency itself is measured by the termination stress run.
TEST(TerminationOfHardProblems, EveryLongOperationAnswersOrStopsSoonAfterTheTestAsks) {
  enum class How {
    plain,
    pushed,
    with_cores,
    with_proofs,
    under_assumption,
    all_sat,
    eliminate,
    interpolate
  };
  const struct {
    How kind;
    const char *name;
  } kinds[] = {{How::plain, "plain check"},
               {How::pushed, "check after a backtrack point above the assertion"},
               {How::with_cores, "check with unsat cores"},
               {How::with_proofs, "check with proofs after a backtrack point"},
               {How::under_assumption, "check under an assumption"},
               {How::all_sat, "all-SAT"},
               {How::eliminate, "quantifier elimination"},
               {How::interpolate, "interpolation"}};
  for (const HardProblem &problem : hard_problems) {
    for (const auto &row : kinds) {
      SCOPED_TRACE(std::string(problem.name) + ", " + row.name);
      auto on = [&](How kind) { return row.kind == kind ? "true" : "false"; };
      msat_env env = env_with({{"unsat_core_generation", on(How::with_cores)},
                               {"interpolation", on(How::interpolate)},
                               {"proof_generation", on(How::with_proofs)}});
      msat_term f = msat_from_smtlib2(env, problem.script);
      ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
      int group = 0;
      if (row.kind == How::interpolate) {
        // A and B contradict each other at once; the interpolant is the long part.
        group = msat_create_itp_group(env);
        ASSERT_EQ(msat_set_itp_group(env, group), 0);
        ASSERT_EQ(msat_assert_formula(env, f), 0);
        ASSERT_EQ(msat_set_itp_group(env, msat_create_itp_group(env)), 0);
        ASSERT_EQ(msat_assert_formula(env, msat_make_not(env, f)), 0);
        ASSERT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);
      } else if (row.kind != How::under_assumption && row.kind != How::eliminate) {
        ASSERT_EQ(msat_assert_formula(env, f), 0);
      }
      if (row.kind == How::pushed || row.kind == How::with_proofs) {
        const auto before = Clock::now();
        ASSERT_EQ(msat_push_backtrack_point(env), 0);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 5.0)
            << "the push took long";
      }
      Probe probe;
      probe.caller = std::this_thread::get_id();
      probe.stop_at = Clock::now() + std::chrono::milliseconds(300);
      ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
      bool failed = false, answered = false;
      if (row.kind == How::under_assumption) {
        msat_result r = msat_solve_with_assumptions(env, &f, 1);
        failed = r == MSAT_UNKNOWN;
        answered = r == problem.answer;
      } else if (row.kind == How::all_sat) {
        msat_term p = msat_from_string(env, "p");
        int models = msat_all_sat(
            env, &p, 1, [](msat_term *, int, void *) { return 1; }, nullptr);
        failed = models == -1;
        answered = models == 2;  // p is free in every problem
      } else if (row.kind == How::eliminate) {
        msat_term v = msat_from_string(env, "v");
        failed = MSAT_ERROR_TERM(msat_existentially_quantify(env, f, &v, 1));
      } else if (row.kind == How::interpolate) {
        failed = MSAT_ERROR_TERM(msat_get_interpolant(env, &group, 1));
      } else {
        msat_result r = msat_solve(env);
        failed = r == MSAT_UNKNOWN;
        answered = r == problem.answer;
      }
      const double after_asked =
          std::chrono::duration<double>(Clock::now() - probe.stop_at).count();
      EXPECT_LT(after_asked, 5.0) << "went on after the test asked it to stop";
      if (failed) {
        EXPECT_NE(error_of(env).find("interrupted"), std::string::npos) << error_of(env);
        EXPECT_GT(probe.calls, 0);
      } else if (row.kind != How::eliminate && row.kind != How::interpolate) {
        EXPECT_TRUE(answered) << "a wrong answer";
      }
      EXPECT_FALSE(probe.foreign_thread);
      // An operation left behind does not keep the environment from working.
      ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
      ASSERT_EQ(msat_reset_env(env), 0);
      msat_term q = msat_from_smtlib2(env, "(declare-fun q () Bool)(assert q)");
      EXPECT_EQ(msat_solve_with_assumptions(env, &q, 1), MSAT_SAT) << error_of(env);
      msat_term g =
          msat_existentially_quantify(env, msat_make_and(env, q, msat_make_not(env, q)), &q, 1);
      EXPECT_TRUE(msat_term_is_false(env, g)) << error_of(env);
      msat_destroy_env(env);
    }
  }
}

// Two half-precision numbers and an asserted Boolean.
constexpr const char *half_precision_script =
    "(declare-fun a () (_ FloatingPoint 5 11))(declare-fun b () (_ FloatingPoint 5 11))"
    "(declare-fun q () Bool)(assert q)";

TEST(TerminationOfFloatingPoint, UnsatCoresOfFloatingPointStayExact) {
  // What the floating-point solver answers is what the environment's solver would: the
  // core names the assertion that makes it unsatisfiable, and a model satisfies.
  msat_env env = env_with({{"unsat_core_generation", "true"}, {"model_generation", "true"}});
  msat_term decls = msat_from_smtlib2(env, half_precision_script);
  ASSERT_FALSE(MSAT_ERROR_TERM(decls)) << error_of(env);
  msat_term zero_b = msat_from_string(env, "(fp.isZero b)");
  msat_term rem_not_nan = msat_from_string(env, "(not (fp.isNaN (fp.rem a b)))");
  msat_term q = msat_from_string(env, "q");
  for (msat_term t : {q, zero_b, rem_not_nan})
    ASSERT_EQ(msat_assert_formula(env, t), 0) << error_of(env);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);
  size_t n = 0;
  msat_term *core = msat_get_unsat_core(env, &n);
  ASSERT_NE(core, nullptr) << error_of(env);
  std::vector<size_t> ids;
  for (size_t i = 0; i < n; ++i) ids.push_back(msat_term_id(core[i]));
  msat_free(core);
  std::sort(ids.begin(), ids.end());
  std::vector<size_t> expected{msat_term_id(zero_b), msat_term_id(rem_not_nan)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);

  // Under an assumption, after a backtrack point: a remainder by zero is NaN.
  ASSERT_EQ(msat_reset_env(env), 0);
  ASSERT_EQ(msat_assert_formula(env, msat_make_not(env, rem_not_nan)), 0);
  ASSERT_EQ(msat_push_backtrack_point(env), 0);
  ASSERT_EQ(msat_solve_with_assumptions(env, &zero_b, 1), MSAT_SAT) << error_of(env);
  msat_term value = msat_get_model_value(env, zero_b);
  ASSERT_FALSE(MSAT_ERROR_TERM(value)) << error_of(env);
  EXPECT_TRUE(msat_term_is_true(env, value));
  msat_term b_not_zero = msat_make_not(env, zero_b);
  msat_term both[] = {b_not_zero, q};
  ASSERT_EQ(msat_assert_formula(env, zero_b), 0);
  ASSERT_EQ(msat_solve_with_assumptions(env, both, 2), MSAT_UNSAT) << error_of(env);
  size_t m = 0;
  msat_term *used = msat_get_unsat_assumptions(env, &m);
  ASSERT_NE(used, nullptr) << error_of(env);
  ASSERT_EQ(m, 1u);
  EXPECT_EQ(used[0].repr, b_not_zero.repr);
  msat_free(used);
  ASSERT_EQ(msat_pop_backtrack_point(env), 0);
  ASSERT_EQ(msat_solve_with_assumptions(env, &b_not_zero, 1), MSAT_SAT) << error_of(env);
  msat_destroy_env(env);
}

}  // namespace

// The rule nodes of a proof, each once: name and conclusion.
std::vector<std::pair<std::string, msat_term>> proof_steps(msat_proof root) {
  std::vector<std::pair<std::string, msat_term>> out;
  std::vector<msat_proof> todo{root};
  std::set<std::size_t> seen;
  while (!todo.empty()) {
    msat_proof p = todo.back();
    todo.pop_back();
    if (MSAT_ERROR_PROOF(p) || msat_proof_is_term(p) != 0 || !seen.insert(msat_proof_id(p)).second)
      continue;
    const std::size_t arity = msat_proof_get_arity(p);
    if (arity == 0) continue;
    out.emplace_back(msat_proof_get_name(p),
                     msat_proof_get_term(msat_proof_get_child(p, arity - 1)));
    for (std::size_t i = 0; i + 1 < arity; ++i) todo.push_back(msat_proof_get_child(p, i));
  }
  return out;
}

TEST(TerminationOfFloatingPoint, ProofsComeBackWhole) {
  // A check over floating point with proofs on runs in a Z3 context of its own like any
  // other (so a stop request is answered at once): its proof, read back into the
  // environment, proves false from the formulas as asserted, with and without a termination
  // test, and outlives the environment.
  for (bool with_test : {false, true}) {
    SCOPED_TRACE(with_test ? "under a termination test" : "without a termination test");
    msat_env env = env_with({{"proof_generation", "true"}});
    msat_term decls = msat_from_smtlib2(env, half_precision_script);
    ASSERT_FALSE(MSAT_ERROR_TERM(decls)) << error_of(env);
    const std::vector<msat_term> asserted = {
        msat_from_string(env, "q"), msat_from_string(env, "(fp.isZero b)"),
        msat_from_string(env, "(not (fp.isNaN (fp.rem a b)))")};
    std::set<std::size_t> asserted_ids;
    for (msat_term t : asserted) {
      ASSERT_EQ(msat_assert_formula(env, t), 0) << error_of(env);
      asserted_ids.insert(msat_term_id(t));
    }
    Probe probe;
    probe.caller = std::this_thread::get_id();
    if (with_test) {
      ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
    }
    ASSERT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);
    msat_proof_manager m = msat_get_proof_manager(env);
    ASSERT_FALSE(MSAT_ERROR_PROOF_MANAGER(m)) << error_of(env);
    msat_destroy_env(env);

    msat_proof root = msat_get_proof(m);
    ASSERT_FALSE(MSAT_ERROR_PROOF(root));
    const auto steps = proof_steps(root);
    ASSERT_FALSE(steps.empty());
    char *root_conclusion = msat_term_repr(steps.front().second);
    ASSERT_NE(root_conclusion, nullptr);
    EXPECT_STREQ(root_conclusion, "false") << "the root does not prove false";
    msat_free(root_conclusion);
    std::size_t from_assertions = 0;
    for (const auto &[name, conclusion] : steps) {
      if (name != "asserted") continue;
      ++from_assertions;
      EXPECT_EQ(asserted_ids.count(msat_term_id(conclusion)), 1u)
          << "a premise that was never asserted";
    }
    EXPECT_GT(from_assertions, 0u);
    msat_destroy_proof_manager(m);
    if (with_test) {
      EXPECT_GT(probe.calls, 0);
    }
  }
}

TEST(TerminationOfFloatingPoint, ModelsComeBackWhole) {
  // The model of a check made in a context of its own names the environment's own symbols
  // (none of the engine's trackers), and its values satisfy what was asserted, with and
  // without a termination test (which moves the check to a thread of its own).
  for (bool with_test : {false, true}) {
    SCOPED_TRACE(with_test ? "under a termination test" : "without a termination test");
    msat_env env = env_with({{"unsat_core_generation", "true"}, {"model_generation", "true"}});
    const char *script =
        "(declare-fun a () (_ FloatingPoint 5 11))(declare-fun b () (_ FloatingPoint 5 11))"
        "(declare-fun r () RoundingMode)(declare-fun q () Bool)"
        "(assert (and q (fp.eq (fp.add r a b) ((_ to_fp 5 11) RNE 3.0)) (fp.lt a b)"
        " (not (= r RNE))))";
    msat_term f = msat_from_smtlib2(env, script);
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
    ASSERT_EQ(msat_assert_formula(env, f), 0) << error_of(env);
    Probe probe;
    probe.caller = std::this_thread::get_id();
    if (with_test) {
      ASSERT_EQ(msat_set_termination_callback(env, test_fn, &probe), 0);
    }
    ASSERT_EQ(msat_solve(env), MSAT_SAT) << error_of(env);
    msat_model_iterator it = msat_create_model_iterator(env);
    ASSERT_FALSE(MSAT_ERROR_MODEL_ITERATOR(it)) << error_of(env);
    std::vector<std::string> names;
    std::vector<msat_term> symbols, values;
    while (msat_model_iterator_has_next(it)) {
      msat_term t, v;
      ASSERT_EQ(msat_model_iterator_next(it, &t, &v), 0);
      char *name = msat_term_repr(t);
      names.emplace_back(name != nullptr ? name : "<null>");
      msat_free(name);
      symbols.push_back(t);
      values.push_back(v);
    }
    msat_destroy_model_iterator(it);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "q", "r"}));
    msat_term ground =
        msat_apply_substitution(env, f, symbols.size(), symbols.data(), values.data());
    ASSERT_FALSE(MSAT_ERROR_TERM(ground)) << error_of(env);
    EXPECT_TRUE(msat_term_is_true(env, msat_simplify(env, ground, nullptr, 0))) << error_of(env);
    msat_destroy_env(env);
  }
}

// Interpolation over floating point and non-linear reals checks its candidates on a Z3
// context of its own while a termination test is set (so that a stop request can leave the
// check behind, and its models are read there); as long as the test never asks, it answers
// an interpolant as without a test.
namespace apart_interpolation {

// Each search of the engine has a share of the interpolation's time limit, and on a loaded
// machine the floating-point case ran out of all of them at the default limit and answered
// that it cannot interpolate. That is the limit at work, not the test, so the limit here is
// far above what the cases take on a busy machine or under the sanitizers.
constexpr const char *generous_time_limit = "600000";

// An environment that interpolates within the generous limit.
msat_env interpolating_env() {
  return env_with({{"interpolation", "true"}, {"interpolation_timeout", generous_time_limit}});
}

struct Case {
  const char *name, *decls;
  std::vector<const char *> a, b;
};
const Case cases[] = {
    {"fp_chain",
     "(declare-fun x () Float32)(declare-fun y () Float32)(declare-fun z () Float32)"
     "(declare-fun w () Float32)",
     {"(fp.lt x y)", "(fp.lt y z)", "(fp.gt w ((_ to_fp 8 24) RNE 1.0))"},
     {"(fp.leq z x)", "(fp.lt w ((_ to_fp 8 24) RNE 8.0))"}},
    // y and t are each side's own, so the interpolant comes from the models' literals
    {"fp_local_variables",
     "(declare-fun x () Float32)(declare-fun y () Float32)(declare-fun t () Float32)"
     "(declare-fun w () Float32)",
     {"(fp.eq (fp.mul RNE y y) x)", "(fp.gt w ((_ to_fp 8 24) RNE 1.0))"},
     {"(fp.eq (fp.add RNE t ((_ to_fp 8 24) RNE 1.0)) x)", "(fp.lt t ((_ to_fp 8 24) RNE (- 5.0)))",
      "(fp.lt w ((_ to_fp 8 24) RNE 8.0))"}},
    {"nra_square",
     "(declare-fun x () Real)(declare-fun y () Real)(declare-fun w () Real)",
     {"(= (* x x) y)", "(> y 4.0)", "(> w 1.0)"},
     {"(< x 1.0)", "(> x (- 1.0))", "(< w 8.0)"}},
};

// Asserts A and B in groups of env and checks; answers A's group.
int assert_case(msat_env env, const Case &c) {
  auto add = [&](const char *f) {
    std::string text = std::string(c.decls) + "(assert " + f + ")";
    msat_term t = msat_from_smtlib2(env, text.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << f << ": " << error_of(env);
    EXPECT_EQ(msat_assert_formula(env, t), 0) << error_of(env);
  };
  int group_of_a = msat_create_itp_group(env);
  msat_set_itp_group(env, group_of_a);
  for (const char *f : c.a) add(f);
  msat_set_itp_group(env, msat_create_itp_group(env));
  for (const char *f : c.b) add(f);
  EXPECT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);
  return group_of_a;
}

int never_asks(void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

// The interpolant's text under a test that never asks, or the failure.
std::string interpolant(const Case &c) {
  msat_env env = interpolating_env();
  int group = assert_case(env, c);
  int calls = 0;
  EXPECT_EQ(msat_set_termination_callback(env, never_asks, &calls), 0);
  msat_term itp = msat_get_interpolant(env, &group, 1);
  std::string out = "failed: " + error_of(env);
  if (!MSAT_ERROR_TERM(itp)) {
    char *text = msat_to_smtlib2_term(env, itp);
    out = text;
    msat_free(text);
  }
  EXPECT_GT(calls, 0) << "the test was never called";
  msat_destroy_env(env);
  return out;
}

// Whether itp (a formula's text) follows from A and contradicts B, checked afresh. Which
// interpolant the engine picks depends on how much of its time limit each stage took, so
// interpolants are compared by what they are, not by their text.
bool separates(const Case &c, const std::string &itp) {
  auto unsat = [&](const std::vector<const char *> &side, const std::string &extra) {
    msat_env env = env_with({});
    std::string text = c.decls;
    for (const char *f : side) text += std::string("(assert ") + f + ")";
    text += "(assert " + extra + ")";
    msat_term t = msat_from_smtlib2(env, text.c_str());
    bool out =
        !MSAT_ERROR_TERM(t) && msat_assert_formula(env, t) == 0 && msat_solve(env) == MSAT_UNSAT;
    msat_destroy_env(env);
    return out;
  };
  return unsat(c.a, "(not " + itp + ")") && unsat(c.b, itp);
}

}  // namespace apart_interpolation

TEST(TerminationOfFloatingPoint, InterpolationUnderATestThatNeverAsksAnswers) {
  for (const auto &c : apart_interpolation::cases) {
    SCOPED_TRACE(c.name);
    const std::string itp = apart_interpolation::interpolant(c);
    EXPECT_TRUE(apart_interpolation::separates(c, itp)) << itp;
  }
}

// Work left behind by stopped operations may still be inside Z3 when the process ends: the
// exit must neither crash nor hang, nor free what those threads still use. Each case runs
// in a process of its own (the death-test machinery starts the test binary afresh), which
// ends with status 0 only if its operations were left behind and the exit went through.
namespace left_behind {

constexpr const char *fp_rem =
    "(declare-fun v () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
    "(declare-fun c () (_ FloatingPoint 8 24))(assert (fp.eq (fp.rem v b) c))";

// Asks to stop from the third call (or a later one) on after each restart: the work has
// begun by then (the first call comes before it begins), however slow the machine.
struct Asker {
  int calls = 0, stop_from = 0;
  void restart(int after = 3) { stop_from = calls + after; }
};
int ask_on_third_call(void *data) {
  auto *a = static_cast<Asker *>(data);
  return ++a->calls >= a->stop_from ? 1 : 0;
}

// Stops an elimination and a check of a problem Z3 works on for seconds, in env (the
// elimination runs for a while first: Z3 obeys an early interrupt there).
void stop_two_operations(msat_env env, Asker *asker) {
  msat_term f = msat_from_smtlib2(env, fp_rem);
  if (MSAT_ERROR_TERM(f)) std::_Exit(3);
  msat_set_termination_callback(env, ask_on_third_call, asker);
  msat_term v = msat_from_string(env, "v");
  asker->restart(60);
  if (!MSAT_ERROR_TERM(msat_existentially_quantify(env, f, &v, 1))) std::_Exit(4);
  msat_assert_formula(env, f);
  asker->restart();
  if (msat_solve(env) != MSAT_UNKNOWN) std::_Exit(5);
}

msat_env fresh_env(bool cores) {
  return env_with({{"unsat_core_generation", cores ? "true" : "false"}});
}

// Three environments, six operations stopped; then the environments go, or stay.
void leave_work_and_exit(bool tidy) {
  std::vector<msat_env> envs;
  std::vector<Asker> askers(3);
  for (int i = 0; i < 3; ++i) {
    envs.push_back(fresh_env(i == 1));
    stop_two_operations(envs.back(), &askers[i]);
  }
  if (msat_engine::left_behind_count() == 0) std::_Exit(6);
  if (tidy)
    for (msat_env e : envs) msat_destroy_env(e);
  std::exit(0);
}

// exit() called on another thread while the main thread waits for a check (its worker inside
// Z3 on the environment's own context) and eliminations run left behind.
void exit_during_a_check() {
  msat_env env = fresh_env(false);
  Asker asker;
  stop_two_operations(env, &asker);
  msat_env busy = fresh_env(false);
  msat_term hard = msat_from_smtlib2(busy, pigeonhole(12).c_str());
  if (MSAT_ERROR_TERM(hard) || msat_assert_formula(busy, hard) != 0) std::_Exit(3);
  if (msat_push_backtrack_point(busy) != 0) std::_Exit(3);
  msat_set_termination_callback(
      busy, [](void *) { return 0; }, nullptr);
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::exit(0);
  }).detach();
  msat_solve(busy);
  std::_Exit(7);  // the check ended before the exit came
}

// More stopped works than may be left running, each deaf to Z3's interrupt until released:
// every call answers "stopped" when its test asks, at most the bound are left running, and
// once they end there is room again.
// Works deaf to Z3's interrupt until released, each stopped from the third call of its test on.
struct DeafWorks {
  msat_env e = fresh_env(false);
  Asker asker;
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  DeafWorks() { msat_set_termination_callback(e, ask_on_third_call, &asker); }
  // Answers whether the work finished without being stopped.
  bool run_one() {
    asker.restart();
    return msat_engine::run_on_own_context(
        *msat_engine::env_of(e), 0, std::make_shared<msat_engine::OwnContext>(), [r = released] {
          while (!r->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
  }
};

void stop_more_than_may_stay() {
  DeafWorks works;
  msat_env e = works.e;
  Asker &asker = works.asker;
  msat_engine::Env &env = *msat_engine::env_of(e);
  for (std::size_t i = 0; i < msat_engine::max_left_behind + 3; ++i) {
    if (works.run_one()) std::_Exit(4);
    if (msat_engine::left_behind_count() > msat_engine::max_left_behind) std::_Exit(5);
  }
  // None of them can have ended, and the calls beyond the bound never began.
  if (msat_engine::left_behind_count() != msat_engine::max_left_behind) std::_Exit(6);
  works.released->store(true);
  while (msat_engine::left_behind_count() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  asker.stop_from = 1 << 30;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  if (!msat_engine::run_on_own_context(env, 0, std::make_shared<msat_engine::OwnContext>(),
                                       [ran] { ran->store(true); }) ||
      !ran->load())
    std::_Exit(7);
  msat_destroy_env(e);
  std::exit(0);
}

// A stopped interpolation over floating point answers "interrupted" with its check left
// behind (it is not waited for), and the environment interpolates afterwards. The stop is
// asked later and later until a check was running when it came: a request before the first
// check stops the interpolation as well, but leaves nothing behind.
void stop_an_interpolation() {
  msat_env env = apart_interpolation::interpolating_env();
  msat_term f = msat_from_smtlib2(env, fp_rem);
  if (MSAT_ERROR_TERM(f)) std::_Exit(3);
  int group = msat_create_itp_group(env);
  msat_set_itp_group(env, group);
  msat_assert_formula(env, f);
  msat_set_itp_group(env, msat_create_itp_group(env));
  msat_assert_formula(env, msat_make_not(env, f));
  if (msat_solve(env) != MSAT_UNSAT) std::_Exit(3);
  Asker asker;
  msat_set_termination_callback(env, ask_on_third_call, &asker);
  for (int after = 3; msat_engine::left_behind_count() == 0; after *= 4) {
    if (after > 20000) std::_Exit(4);  // never left anything behind
    asker.restart(after);
    if (!MSAT_ERROR_TERM(msat_get_interpolant(env, &group, 1))) std::_Exit(5);
    if (error_of(env).find("interrupted") == std::string::npos) std::_Exit(6);
  }
  // The same environment, other formulas, under a test that no longer asks.
  asker.stop_from = 1 << 30;
  if (msat_reset_env(env) != 0) std::_Exit(7);
  const auto &c = apart_interpolation::cases[1];
  group = apart_interpolation::assert_case(env, c);
  msat_term itp = msat_get_interpolant(env, &group, 1);
  if (MSAT_ERROR_TERM(itp)) std::_Exit(8);
  char *text = msat_to_smtlib2_term(env, itp);
  const bool separates = apart_interpolation::separates(c, text);
  msat_free(text);
  if (!separates) std::_Exit(9);
  std::exit(0);
}

// While as many works as may be are left running (here deaf ones, which end only when
// released), an interpolation under a test that never asks still answers an interpolant:
// its checks do not wait for room (a wait would hang here).
void interpolate_with_no_room_left() {
  DeafWorks works;
  for (std::size_t i = 0; i < msat_engine::max_left_behind; ++i) works.run_one();
  if (msat_engine::left_behind_count() != msat_engine::max_left_behind) std::_Exit(3);
  for (const auto &c : apart_interpolation::cases)
    if (!apart_interpolation::separates(c, apart_interpolation::interpolant(c))) std::_Exit(4);
  works.released->store(true);
  msat_destroy_env(works.e);
  std::exit(0);
}

// Works run uninterrupted are abandoned, never interrupted: a check that an interrupt would
// cut short answers in full after its caller has left, whether a deadline or a stop request
// made it leave. While as many abandoned works as may be still run, no new one starts; once
// they end, there is room again.
struct Checked : msat_engine::OwnContext {
  std::atomic<bool> began{false};
  std::atomic<int> answer{-2};  // Z3_lbool once the check returned
};

std::function<void()> check_pigeons(Checked *c, int n) {
  return [c, n] {
    c->began = true;
    Z3_context z = c->z();
    Z3_ast_vector v =
        Z3_parse_smtlib2_string(z, pigeonhole(n).c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
    Z3_ast_vector_inc_ref(z, v);
    Z3_solver s = Z3_mk_simple_solver(z);
    Z3_solver_inc_ref(z, s);
    for (unsigned i = 0, m = Z3_ast_vector_size(z, v); i < m; ++i)
      Z3_solver_assert(z, s, Z3_ast_vector_get(z, v, i));
    c->answer = Z3_solver_check(z, s);
    Z3_solver_dec_ref(z, s);
    Z3_ast_vector_dec_ref(z, v);
  };
}

void abandon_without_interrupting() {
  using msat_engine::Uninterrupted;
  auto wait_for_none = [] {
    while (msat_engine::abandoned_count() != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  // Left by a deadline that has nearly passed.
  auto by_deadline = std::make_shared<Checked>();
  if (msat_engine::run_uninterrupted(0, by_deadline, check_pigeons(by_deadline.get(), 10),
                                     msat_engine::Deadline(std::chrono::milliseconds(50))) !=
      Uninterrupted::abandoned)
    std::_Exit(3);
  // Left by a stop request that the termination test passes on, once the check began (a
  // request before it begins keeps it from beginning).
  msat_env e = fresh_env(false);
  auto by_request = std::make_shared<Checked>();
  msat_set_termination_callback(
      e, [](void *c) { return static_cast<Checked *>(c)->began.load() ? 1 : 0; }, by_request.get());
  bool answered_stop = false;
  try {
    msat_engine::run_bounded(*msat_engine::env_of(e), "work", std::chrono::milliseconds(0), 0, [&] {
      answered_stop =
          msat_engine::run_uninterrupted(0, by_request, check_pigeons(by_request.get(), 10),
                                         msat_engine::Deadline()) == Uninterrupted::abandoned;
    });
  } catch (const msat_engine::EngineError &) {
  }
  if (!answered_stop) std::_Exit(4);
  wait_for_none();
  for (const auto *c : {by_deadline.get(), by_request.get()})
    if (c->answer != Z3_L_FALSE) std::_Exit(5);

  // The bound: works that end only when released fill it.
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto deaf = [released] {
    while (!released->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (std::size_t i = 0; i < msat_engine::max_abandoned; ++i) {
    // Made before the deadline: on a loaded machine making a Z3 context can take longer, and a
    // work whose deadline passed before it began never starts (nor counts).
    auto own = std::make_shared<msat_engine::OwnContext>();
    if (msat_engine::run_uninterrupted(0, own, deaf,
                                       msat_engine::Deadline(std::chrono::milliseconds(50))) !=
        Uninterrupted::abandoned)
      std::_Exit(6);
  }
  if (msat_engine::abandoned_count() != msat_engine::max_abandoned) std::_Exit(7);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto note = [ran] { ran->store(true); };
  if (msat_engine::run_uninterrupted(0, std::make_shared<msat_engine::OwnContext>(), note,
                                     msat_engine::Deadline(std::chrono::minutes(10))) !=
          Uninterrupted::no_room ||
      ran->load())
    std::_Exit(8);
  released->store(true);
  wait_for_none();
  if (msat_engine::run_uninterrupted(0, std::make_shared<msat_engine::OwnContext>(), note,
                                     msat_engine::Deadline(std::chrono::minutes(10))) !=
          Uninterrupted::finished ||
      !ran->load())
    std::_Exit(9);
  msat_destroy_env(e);
  std::exit(0);
}

}  // namespace left_behind

TEST(TerminationLeftBehind, ExitingWithWorkLeftBehindIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(left_behind::leave_work_and_exit(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(left_behind::leave_work_and_exit(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(left_behind::exit_during_a_check(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminationLeftBehind, AtMostSoManyAreLeftRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(left_behind::stop_more_than_may_stay(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminationLeftBehind, StoppedFloatingPointInterpolationLeavesItsCheckBehind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(left_behind::stop_an_interpolation(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminationLeftBehind, WorksThatMustNotBeInterruptedAreAbandonedInstead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(left_behind::abandon_without_interrupting(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminationLeftBehind, InterpolationWithNoRoomLeftStillAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(left_behind::interpolate_with_no_room_left(), ::testing::ExitedWithCode(0), "");
}

namespace bounded_call {

struct Parsed {
  msat_engine::OwnContext own;
  Z3_ast_vector formulas = nullptr;
  explicit Parsed(const std::string &script) {
    formulas =
        Z3_parse_smtlib2_string(own.z(), script.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
    Z3_ast_vector_inc_ref(own.z(), formulas);
  }
  ~Parsed() { Z3_ast_vector_dec_ref(own.z(), formulas); }
  Z3_lbool check(const msat_engine::Deadline &d, bool *interrupted = nullptr) {
    Z3_context z = own.z();
    Z3_solver s = Z3_mk_simple_solver(z);
    Z3_solver_inc_ref(z, s);
    for (unsigned i = 0, n = Z3_ast_vector_size(z, formulas); i < n; ++i)
      Z3_solver_assert(z, s, Z3_ast_vector_get(z, formulas, i));
    Z3_lbool r = Z3_L_UNDEF;
    {
      msat_engine::BoundedCall bounded(z, d);
      r = Z3_solver_check(z, s);
      if (interrupted != nullptr) *interrupted = bounded.interrupted();
    }
    Z3_solver_dec_ref(z, s);
    return r;
  }
  // Whether Z3's simplifier works on the context (an interrupt left over fails it at once).
  bool simplifies() {
    Z3_context z = own.z();
    Z3_ast p = Z3_mk_const(z, Z3_mk_string_symbol(z, "quiltbind.p"), Z3_mk_bool_sort(z));
    Z3_ast args[] = {p, Z3_mk_true(z)};
    Z3_ast out = Z3_simplify(z, Z3_mk_and(z, 2, args));
    return Z3_get_error_code(z) == Z3_OK && out == p;
  }
};

}  // namespace bounded_call

TEST(TerminationBoundedCall, AHardCheckEndsAtItsDeadlineAndTheContextWorksOn) {
  bounded_call::Parsed hard(pigeonhole(12));
  ASSERT_EQ(Z3_get_error_code(hard.own.z()), Z3_OK);
  bool interrupted = false;
  EXPECT_EQ(hard.check(msat_engine::Deadline(std::chrono::milliseconds(100)), &interrupted),
            Z3_L_UNDEF);
  EXPECT_TRUE(interrupted);
  EXPECT_TRUE(hard.simplifies());

  bounded_call::Parsed easy("(declare-fun q () Bool)(assert q)");
  EXPECT_EQ(easy.check(msat_engine::Deadline(std::chrono::seconds(60)), &interrupted), Z3_L_TRUE);
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(easy.check(msat_engine::Deadline{}), Z3_L_TRUE);
}

TEST(TerminationBoundedCall, AnInterruptThatCameAfterTheCallIsCleared) {
  bounded_call::Parsed parsed("(declare-fun q () Bool)(assert q)");
  {
    // No call at all: every interrupt the watcher sends lands outside a check.
    msat_engine::BoundedCall bounded(parsed.own.z(),
                                     msat_engine::Deadline(std::chrono::milliseconds(1)));
    while (!bounded.interrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(parsed.simplifies());
  EXPECT_EQ(parsed.check(msat_engine::Deadline(std::chrono::seconds(60))), Z3_L_TRUE);
}

// Z3 4.8.12 hands the state of a timer that fired to the next timer made anywhere in the
// process while the step it timed still runs with the cancel unheeded, and that next timer
// waits until the step ends: a check left behind after a stop kept every later timed check
// waiting. Here a Z3 check whose timeout has fired is held inside a step (a user
// propagator's callback) until the test lets it go; checks in a context of their own must
// answer meanwhile. The watchdog only turns a wait without end into a failure.
namespace held_timer {

class StuckCheck {
 public:
  StuckCheck() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return entered_; });
  }
  ~StuckCheck() {
    release();
    thread_.join();
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  static void on_fixed(void *self, Z3_solver_callback, unsigned, Z3_ast) {
    auto *me = static_cast<StuckCheck *>(self);
    std::unique_lock<std::mutex> lock(me->mu_);
    me->entered_ = true;
    me->cv_.notify_all();
    me->cv_.wait(lock, [me] { return me->released_; });
  }
  void run() {
    Z3_context z = own_.z();
    msat_engine::Z3Ref<Z3_solver> s(z, Z3_mk_simple_solver(z));
    Z3_solver_propagate_init(
        z, s, this, [](void *) {}, [](void *, unsigned) {},
        [](void *self, Z3_context) { return self; });
    Z3_solver_propagate_fixed(z, s, &StuckCheck::on_fixed);
    msat_engine::Z3Ref<Z3_ast> p(z,
                                 Z3_mk_const(z, Z3_mk_string_symbol(z, "p"), Z3_mk_bool_sort(z)));
    Z3_solver_propagate_register(z, s, p);
    Z3_solver_assert(z, s, p);
    msat_engine::Z3Ref<Z3_params> timeout(z, Z3_mk_params(z));
    Z3_params_set_uint(z, timeout, Z3_mk_string_symbol(z, "timeout"), 50);
    Z3_solver_set_params(z, s, timeout);
    Z3_solver_check(z, s);
  }

  msat_engine::OwnContext own_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
};

}  // namespace held_timer

TEST(TerminationLeftBehind, ChecksApartAnswerWhileAStuckCheckHoldsAZ3TimerThatFired) {
  const struct {
    const char *name, *formula;
    msat_result answer;
  } cases[] = {
      {"non-linear", "(= (* x y) 0.5)", MSAT_SAT},
      {"non-linear, unsatisfiable", "(< (* x x) (- 1.0))", MSAT_UNSAT},
      {"a quantifier Z3 eliminates first",
       "(exists ((z Real)) (and (= z (+ x 1.0)) (= (* x z) y)))", MSAT_SAT},
      {"a quantifier that stays", "(forall ((z Real)) (> (+ (* z z) (* x x)) (- 1.0)))", MSAT_SAT},
  };
  held_timer::StuckCheck stuck;
  //  The stuck check's timer fires 50 ms after its check began; this waits well beyond.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    msat_env env = env_with({});
    std::string text =
        std::string("(declare-fun x () Real)(declare-fun y () Real)(assert ") + c.formula + ")";
    msat_term f = msat_from_smtlib2(env, text.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
    ASSERT_EQ(msat_assert_formula(env, f), 0) << error_of(env);
    std::packaged_task<msat_result()> check([env] { return msat_solve(env); });
    std::future<msat_result> answer = check.get_future();
    std::thread checking(std::move(check));
    if (answer.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the check waited behind the stuck one";
      stuck.release();
    }
    EXPECT_EQ(answer.get(), c.answer) << error_of(env);
    checking.join();
    msat_destroy_env(env);
  }
}

// Under a termination test interpolation checks its candidates over non-linear reals on a
// context of its own, which a stop can leave behind like the checks above.
TEST(TerminationLeftBehind, InterpolationAnswersWhileAStuckCheckHoldsAZ3TimerThatFired) {
  const auto &cases = apart_interpolation::cases;
  const auto *c = std::find_if(std::begin(cases), std::end(cases),
                               [](const auto &k) { return std::string(k.name) == "nra_square"; });
  ASSERT_NE(c, std::end(cases));
  held_timer::StuckCheck stuck;
  //  The stuck check's timer fires 50 ms after its check began; this waits well beyond.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::packaged_task<std::string()> interpolating(
      [c] { return apart_interpolation::interpolant(*c); });
  std::future<std::string> itp = interpolating.get_future();
  std::thread running(std::move(interpolating));
  if (itp.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "the interpolation waited behind the stuck check";
    stuck.release();
  }
  const std::string text = itp.get();
  running.join();
  EXPECT_TRUE(apart_interpolation::separates(*c, text)) << text;
}
