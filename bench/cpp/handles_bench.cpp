// The engine's handle costs side by side with Z3's C API used as a binding uses it (each kept
// result referenced, the error code read after each call). Prints one line per measure:
// name, engine, raw Z3, ratio.
//
//   handles_bench [STEPS]      (STEPS defaults to 10^6; the deep-formula lines use STEPS/100 and
//   STEPS/10)
//
// Built by hand against a build tree:
//   g++ -O2 -std=c++20 -Imathsat/include bench/cpp/handles_bench.cpp -Lbuild/lib -lmathsat -lz3
#include <sys/wait.h>
#include <unistd.h>
#include <z3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mathsat.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Nanoseconds per call of body, the best of several rounds.
double ns_per_call(const std::function<void(long)> &body, long calls = 2000000) {
  // Starts above any real time, so the first round replaces it. The body runs its own loop, which
  // spreads the cost of the std::function call over all its calls: 0.1 s for 2000000 calls gives
  // 50 ns.
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    auto t0 = clock_type::now();
    body(calls);
    best = std::min(best, seconds_since(t0) * 1e9 / static_cast<double>(calls));
  }
  return best;
}

// The ratio is engine over raw Z3, so a value below 1 means the engine took less. Flushing here
// also leaves nothing in the buffer for a later fork to copy, which a child's own flush would
// print a second time.
void row(const char *name, double engine, double raw, const char *unit) {
  std::printf("%-34s %10.2f %10.2f %6.2fx  %s\n", name, engine, raw, engine / raw, unit);
  std::fflush(stdout);
}

// Volatile makes each store observable, so the compiler must produce the results that the timing
// loops write here.
volatile std::uintptr_t sink;

void ok(Z3_context z) {
  if (Z3_get_error_code(z) != Z3_OK) std::abort();
}
Z3_context raw_context() {
  Z3_config cfg = Z3_mk_config();
  Z3_set_param_value(cfg, "model", "true");
  // A context made with the _rc variant leaves reference counting of terms to the caller, which is
  // why results go through kept.
  Z3_context z = Z3_mk_context_rc(cfg);
  Z3_del_config(cfg);
  return z;
}
// What a binding does with a result it keeps: check, reference.
Z3_ast kept(Z3_context z, Z3_ast a) {
  // The error code is read first, since a failed call has no result to reference. The reference
  // must be taken before further calls, which may let go of an unreferenced result.
  ok(z);
  Z3_inc_ref(z, a);
  return a;
}

msat_env engine_env(bool models) {
  msat_config cfg = msat_create_config();
  if (models) msat_set_option(cfg, "model_generation", "true");
  msat_env e = msat_create_env(cfg);
  msat_destroy_config(cfg);
  return e;
}
msat_term engine_const(msat_env e, const char *name, msat_type t) {
  return msat_make_constant(e, msat_declare_function(e, name, t));
}
Z3_ast raw_const(Z3_context z, const char *name, Z3_sort s) {
  Z3_symbol sym = Z3_mk_string_symbol(z, name);
  ok(z);
  return kept(z, Z3_mk_const(z, sym, s));
}

// Builds the conjunction b0 & b1 & ... & b_steps, one fresh constant per step.
msat_term engine_steps(msat_env e, long steps) {
  char name[32];
  msat_type b = msat_get_bool_type(e);
  msat_term acc = engine_const(e, "b0", b);
  for (long i = 1; i <= steps; ++i) {
    std::snprintf(name, sizeof name, "b%ld", i);
    acc = msat_make_and(e, acc, engine_const(e, name, b));
  }
  return acc;
}
// The references a binding holds, released newest first when its objects go.
std::vector<Z3_ast> raw_steps(Z3_context z, long steps) {
  char name[32];
  std::vector<Z3_ast> held;
  Z3_sort b = Z3_mk_bool_sort(z);
  // The sort is referenced as a term and stored first, so a newest-first release lets it go last,
  // after the constants that use it.
  Z3_inc_ref(z, Z3_sort_to_ast(z, b));
  held.push_back(Z3_sort_to_ast(z, b));
  Z3_ast acc = raw_const(z, "b0", b);
  held.push_back(acc);
  for (long i = 1; i <= steps; ++i) {
    std::snprintf(name, sizeof name, "b%ld", i);
    Z3_ast c = raw_const(z, name, b);
    Z3_ast args[2] = {acc, c};
    // Both arguments are already referenced, and the new conjunction gets a reference of its own.
    // With steps = 1 the list ends as sort, b0, b1, b0 & b1, which is 2 + 2 * steps entries.
    acc = kept(z, Z3_mk_and(z, 2, args));
    held.push_back(c);
    held.push_back(acc);
  }
  return held;
}

