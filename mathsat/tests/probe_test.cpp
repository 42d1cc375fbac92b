// The probe: call records, allocation records and armed answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mathsat.h"
#include "mathsat_probe.h"

namespace {

// Writes an address as the probe writes pointer arguments in its records, so expected and recorded
// text can be compared directly. A null pointer gives "0x0". The longest result for a 64-bit
// address is 18 characters plus the terminator, well within the buffer.
std::string hex(const void *p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return buf;
}

// Turns a handle's address into the plain integer that answer_next and answer_array_next take when
// the armed answer is a handle.
std::uint64_t bits(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// Gives each test a fresh environment and an empty, enabled probe. The probe's log and armed
// answers are reached through free functions, not through the fixture, so they would carry over
// from one test to the next if they were not reset.
class ProbeEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg = msat_create_config();
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    // The reset comes after the environment is created, so events[0] is the first call a test
    // makes itself, and exact event counts hold.
    msat_probe::reset();
    msat_probe::enable(true);
  }
  void TearDown() override {
    // Switched off before the destroy calls so that cleanup is not recorded. The reset then drops
    // answers a test armed but did not use.
    msat_probe::enable(false);
    msat_probe::reset();
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
  // The events named fn, in order.
  static std::vector<msat_probe::event> named(const std::string &fn) {
    // Collects copies, so a result stays usable after a later reset or further calls.
    std::vector<msat_probe::event> out;
    for (auto &e : msat_probe::events())
      if (e.name == fn) out.push_back(e);
    return out;
  }
  msat_config cfg{};
  msat_env env{};
};

// Pins the text form of arguments: handles as addresses, numbers in decimal, strings in quotes
// with inner quotes escaped by a backslash. The total of four also shows that none of these calls
// adds an "<alloc>" record.
TEST_F(ProbeEnv, RecordsCallsWithTheirArguments) {
  msat_type bv = msat_get_bv_type(env, 8);
  msat_find_decl(env, "say \"hi\"");
  msat_type_equals(bv, msat_type{nullptr});
  // A null string is recorded as the bare 0x0, which keeps it distinct from a quoted string.
  msat_set_option(cfg, "random_seed", nullptr);

  auto events = msat_probe::events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "msat_get_bv_type");
  EXPECT_EQ(events[0].args, (std::vector<std::string>{hex(env.repr), "8"}));
  EXPECT_EQ(events[1].name, "msat_find_decl");
  EXPECT_EQ(events[1].args, (std::vector<std::string>{hex(env.repr), "\"say \\\"hi\\\"\""}));
  EXPECT_EQ(events[2].name, "msat_type_equals");
  EXPECT_EQ(events[2].args, (std::vector<std::string>{hex(bv.repr), "0x0"}));
  EXPECT_EQ(events[3].name, "msat_set_option");
  EXPECT_EQ(events[3].args, (std::vector<std::string>{hex(cfg.repr), "\"random_seed\"", "0x0"}));
}

TEST_F(ProbeEnv, RecordsEveryHandedOutTextAndItsRelease) {
  char *repr = msat_type_repr(msat_get_integer_type(env));
  ASSERT_NE(repr, nullptr);
  msat_free(repr);
  // Freeing null is recorded too, with "0x0" as its argument, hence two frees against one
  // allocation below.
  msat_free(nullptr);
  auto allocs = named("<alloc>");
  auto frees = named("msat_free");
  ASSERT_EQ(allocs.size(), 1u);
  EXPECT_EQ(allocs[0].args, (std::vector<std::string>{hex(repr)}));
  ASSERT_EQ(frees.size(), 2u);
  EXPECT_EQ(frees[0].args, (std::vector<std::string>{hex(repr)}));
  EXPECT_EQ(frees[1].args, (std::vector<std::string>{"0x0"}));

  // An array handed out is seen the same way.
  const char *names[] = {"a", "b"};
  msat_type e = msat_get_enum_type(env, "E", 2, names);
  // Clears the records of the first half, so the single "<alloc>" expected below can come only
  // from msat_is_enum_type.
  msat_probe::reset();
  msat_term *elements = nullptr;
  size_t n = 0;
  ASSERT_EQ(msat_is_enum_type(env, e, &n, &elements), 1);
  msat_free(elements);
  allocs = named("<alloc>");
  ASSERT_EQ(allocs.size(), 1u);
  EXPECT_EQ(allocs[0].args[0], hex(elements));
  EXPECT_EQ(named("msat_free").at(0).args[0], hex(elements));
}

