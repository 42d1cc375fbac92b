// The engine's own cost, called from C with no Java in between: the reference each bridge
// measurement is set against. Runs under Google Benchmark and writes the medians and minima,
// per operation, to a file in the format the Java side writes (key, median, min, trials).
#include <benchmark/benchmark.h>
#include <mathsat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Per-iteration time is divided by this to give the cost per operation (per step, element,
// model). Benchmarks not listed here report per iteration.
std::map<std::string, double> &per_op() {
  static std::map<std::string, double> m;
  return m;
}

msat_env fresh_env() {
  msat_config cfg = msat_create_config();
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

HandleFixture &handles() {
  static HandleFixture f;
  return f;
}

bool check_fixture(benchmark::State &state) {
  HandleFixture &f = handles();
  if (MSAT_ERROR_ENV(f.env) || MSAT_ERROR_TERM(f.conj) || MSAT_ERROR_TERM(f.x)) {
    state.SkipWithError("the engine could not make the fixture");
    return false;
  }
  return true;
}

void BM_make_true(benchmark::State &state) {
  if (!check_fixture(state)) return;
  msat_env e = handles().env;
  for (auto _ : state) benchmark::DoNotOptimize(msat_make_true(e));
}

void BM_make_and(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(msat_make_and(f.env, f.a, f.b));
}

void BM_make_bv_plus(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(msat_make_bv_plus(f.env, f.x, f.y));
}

void BM_term_is_and(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(msat_term_is_and(f.env, f.conj));
}

void BM_term_get_arg(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(msat_term_get_arg(f.conj, 1));
}

void BM_term_arity(benchmark::State &state) {
  if (!check_fixture(state)) return;
  HandleFixture &f = handles();
  for (auto _ : state) benchmark::DoNotOptimize(msat_term_arity(f.conj));
}

void BM_get_bool_type(benchmark::State &state) {
  if (!check_fixture(state)) return;
  msat_env e = handles().env;
  for (auto _ : state) benchmark::DoNotOptimize(msat_get_bool_type(e));
}

// The three building shapes of the Java side, step for step: one fresh constant and one
// application over it. Names are made the same way (a letter and the step number).
msat_term build(msat_env e, const std::string &shape, int steps) {
  char name[32];
  if (shape == "and") {
    msat_term acc = bool_constant(e, "b0");
    for (int i = 1; i <= steps; ++i) {
      std::snprintf(name, sizeof name, "b%d", i);
      acc = msat_make_and(e, acc, bool_constant(e, name));
    }
    return acc;
  }
  msat_term prev = int_constant(e, "x0");
  msat_term last = prev;
  for (int i = 1; i <= steps; ++i) {
    std::snprintf(name, sizeof name, "x%d", i);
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

// One building trial, outside Google Benchmark: each trial runs in a process of its own and
// leaves its environment to the process's end, because destroying a deep term graph in the
// engine costs far more than building it.
int term_trial(const std::string &shape, int steps, const std::string &out) {
  msat_env e = fresh_env();
  auto t0 = std::chrono::steady_clock::now();
  msat_term last = build(e, shape, steps);
  auto t1 = std::chrono::steady_clock::now();
  if (MSAT_ERROR_TERM(last)) return 1;
  const double per_step = std::chrono::duration<double, std::nano>(t1 - t0).count() / steps;
  std::ofstream f(out, std::ios::app);
  char line[128];
  std::snprintf(line, sizeof line, "trial:terms.%s.c\t%.6g\t%.6g\t1", shape.c_str(), per_step,
                per_step);
  f << line << '\n';
  return f ? 0 : 1;
}

// What msat_destroy_env costs after an and chain of the given length: the reason the
// building trials leave their environments to the end of the process.
void BM_teardown(benchmark::State &state) {
  const int steps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    msat_env e = fresh_env();
    bool failed = MSAT_ERROR_TERM(build(e, "and", steps));
    auto t0 = std::chrono::steady_clock::now();
    msat_destroy_env(e);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (failed) {
      state.SkipWithError("building failed");
      return;
    }
  }
}

// n Boolean constants in a fresh environment, for the array calls.
struct Atoms {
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
    msat_result r = msat_solve_with_assumptions(atoms.env, atoms.terms.data(), atoms.terms.size());
    if (r != MSAT_SAT) {
      state.SkipWithError("the assumptions alone should be satisfiable");
      return;
    }
  }
}

void BM_make_term(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Atoms atoms(n);
  std::vector<msat_type> params(n, msat_get_bool_type(atoms.env));
  msat_type ft = msat_get_function_type(atoms.env, params.data(), params.size(),
                                        msat_get_bool_type(atoms.env));
  msat_decl f = msat_declare_function(atoms.env, "f", ft);
  if (!atoms.ok() || MSAT_ERROR_DECL(f)) {
    state.SkipWithError("could not declare the function");
    return;
  }
  for (auto _ : state) {
    msat_term t = msat_make_term(atoms.env, f, atoms.terms.data());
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
    msat_free(formulas);
    if (got != n) {
      state.SkipWithError("wrong number of asserted formulas");
      return;
    }
  }
}

int count_model(msat_term *, int, void *user) {
  ++*static_cast<long *>(user);
  return 1;
}

void BM_all_sat(benchmark::State &state) {
  const int atoms_count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Atoms atoms(atoms_count);
    long models = 0;
    auto t0 = std::chrono::steady_clock::now();
    int answer = msat_all_sat(atoms.env, atoms.terms.data(), atoms.terms.size(), count_model,
                              &models);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (answer != (1 << atoms_count) || models != (1L << atoms_count)) {
      state.SkipWithError("wrong number of models");
      return;
    }
  }
}

