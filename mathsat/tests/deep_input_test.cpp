// Deeply nested formulas on threads with small stacks, as a virtual machine's threads have:
// reading, printing, inspecting, transforming, solving and models must neither crash nor
// need the caller's stack, and small calls must stay on the calling thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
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
  std::string text;  // one formula
  std::function<msat_term(msat_env)> build;
  std::function<void(msat_env, msat_term)> descend;  // walks the arguments to the bottom
  msat_result sat;                                   // when asserted alone
  const char *leaf;                                  // the constant at the bottom
};

// (not (not ... a)): an even count, so equivalent to a.
Shape not_chain() {
  return {"not",
          nested(kDepth, "(not ", "a"),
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
          MSAT_SAT,
          "a"};
}

// Z3 hash-conses terms, and a chain over only two operands makes its table collide at every
// level (time quadratic in the depth, inside Z3): the chains below cycle through many
// operands. Chains of one repeated operand are read (on a small stack) by
// RepeatedOperandsRead.
constexpr int kOperands = 1000;

std::string atom(int i) { return "p" + std::to_string(i % kOperands); }

// (and p0 (and p1 ... (and p999 (and p0 ... q)))): satisfiable.
Shape and_chain() {
  std::string s;
  for (int i = 0; i < kDepth; ++i) s += "(and " + atom(i) + " ";
  s += "q";
  s.append(kDepth, ')');
  return {"and",
          s,
          [](msat_env e) {
            std::vector<msat_term> ps;
            for (int i = 0; i < kOperands; ++i)
              ps.push_back(constant(e, atom(i).c_str(), msat_get_bool_type(e)));
            msat_term t = constant(e, "q", msat_get_bool_type(e));
            for (int i = kDepth - 1; i >= 0; --i) t = msat_make_and(e, ps[i % kOperands], t);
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
          MSAT_SAT,
          "q"};
}

// (= x (+ 1 (+ 2 ... (+ 1000 (+ 1 ... x))))): x = x + a positive sum has no solution.
Shape plus_chain() {
  std::string s = "(= x ";
  for (int i = 0; i < kDepth; ++i) s += "(+ " + std::to_string(i % kOperands + 1) + " ";
  s += "x";
  s.append(kDepth + 1, ')');
  return {"plus",
          s,
          [](msat_env e) {
            msat_term x = constant(e, "x", msat_get_integer_type(e));
            std::vector<msat_term> ns;
            for (int i = 0; i < kOperands; ++i) ns.push_back(msat_make_int_number(e, i + 1));
            msat_term t = x;
            for (int i = kDepth - 1; i >= 0; --i) t = msat_make_plus(e, ns[i % kOperands], t);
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
          MSAT_UNSAT,
          "x"};
}

std::string declarations() {
  std::string s = "(declare-fun a () Bool)(declare-fun q () Bool)(declare-fun x () Int)";
  for (int i = 0; i < kOperands; ++i) s += "(declare-fun " + atom(i) + " () Bool)";
  return s;
}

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
    std::string script = declarations() + "(assert " + formula + ")";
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
    msat_decl leaf_decl = msat_find_decl(env, shape.leaf);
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

class DeepInputText : public ::testing::Test {
 protected:
  void SetUp() override {
    msat_config cfg = msat_create_config();
    msat_set_option(cfg, "model_generation", "true");
    env = msat_create_env(cfg);
    msat_destroy_config(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
  }
  void TearDown() override { msat_destroy_env(env); }
  msat_env env{};
};

TEST_F(DeepInputText, SmtLib1ReadsPrintsAndReadsBack) {
  on_small_stack([&] {
    std::string bench = "(benchmark deep :logic QF_UF :extrapreds ((a))\n:formula " +
                        nested(kDepth, "(not ", "a") + ")";
    msat_term t = msat_from_smtlib1(env, bench.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    EXPECT_EQ(msat_term_id(t), msat_term_id(not_chain().build(env)));
    std::string printed = take(msat_to_smtlib1(env, t));
    ASSERT_GT(printed.size(), static_cast<std::size_t>(kDepth)) << error_of(env);
    msat_term again = msat_from_smtlib1(env, printed.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(again)) << error_of(env);
    EXPECT_EQ(msat_term_id(again), msat_term_id(t));
  });
}

TEST_F(DeepInputText, NamedListsReadAndPrint) {
  on_small_stack([&] {
    msat_term deep = not_chain().build(env);
    msat_term shallow = msat_make_not(env, msat_make_constant(env, msat_find_decl(env, "a")));
    msat_term terms[] = {deep, shallow};
    char n0[] = "deep", n1[] = "shallow";
    char *names[] = {n0, n1};
    std::string text = take(msat_named_list_to_smtlib2(env, 2, names, terms));
    ASSERT_GT(text.size(), static_cast<std::size_t>(kDepth)) << error_of(env);
    size_t n = 0;
    char **out_names = nullptr;
    msat_term *out_terms = nullptr;
    ASSERT_EQ(msat_named_list_from_smtlib2(env, text.c_str(), &n, &out_names, &out_terms), 0)
        << error_of(env);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(out_names[0], "deep");
    EXPECT_EQ(msat_term_id(out_terms[0]), msat_term_id(deep));
    EXPECT_EQ(msat_term_id(out_terms[1]), msat_term_id(shallow));
    for (size_t i = 0; i < n; ++i) msat_free(out_names[i]);
    msat_free(out_names);
    msat_free(out_terms);
  });
}

// The literal chains of one repeated operand: slow inside Z3 (see kOperands), so they are
// only read, walked and printed, each case a test of its own so that they run side by side.
struct RepeatedOperands {
  const char *name, *formula_open, *leaf, *closing;
  bool plus;
};

class DeepInputRepeatedOperands : public DeepInputText,
                                  public ::testing::WithParamInterface<RepeatedOperands> {};

TEST_P(DeepInputRepeatedOperands, Read) {
  const RepeatedOperands &c = GetParam();
  on_small_stack([&] {
    std::string formula = nested(kDepth, c.formula_open, c.leaf) + c.closing;
    if (c.plus) formula = "(= x " + formula;
    std::string script =
        "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun x () Int)(assert " + formula +
        ")";
    msat_term t = msat_from_smtlib2(env, script.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    msat_term walk = c.plus ? msat_term_get_arg(t, 1) : t;
    for (int i = 0; i < kDepth; ++i) {
      ASSERT_EQ(c.plus ? msat_term_is_plus(env, walk) : msat_term_is_and(env, walk), 1)
          << "level " << i;
      walk = msat_term_get_arg(walk, 1);
    }
    EXPECT_EQ(msat_term_is_constant(env, walk), 1);
    std::string printed = take(msat_to_smtlib2_term(env, t));
    EXPECT_GT(printed.size(), static_cast<std::size_t>(5 * kDepth)) << error_of(env);
  });
}

INSTANTIATE_TEST_SUITE_P(Chains, DeepInputRepeatedOperands,
                         ::testing::Values(RepeatedOperands{"and", "(and a ", "b", "", false},
                                           RepeatedOperands{"plus", "(+ 1 ", "x", ")", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Everyday calls on a small stack run where they are called; only deep work moves.
TEST_F(DeepInputText, SmallCallsStayOnTheCallingThread) {
  on_small_stack([&] {
    std::uint64_t before = msat_engine::deep::helper_runs();
    msat_term f = msat_from_smtlib2(
        env, "(declare-fun p () Bool)(declare-fun y () Int)(assert (and p (< y (+ y 1))))");
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
    EXPECT_FALSE(take(msat_to_smtlib2(env, f)).empty());
    EXPECT_FALSE(take(msat_term_repr(f)).empty());
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_simplify(env, f, nullptr, 0)));
    ASSERT_EQ(msat_assert_formula(env, f), 0);
    ASSERT_EQ(msat_solve(env), MSAT_SAT);
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_get_model_value(env, f)));
    EXPECT_EQ(msat_engine::deep::helper_runs(), before);

    // Printing walks without recursion and stays even for a deep formula; work that Z3 does
    // by recursion moves (the small stack could not hold it).
    msat_term deep = not_chain().build(env);
    EXPECT_FALSE(take(msat_term_repr(deep)).empty());
    EXPECT_FALSE(take(msat_to_smtlib2(env, deep)).empty());
    EXPECT_EQ(msat_engine::deep::helper_runs(), before);
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_simplify(env, deep, nullptr, 0)));
    EXPECT_GT(msat_engine::deep::helper_runs(), before);
  });
}

// Beyond what even the helper's stack holds, what needs Z3's recursion is a clear error, and
// the environment stays usable. The writers walk without recursion: they print any depth.
TEST_F(DeepInputText, RefusesBeyondTheDepthLimit) {
  on_small_stack([&] {
    const std::size_t depth = msat_engine::deep::max_levels + 10;
    msat_term t = msat_make_constant(env, msat_declare_function(env, "a", msat_get_bool_type(env)));
    for (std::size_t i = 0; i < depth; ++i) t = msat_make_not(env, t);
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    char *names[] = {const_cast<char *>("deep")};
    const std::pair<const char *, char *> printed[] = {
        {"msat_term_repr", msat_term_repr(t)},
        {"msat_to_smtlib2", msat_to_smtlib2(env, t)},
        {"msat_to_smtlib2_term", msat_to_smtlib2_term(env, t)},
        {"msat_to_smtlib1", msat_to_smtlib1(env, t)},
        {"msat_named_list_to_smtlib2", msat_named_list_to_smtlib2(env, 1, names, &t)},
    };
    for (const auto &[writer, text] : printed) {
      SCOPED_TRACE(writer);
      std::string s = take(text);
      EXPECT_GT(s.size(), 5 * depth) << error_of(env);
      EXPECT_EQ(std::count(s.begin(), s.end(), '('), std::count(s.begin(), s.end(), ')'));
    }
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_simplify(env, t, nullptr, 0)));
    EXPECT_NE(error_of(env).find("nested too deeply"), std::string::npos) << error_of(env);
    EXPECT_NE(msat_assert_formula(env, t), 0);
    EXPECT_NE(error_of(env).find("nested too deeply"), std::string::npos) << error_of(env);

    std::string script =
        "(declare-fun b () Bool)(assert " + nested(static_cast<int>(depth), "(not ", "b") + ")";
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(env, script.c_str())));
    EXPECT_NE(error_of(env).find("nested too deeply"), std::string::npos) << error_of(env);

    msat_term a = msat_make_constant(env, msat_find_decl(env, "a"));
    ASSERT_EQ(msat_assert_formula(env, a), 0) << error_of(env);
    EXPECT_EQ(msat_solve(env), MSAT_SAT);
  });
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepInput, ::testing::Values(&not_chain, &and_chain, &plus_chain),
                         [](const ::testing::TestParamInfo<Shape (*)()> &info) {
                           return std::string(info.param().name);
                         });

}  // namespace

