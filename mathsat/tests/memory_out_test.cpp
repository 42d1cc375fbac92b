// An environment in which Z3 ran out of memory: the call that ran out fails, every later call
// on the environment (and on the ones sharing its terms) is refused, and destroying them still
// works. Z3's memory limit is one for the whole process, so each case runs in a child process;
// the limit is lifted again before the later calls, so that they would reach Z3 if the
// environment let them (a check after such a failure was seen to crash inside Z3).
#include <gtest/gtest.h>
#include <z3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/bounded_run.h"
#include "mathsat.h"

namespace {

constexpr const char *failed_for_memory = "out of memory; the environment can no longer be used";
constexpr const char *refused_for_memory = "the environment ran out of memory";

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}
void require(bool ok, const std::string &what) {
  if (!ok) fail(what);
}

std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}
bool says(msat_env e, const char *text) { return error_of(e).find(text) != std::string::npos; }

// Z3's limit, in MiB over what it holds now (a negative number puts it below).
void limit_z3_memory(long mib_over_now) {
  const long now = static_cast<long>(Z3_get_estimated_alloc_size() >> 20);
  const long limit = std::max(1L, now + mib_over_now);
  Z3_global_param_set("memory_max_size", std::to_string(limit).c_str());
}
void lift_z3_memory_limit() { Z3_global_param_set("memory_max_size", "0"); }

int never_stop(void *) { return 0; }

struct Scene {
  msat_config cfg{};
  msat_env env{}, sibling{};
  msat_term x{}, y{}, p{};
  msat_model model{};
};

msat_term constant(msat_env env, const char *name, msat_type t) {
  msat_term c = msat_make_constant(env, msat_declare_function(env, name, t));
  require(!MSAT_ERROR_TERM(c), std::string("cannot make ") + name + ": " + error_of(env));
  return c;
}

// An environment with model generation on, a sibling sharing it, and a model of a first check
// taken before anything ran out.
Scene set_up(bool with_termination_test) {
  Scene s;
  s.cfg = msat_create_config();
  require(msat_set_option(s.cfg, "model_generation", "true") == 0, "model_generation");
  s.env = msat_create_env(s.cfg);
  require(!MSAT_ERROR_ENV(s.env), "no environment");
  s.sibling = msat_create_shared_env(s.cfg, s.env);
  require(!MSAT_ERROR_ENV(s.sibling), "no sibling");
  if (with_termination_test)
    require(msat_set_termination_callback(s.env, never_stop, nullptr) == 0, "termination test");
  msat_type bv16 = msat_get_bv_type(s.env, 16);
  s.x = constant(s.env, "x", bv16);
  s.y = constant(s.env, "y", bv16);
  s.p = constant(s.env, "p", msat_get_bool_type(s.env));
  require(msat_solve(s.env) == MSAT_SAT, "first check: " + error_of(s.env));
  s.model = msat_get_model(s.env);
  require(!MSAT_ERROR_MODEL(s.model), "first model: " + error_of(s.env));
  return s;
}

// A check Z3 cannot start with its memory limit below what it holds (bit-blasting a
// multiplication allocates at once).
void check_out_of_memory(Scene &s) {
  msat_term f = msat_from_smtlib2(s.env,
                                  "(declare-fun x () (_ BitVec 16))(declare-fun y () (_ BitVec 16))"
                                  "(assert (= (bvmul x y) (bvnot (bvmul y (bvadd x y)))))");
  require(!MSAT_ERROR_TERM(f), "formula: " + error_of(s.env));
  require(msat_assert_formula(s.env, f) == 0, "assert: " + error_of(s.env));
  limit_z3_memory(-8);
  const msat_result r = msat_solve(s.env);
  require(r == MSAT_UNKNOWN, "the check answered " + std::to_string(r));
  require(says(s.env, failed_for_memory), "the check failed with: " + error_of(s.env));
}

// A name long enough that Z3 cannot intern it under a limit below what it holds: one
// allocation, past any slack of Z3's counting, inside a call whose step reads a failed Z3
// call as "no name" (a null symbol, which Z3 goes on to use) rather than as a failure.
const std::string &long_name() {
  static const std::string name(4 << 20, 'n');
  return name;
}

