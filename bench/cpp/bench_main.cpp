// The C sides of the benchmarks in one process: the engine called from C and raw Z3 called as a
// binding calls it. Google Benchmark interleaves the repetitions of all benchmarks at random
// (run.sh asks for it), so the two sides of a row are measured alternately, not one after the
// other. A trial flag runs one building or memory trial instead, in a process of its own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "bench_support.h"

namespace qbbench {
namespace {

std::map<std::string, double> &ops_of() {
  static std::map<std::string, double> m;
  return m;
}

int repetitions = 7;

double minimum(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// "handle/make_true" or "z3c/array/make_term" with its argument "1000".
std::string base_name(const benchmark::BenchmarkReporter::Run &r) {
  return r.run_name.args.empty() ? r.run_name.function_name
                                 : r.run_name.function_name + "/" + r.run_name.args;
}

// The keys of the Java side: "handle.make_true.c", "array.make_term.1000.z3c" and so on.
std::string key_of(std::string name) {
  std::string side = ".c";
  if (name.rfind("z3c/", 0) == 0) {
    name.erase(0, 4);
    side = ".z3c";
  }
  std::replace(name.begin(), name.end(), '/', '.');
  return name + side;
}

// Keeps the console output and collects the median and minimum of each benchmark.
class TsvReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the console is the run's log, not a terminal.
  TsvReporter() : benchmark::ConsoleReporter(OO_None) {}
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

std::string take_flag(int &argc, char **argv, const std::string &flag) {
  std::string value;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(flag + "=", 0) == 0)
      value = a.substr(flag.size() + 1);
    else
      argv[out++] = argv[i];
  }
  argc = out;
  return value;
}

bool write_rows(const std::string &out, const TsvReporter &reporter) {
  std::ofstream f(out, std::ios::app);
  for (const auto &[name, row] : reporter.rows) {
    auto it = ops_of().find(name);
    const double div = it == ops_of().end() ? 1.0 : it->second;
    char line[256];
    std::snprintf(line, sizeof line, "%s\t%.6g\t%.6g\t%ld", key_of(name).c_str(), row.median / div,
                  row.min / div, row.trials);
    f << line << '\n';
  }
  for (const auto &fail : reporter.failed) f << "failed." << fail << "\t-1\t-1\t0\n";
  return static_cast<bool>(f);
}

benchmark::internal::Benchmark *with_reps(benchmark::internal::Benchmark *b) {
  return b->Repetitions(repetitions)
      ->ComputeStatistics("min", minimum)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kNanosecond);
}

// One sample of a run in a process of its own; the report takes the median and minimum over
// the samples of all processes.
bool append_trial(const std::string &out, const std::string &key, double value) {
  std::ofstream f(out, std::ios::app);
  char line[160];
  std::snprintf(line, sizeof line, "trial:%s\t%.6g\t%.6g\t1", key.c_str(), value, value);
  f << line << '\n';
  std::fprintf(stderr, "%-44s trial  %14.3f\n", key.c_str(), value);
  return static_cast<bool>(f);
}

void register_side(const Side &side, const std::vector<Problem> &problems) {
  const std::string prefix = side.prefix;
  for (std::size_t i = 0; i < side.calls.size(); ++i)
    with_reps(benchmark::RegisterBenchmark((prefix + call_names[i]).c_str(), side.calls[i]));
  // The engine takes at most 65 535 parameters in a function type, so that is the longest
  // argument list msat_make_term can be given.
  const std::tuple<const char *, Side::Fn, std::vector<int>> arrays[] = {
      {"array/solve_with_assumptions", side.solve_with_assumptions, {10, 1000, 100000}},
      {"array/make_term", side.make_term, {10, 1000, 65535}},
      {"array/get_asserted_formulas", side.get_asserted_formulas, {10, 1000, 100000}}};
  for (const auto &[name, fn, sizes] : arrays) {
    for (int n : sizes) {
      with_reps(benchmark::RegisterBenchmark((prefix + name).c_str(), fn))->Arg(n);
      ops_of()[prefix + name + "/" + std::to_string(n)] = n;
    }
  }
  with_reps(benchmark::RegisterBenchmark((prefix + "allsat").c_str(), side.all_sat))
      ->Arg(16)
      ->UseManualTime()
      ->Iterations(1);
  ops_of()[prefix + "allsat/16"] = 1 << 16;
  for (const Problem &p : problems) {
    with_reps(benchmark::RegisterBenchmark((prefix + "solve/" + p.name).c_str(), side.solve, p.text,
                                           p.sat))
        ->UseManualTime()
        ->Iterations(1);
  }
}

}  // namespace

