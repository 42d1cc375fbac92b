// The engine's own cost, called from C with no Java in between: the reference each bridge
// measurement is set against.
#include <mathsat.h>

#include <algorithm>
#include <tuple>

#include "bench_support.h"

namespace qbbench {
namespace {

// The config is consumed by msat_create_env and can be destroyed straight after. Model generation
// is switched on just for callers that read values back, so the other measurements do not carry
// its cost.
msat_env fresh_env(bool models = false) {
  msat_config cfg = msat_create_config();
  if (models) msat_set_option(cfg, "model_generation", "true");
  msat_env e = msat_create_env(cfg);
  msat_destroy_config(cfg);
  return e;
}

msat_term bool_constant(msat_env e, const std::string &name) {
  return msat_make_constant(e, msat_declare_function(e, name.c_str(), msat_get_bool_type(e)));
}

msat_term int_constant(msat_env e, const std::string &name) {
  return msat_make_constant(e, msat_declare_function(e, name.c_str(), msat_get_integer_type(e)));
}

// One environment for the handle-only calls, made on first use and kept for the run.
struct HandleFixture {
  // Nothing destroys this environment: the struct has no destructor, and the terms below stay
  // valid because the environment lasts until the process ends.
  msat_env env;
  msat_term a, b, conj, x, y;
  HandleFixture() {
    env = fresh_env();
    a = bool_constant(env, "a");
    b = bool_constant(env, "b");
    conj = msat_make_and(env, a, b);
    msat_type bv = msat_get_bv_type(env, 32);
    x = msat_make_constant(env, msat_declare_function(env, "x", bv));
    y = msat_make_constant(env, msat_declare_function(env, "y", bv));
  }
};

// The function-local static is built by whichever caller arrives first, so the order in which the
// benchmarks run does not matter.
HandleFixture &handles() {
  static HandleFixture f;
  return f;
}

// Called ahead of the timing loop, so building the fixture on first use is not timed. After false
// the state is already marked as skipped and the benchmark has to return without entering its
// loop.
bool check_fixture(benchmark::State &state) {
  HandleFixture &f = handles();
  if (MSAT_ERROR_ENV(f.env) || MSAT_ERROR_TERM(f.conj) || MSAT_ERROR_TERM(f.x)) {
    state.SkipWithError("the engine could not make the fixture");
    return false;
  }
  return true;
}

// The handle-only calls, one call on the fixture each: timed by Google Benchmark, counted
// under valgrind by engine_calls.
msat_term make_true(HandleFixture &f) { return msat_make_true(f.env); }
msat_term make_and(HandleFixture &f) { return msat_make_and(f.env, f.a, f.b); }
msat_term make_bv_plus(HandleFixture &f) { return msat_make_bv_plus(f.env, f.x, f.y); }
int term_is_and(HandleFixture &f) { return msat_term_is_and(f.env, f.conj); }
msat_term term_get_arg(HandleFixture &f) { return msat_term_get_arg(f.conj, 1); }
size_t term_arity(HandleFixture &f) { return msat_term_arity(f.conj); }
msat_type get_bool_type(HandleFixture &f) { return msat_get_bool_type(f.env); }

template <auto Call>
void BM_handle(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(Call(f));
}

template <auto Call>
int counted(long n) {
  HandleFixture &f = handles();
  if (MSAT_ERROR_ENV(f.env) || MSAT_ERROR_TERM(f.conj) || MSAT_ERROR_TERM(f.x)) return 1;
  for (long i = 0; i < n; ++i) benchmark::DoNotOptimize(Call(f));
  return 0;
}

// The three building shapes of the Java side, step for step: one fresh constant and one
// application over it.
msat_term build(msat_env e, const std::string &shape, int steps) {
  char name[32];
  // The chain leans left: with steps = 3 it is ((b0 and b1) and b2) and b3, so each step adds one
  // constant and one conjunction over the whole chain so far.
  if (shape == "and") {
    msat_term acc = bool_constant(e, "b0");
    for (int i = 1; i <= steps; ++i) {
      step_name(name, 'b', i);
      acc = msat_make_and(e, acc, bool_constant(e, name));
    }
    return acc;
  }
  // Any shape other than "and" works over integers, and any other than "plus" builds comparisons.
  // With steps = 2, "plus" gives (x0 + x1) + x2, while the comparisons are x0 <= x1 and then x1 <=
  // x2, of which just the second is returned.
  msat_term prev = int_constant(e, "x0");
  msat_term last = prev;
  for (int i = 1; i <= steps; ++i) {
    step_name(name, 'x', i);
    msat_term c = int_constant(e, name);
    if (shape == "plus") {
      prev = msat_make_plus(e, prev, c);
      last = prev;
    } else {
      last = msat_make_leq(e, prev, c);
      prev = c;
    }
  }
  return last;
}

// An environment where x = 42 has been checked: x's model value is there to be asked.
struct ModelFixture {
  msat_env e = fresh_env(true);
  msat_term x = int_constant(e, "x");
  bool ok = false;
  ModelFixture() {
    msat_assert_formula(e, msat_make_equal(e, x, msat_make_number(e, "42")));
    ok = msat_solve(e) == MSAT_SAT && !MSAT_ERROR_TERM(msat_get_model_value(e, x));
  }
  ~ModelFixture() { msat_destroy_env(e); }
  ModelFixture(const ModelFixture &) = delete;
  ModelFixture &operator=(const ModelFixture &) = delete;
};

void BM_model_value(benchmark::State &state) {
  ModelFixture m;
  if (!m.ok) {
    state.SkipWithError("x = 42 has no model value");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(msat_get_model_value(m.e, m.x));
}

}  // namespace

// One building trial, outside Google Benchmark: each trial runs in a process of its own and
// leaves its environment to the process's end, so it measures the building alone.
int engine_term_trial(const std::string &shape, int steps, const std::string &out) {
  msat_env e = fresh_env();
  auto t0 = std::chrono::steady_clock::now();
  msat_term last = build(e, shape, steps);
  // The clock stops before the error check and the file write, so neither counts as building time.
  const double seconds = seconds_since(t0);
  if (MSAT_ERROR_TERM(last)) return 1;
  return append_term_trial(out, shape, steps, "c", seconds) ? 0 : 1;
}

// The and chain in a fresh process: resident memory before and after building it, then what
// msat_destroy_env takes to tear it down.
int engine_memory_trial(int steps, const std::string &out) {
  msat_env e = fresh_env();
  // A ten-step chain first makes the engine do its first-use allocations, so they fall before the
  // first reading and not into the growth charged to the long chain.
  build(e, "and", 10);
  const long before = resident_kb();
  msat_term chain = build(e, "and", steps);
  const long after = resident_kb();
  if (MSAT_ERROR_TERM(chain) || before < 0 || after < 0) return 1;
  auto t0 = std::chrono::steady_clock::now();
  msat_destroy_env(e);
  // The elapsed time is an argument, so it is taken before append_memory_trial starts writing and
  // covers the teardown alone.
  return append_memory_trial(out, steps, "c", before, after, seconds_since(t0)) ? 0 : 1;
}

namespace {

// n Boolean constants in a fresh environment, for the array calls.
struct Atoms {
  // Owned by this object and destroyed with it, so the terms, and whatever a benchmark builds over
  // them, must not be used after it goes.
  msat_env env;
  std::vector<msat_term> terms;
  explicit Atoms(int n) : env(fresh_env()) {
    terms.reserve(n);
    for (int i = 0; i < n; ++i) terms.push_back(bool_constant(env, "p" + std::to_string(i)));
  }
  ~Atoms() { msat_destroy_env(env); }
  bool ok() const {
    return !MSAT_ERROR_ENV(env) &&
           std::none_of(terms.begin(), terms.end(), [](msat_term t) { return MSAT_ERROR_TERM(t); });
  }
};

void BM_solve_with_assumptions(benchmark::State &state) {
  Atoms atoms(static_cast<int>(state.range(0)));
  if (!atoms.ok()) {
    state.SkipWithError("could not make the atoms");
    return;
  }
  for (auto _ : state) {
    // Nothing is asserted and the assumptions are distinct constants, so setting them all to true
    // satisfies them and any other answer is an error.
    msat_result r = msat_solve_with_assumptions(atoms.env, atoms.terms.data(), atoms.terms.size());
    if (r != MSAT_SAT) {
      state.SkipWithError("the assumptions alone should be satisfiable");
      return;
    }
  }
}

// A function of n Boolean parameters and n atoms to apply it to.
struct Application : Atoms {
  msat_decl f{nullptr};
  explicit Application(int n) : Atoms(n) {
    std::vector<msat_type> params(n, msat_get_bool_type(env));
    msat_type ft =
        msat_get_function_type(env, params.data(), params.size(), msat_get_bool_type(env));
    f = msat_declare_function(env, "f", ft);
  }
  bool ok() const { return Atoms::ok() && !MSAT_ERROR_DECL(f); }
};

void BM_make_term(benchmark::State &state) {
  Application app(static_cast<int>(state.range(0)));
  if (!app.ok()) {
    state.SkipWithError("could not declare the function");
    return;
  }
  for (auto _ : state) {
    msat_term t = msat_make_term(app.env, app.f, app.terms.data());
    if (MSAT_ERROR_TERM(t)) {
      state.SkipWithError("msat_make_term failed");
      return;
    }
  }
}

void BM_get_asserted_formulas(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Atoms atoms(static_cast<int>(n));
  for (msat_term t : atoms.terms) msat_assert_formula(atoms.env, t);
  for (auto _ : state) {
    size_t got = 0;
    msat_term *formulas = msat_get_asserted_formulas(atoms.env, &got);
    benchmark::DoNotOptimize(formulas);
    // The caller owns the returned array, so freeing it is part of what each call costs and stays
    // inside the timed loop.
    msat_free(formulas);
    if (got != n) {
      state.SkipWithError("wrong number of asserted formulas");
      return;
    }
  }
}

// Called once per model; the nonzero answer tells the engine to go on enumerating.
int count_model(msat_term *, int, void *user) {
  ++*static_cast<long *>(user);
  return 1;
}

void BM_all_sat(benchmark::State &state) {
  const int atoms_count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Each iteration enumerates in a new environment, made before the clock starts.
    Atoms atoms(atoms_count);
    long models = 0;
    auto t0 = std::chrono::steady_clock::now();
    int answer =
        msat_all_sat(atoms.env, atoms.terms.data(), atoms.terms.size(), count_model, &models);
    state.SetIterationTime(seconds_since(t0));
    // With no constraints every assignment is a model, so 16 atoms must give 1 << 16 = 65536, both
    // as the engine's answer and as the callback's own count.
    if (answer != (1 << atoms_count) || models != (1L << atoms_count)) {
      state.SkipWithError("wrong number of models");
      return;
    }
  }
}

void BM_solve(benchmark::State &state, std::string text, bool sat) {
  for (auto _ : state) {
    // A new environment per iteration keeps the solver from reusing work of an earlier one.
    // Parsing and asserting come before the clock, so the manual time covers msat_solve alone.
    msat_env e = fresh_env();
    msat_term f = msat_from_smtlib2(e, text.c_str());
    if (MSAT_ERROR_TERM(f) || msat_assert_formula(e, f) != 0) {
      msat_destroy_env(e);
      state.SkipWithError("could not read the problem");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    msat_result r = msat_solve(e);
    state.SetIterationTime(seconds_since(t0));
    msat_destroy_env(e);
    if (r != (sat ? MSAT_SAT : MSAT_UNSAT)) {
      state.SkipWithError("unexpected answer");
      return;
    }
  }
}

int model_values(long n) {
  ModelFixture m;
  if (!m.ok) return 1;
  for (long i = 0; i < n; ++i) benchmark::DoNotOptimize(msat_get_model_value(m.e, m.x));
  return 0;
}

int applications(long n) {
  Application app(1000);
  if (!app.ok()) return 1;
  for (long i = 0; i < n; ++i)
    benchmark::DoNotOptimize(msat_make_term(app.env, app.f, app.terms.data()));
  return 0;
}

}  // namespace

// n calls of one of the calls the instruction counts cover, outside Google Benchmark: run under
// valgrind twice with different n, the difference counts the instructions of n calls, a figure
// a loaded machine cannot blur. 2 for a call it does not know.
int engine_calls(const std::string &call, long n) {
  static constexpr CountedCalls calls = {
      counted<make_true>,     counted<make_and>,     counted<make_bv_plus>,
      counted<term_is_and>,   counted<term_get_arg>, counted<term_arity>,
      counted<get_bool_type>, model_values,          applications};
  return run_counted(calls, call, n);
}

Side engine_side() {
  return {
      "",
      {BM_handle<make_true>, BM_handle<make_and>, BM_handle<make_bv_plus>, BM_handle<term_is_and>,
       BM_handle<term_get_arg>, BM_handle<term_arity>, BM_handle<get_bool_type>, BM_model_value},
      BM_solve_with_assumptions,
      BM_make_term,
      BM_get_asserted_formulas,
      BM_all_sat,
      BM_solve};
}

}  // namespace qbbench
