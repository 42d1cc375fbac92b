// Raw Z3 through its C API, called the way a binding calls it: a reference-counted context,
// the error code read back after every call and every result kept by Z3_inc_ref. Each
// benchmark does the Z3 work of the engine's benchmark of the same name, so the gap between
// the two is what the engine adds.
#include <z3.h>

#include <cstdlib>
#include <tuple>

#include "bench_support.h"

namespace qbbench {
namespace {

// Returning normally matters: Z3's default handler ends the process, whereas with this one a
// failed call returns and its code can be read with Z3_get_error_code.
void ignore_error(Z3_context, Z3_error_code) {}

// What the engine's contexts are made with.
Z3_context fresh_context() {
  Z3_config cfg = Z3_mk_config();
  Z3_set_param_value(cfg, "model", "true");
  // In a context of this kind Z3 may reclaim a result at a later call unless the caller holds a
  // reference, which is why Binding::keep exists.
  Z3_context z = Z3_mk_context_rc(cfg);
  // The configuration is only read while the context is made, so it can go at once.
  Z3_del_config(cfg);
  Z3_set_error_handler(z, ignore_error);
  return z;
}

// One binding's view of a context. `kept`, when given, lists every reference taken, so that
// teardown can give them back before deleting the context as the engine does.
struct Binding {
  Z3_context z;
  std::vector<Z3_ast> *kept = nullptr;
  // Sticky: once set it is never cleared, so a benchmark can test it once after many calls.
  bool failed = false;

  template <class T>
  T check(T value) {
    // The argument is evaluated before this body runs, so the code read belongs to the call that
    // produced `value`.
    failed |= Z3_get_error_code(z) != Z3_OK;
    return value;
  }
  // Sorts and declarations are ASTs to Z3's reference counting.
  template <class T>
  T keep(T value) {
    check(value);
    // Null must not reach Z3_inc_ref, so it is recorded as a failure and handed back.
    if (value == nullptr) {
      failed = true;
      return value;
    }
    Z3_ast a = reinterpret_cast<Z3_ast>(value);
    Z3_inc_ref(z, a);
    // Without a list the references are never given back one by one; they last as long as the
    // context.
    if (kept != nullptr) kept->push_back(a);
    return value;
  }