TEST_F(ProbeEnv, DisabledProbeRecordsNothing) {
  msat_probe::enable(false);
  char *repr = msat_type_repr(msat_get_bool_type(env));
  msat_free(repr);
  // Enabled again without a reset: the log must still be empty, so calls made while disabled are
  // not kept back and added later.
  msat_probe::enable(true);
  EXPECT_TRUE(msat_probe::events().empty());
}

// An armed failure replaces the result of the next call of that name. What is returned depends on
// the return type: an error handle, -1, a nonzero status, a null text or SIZE_MAX.
TEST_F(ProbeEnv, FailNextFailsOneCallWithTheGivenText) {
  msat_probe::fail_next("msat_get_integer_type", "injected trouble");
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_integer_type(env)));
  EXPECT_STREQ(msat_last_error_message(env), "injected trouble");
  msat_type i = msat_get_integer_type(env);  // only the next call
  EXPECT_FALSE(MSAT_ERROR_TYPE(i));

  msat_probe::fail_next("msat_is_integer_type", "x");
  EXPECT_EQ(msat_is_integer_type(env, i), -1);
  msat_probe::fail_next("msat_set_option", "x");
  EXPECT_NE(msat_set_option(cfg, "model_generation", "true"), 0);
  msat_probe::fail_next("msat_type_repr", "x");
  EXPECT_EQ(msat_type_repr(i), nullptr);
  msat_probe::fail_next("msat_term_arity", "x");
  EXPECT_EQ(msat_term_arity(msat_term{nullptr}), SIZE_MAX);

  // No text at all: msat_last_error_message answers null, until a real error.
  msat_probe::fail_next("msat_get_bool_type", nullptr);
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_bool_type(env)));
  EXPECT_EQ(msat_last_error_message(env), nullptr);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "nothing")));
  ASSERT_NE(msat_last_error_message(env), nullptr);
  EXPECT_NE(std::string(msat_last_error_message(env)).find("nothing"), std::string::npos);
}

// Answers for one function are used in the order they were armed, and the real function answers
// again once the queue is empty.
TEST_F(ProbeEnv, ArmedAnswersQueueUpAndResetForgetsThem) {
  msat_probe::fail_next("msat_get_rational_type", "first");
  msat_probe::fail_next("msat_get_rational_type", "second");
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_rational_type(env)));
  EXPECT_STREQ(msat_last_error_message(env), "first");
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_rational_type(env)));
  EXPECT_STREQ(msat_last_error_message(env), "second");
  EXPECT_FALSE(MSAT_ERROR_TYPE(msat_get_rational_type(env)));

  msat_probe::fail_next("msat_get_rational_type", "never");
  msat_probe::reset();
  EXPECT_FALSE(MSAT_ERROR_TYPE(msat_get_rational_type(env)));
  // The one event is the call after the reset. Arming an answer is not itself recorded.
  EXPECT_EQ(msat_probe::events().size(), 1u);
}

TEST_F(ProbeEnv, AnswerNextGivesNumbersAndHandles) {
  msat_term t = msat_from_smtlib2(env, "(declare-fun p () Bool)(assert p)");
  ASSERT_FALSE(MSAT_ERROR_TERM(t));
  // The number is returned as the function's own result type, here a size_t. The second call
  // reaches the library, where the constant p has arity 0.
  msat_probe::answer_next("msat_term_arity", 7);
  EXPECT_EQ(msat_term_arity(t), 7u);
  EXPECT_EQ(msat_term_arity(t), 0u);

  msat_type i = msat_get_integer_type(env);
  // The armed integer comes back as a handle, so asking for the Boolean type yields the integer
  // type.
  msat_probe::answer_next("msat_get_bool_type", static_cast<std::int64_t>(bits(i.repr)));
  EXPECT_EQ(msat_get_bool_type(env).repr, i.repr);

  msat_probe::answer_next("msat_is_bool_type", 0);
  // The inner call is not armed and yields the real Boolean type. The 0 therefore comes from the
  // armed answer.
  EXPECT_EQ(msat_is_bool_type(env, msat_get_bool_type(env)), 0);

  msat_probe::answer_next("msat_solve", MSAT_UNSAT);
  EXPECT_EQ(msat_solve(env), MSAT_UNSAT);
  msat_probe::fail_next("msat_solve", "stop");
  // A failed solve shows as MSAT_UNKNOWN, the result type's value for no verdict.
  EXPECT_EQ(msat_solve(env), MSAT_UNKNOWN);
}

