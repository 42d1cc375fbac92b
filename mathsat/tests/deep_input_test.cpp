// Deeply nested formulas on threads with small stacks, as a virtual machine's threads have:
// reading, printing, inspecting, transforming, solving and models must neither crash nor
// need the caller's stack, and small calls must stay on the calling thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "mathsat.h"

namespace {

constexpr int kDepth = 100000;
// A thread of a virtual machine started with a small -Xss.
constexpr std::size_t kSmallStack = std::size_t{512} << 10;

std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

std::string take(char *s) {
  std::string out = s != nullptr ? s : "";
  msat_free(s);
  return out;
}

// Runs body on a fresh thread with a 512 KiB stack and waits for it.
void on_small_stack(const std::function<void()> &body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
  pthread_t t;
  auto run = [](void *p) -> void * {
    (*static_cast<const std::function<void()> *>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()> *>(&body)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(t, nullptr);
}

std::string nested(int depth, const std::string &open, const std::string &leaf) {
  std::string s;
  s.reserve(depth * (open.size() + 1) + leaf.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += leaf;
  s.append(depth, ')');
  return s;
}

msat_term constant(msat_env e, const char *name, msat_type t) {
  return msat_make_constant(e, msat_declare_function(e, name, t));
}

// One deep shape: its SMT-LIB 2 text, the same formula built term by term, and facts about
// it that a correct engine answers.
struct Shape {
  const char *name;
  std::string text;                       // one formula
  std::function<msat_term(msat_env)> build;
  std::function<void(msat_env, msat_term)> descend;  // walks the arguments to the bottom
  msat_result sat;                        // when asserted alone
};

// (not (not ... a)): an even count, so equivalent to a.
Shape not_chain() {
  return {"not", nested(kDepth, "(not ", "a"),
          [](msat_env e) {
            msat_term t = constant(e, "a", msat_get_bool_type(e));
            for (int i = 0; i < kDepth; ++i) t = msat_make_not(e, t);
            return t;
          },
          [](msat_env e, msat_term t) {
            for (int i = 0; i < kDepth; ++i) {
              ASSERT_EQ(msat_term_is_not(e, t), 1) << "level " << i;
              ASSERT_EQ(msat_term_arity(t), 1u);
              t = msat_term_get_arg(t, 0);
            }
            EXPECT_EQ(msat_term_is_constant(e, t), 1);
          },
          MSAT_SAT};
}

// (and a (and b (and a ... c))): satisfiable.
Shape and_chain() {
  std::string s;
  for (int i = 0; i < kDepth; ++i) s += i % 2 ? "(and b " : "(and a ";
  s += "c";
  s.append(kDepth, ')');
  return {"and", s,
          [](msat_env e) {
            msat_term a = constant(e, "a", msat_get_bool_type(e));
            msat_term b = constant(e, "b", msat_get_bool_type(e));
            msat_term t = constant(e, "c", msat_get_bool_type(e));
            for (int i = kDepth - 1; i >= 0; --i) t = msat_make_and(e, i % 2 ? b : a, t);
            return t;
          },
          [](msat_env e, msat_term t) {
            for (int i = 0; i < kDepth; ++i) {
              ASSERT_EQ(msat_term_is_and(e, t), 1) << "level " << i;
              ASSERT_EQ(msat_term_arity(t), 2u);
              t = msat_term_get_arg(t, 1);
            }
            EXPECT_EQ(msat_term_is_constant(e, t), 1);
          },
          MSAT_SAT};
}

// (= x (+ 1 (+ 1 ... x))): x = x + depth has no solution.
Shape plus_chain() {
  return {"plus", "(= x " + nested(kDepth, "(+ 1 ", "x") + ")",
          [](msat_env e) {
            msat_term x = constant(e, "x", msat_get_integer_type(e));
            msat_term one = msat_make_int_number(e, 1);
            msat_term t = x;
            for (int i = 0; i < kDepth; ++i) t = msat_make_plus(e, one, t);
            return msat_make_equal(e, x, t);
          },
          [](msat_env e, msat_term t) {
            ASSERT_EQ(msat_term_is_equal(e, t), 1);
            t = msat_term_get_arg(t, 1);
            for (int i = 0; i < kDepth; ++i) {
              ASSERT_EQ(msat_term_is_plus(e, t), 1) << "level " << i;
              t = msat_term_get_arg(t, 1);
            }
            EXPECT_EQ(msat_term_is_constant(e, t), 1);
          },
          MSAT_UNSAT};
}

const char *kDeclarations =
    "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun c () Bool)"
    "(declare-fun x () Int)";

class DeepInput : public ::testing::TestWithParam<Shape (*)()> {
 protected:
  void SetUp() override {
    msat_config cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    shape = GetParam()();
  }
  void TearDown() override { msat_destroy_env(env); }

  msat_term read(const std::string &formula) {
    std::string script = std::string(kDeclarations) + "(assert " + formula + ")";
    return msat_from_smtlib2(env, script.c_str());
  }

  msat_env env{};
  Shape shape;
};

TEST_P(DeepInput, TextAndTermsMeetPrintAndReadBack) {
  on_small_stack([&] {
    msat_term parsed = read(shape.text);
    ASSERT_FALSE(MSAT_ERROR_TERM(parsed)) << error_of(env);
    msat_term built = shape.build(env);
    ASSERT_FALSE(MSAT_ERROR_TERM(built)) << error_of(env);
    EXPECT_EQ(msat_term_id(parsed), msat_term_id(built));
    shape.descend(env, built);

    std::string term_text = take(msat_to_smtlib2_term(env, built));
    ASSERT_GT(term_text.size(), static_cast<std::size_t>(kDepth)) << error_of(env);
    msat_term again = msat_from_string(env, term_text.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(again)) << error_of(env);
    EXPECT_EQ(msat_term_id(again), msat_term_id(built));

    std::string script = take(msat_to_smtlib2(env, built));
    ASSERT_FALSE(script.empty()) << error_of(env);
    msat_term from_script = msat_from_smtlib2(env, script.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(from_script)) << error_of(env);
    EXPECT_EQ(msat_term_id(from_script), msat_term_id(built));

    std::string repr = take(msat_term_repr(built));
    EXPECT_GT(repr.size(), static_cast<std::size_t>(kDepth));
  });
}

TEST_P(DeepInput, SolvesWithModelValues) {
  on_small_stack([&] {
    msat_term f = shape.build(env);
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
    ASSERT_EQ(msat_assert_formula(env, f), 0) << error_of(env);
    ASSERT_EQ(msat_solve(env), shape.sat) << error_of(env);
    if (shape.sat != MSAT_SAT) return;
    msat_term value = msat_get_model_value(env, f);
    ASSERT_FALSE(MSAT_ERROR_TERM(value)) << error_of(env);
    EXPECT_EQ(msat_term_is_true(env, value), 1);
    msat_model m = msat_get_model(env);
    ASSERT_FALSE(MSAT_ERROR_MODEL(m)) << error_of(env);
    msat_term evaluated = msat_model_eval(m, f);
    ASSERT_FALSE(MSAT_ERROR_TERM(evaluated));
    EXPECT_EQ(msat_term_is_true(env, evaluated), 1);
    msat_destroy_model(m);
  });
}

int count_calls(void *data) {
  auto *calls = static_cast<std::vector<std::thread::id> *>(data);
  calls->push_back(std::this_thread::get_id());
  return 0;
}

TEST_P(DeepInput, SolvesUnderATerminationTestThatRunsOnTheCaller) {
  on_small_stack([&] {
    std::vector<std::thread::id> calls;
    ASSERT_EQ(msat_set_termination_callback(env, count_calls, &calls), 0);
    msat_term f = shape.build(env);
    ASSERT_EQ(msat_assert_formula(env, f), 0) << error_of(env);
    // Once plainly, once under the negation of the formula as an assumption.
    EXPECT_EQ(msat_solve(env), shape.sat) << error_of(env);
    msat_term negated = msat_make_not(env, f);
    EXPECT_EQ(msat_solve_with_assumptions(env, &negated, 1), MSAT_UNSAT) << error_of(env);
    ASSERT_FALSE(calls.empty());
    for (std::thread::id id : calls) EXPECT_EQ(id, std::this_thread::get_id());
  });
}

// Simplification keeps the meaning: the formula and its simplified form are equivalent
// (their disagreement is unsatisfiable); substitution and copies keep the shape.
TEST_P(DeepInput, TransformsKeepTheMeaning) {
  on_small_stack([&] {
    msat_term f = shape.build(env);
    msat_term simple = msat_simplify(env, f, nullptr, 0);
    ASSERT_FALSE(MSAT_ERROR_TERM(simple)) << error_of(env);
    msat_term differ = msat_make_not(env, msat_make_iff(env, f, simple));
    ASSERT_EQ(msat_assert_formula(env, differ), 0) << error_of(env);
    EXPECT_EQ(msat_solve(env), MSAT_UNSAT) << error_of(env);

    // Substituting a leaf rebuilds the whole chain.
    msat_decl leaf_decl = msat_find_decl(env, std::strcmp(shape.name, "plus") == 0 ? "x" : "a");
    msat_term leaf = msat_make_constant(env, leaf_decl);
    msat_term fresh = constant(env, "fresh", msat_term_get_type(leaf));
    msat_term swapped = msat_apply_substitution(env, f, 1, &leaf, &fresh);
    ASSERT_FALSE(MSAT_ERROR_TERM(swapped)) << error_of(env);
    msat_term back = msat_apply_substitution(env, swapped, 1, &fresh, &leaf);
    EXPECT_EQ(msat_term_id(back), msat_term_id(f));
    EXPECT_NE(msat_term_id(swapped), msat_term_id(f));

    msat_config cfg = msat_create_config();
    msat_env other = msat_create_env(cfg);
    msat_destroy_config(cfg);
    msat_term copy = msat_make_copy_from(other, f, env);
    ASSERT_FALSE(MSAT_ERROR_TERM(copy)) << error_of(other);
    msat_term home = msat_make_copy_from(env, copy, other);
    EXPECT_EQ(msat_term_id(home), msat_term_id(f));
    msat_destroy_env(other);
  });
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepInput, ::testing::Values(&not_chain, &and_chain, &plus_chain),
                         [](const ::testing::TestParamInfo<Shape (*)()> &info) {
                           return std::string(info.param().name);
                         });

}  // namespace