  // A constant is a function declaration without parameters applied to no arguments. The symbol
  // goes through check only, since symbols are not reference-counted.
  Z3_ast constant(const char *name, Z3_sort sort) {
    Z3_symbol s = check(Z3_mk_string_symbol(z, name));
    Z3_func_decl d = keep(Z3_mk_func_decl(z, s, 0, nullptr, sort));
    return keep(Z3_mk_app(z, d, 0, nullptr));
  }
  // The engine's msat_get_*_type, msat_declare_function and msat_make_constant.
  Z3_ast bool_constant(const char *name) { return constant(name, keep(Z3_mk_bool_sort(z))); }
  Z3_ast int_constant(const char *name) { return constant(name, keep(Z3_mk_int_sort(z))); }
};

// The raw side of the engine's build(): the same calls per step, the same names.
Z3_ast build(Binding &b, const std::string &shape, int steps) {
  // Shape "and" nests to the left, so 2 steps give and(and(b0, b1), b2). "plus" nests sums the
  // same way from x0, and any other shape builds a chain of comparisons.
  char name[32];
  if (shape == "and") {
    Z3_ast acc = b.bool_constant("b0");
    for (int i = 1; i <= steps; ++i) {
      step_name(name, 'b', i);
      Z3_ast args[2] = {acc, b.bool_constant(name)};
      acc = b.keep(Z3_mk_and(b.z, 2, args));
    }
    return acc;
  }
  Z3_ast prev = b.int_constant("x0");
  Z3_ast last = prev;
  for (int i = 1; i <= steps; ++i) {
    step_name(name, 'x', i);
    Z3_ast c = b.int_constant(name);
    if (shape == "plus") {
      Z3_ast args[2] = {prev, c};
      prev = b.keep(Z3_mk_add(b.z, 2, args));
      last = prev;
    } else {
      // Each step compares neighbours, so 2 steps make x0 <= x1 and x1 <= x2. The comparisons are
      // not joined, and only the last one is returned.
      last = b.keep(Z3_mk_le(b.z, prev, c));
      prev = c;
    }
  }
  return last;
}

// References go back in reverse order of taking, and before the context is deleted, since
// Z3_dec_ref needs it alive. The binding must not be used afterwards.
void release_and_delete(Binding &b) {
  if (b.kept != nullptr)
    for (auto it = b.kept->rbegin(); it != b.kept->rend(); ++it) Z3_dec_ref(b.z, *it);
  Z3_del_context(b.z);
}

// One context for the handle-only calls, made on first use and kept for the run.
struct HandleFixture {
  // Initialised before the constructor body, which builds all the terms through it. A failure
  // there stays in `failed` and makes every later handle_loop skip.
  Binding b{fresh_context()};
  Z3_ast a, c, conj, x, y;
  HandleFixture() {
    a = b.bool_constant("a");
    // The member is `c` because `b` is already the binding; the Z3 constant itself is named "b".
    c = b.bool_constant("b");
    Z3_ast args[2] = {a, c};
    conj = b.keep(Z3_mk_and(b.z, 2, args));
    Z3_sort bv = b.keep(Z3_mk_bv_sort(b.z, 32));
    x = b.constant("x", bv);
    y = b.constant("y", bv);
  }
};

HandleFixture &handles() {
  // Built on the first call and shared by all callers, so references taken by one benchmark add up
  // on the same context.
  static HandleFixture f;
  return f;
}

// The handle-only calls as a binding makes them, one call on the fixture each: timed by Google
// Benchmark, counted under valgrind by z3_calls.
Z3_ast make_true(HandleFixture &f) { return f.b.keep(Z3_mk_true(f.b.z)); }
Z3_ast make_and(HandleFixture &f) {
  Z3_ast args[2] = {f.a, f.c};
  return f.b.keep(Z3_mk_and(f.b.z, 2, args));
}
Z3_ast make_bv_plus(HandleFixture &f) { return f.b.keep(Z3_mk_bvadd(f.b.z, f.x, f.y)); }
bool term_is_and(HandleFixture &f) {
  Binding &b = f.b;
  if (!b.check(Z3_is_app(b.z, f.conj))) return false;
  Z3_func_decl d = b.check(Z3_get_app_decl(b.z, b.check(Z3_to_app(b.z, f.conj))));
  return b.check(Z3_get_decl_kind(b.z, d)) == Z3_OP_AND;
}
Z3_ast term_get_arg(HandleFixture &f) {
  Binding &b = f.b;
  return b.keep(Z3_get_app_arg(b.z, b.check(Z3_to_app(b.z, f.conj)), 1));
}
unsigned term_arity(HandleFixture &f) {
  Binding &b = f.b;
  return b.check(Z3_get_app_num_args(b.z, b.check(Z3_to_app(b.z, f.conj))));
}
Z3_sort get_bool_type(HandleFixture &f) { return f.b.keep(Z3_mk_bool_sort(f.b.z)); }

// Runs one call per iteration; fails the benchmark when any call reported an error.
template <auto Call>
void BM_handle(benchmark::State &state) {
  HandleFixture &f = handles();
  if (f.b.failed) {
    state.SkipWithError("Z3 could not make the fixture");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Call(f));
  if (f.b.failed) state.SkipWithError("a Z3 call failed");
}

template <auto Call>
int counted(long n) {
  HandleFixture &f = handles();
  for (long i = 0; i < n && !f.b.failed; ++i) benchmark::DoNotOptimize(Call(f));
  return f.b.failed ? 1 : 0;
}

// A solver kept by reference, on a context of its own.
struct Solving {
  Binding b{fresh_context()};
  Z3_solver s;
  Solving() {
    // A new solver starts without a reference, so one is taken right away, before another call
    // could reclaim it.
    s = b.check(Z3_mk_solver(b.z));
    if (s != nullptr)
      Z3_solver_inc_ref(b.z, s);
    else
      b.failed = true;
  }
  ~Solving() {
    // The solver has to be released while its context still exists.
    if (s != nullptr) Z3_solver_dec_ref(b.z, s);
    Z3_del_context(b.z);
  }
  // A copy would release the solver and delete the context a second time.
  Solving(const Solving &) = delete;
  Solving &operator=(const Solving &) = delete;
  void add(Z3_ast f) {
    // The call returns nothing that check could wrap, so the error code is read directly.
    Z3_solver_assert(b.z, s, f);
    b.failed |= Z3_get_error_code(b.z) != Z3_OK;
  }
  // With no assumptions this is a plain check; otherwise the assumptions hold for this one call
  // and leave the solver's assertions unchanged.
  Z3_lbool check(unsigned n = 0, const Z3_ast *assumptions = nullptr) {
    return b.check(n == 0 ? Z3_solver_check(b.z, s)
                          : Z3_solver_check_assumptions(b.z, s, n, assumptions));
  }
};

// A solver where x = 42 has been checked, and its model, kept by reference.
struct ModelFixture {
  Solving sv;
  Z3_ast x = sv.b.int_constant("x");
  Z3_model m = nullptr;
  ModelFixture() {
    Binding &b = sv.b;
    sv.add(b.keep(Z3_mk_eq(b.z, x, b.keep(Z3_mk_int(b.z, 42, b.keep(Z3_mk_int_sort(b.z)))))));
    m = sv.check() == Z3_L_TRUE ? b.check(Z3_solver_get_model(b.z, sv.s)) : nullptr;
    if (m != nullptr) Z3_model_inc_ref(b.z, m);
  }
  ~ModelFixture() {
    if (m != nullptr) Z3_model_dec_ref(sv.b.z, m);
  }
  ModelFixture(const ModelFixture &) = delete;
  ModelFixture &operator=(const ModelFixture &) = delete;
  bool ok() const { return m != nullptr && !sv.b.failed; }
  Z3_ast value() {
    Z3_ast v = nullptr;
    sv.b.check(Z3_model_eval(sv.b.z, m, x, true, &v));
    return sv.b.keep(v);
  }
};

void BM_model_value(benchmark::State &state) {
  ModelFixture mf;
  if (!mf.ok()) {
    state.SkipWithError("x = 42 has no model");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(mf.value());
  if (mf.sv.b.failed) state.SkipWithError("a Z3 call failed");
}

// n Boolean constants p0 .. p(n-1) on a solver's context.
std::vector<Z3_ast> atoms(Binding &b, int n) {
  std::vector<Z3_ast> terms;
  terms.reserve(n);
  for (int i = 0; i < n; ++i) terms.push_back(b.bool_constant(("p" + std::to_string(i)).c_str()));
  return terms;
}

void BM_solve_with_assumptions(benchmark::State &state) {
  Solving sv;
  const std::vector<Z3_ast> lits = atoms(sv.b, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Nothing is asserted and the assumptions are distinct positive atoms, so any answer but true
    // is an error. The same solver serves all iterations.
    if (sv.check(static_cast<unsigned>(lits.size()), lits.data()) != Z3_L_TRUE || sv.b.failed) {
      state.SkipWithError("the assumptions alone should be satisfiable");
      return;
    }
  }
}

// A function of n Boolean parameters and n atoms to apply it to.
struct Application {
  Solving sv;
  std::vector<Z3_ast> args;
  Z3_func_decl f = nullptr;
  explicit Application(int n) : args(atoms(sv.b, n)) {
    Binding &b = sv.b;
    Z3_sort boolean = b.keep(Z3_mk_bool_sort(b.z));
    const std::vector<Z3_sort> domain(n, boolean);
    f = b.keep(Z3_mk_func_decl(b.z, b.check(Z3_mk_string_symbol(b.z, "f")),
                               static_cast<unsigned>(n), domain.data(), boolean));
  }
  Z3_ast apply() {
    return sv.b.keep(Z3_mk_app(sv.b.z, f, static_cast<unsigned>(args.size()), args.data()));
  }
};

void BM_make_term(benchmark::State &state) {
  Application app(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(app.apply());
    if (app.sv.b.failed) {
      state.SkipWithError("Z3_mk_app failed");
      return;
    }
  }
}

// The assertions back as an array the caller owns, each element kept.
void BM_get_asserted_formulas(benchmark::State &state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  Solving sv;
  Binding &b = sv.b;
  for (Z3_ast t : atoms(b, static_cast<int>(n))) sv.add(t);
  for (auto _ : state) {
    Z3_ast_vector v = b.check(Z3_solver_get_assertions(b.z, sv.s));
    if (v == nullptr) break;
    Z3_ast_vector_inc_ref(b.z, v);
    const unsigned got = b.check(Z3_ast_vector_size(b.z, v));
    // Asks for at least one element, because malloc(0) may return null.
    auto *out = static_cast<Z3_ast *>(std::malloc(sizeof(Z3_ast) * (got > 0 ? got : 1)));
    for (unsigned i = 0; i < got; ++i) out[i] = b.keep(Z3_ast_vector_get(b.z, v, i));
    // The vector can go before the array is used, since keep took a reference to each element.
    // Freeing the array later does not give those references back.
    Z3_ast_vector_dec_ref(b.z, v);
    benchmark::DoNotOptimize(out);
    std::free(out);
    if (got != n || b.failed) {
      state.SkipWithError("wrong assertions");
      return;
    }
  }
}

// The engine's all-SAT search on raw Z3: one check under assumptions per model, flipping one
// atom at a time below each model found, with a C callback per model.
int count_model(const Z3_ast *, unsigned, long *models) {
  ++*models;
  // Nonzero lets the search go on; 0 would make `report` return false and end all_sat.
  return 1;
}

// Returns the number of models reported, or -1 when a check is undecided. Each atom has to be a
// Boolean constant, because its value is looked up by declaration in the model.
long all_sat(Solving &sv, const std::vector<Z3_ast> &atoms_in, long *models) {
  Binding &b = sv.b;
  const std::size_t n = atoms_in.size();
  std::vector<Z3_ast> pos(atoms_in), neg(n), reported(n);
  std::vector<Z3_func_decl> decls(n);
  for (std::size_t i = 0; i < n; ++i) {
    neg[i] = b.keep(Z3_mk_not(b.z, pos[i]));
    decls[i] = b.check(Z3_get_app_decl(b.z, b.check(Z3_to_app(b.z, pos[i]))));
  }
  std::vector<Z3_ast> assumptions;
  assumptions.reserve(n);
  // rows[d] holds the atoms' values in the model at depth d of the search and is overwritten when
  // another branch reaches that depth.
  std::vector<std::vector<char>> rows;
  auto read_model = [&](std::size_t depth) {
    if (rows.size() <= depth) rows.emplace_back(n);
    Z3_model m = b.check(Z3_solver_get_model(b.z, sv.s));
    if (m == nullptr) return false;
    Z3_model_inc_ref(b.z, m);
    for (std::size_t j = 0; j < n; ++j) {
      Z3_ast v = b.check(Z3_model_get_const_interp(b.z, m, decls[j]));
      // An atom the model gives no value is read as false, so every row assigns all n atoms.
      rows[depth][j] = v != nullptr && b.check(Z3_get_bool_value(b.z, v)) == Z3_L_TRUE;
    }
    Z3_model_dec_ref(b.z, m);
    return true;
  };
  long count = 0;
  auto report = [&](std::size_t depth) {
    for (std::size_t j = 0; j < n; ++j) reported[j] = rows[depth][j] ? pos[j] : neg[j];
    ++count;
    return count_model(reported.data(), static_cast<unsigned>(n), models) != 0;
  };
  if (sv.check() != Z3_L_TRUE || !read_model(0) || !report(0)) return count;
  // next[d] is the atom to flip next below the model at depth d. Its length is the current depth
  // plus one, and the search ends when it is empty.
  std::vector<std::size_t> next{0};
  while (!next.empty()) {
    const std::size_t depth = next.size() - 1;
    // Advanced before anything is pushed, so returning to this depth continues with the following
    // atom.
    const std::size_t i = next[depth]++;
    if (i >= n) {
      next.pop_back();
      continue;
    }
    // This reference is good only until read_model, which may grow `rows` and move its elements.
    const std::vector<char> &row = rows[depth];
    assumptions.clear();
    for (std::size_t j = 0; j < i; ++j) assumptions.push_back(row[j] ? pos[j] : neg[j]);
    // Atoms before i keep the row's values and atom i is flipped, so the branches below one model
    // exclude each other and no model comes twice. From 00 with n = 2, flipping p0 may give 10,
    // then 11 below it; back at the top, flipping p1 gives 01, four in all.
    assumptions.push_back(row[i] ? neg[i] : pos[i]);
    const Z3_lbool r = sv.check(static_cast<unsigned>(assumptions.size()), assumptions.data());
    if (r == Z3_L_UNDEF) return -1;
    if (r == Z3_L_FALSE) continue;
    if (!read_model(depth + 1) || !report(depth + 1)) return count;
    // Atoms up to i are fixed in this branch, so flipping below the new model starts at i + 1.
    next.push_back(i + 1);
  }
  return count;
}

void BM_all_sat(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new context for each iteration keeps earlier searches from speeding up this one; making it
    // and the atoms is outside the measured time.
    Solving sv;
    const std::vector<Z3_ast> lits = atoms(sv.b, n);
    long models = 0;
    auto t0 = std::chrono::steady_clock::now();
    const long answer = all_sat(sv, lits, &models);
    state.SetIterationTime(seconds_since(t0));
    // With nothing asserted every assignment is a model, so 3 atoms must give 8, both by the
    // returned count and by the callback's.
    if (answer != (1L << n) || models != (1L << n) || sv.b.failed) {
      state.SkipWithError("wrong number of models");
      return;
    }
  }
}

void BM_solve(benchmark::State &state, std::string text, bool sat) {
  for (auto _ : state) {
    // The problem is parsed again into a new context each time, so nothing learnt carries over.
    // Only the check is timed.
    Solving sv;
    Binding &b = sv.b;
    Z3_ast_vector v = b.check(
        Z3_parse_smtlib2_string(b.z, text.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr));
    if (v == nullptr || b.failed) {
      state.SkipWithError("could not read the problem");
      return;
    }
    Z3_ast_vector_inc_ref(b.z, v);
    const unsigned size = Z3_ast_vector_size(b.z, v);
    for (unsigned i = 0; i < size; ++i) sv.add(Z3_ast_vector_get(b.z, v, i));
    // The formulas are not kept one by one: the vector holds them until the solver has them all,
    // so it must not be released earlier.
    Z3_ast_vector_dec_ref(b.z, v);
    auto t0 = std::chrono::steady_clock::now();
    const Z3_lbool r = sv.check();
    state.SetIterationTime(seconds_since(t0));
    // An undecided answer matches neither expectation and is reported as an error.
    if (r != (sat ? Z3_L_TRUE : Z3_L_FALSE) || b.failed) {
      state.SkipWithError("unexpected answer");
      return;
    }
  }
}

}  // namespace

int z3_term_trial(const std::string &shape, int steps, const std::string &out) {
  std::vector<Z3_ast> kept;
  // With `kept` set, the measured time also includes recording each reference in the list.
  Binding b{fresh_context(), &kept};
  auto t0 = std::chrono::steady_clock::now();
  build(b, shape, steps);
  const double seconds = seconds_since(t0);
  if (b.failed) return 1;
  return append_term_trial(out, shape, steps, "z3c", seconds) ? 0 : 1;
}

namespace {

int model_values(long n) {
  ModelFixture mf;
  for (long i = 0; i < n && mf.ok(); ++i) benchmark::DoNotOptimize(mf.value());
  return mf.ok() ? 0 : 1;
}

int applications(long n) {
  Application app(1000);
  for (long i = 0; i < n && !app.sv.b.failed; ++i) benchmark::DoNotOptimize(app.apply());
  return app.sv.b.failed ? 1 : 0;
}

}  // namespace

int z3_calls(const std::string &call, long n) {
  static constexpr CountedCalls calls = {
      counted<make_true>,     counted<make_and>,     counted<make_bv_plus>,
      counted<term_is_and>,   counted<term_get_arg>, counted<term_arity>,
      counted<get_bool_type>, model_values,          applications};
  return run_counted(calls, call, n);
}

int z3_memory_trial(int steps, const std::string &out) {
  std::vector<Z3_ast> kept;
  Binding b{fresh_context(), &kept};
  // A small build comes first, so the context and its first terms are already counted in `before`.
  build(b, "and", 10);
  const long before = resident_kb();
  build(b, "and", steps);
  const long after = resident_kb();
  // A negative reading means the memory could not be measured, so no line is written.
  if (b.failed || before < 0 || after < 0) return 1;
  auto t0 = std::chrono::steady_clock::now();
  // Runs after both memory readings, so the teardown is timed without affecting them.
  release_and_delete(b);
  return append_memory_trial(out, steps, "z3c", before, after, seconds_since(t0)) ? 0 : 1;
}

Side z3_side() {
  return {
      "z3c/",
      {BM_handle<make_true>, BM_handle<make_and>, BM_handle<make_bv_plus>, BM_handle<term_is_and>,
       BM_handle<term_get_arg>, BM_handle<term_arity>, BM_handle<get_bool_type>, BM_model_value},
      BM_solve_with_assumptions,
      BM_make_term,
      BM_get_asserted_formulas,
      BM_all_sat,
      BM_solve};
}

}  // namespace qbbench
