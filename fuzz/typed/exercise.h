// What is done with one typed formula, and the answers that must agree. A finding goes to the
// caller's report function; a Z3 exit() ends the process, which the caller must expect (the
// seeded run forks, libFuzzer keeps the input).
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "typed_formula.h"

namespace typed {

using report_fn = std::function<void(const std::string &what, const std::string &detail)>;

// A check is given this long before its termination test asks it to stop.
inline std::chrono::milliseconds check_budget{1500};

// The environment's termination test asks every long operation to stop once check_budget
// has passed since the guard was made; the test is gone with the guard.
class deadline {
 public:
  explicit deadline(msat_env env)
      : env_(env), until_(std::chrono::steady_clock::now() + check_budget) {
    msat_set_termination_callback(env_, &deadline::test, this);
  }
  deadline(const deadline &) = delete;
  deadline &operator=(const deadline &) = delete;
  ~deadline() { msat_set_termination_callback(env_, nullptr, nullptr); }

 private:
  static int test(void *self) {
    return std::chrono::steady_clock::now() >= static_cast<deadline *>(self)->until_ ? 1 : 0;
  }
  msat_env env_;
  std::chrono::steady_clock::time_point until_;
};

// An environment with its options; destroyed on every path.
struct scoped_env {
  msat_env env{};
  explicit scoped_env(std::initializer_list<std::pair<const char *, const char *>> options) {
    msat_config cfg = msat_create_config();
    for (const auto &[name, value] : options) msat_set_option(cfg, name, value);
    env = msat_create_env(cfg);
    msat_destroy_config(cfg);
  }
  scoped_env(const scoped_env &) = delete;
  scoped_env &operator=(const scoped_env &) = delete;
  ~scoped_env() {
    if (!MSAT_ERROR_ENV(env)) msat_destroy_env(env);
  }
};

inline std::string take(char *text) {
  std::string s = text != nullptr ? text : "";
  msat_free(text);
  return s;
}

inline const char *result_name(msat_result r) {
  return r == MSAT_SAT ? "sat" : r == MSAT_UNSAT ? "unsat" : "unknown";
}

// Checks under a fresh deadline, with the formulas given as assumptions or asserted in a
// backtrack point of their own.
inline msat_result check(msat_env env, std::vector<msat_term> formulas,
                         bool as_assumptions = false) {
  deadline d(env);
  msat_result r = MSAT_UNKNOWN;
  if (as_assumptions) {
    r = msat_solve_with_assumptions(env, formulas.data(), formulas.size());
  } else if (msat_push_backtrack_point(env) == 0) {
    bool asserted = true;
    for (msat_term f : formulas) asserted = asserted && msat_assert_formula(env, f) == 0;
    if (asserted) r = msat_solve(env);
    msat_pop_backtrack_point(env);
  }
  return r;
}

inline bool definite(msat_result r) { return r == MSAT_SAT || r == MSAT_UNSAT; }

struct outcome {
  std::string text;  // the formula as an SMT-LIB script (empty when printing failed)
  unsigned theories = 0;
  msat_result answer = MSAT_UNKNOWN;
  bool built = false;
};

// Builds one formula from the choices and puts it through every operation. first_answer
// says what the first check gave before anything else runs.
inline outcome exercise(choices &c, const report_fn &report, unsigned max_depth = 4) {
  outcome out;
  const bool cores = c.one_in(3);
  scoped_env main{{"model_generation", "true"},
                  {"unsat_core_generation", cores ? "true" : "false"}};
  if (MSAT_ERROR_ENV(main.env)) return out;
  msat_env env = main.env;
  generator gen(env, c, max_depth);
  msat_term f = gen.formula();
  out.theories = gen.theories();
  if (MSAT_ERROR_TERM(f)) return out;
  out.built = true;
  auto mismatch = [&](const char *what, msat_result a, msat_result b) {
    if (definite(a) && definite(b) && a != b)
      report(what, std::string(result_name(a)) + " then " + result_name(b) + "\n" + out.text);
  };

  out.text = take(msat_to_smtlib2(env, f));
  if (out.text.empty())
    report("a well-sorted formula does not print", msat_last_error_message(env));
  take(msat_term_repr(f));

  out.answer = check(env, {f});
  const msat_result answer = out.answer;
  if (answer == MSAT_SAT && msat_push_backtrack_point(env) == 0) {
    msat_assert_formula(env, f);
    deadline d(env);
    if (msat_solve(env) == MSAT_SAT) {
      msat_model m = msat_get_model(env);
      if (!MSAT_ERROR_MODEL(m)) {
        msat_term value = msat_model_eval(m, f);
        if (!MSAT_ERROR_TERM(value) && msat_term_is_false(env, value))
          report("the model of a satisfiable formula makes it false", out.text);
        msat_destroy_model(m);
      }
    }
    msat_pop_backtrack_point(env);
  }
  mismatch("checked as an assumption", answer, check(env, {f}, true));

  msat_term simple = [&] {
    deadline d(env);
    return msat_simplify(env, f, nullptr, 0);
  }();
  if (!MSAT_ERROR_TERM(simple)) mismatch("simplified", answer, check(env, {simple}));

  std::vector<msat_term> vars = gen.arithmetic_constants();
  msat_term eliminated = [&] {
    deadline d(env);
    return msat_existentially_quantify(env, f, vars.data(), vars.size());
  }();
  if (!MSAT_ERROR_TERM(eliminated))
    mismatch("quantifiers eliminated", answer, check(env, {eliminated}));

  if (!out.text.empty()) {
    scoped_env again{{"model_generation", "false"}};
    msat_term reread = msat_from_smtlib2(again.env, out.text.c_str());
    if (MSAT_ERROR_TERM(reread))
      report("a printed formula does not read back",
             std::string(msat_last_error_message(again.env)) + "\n" + out.text);
    else
      mismatch("printed and read back", answer, check(again.env, {reread}));
  }

  // Interpolation: f against the negation of its simplified form (unsatisfiable together
  // whenever simplification keeps the meaning), the terms copied into an environment of its own.
  if (!MSAT_ERROR_TERM(simple)) {
    scoped_env itp{{"interpolation", "true"}};
    msat_term a = msat_make_copy_from(itp.env, f, env);
    msat_term b = msat_make_copy_from(itp.env, msat_make_not(env, simple), env);
    if (MSAT_ERROR_TERM(a) || MSAT_ERROR_TERM(b)) {
      report("a term does not copy to another environment", msat_last_error_message(itp.env));
    } else {
      int ga = msat_create_itp_group(itp.env), gb = msat_create_itp_group(itp.env);
      msat_set_itp_group(itp.env, ga);
      msat_assert_formula(itp.env, a);
      msat_set_itp_group(itp.env, gb);
      msat_assert_formula(itp.env, b);
      deadline d(itp.env);
      msat_result r = msat_solve(itp.env);
      if (r == MSAT_SAT && answer != MSAT_UNKNOWN)
        report("a formula and the negation of its simplified form are satisfiable together",
               out.text);
      if (r == MSAT_UNSAT) msat_get_interpolant(itp.env, &ga, 1);
    }
  }

  // All-SAT over two Boolean constants of the formula's environment.
  if (answer == MSAT_SAT) {
    msat_decl p = msat_find_decl(env, "k0_0"), q = msat_find_decl(env, "k0_1");
    if (!MSAT_ERROR_DECL(p) && !MSAT_ERROR_DECL(q) && msat_push_backtrack_point(env) == 0) {
      msat_term important[] = {msat_make_constant(env, p), msat_make_constant(env, q)};
      msat_assert_formula(env, f);
      deadline d(env);
      int models = msat_all_sat(
          env, important, 2, [](msat_term *, int, void *) { return 1; }, nullptr);
      if (models == 0) report("all-SAT found no model of a satisfiable formula", out.text);
      msat_pop_backtrack_point(env);
    }
  }
  return out;
}

}  // namespace typed