TEST_F(ProbeEnv, AnswerTextNextGivesTexts) {
  msat_type i = msat_get_integer_type(env);
  msat_probe::answer_text_next("msat_type_repr", "Integer, honestly");
  char *text = msat_type_repr(i);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Integer, honestly");
  // The caller owns it: it was handed out like any other text.
  EXPECT_EQ(named("<alloc>").back().args[0], hex(text));
  msat_free(text);

  msat_probe::answer_text_next("msat_type_repr", nullptr);
  EXPECT_EQ(msat_type_repr(i), nullptr);

  // These two functions return const text that the caller does not free, unlike msat_type_repr, so
  // the text has to outlive the reset below.
  msat_probe::answer_text_next("msat_get_version_id", "v-test");
  const char *id = msat_get_version_id();
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "v-test");
  msat_probe::answer_text_next("msat_last_error_message", "kept");
  const char *kept = msat_last_error_message(env);
  msat_probe::reset();  // texts of the library's stay valid regardless
  EXPECT_STREQ(kept, "kept");
  EXPECT_STREQ(id, "v-test");
}

TEST_F(ProbeEnv, AnswerArrayNextGivesArraysAndCounts) {
  msat_term t = msat_from_smtlib2(env, "(declare-fun p () Bool)(declare-fun q () Bool)(assert p)");
  // Parsing the bare name works because the script above has already declared q in this
  // environment.
  msat_term q = msat_from_string(env, "q");
  msat_probe::answer_array_next("msat_get_asserted_formulas", {bits(t.repr), bits(q.repr)});
  // Starts at 99 so that a count the call failed to write would be noticed; the zero cases below
  // set it again for the same reason.
  size_t n = 99;
  msat_term *arr = msat_get_asserted_formulas(env, &n);
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(arr[0].repr, t.repr);
  EXPECT_EQ(arr[1].repr, q.repr);
  EXPECT_EQ(named("<alloc>").back().args[0], hex(arr));
  msat_free(arr);

  msat_probe::answer_array_next("msat_get_asserted_formulas", {}, true);
  n = 99;
  EXPECT_EQ(msat_get_asserted_formulas(env, &n), nullptr);
  EXPECT_EQ(n, 0u);

  // A failure gives the same null array and zero count as the empty answer, so the error text is
  // what tells them apart.
  msat_probe::fail_next("msat_get_asserted_formulas", "no");
  n = 99;
  EXPECT_EQ(msat_get_asserted_formulas(env, &n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_STREQ(msat_last_error_message(env), "no");

  auto calls = named("msat_get_asserted_formulas");
  ASSERT_EQ(calls.size(), 3u);
  // Calls with armed answers are logged like others. The output parameter is recorded by its
  // address, not by the count stored there.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{hex(env.repr), hex(&n)}));
}

TEST_F(ProbeEnv, RecordsCallsFromManyThreads) {
  constexpr int threads = 8, calls = 200;
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    // Each thread has its own configuration and environment, leaving the probe as the state they
    // share. The bit widths run from 1 to 200.
    pool.emplace_back([] {
      msat_config c = msat_create_config();
      msat_env e = msat_create_env(c);
      for (int i = 0; i < calls; ++i) msat_get_bv_type(e, 1 + i);
      msat_destroy_env(e);
      msat_destroy_config(c);
    });
  }
  // The log is read after the threads have finished, so the totals are final: 8 * 200 = 1600 type
  // calls and 8 environments. The fixture's own environment was created before the reset and is
  // not counted.
  for (auto &t : pool) t.join();
  EXPECT_EQ(named("msat_get_bv_type").size(), static_cast<size_t>(threads * calls));
  EXPECT_EQ(named("msat_create_env").size(), static_cast<size_t>(threads));
}

}  // namespace