// A problem whose quantifier elimination Z3 works on for seconds on a context of its own: it
// heeds an interrupt early on, not once it has run for a while.
constexpr const char *fp_rem =
    "(declare-fun v () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
    "(declare-fun c () (_ FloatingPoint 8 24))(assert (fp.eq (fp.rem v b) c))";

// Runs call with Z3's limit this many MiB over what it holds (below by default): it must fail
// with the text of running out.
void call_out_of_memory(Scene &s, const char *what, const std::function<bool(Scene &)> &failed,
                        long mib_over_now = -8) {
  limit_z3_memory(mib_over_now);
  require(failed(s), std::string(what) + " worked although Z3 ran out of memory");
  // The text may quote the name: its start says enough.
  require(says(s.env, failed_for_memory),
          std::string(what) + " failed with: " + error_of(s.env).substr(0, 200));
}

// An elimination over floating point under the scene's termination test, Z3's limit this many
// MiB over what it holds.
void eliminate_out_of_memory(Scene &s, long mib_over_now) {
  msat_term hard = msat_from_smtlib2(s.env, fp_rem);
  msat_term v = msat_from_string(s.env, "v");
  require(!MSAT_ERROR_TERM(hard) && !MSAT_ERROR_TERM(v), "formula: " + error_of(s.env));
  call_out_of_memory(
      s, "msat_existentially_quantify",
      [&](Scene &s) { return MSAT_ERROR_TERM(msat_existentially_quantify(s.env, hard, &v, 1)); },
      mib_over_now);
}

// The ways of running out, each ending right after the call that ran out.
struct RunOut {
  const char *name;
  bool with_termination_test;
  std::function<void(Scene &)> run_out;
};

const std::vector<RunOut> &ways_to_run_out() {
  static const std::vector<RunOut> ways = {
      {"building terms", false,
       [](Scene &s) {
         limit_z3_memory(8);
         msat_type bv64 = msat_get_bv_type(s.env, 64);
         msat_term product = s.x;
         for (long i = 0; i < 10'000'000; ++i) {
           const std::string name = "v" + std::to_string(i);
           msat_decl d = msat_declare_function(s.env, name.c_str(), bv64);
           msat_term next{nullptr};
           if (!MSAT_ERROR_DECL(d))
             next = msat_make_bv_times(s.env, msat_make_constant(s.env, d),
                                       msat_make_bv_zext(s.env, 48, product));
           if (MSAT_ERROR_TERM(next)) {
             require(says(s.env, failed_for_memory), "building failed with: " + error_of(s.env));
             return;
           }
           product = msat_make_bv_extract(s.env, 15, 0, next);
         }
         fail("building never ran out of memory");
       }},
      {"checking", false, check_out_of_memory},
      {"checking under a termination test", true, check_out_of_memory},
      {"reading text", false,
       [](Scene &s) {
         std::string script;
         for (int i = 0; i < 20000; ++i)
           script += "(declare-fun c" + std::to_string(i) + " () Int)(assert (> c" +
                     std::to_string(i) + " " + std::to_string(i) + "))";
         limit_z3_memory(-8);
         msat_term f = msat_from_smtlib2(s.env, script.c_str());
         require(MSAT_ERROR_TERM(f), "the text was read");
         require(says(s.env, failed_for_memory), "reading failed with: " + error_of(s.env));
       }},
      {"declaring a long name", false,
       [](Scene &s) {
         call_out_of_memory(s, "msat_declare_function", [](Scene &s) {
           return MSAT_ERROR_DECL(
               msat_declare_function(s.env, long_name().c_str(), msat_get_bool_type(s.env)));
         });
       }},
      {"naming a type with a long name", false,
       [](Scene &s) {
         call_out_of_memory(s, "msat_get_simple_type", [](Scene &s) {
           return MSAT_ERROR_TYPE(msat_get_simple_type(s.env, long_name().c_str()));
         });
       }},
      // The elimination runs on a context of its own, on a thread of its own, where the step
      // that meets the limit reads the failure as "no result"; with less room, making that
      // context fails (a fresh context took more than 16 MiB).
      {"eliminating under a termination test", true,
       [](Scene &s) { eliminate_out_of_memory(s, 64); }},
      {"eliminating with no room for a context of its own", true,
       [](Scene &s) { eliminate_out_of_memory(s, 4); }},
      {"looking up a long name", false,
       [](Scene &s) {
         call_out_of_memory(s, "msat_find_decl", [](Scene &s) {
           return MSAT_ERROR_DECL(msat_find_decl(s.env, long_name().c_str()));
         });
       }},
  };
  return ways;
}