// The number follows the six characters of "VmRSS:", and atol skips the blanks before it. The
// answer stays -1 if the file cannot be opened or has no such line.
long resident_kib() {
  FILE *f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  if (f != nullptr) std::fclose(f);
  return kib;
}

// Builds (steps of it) and tears down, timing each, with the memory the building took: prints
// the side's line and answers ns per step and the teardown in seconds. Both sides go
// through here so that they are measured alike.
template <class Build, class Teardown>
std::pair<double, double> build_and_teardown(const char *side, long steps, Build &&build,
                                             Teardown &&teardown) {
  long before = resident_kib();
  auto t0 = clock_type::now();
  build();
  double built = seconds_since(t0);
  long after = resident_kib();
  auto t1 = clock_type::now();
  teardown();
  double torn_down = seconds_since(t1);
  std::printf("  %s: build %.3f s, teardown %.3f s, resident +%ld MiB\n", side, built, torn_down,
              (after - before) / 1024);
  std::fflush(stdout);
  return {built * 1e9 / static_cast<double>(steps), torn_down};
}

// Runs job in a child process and answers the two numbers it writes back.
std::pair<double, double> in_child(const std::function<std::pair<double, double>()> &job) {
  int fd[2];
  if (pipe(fd) != 0) std::abort();
  pid_t pid = fork();
  // The child starts with a copy of the parent's memory, so job can use what it captured by
  // reference, and what it builds or frees does not touch the parent.
  if (pid == 0) {
    auto r = job();
    if (write(fd[1], &r, sizeof r) != sizeof r) _exit(1);
    // _exit skips the flushing of stdio and the exit handlers, so a job that prints has to flush
    // its own output.
    _exit(0);
  }
  std::pair<double, double> r{-1, -1};
  if (read(fd[0], &r, sizeof r) != sizeof r) r = {-1, -1};
  waitpid(pid, nullptr, 0);
  close(fd[0]);
  close(fd[1]);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  const long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::printf("%-34s %10s %10s %7s\n", "measure", "engine", "raw Z3", "ratio");

  msat_env e = engine_env(true);
  msat_type eb = msat_get_bool_type(e);
  msat_term ea = engine_const(e, "a", eb), eb2 = engine_const(e, "b", eb);
  msat_term econj = msat_make_and(e, ea, eb2);
  Z3_context z = raw_context();
  Z3_sort zb = Z3_mk_bool_sort(z);
  Z3_ast za = raw_const(z, "a", zb), zb2 = raw_const(z, "b", zb);
  Z3_ast zargs[2] = {za, zb2};
  Z3_ast zconj = kept(z, Z3_mk_and(z, 2, zargs));

  row("make_and of two terms, ns", ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) sink = (std::uintptr_t)msat_make_and(e, ea, eb2).repr;
      }),
      ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) {
          Z3_ast r = kept(z, Z3_mk_and(z, 2, zargs));
          Z3_dec_ref(z, r);
          sink = (std::uintptr_t)r;
        }
      }),
      "");
  row("term_arity, ns", ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) sink = msat_term_arity(econj);
      }),
      ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) {
          sink = Z3_get_app_num_args(z, Z3_to_app(z, zconj));
          ok(z);
        }
      }),
      "");
  row("term_get_arg, ns", ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) sink = (std::uintptr_t)msat_term_get_arg(econj, 1).repr;
      }),
      ns_per_call([&](long n) {
        for (long i = 0; i < n; ++i) {
          Z3_ast r = kept(z, Z3_get_app_arg(z, Z3_to_app(z, zconj), 1));
          Z3_dec_ref(z, r);
          sink = (std::uintptr_t)r;
        }
      }),
      "");

  // An n-ary application over 1000 Boolean arguments.
  {
    const unsigned k = 1000;
    std::vector<msat_type> edom(k, eb);
    msat_decl ef = msat_declare_function(e, "f", msat_get_function_type(e, edom.data(), k, eb));
    std::vector<msat_term> eargs;
    std::vector<Z3_sort> zdom(k, zb);
    Z3_func_decl zf = Z3_mk_func_decl(z, Z3_mk_string_symbol(z, "f"), k, zdom.data(), zb);
    Z3_inc_ref(z, Z3_func_decl_to_ast(z, zf));
    std::vector<Z3_ast> zs;
    for (unsigned i = 0; i < k; ++i) {
      std::string name = "p" + std::to_string(i);
      eargs.push_back(engine_const(e, name.c_str(), eb));
      zs.push_back(raw_const(z, name.c_str(), zb));
    }
    row("make_term, 1000 arguments, ns/arg",
        ns_per_call(
            [&](long n) {
              for (long i = 0; i < n; ++i)
                sink = (std::uintptr_t)msat_make_term(e, ef, eargs.data()).repr;
            },
            20000) /
            k,
        ns_per_call(
            [&](long n) {
              for (long i = 0; i < n; ++i) {
                Z3_ast r = kept(z, Z3_mk_app(z, zf, k, zs.data()));
                Z3_dec_ref(z, r);
                sink = (std::uintptr_t)r;
              }
            },
            20000) /
            k,
        "");
  }

  // The value of an Int in a model.
  {
    msat_term ex = engine_const(e, "x", msat_get_integer_type(e));
    msat_assert_formula(e, msat_make_leq(e, msat_make_number(e, "7"), ex));
    if (msat_solve(e) != MSAT_SAT) std::abort();
    Z3_ast zx = raw_const(z, "x", Z3_mk_int_sort(z));
    Z3_solver s = Z3_mk_solver(z);
    Z3_solver_inc_ref(z, s);
    Z3_ast seven = kept(z, Z3_mk_int(z, 7, Z3_mk_int_sort(z)));
    Z3_solver_assert(z, s, kept(z, Z3_mk_le(z, seven, zx)));
    if (Z3_solver_check(z, s) != Z3_L_TRUE) std::abort();
    Z3_model m = Z3_solver_get_model(z, s);
    Z3_model_inc_ref(z, m);
    row("model value of an Int, ns",
        ns_per_call(
            [&](long n) {
              for (long i = 0; i < n; ++i) sink = (std::uintptr_t)msat_get_model_value(e, ex).repr;
            },
            200000),
        ns_per_call(
            [&](long n) {
              for (long i = 0; i < n; ++i) {
                Z3_ast v = nullptr;
                Z3_model_eval(z, m, zx, true, &v);
                kept(z, v);
                Z3_dec_ref(z, v);
                sink = (std::uintptr_t)v;
              }
            },
            200000),
        "");
  }

  // Building, teardown and memory: each side in a process of its own.
  auto engine_build = in_child([&] {
    msat_env f = engine_env(false);
    return build_and_teardown(
        "engine", steps, [&] { engine_steps(f, steps); }, [&] { msat_destroy_env(f); });
  });
  auto raw_build = in_child([&] {
    Z3_context y = raw_context();
    std::vector<Z3_ast> held;
    return build_and_teardown(
        "raw Z3", steps, [&] { held = raw_steps(y, steps); },
        [&] {
          for (auto it = held.rbegin(); it != held.rend(); ++it) Z3_dec_ref(y, *it);
          Z3_del_context(y);
        });
  });
  row("step (constant + and), ns", engine_build.first, raw_build.first, "");
  row("teardown after the steps, s", engine_build.second, raw_build.second, "");

  // A formula nested steps/10 deep through not/or: the cost per level must not grow.
  for (long depth : {steps / 100, steps / 10}) {
    auto deep = in_child([&] {
      msat_env f = engine_env(false);
      msat_type b = msat_get_bool_type(f);
      msat_term p = engine_const(f, "p", b), acc = engine_const(f, "q", b);
      auto t0 = clock_type::now();
      for (long i = 0; i < depth; ++i) acc = msat_make_not(f, msat_make_or(f, acc, p));
      double s = seconds_since(t0);
      if (MSAT_ERROR_TERM(acc)) std::abort();
      return std::pair<double, double>{s * 1e9 / depth, 0};
    });
    std::printf("%-34s %10.2f  (depth %ld, ns per level)\n", "deep not/or nesting", deep.first,
                depth);
  }
  return 0;
}