void BM_solve(benchmark::State &state, std::string text, bool sat) {
  for (auto _ : state) {
    msat_env e = fresh_env();
    msat_term f = msat_from_smtlib2(e, text.c_str());
    if (MSAT_ERROR_TERM(f) || msat_assert_formula(e, f) != 0) {
      msat_destroy_env(e);
      state.SkipWithError("could not read the problem");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    msat_result r = msat_solve(e);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    msat_destroy_env(e);
    if (r != (sat ? MSAT_SAT : MSAT_UNSAT)) {
      state.SkipWithError("unexpected answer");
      return;
    }
  }
}

double minimum(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// "handle/make_true" or "array/make_term" with its argument "1000": the name per_op knows.
std::string base_name(const benchmark::BenchmarkReporter::Run &r) {
  return r.run_name.args.empty() ? r.run_name.function_name
                                 : r.run_name.function_name + "/" + r.run_name.args;
}

// The keys of the Java side: "handle.make_true.c", "array.make_term.1000.c" and so on.
std::string key_of(std::string name) {
  std::replace(name.begin(), name.end(), '/', '.');
  return name + ".c";
}

// Keeps the console output and collects the median and minimum of each benchmark.
class TsvReporter : public benchmark::ConsoleReporter {
 public:
  struct Row {
    double median = -1, min = -1;
    long trials = 0;
  };
  std::map<std::string, Row> rows;
  std::vector<std::string> failed;

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      const std::string name = base_name(r);
      if (r.error_occurred) {
        failed.push_back(name + ": " + r.error_message);
        continue;
      }
      if (r.run_type != Run::RT_Aggregate) continue;
      Row &row = rows[name];
      const double ns =
          r.GetAdjustedRealTime() * (1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit));
      if (r.aggregate_name == "median") row.median = ns;
      if (r.aggregate_name == "min") row.min = ns;
      row.trials = r.repetitions;
    }
  }
};

void register_all(const std::string &problems_dir) {
  auto reps = [](benchmark::internal::Benchmark *b) {
    return b->Repetitions(7)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true)
        ->Unit(benchmark::kNanosecond);
  };
  reps(benchmark::RegisterBenchmark("handle/make_true", BM_make_true));
  reps(benchmark::RegisterBenchmark("handle/make_and", BM_make_and));
  reps(benchmark::RegisterBenchmark("handle/make_bv_plus", BM_make_bv_plus));
  reps(benchmark::RegisterBenchmark("handle/term_is_and", BM_term_is_and));
  reps(benchmark::RegisterBenchmark("handle/term_get_arg", BM_term_get_arg));
  reps(benchmark::RegisterBenchmark("handle/term_arity", BM_term_arity));
  reps(benchmark::RegisterBenchmark("handle/get_bool_type", BM_get_bool_type));
  using Fn = void (*)(benchmark::State &);
  // The engine takes at most 65 535 parameters in a function type, so that is the longest
  // argument list msat_make_term can be given.
  const std::tuple<const char *, Fn, std::vector<int>> calls[] = {
      {"array/solve_with_assumptions", BM_solve_with_assumptions, {10, 1000, 100000}},
      {"array/make_term", BM_make_term, {10, 1000, 65535}},
      {"array/get_asserted_formulas", BM_get_asserted_formulas, {10, 1000, 100000}}};
  for (const auto &[name, fn, sizes] : calls) {
    for (int n : sizes) {
      reps(benchmark::RegisterBenchmark(name, fn))->Arg(n);
      per_op()[std::string(name) + "/" + std::to_string(n)] = n;
    }
  }
  for (int n : {500, 2000})
    reps(benchmark::RegisterBenchmark("teardown", BM_teardown))->Arg(n)->UseManualTime()->Iterations(1);
  reps(benchmark::RegisterBenchmark("allsat", BM_all_sat))->Arg(16)->UseManualTime()->Iterations(1);
  per_op()["allsat/16"] = 1 << 16;
  if (problems_dir.empty()) return;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(problems_dir))
    if (entry.path().extension() == ".smt2") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto &file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::ifstream expect(std::filesystem::path(file).replace_extension(".expect"));
    std::string answer;
    expect >> answer;
    std::string name = "solve/" + file.stem().string();
    reps(benchmark::RegisterBenchmark(name.c_str(), BM_solve, text.str(), answer == "sat"))
        ->UseManualTime()->Iterations(1);
  }
}

std::string take_flag(int &argc, char **argv, const std::string &flag) {
  std::string value;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(flag + "=", 0) == 0) value = a.substr(flag.size() + 1);
    else argv[out++] = argv[i];
  }
  argc = out;
  return value;
}

}  // namespace

int main(int argc, char **argv) {
  std::string out = take_flag(argc, argv, "--results");
  std::string problems = take_flag(argc, argv, "--problems");
  std::string steps = take_flag(argc, argv, "--steps");
  std::string trial = take_flag(argc, argv, "--term-trial");
  if (!trial.empty()) return term_trial(trial, steps.empty() ? 1000000 : std::stoi(steps), out);
  register_all(problems);
  benchmark::Initialize(&argc, argv);
  TsvReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!out.empty()) {
    std::ofstream f(out, std::ios::app);
    for (const auto &[name, row] : reporter.rows) {
      auto it = per_op().find(name);
      const double div = it == per_op().end() ? 1.0 : it->second;
      char line[256];
      std::snprintf(line, sizeof line, "%s\t%.6g\t%.6g\t%ld", key_of(name).c_str(),
                    row.median / div, row.min / div, row.trials);
      f << line << '\n';
    }
    for (const auto &fail : reporter.failed) f << "failed." << fail << "\t-1\t-1\t0\n";
  }
  return reporter.failed.empty() ? 0 : 1;
}