// A later call and whether it failed; the environment whose text must then say why (none for
// a call given only a term).
struct LaterCall {
  const char *name;
  std::function<bool(Scene &)> failed;
  msat_env Scene::*explained_by;
};

const std::vector<LaterCall> &later_calls() {
  static const std::vector<LaterCall> calls = {
      {"msat_make_and", [](Scene &s) { return MSAT_ERROR_TERM(msat_make_and(s.env, s.p, s.p)); },
       &Scene::env},
      {"msat_make_bv_plus",
       [](Scene &s) { return MSAT_ERROR_TERM(msat_make_bv_plus(s.env, s.x, s.y)); }, &Scene::env},
      {"msat_declare_function",
       [](Scene &s) {
         return MSAT_ERROR_DECL(msat_declare_function(s.env, "q", msat_get_bool_type(s.env)));
       },
       &Scene::env},
      {"msat_get_integer_type",
       [](Scene &s) { return MSAT_ERROR_TYPE(msat_get_integer_type(s.env)); }, &Scene::env},
      {"msat_assert_formula", [](Scene &s) { return msat_assert_formula(s.env, s.p) != 0; },
       &Scene::env},
      {"msat_push_backtrack_point", [](Scene &s) { return msat_push_backtrack_point(s.env) != 0; },
       &Scene::env},
      {"msat_pop_backtrack_point", [](Scene &s) { return msat_pop_backtrack_point(s.env) != 0; },
       &Scene::env},
      {"msat_solve", [](Scene &s) { return msat_solve(s.env) == MSAT_UNKNOWN; }, &Scene::env},
      {"msat_get_model", [](Scene &s) { return MSAT_ERROR_MODEL(msat_get_model(s.env)); },
       &Scene::env},
      {"msat_from_smtlib2",
       [](Scene &s) { return MSAT_ERROR_TERM(msat_from_smtlib2(s.env, "(assert true)")); },
       &Scene::env},
      {"msat_to_smtlib2", [](Scene &s) { return msat_to_smtlib2(s.env, s.p) == nullptr; },
       &Scene::env},
      {"msat_simplify",
       [](Scene &s) { return MSAT_ERROR_TERM(msat_simplify(s.env, s.p, nullptr, 0)); },
       &Scene::env},
      {"msat_make_not on the sibling",
       [](Scene &s) { return MSAT_ERROR_TERM(msat_make_not(s.sibling, s.p)); }, &Scene::sibling},
      {"msat_solve on the sibling", [](Scene &s) { return msat_solve(s.sibling) == MSAT_UNKNOWN; },
       &Scene::sibling},
      {"msat_create_shared_env",
       [](Scene &s) { return MSAT_ERROR_ENV(msat_create_shared_env(s.cfg, s.env)); }, nullptr},
      {"msat_term_arity", [](Scene &s) { return msat_term_arity(s.x) == static_cast<size_t>(-1); },
       nullptr},
      {"msat_term_repr",
       [](Scene &s) {
         char *text = msat_term_repr(s.x);
         msat_free(text);
         return text == nullptr;
       },
       nullptr},
      {"msat_model_eval of an earlier model",
       [](Scene &s) { return MSAT_ERROR_TERM(msat_model_eval(s.model, s.p)); }, nullptr},
  };
  return calls;
}

[[noreturn]] void run_out_then_call(const RunOut &way) {
  Scene s = set_up(way.with_termination_test);
  way.run_out(s);
  lift_z3_memory_limit();
  for (const LaterCall &call : later_calls()) {
    require(call.failed(s), std::string(call.name) + " worked after running out of memory");
    if (call.explained_by != nullptr)
      require(says(s.*call.explained_by, refused_for_memory),
              std::string(call.name) + " failed with: " + error_of(s.*call.explained_by));
  }
  // The environments go, their model first and last; another environment works as before.
  msat_destroy_model(s.model);
  msat_destroy_env(s.sibling);
  msat_destroy_env(s.env);
  require(MSAT_ERROR_TYPE(msat_get_bool_type(s.env)) && says(s.env, "was destroyed"),
          "after msat_destroy_env: " + error_of(s.env));
  msat_env fresh = msat_create_env(s.cfg);
  require(!MSAT_ERROR_ENV(fresh), "no fresh environment");
  msat_term q = constant(fresh, "q", msat_get_bool_type(fresh));
  require(msat_assert_formula(fresh, msat_make_not(fresh, q)) == 0, "assert in the fresh one");
  require(msat_solve(fresh) == MSAT_SAT, "fresh check: " + error_of(fresh));
  msat_destroy_env(fresh);
  msat_destroy_config(s.cfg);
  std::_Exit(0);
}