std::vector<Problem> read_problems(const std::string &dir) {
  std::vector<Problem> problems;
  if (dir.empty()) return problems;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".smt2") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto &file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::ifstream expect(std::filesystem::path(file).replace_extension(".expect"));
    std::string answer;
    expect >> answer;
    problems.push_back({file.stem().string(), text.str(), answer == "sat"});
  }
  return problems;
}

bool append_term_trial(const std::string &out, const std::string &shape, int steps,
                       const std::string &side, double seconds) {
  return append_trial(out, "terms." + shape + "." + std::to_string(steps) + "." + side,
                      seconds * 1e9 / steps);
}

bool append_memory_trial(const std::string &out, int steps, const std::string &side, long before_kb,
                         long after_kb, double teardown_seconds) {
  const std::string n = std::to_string(steps);
  bool ok = append_trial(out, "memory." + n + "." + side + ".before_kb", before_kb);
  ok = append_trial(out, "memory." + n + "." + side + ".after_kb", after_kb) && ok;
  return append_trial(out, "teardown." + n + "." + side, teardown_seconds * 1e9) && ok;
}

long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace qbbench

int main(int argc, char **argv) {
  using namespace qbbench;
  const std::string out = take_flag(argc, argv, "--results");
  const std::string problems = take_flag(argc, argv, "--problems");
  const std::string steps_flag = take_flag(argc, argv, "--steps");
  const std::string trial = take_flag(argc, argv, "--term-trial");
  const std::string memory = take_flag(argc, argv, "--memory-trial");
  const std::string side = take_flag(argc, argv, "--side");
  const std::string reps = take_flag(argc, argv, "--reps");
  const std::string calls = take_flag(argc, argv, "--calls");
  const std::string count = take_flag(argc, argv, "--count");
  const int steps = steps_flag.empty() ? 1000000 : std::stoi(steps_flag);
  if (!reps.empty()) repetitions = std::max(1, std::stoi(reps));
  const bool z3 = side == "z3c";
  if (!z3 && !side.empty() && side != "engine") {
    std::fprintf(stderr, "unknown side %s (engine or z3c)\n", side.c_str());
    return 2;
  }
  if (!calls.empty()) {
    const long n = count.empty() ? 1 : std::stol(count);
    const int rc = z3 ? z3_calls(calls, n) : engine_calls(calls, n);
    if (rc == 2) std::fprintf(stderr, "unknown call %s\n", calls.c_str());
    return rc;
  }
  if (!trial.empty())
    return z3 ? z3_term_trial(trial, steps, out) : engine_term_trial(trial, steps, out);
  // Memory and teardown are measured on the and chain alone.
  if (!memory.empty() && memory != "and") {
    std::fprintf(stderr, "the memory trial builds the and chain only\n");
    return 2;
  }
  if (!memory.empty()) return z3 ? z3_memory_trial(steps, out) : engine_memory_trial(steps, out);

  const std::vector<Problem> all = read_problems(problems);
  register_side(engine_side(), all);
  register_side(z3_side(), all);
  benchmark::Initialize(&argc, argv);
  TsvReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!out.empty() && !write_rows(out, reporter)) return 1;
  return reporter.failed.empty() ? 0 : 1;
}