// Z3 frees the constructors of a datatype recursively: a wide enumeration, made through the
// API or declared by parsed text, is torn down on a small stack without overflowing it.
TEST(WideDatatypes, TearDownOnASmallStack) {
  constexpr int kElements = 25000;
  std::vector<std::string> names;
  for (int i = 0; i < kElements; ++i) names.push_back("w" + std::to_string(i));
  std::string script = "(declare-datatypes ((W 0)) ((";
  for (const auto &n : names) script += "(" + n + ")";
  script += ")))(declare-fun v () W)(assert (= v w7))";
  const std::function<void(msat_env)> makers[] = {
      [&](msat_env env) {
        std::vector<const char *> ptrs;
        for (const auto &n : names) ptrs.push_back(n.c_str());
        msat_type t = msat_get_enum_type(env, "W", ptrs.size(), ptrs.data());
        ASSERT_FALSE(MSAT_ERROR_TYPE(t)) << error_of(env);
      },
      [&](msat_env env) {
        msat_term f = msat_from_smtlib2(env, script.c_str());
        ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
      },
  };
  for (const auto &make : makers) {
    on_small_stack([&] {
      msat_config cfg = msat_create_config();
      msat_env env = msat_create_env(cfg);
      msat_destroy_config(cfg);
      make(env);
      msat_destroy_env(env);
      // The environment is gone: its handle is refused, not followed.
      EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_bool_type(env)));
    });
  }
}