// Asks to stop from its 60th call on (the test is called every few milliseconds).
int stop_after_a_while(void *calls) { return ++*static_cast<int *>(calls) >= 60 ? 1 : 0; }

// A stopped elimination left behind on a Z3 context of its own runs out of memory there, with
// no call watching: the work ends and its context goes, and the environment it was stopped in
// is neither refused nor otherwise changed by it.
[[noreturn]] void run_out_behind_a_stopped_elimination() {
  Scene s = set_up(false);
  int calls = 0;
  require(msat_set_termination_callback(s.env, stop_after_a_while, &calls) == 0, "test");
  msat_term hard = msat_from_smtlib2(s.env, fp_rem);
  msat_term v = msat_from_string(s.env, "v");
  require(!MSAT_ERROR_TERM(hard) && !MSAT_ERROR_TERM(v), "formula: " + error_of(s.env));
  require(MSAT_ERROR_TERM(msat_existentially_quantify(s.env, hard, &v, 1)),
          "the elimination was not stopped");
  require(msat_engine::left_behind_count() == 1, "the elimination was not left behind");
  // Nothing on this thread touches Z3 while the limit holds: only the work left behind runs
  // into it.
  limit_z3_memory(-8);
  while (msat_engine::left_behind_count() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  lift_z3_memory_limit();

  require(msat_set_termination_callback(s.env, nullptr, nullptr) == 0,
          "after the work ran out: " + error_of(s.env));
  msat_term six = msat_make_bv_number(s.env, "6", 16, 10);
  msat_term two = msat_make_bv_number(s.env, "2", 16, 10);
  msat_term three = msat_make_bv_number(s.env, "3", 16, 10);
  require(msat_push_backtrack_point(s.env) == 0, "push: " + error_of(s.env));
  require(msat_assert_formula(
              s.env, msat_make_equal(s.env, msat_make_bv_times(s.env, s.x, s.y), six)) == 0 &&
              msat_assert_formula(s.env, msat_make_equal(s.env, s.x, two)) == 0,
          "assert: " + error_of(s.env));
  require(msat_solve(s.env) == MSAT_SAT, "x * y = 6, x = 2: " + error_of(s.env));
  msat_term y = msat_get_model_value(s.env, s.y);
  require(!MSAT_ERROR_TERM(y) && msat_term_id(y) == msat_term_id(three),
          "the model's y is not 3: " + error_of(s.env));
  require(msat_pop_backtrack_point(s.env) == 0, "pop: " + error_of(s.env));
  require(msat_assert_formula(s.env, msat_make_and(s.env, s.p, msat_make_not(s.env, s.p))) == 0,
          "assert: " + error_of(s.env));
  require(msat_solve(s.env) == MSAT_UNSAT, "p and not p: " + error_of(s.env));
  msat_destroy_model(s.model);
  msat_destroy_env(s.sibling);
  msat_destroy_env(s.env);
  msat_destroy_config(s.cfg);
  std::_Exit(0);
}

TEST(MemoryOutBehind, StoppedEliminationRunningOutLeavesItsEnvironmentAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_out_behind_a_stopped_elimination(), ::testing::ExitedWithCode(0), "");
}

class MemoryOut : public ::testing::TestWithParam<RunOut> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(MemoryOut, LaterCallsAreRefusedAndTheEnvironmentsCanBeDestroyed) {
  EXPECT_EXIT(run_out_then_call(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, MemoryOut, ::testing::ValuesIn(ways_to_run_out()),
                         [](const ::testing::TestParamInfo<RunOut> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c != '\0'; ++c)
                             name += *c == ' ' ? '_' : *c;
                           return name;
                         });

}  // namespace
