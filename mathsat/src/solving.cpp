// The solver of an environment: assertion stack, checks and the termination test's worker.
#include <chrono>
#include <cstdlib>
#include <unordered_set>

#include "solving_internal.h"
#include "subterms.h"

namespace msat_engine {

namespace {

// Drops the proxies made above the given depth. One made with two backtrack points open has depth
// 2, so popping down to 1 removes it along with its definition, while a proxy of depth 1 or 0
// stays usable.
void release_proxies_above(SolverState &st, std::size_t depth) {
  std::erase_if(st.proxies, [depth](const auto &entry) { return entry.second.depth > depth; });
}

// Options of the environment that reach its Z3 solvers.
void apply_options(Env &env, Z3_solver s) {
  // Without a seed option the solver keeps Z3's own default.
  auto seed = env.options.find("random_seed");
  if (seed == env.options.end()) return;
  Z3_context z = env.z();
  z3_ref<Z3_params> p(z, Z3_mk_params(z));
  // strtoul reads the leading digits only: "12abc" gives 12, and text without digits gives 0.
  Z3_params_set_uint(z, p, Z3_mk_string_symbol(z, "random_seed"),
                     static_cast<unsigned>(std::strtoul(seed->second.c_str(), nullptr, 10)));
  Z3_solver_set_params(z, s, p);
  check_z3(z);
}

// Copies the text at once because Z3 owns the returned buffer and may reuse it on a later call.
std::string sort_text(Z3_context z, Z3_ast a) {
  const char *s = Z3_sort_to_string(z, Z3_get_sort(z, a));
  return s != nullptr ? std::string(s) : std::string("?");
}

// The constants true and false are applications without arguments too, but their declaration kinds
// are not uninterpreted, so they don't count. The kind test must come before Z3_to_app.
bool is_bool_constant(Z3_context z, Z3_ast a) {
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_app app = Z3_to_app(z, a);
  return Z3_get_app_num_args(z, app) == 0 &&
         Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) == Z3_OP_UNINTERPRETED &&
         Z3_get_sort_kind(z, Z3_get_sort(z, a)) == Z3_BOOL_SORT;
}

// Z3 takes literals as assumptions: a Boolean constant or its negation.
bool is_literal(Z3_context z, Z3_ast a) {
  if (is_bool_constant(z, a)) return true;
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_app app = Z3_to_app(z, a);
  // Looks under one negation only: not p is a literal, while not (not p) is none and gets a proxy.
  return Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) == Z3_OP_NOT &&
         is_bool_constant(z, Z3_get_app_arg(z, app, 0));
}

// Gives the literal that stands for a in a check: a itself if it is one, the proxy it already has,
// or a fresh p with p => a. One direction is enough, since assuming p forces a, and in a check
// that does not assume p, p can be false and leaves a free.
Z3_ast assumption_literal(Env &env, Z3_ast a, bool floating_point) {
  Z3_context z = env.z();
  SolverState &st = env.solving;
  if (is_literal(z, a)) return a;
  // A repeated assumption, in this check or a later one, gets the same literal while its proxy
  // lives, so no second definition is needed.
  auto it = st.proxies.find(a);
  if (it != st.proxies.end()) return it->second.literal;
  Ref p = fresh_bool(z, "quiltbind.assume");
  // A floating-point definition stays out of the environment's solver, and the CheckRunner
  // constructor adds it to a solver of its own. With proof generation on, nothing is kept apart.
  const bool apart = floating_point && !env.ctx->proof_generation;
  if (!apart) {
    Ref definition(z, Z3_mk_implies(z, p, a));
    check_z3(z);
    Z3_solver_assert(z, st.solver, definition);
    check_z3(z);
  }
  // The map keeps a reference to the assumption because the key is its address: if the term were
  // freed, Z3 could give that address to a different term. The depth is the number of frames now
  // open, which decides the pop that removes the entry.
  st.proxies.emplace(a, AssumptionProxy{Ref(z, a), p, st.frames.size(), apart});
  return p;
}

// Tried in this order by start_worker until a thread starts. The second is 256 MiB, and 0 leaves
// the system's default size.
constexpr std::size_t worker_stack_sizes[] = {deep::helper_stack, std::size_t{256} << 20, 0};

}  // namespace

// Only the exact text "true" switches an option on. A missing option, "1" and "True" all count as
// off.
bool option_on(const Env &env, const char *name) {
  auto it = env.options.find(name);
  return it != env.options.end() && it->second == "true";
}

// Makes the solver on first use. The state is filled in only after each step has succeeded, so a
// failure leaves st.solver null and the next call starts afresh. This function applies the options
// at creation only, not when it returns an existing solver.
Z3_solver ensure_solver(Env &env) {
  SolverState &st = env.solving;
  if (st.solver != nullptr) return st.solver;
  Z3_context z = env.z();
  z3_ref<Z3_solver> s(z, Z3_mk_solver(z));
  check_z3(z);
  if (!s) throw engine_error{"cannot create a Z3 solver"};
  apply_options(env, s);
  st.z = z;
  st.solver = s;
  return s;
}

// Leaves the result at unknown, so a check that is stopped or fails after this call exposes no
// model or core of an earlier one.
void forget_last_check(SolverState &st) {
  st.model.reset();
  st.unsat_core.clear();
  st.unsat_assumptions.clear();
  st.interpolation_core.clear();
  st.last_interpolant.reset();
  st.last_interpolant_groups.clear();
  st.last_result = MSAT_UNKNOWN;
}

// Z3 makes the name unique, so two calls with the same tag give distinct constants.
Ref fresh_bool(Z3_context z, const char *tag) {
  Ref r(z, Z3_mk_fresh_const(z, tag, Z3_mk_bool_sort(z)));
  check_z3(z);
  if (r.get() == nullptr) throw engine_error{"internal error: cannot make a fresh constant"};
  return r;
}

// The context check comes first because a term may only be inspected through the context that made
// it.
bool is_boolean(Env &env, msat_term t, const char *what) {
  require_same_context(env, t, what);
  return Z3_get_sort_kind(env.z(), Z3_get_sort(env.z(), ast_of(t))) == Z3_BOOL_SORT;
}

// Looks at the sort of each subterm, not just the root: a comparison of two floats is itself
// Boolean and shows its nature only in its arguments. Rounding modes count as well.
bool mentions_floating_point(Z3_context z, Z3_ast root) {
  auto floating = [z](Z3_sort s) {
    const Z3_sort_kind k = Z3_get_sort_kind(z, s);
    return k == Z3_FLOATING_POINT_SORT || k == Z3_ROUNDING_MODE_SORT;
  };
  return any_subterm(z, root, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_QUANTIFIER_AST) return floating(Z3_get_sort(z, t));
    // A quantifier is itself Boolean, and a bound variable need not occur in its body, so the
    // bound sorts are asked for directly.
    for (unsigned i = 0, n = Z3_get_quantifier_num_bound(z, t); i < n; ++i)
      if (floating(Z3_get_quantifier_bound_sort(z, t, i))) return true;
    return false;
  });
}

// Relies on the flag stored at assertion time, so the formulas are not walked again for each
// check.
bool asserts_floating_point(const SolverState &st) {
  return std::any_of(st.assertions.begin(), st.assertions.end(),
                     [](const Assertion &a) { return a.floating_point; });
}

// ---- CheckRunner ----

CheckRunner::CheckRunner(Env &env, bool floating_point)
    : env_(env), z_(env.z()), solver_(env.z(), ensure_solver(env)) {
  // The deepest assertion sets the stack a check needs. The caller can raise levels afterwards
  // when its assumptions nest deeper.
  for (const Assertion &a : env.solving.assertions) levels = std::max(levels, a.levels);
  // Proofs come from the environment's solver alone.
  if (!floating_point || env.ctx->proof_generation) return;
  z3_ref<Z3_tactic> tactic(z_, Z3_mk_tactic(z_, "default"));
  check_z3(z_);
  z3_ref<Z3_solver> own(z_, Z3_mk_solver_from_tactic(z_, tactic));
  check_z3(z_);
  if (!own) throw engine_error{"cannot create a Z3 solver"};
  apply_options(env, own);
  // What the environment's solver holds, and what was kept apart from it.
  const SolverState &st = env.solving;
  // Returns the assertions of all backtrack levels as one flat list. The new solver needs no
  // levels of its own, as it serves just this runner.
  z3_ref<Z3_ast_vector> held(z_, Z3_solver_get_assertions(z_, solver_));
  check_z3(z_);
  std::vector<Ref> definitions;
  // A tracked formula goes in as tracker => formula, the same shape the environment's solver uses,
  // so a core from either solver names trackers. An untracked one goes in as it is.
  for (const Assertion &a : st.assertions)
    if (a.kept_apart)
      definitions.emplace_back(z_, a.tracker ? Z3_mk_implies(z_, a.tracker, a.formula) : a.formula);
  for (const auto &[assumption, proxy] : st.proxies)
    if (proxy.kept_apart)
      definitions.emplace_back(z_, Z3_mk_implies(z_, proxy.literal, assumption));
  check_z3(z_);
  with_deep_stack(levels, [&] {
    for (unsigned i = 0, n = Z3_ast_vector_size(z_, held); i < n; ++i)
      Z3_solver_assert(z_, own, Z3_ast_vector_get(z_, held, i));
    for (const Ref &d : definitions) Z3_solver_assert(z_, own, d);
  });
  check_z3(z_);
  // Switched only once everything has been asserted. If a step above throws, the environment's
  // solver and its assertions are as they were.
  solver_ = std::move(own);
  separate_ = true;
}

// Ends the worker and waits for it. The join matters because the worker uses the members of this
// object until it returns; without a started thread there is nothing to join.
CheckRunner::~CheckRunner() {
  if (!started_) return;
  {
    // The flag is set under the mutex so that it can't slip in between the worker's test of the
    // condition and its going to sleep, which would lose the wake-up and hang the join.
    std::lock_guard<std::mutex> lock(mu_);
    quit_.store(true);
  }
  cv_.notify_all();
  pthread_join(thread_, nullptr);
}

namespace {

// Spins up to about 100 microseconds for flag; answers whether it came up.
bool spin_for(const std::atomic<bool> &flag) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  for (unsigned i = 0;; ++i) {
    if (flag.load(std::memory_order_acquire)) return true;
    // The clock is read only on every 64th turn, at i = 63, 127 and so on, to keep the loop cheap.
    // A short wait thus ends without the cost of putting a thread to sleep.
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

// Serves jobs for run_on until told to quit. It spins first, since the next check often follows
// soon, and then sleeps on cv_.
void *CheckRunner::worker_main(void *self) {
  auto *r = static_cast<CheckRunner *>(self);
  for (;;) {
    if (!spin_for(r->has_job_) && !r->quit_.load()) {
      std::unique_lock<std::mutex> lock(r->mu_);
      r->cv_.wait(lock, [r] { return r->has_job_.load() || r->quit_.load(); });
    }
    // Quitting is tested before a job is taken, because either flag can end the wait.
    if (r->quit_.load()) return nullptr;
    // Cleared before the check runs, so that the next job posted is not mistaken for this one.
    r->has_job_.store(false);
    Z3_lbool result =
        Z3_solver_check_assumptions(r->z_, r->job_solver_, r->job_n_, r->job_assumptions_);
    {
      // The result is written before job_done_ is raised, so a caller that sees the flag also sees
      // the result. Holding the mutex keeps the wake-up from being lost while the caller is about
      // to wait.
      std::lock_guard<std::mutex> lock(r->mu_);
      r->job_result_ = result;
      r->job_done_.store(true, std::memory_order_release);
    }
    r->cv_.notify_all();
  }
}

void CheckRunner::start_worker() {
  // Deep formulas make Z3 recurse deeply: reserve a large stack (only touched pages cost).
  for (std::size_t size : worker_stack_sizes) {
    pthread_attr_t attr;
    // A failure with one size is no error yet; the loop goes on to the next.
    if (pthread_attr_init(&attr) != 0) continue;
    bool ok = size == 0 || pthread_attr_setstacksize(&attr, size) == 0;
    if (ok) ok = pthread_create(&thread_, &attr, &CheckRunner::worker_main, this) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
      // Set only when a thread really exists, since the destructor joins on the strength of it.
      started_ = true;
      return;
    }
  }
  throw engine_error{"cannot start a thread for the check"};
}

Z3_lbool CheckRunner::check(const Z3_ast *assumptions, unsigned n, bool *stopped) {
  Z3_lbool r = run_on(solver_, assumptions, n, stopped);
  if (r != Z3_L_UNDEF || *stopped || !separate_) return r;
  // The tactics gave up (some mixes of theories are beyond them): the environment's own
  // solver decides this check and the ones after it.
  solver_.reset(z_, ensure_solver(env_));
  separate_ = false;
  return run_on(solver_, assumptions, n, stopped);
}

// Runs one check. Without a termination test it stays on the calling thread; with one, the worker
// checks while this thread polls. In the second case it does not return before the worker has
// finished the job, so the assumptions array need only live as long as this call.
Z3_lbool CheckRunner::run_on(Z3_solver s, const Z3_ast *assumptions, unsigned n, bool *stopped) {
  *stopped = false;
  msat_termination_test test = env_.solving.stop_test;
  void *data = env_.solving.stop_data;
  if (test == nullptr)
    return with_deep_stack(levels,
                           [&] { return Z3_solver_check_assumptions(z_, s, n, assumptions); });
  // The worker's stack is as large as a helper's: the same depths fit on it.
  if (levels > deep::max_levels) throw engine_error{deep::too_deep_message()};
  // Asked once before any work: if the test already says stop, no thread is started and Z3 is not
  // called.
  if (test(data) != 0) {
    *stopped = true;
    return Z3_L_UNDEF;
  }
  if (!started_) start_worker();
  // The job is written before has_job_ is raised, because the worker reads these fields as soon as
  // it sees that flag.
  job_solver_ = s;
  job_assumptions_ = assumptions;
  job_n_ = n;
  // Must be lowered before the job is posted, or the flag of the previous check would pass its old
  // result off as the new one.
  job_done_.store(false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    has_job_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
  bool interrupting = false;
  // A check that ends within the spin, about 100 microseconds, returns without a further call of
  // the test.
  if (!spin_for(job_done_)) {
    std::unique_lock<std::mutex> lock(mu_);
    // Wakes when the job is done or after 5 ms. A check of 23 ms is thus polled about four times,
    // near 5, 10, 15 and 20 ms.
    while (!cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return job_done_.load(); })) {
      // The mutex is released while the test runs: it is the caller's code and may take long, and
      // the worker needs the mutex to publish its result.
      lock.unlock();
      // An interrupt that lands before Z3 starts the check is lost, so keep sending it.
      if (interrupting || test(data) != 0) {
        // Once raised this stays up, so the test is not asked again and a later "go on" can't undo
        // the stop.
        interrupting = true;
        Z3_interrupt(z_);
      }
      lock.lock();
    }
  }
  // The stop wins even if the worker found an answer before the interrupt reached it.
  if (interrupting) {
    *stopped = true;
    return Z3_L_UNDEF;
  }
  return job_result_;
}

// Decides the asserted formulas together with the assumptions and stores what the query functions
// need afterwards. A stopped or undecided check records an error text and returns unknown, without
// throwing.
msat_result run_check(Env &env, const std::vector<Z3_ast> &assumptions) {
  SolverState &st = env.solving;
  Z3_context z = env.z();
  // The solver must exist before the loop over the assumptions, which may assert proxy definitions
  // into it.
  ensure_solver(env);
  forget_last_check(st);
  std::vector<Z3_ast> literals;
  literals.reserve(st.assertions.size() + assumptions.size());
  bool opaque = false;
  for (const Assertion &a : st.assertions) {
    if (a.tracker != nullptr) literals.push_back(a.tracker);
    opaque = opaque || a.opaque;
  }
  // Trackers come first and assumptions after them. With three tracked assertions and two
  // assumptions, this is 3 and assumption i is literals[3 + i], which the core is mapped back by.
  std::size_t first_assumption = literals.size();
  bool floating_point = asserts_floating_point(st);
  for (Z3_ast a : assumptions) {
    const bool fp = mentions_floating_point(z, a);
    // Proxies must be made before the runner: its constructor copies the assertions of the
    // environment's solver and reads the proxy table, and would miss any definition added later.
    literals.push_back(assumption_literal(env, a, fp));
    opaque = opaque || mentions_opaque_operator(*env.ctx, a);
    floating_point = floating_point || fp;
  }

  bool stopped = false;
  Z3_lbool answer;
  std::size_t levels = 0;
  z3_ref<Z3_solver> s;  // the solver that answered
  {
    CheckRunner runner(env, floating_point);
    // The runner knows only the depth of the assertions, so that of the assumptions is added to
    // the maximum here, before the check picks its stack.
    levels = std::max(runner.levels, deep::term_depth(z, assumptions.data(), assumptions.size(),
                                                      deep::max_levels));
    runner.levels = levels;
    answer = runner.check(literals.data(), static_cast<unsigned>(literals.size()), &stopped);
    // Takes a reference before the runner goes, because the reason, the model and the core must
    // come from the solver that gave the answer.
    s.reset(z, runner.solver());
  }
  if (stopped) {
    record_error(&env, interrupted_message);
    return MSAT_UNKNOWN;
  }
  check_z3(z);
  if (answer == Z3_L_UNDEF) {
    const char *reason = Z3_solver_get_reason_unknown(z, s);
    std::string why = reason != nullptr && *reason ? reason : "no reason given";
    record_error(&env, ("the solver answered unknown: " + why).c_str());
    return MSAT_UNKNOWN;
  }
  if (answer == Z3_L_TRUE) {
    // Only a satisfiable answer is in doubt. Leaving the operators uninterpreted allows more
    // models, not fewer, so an unsatisfiable answer also holds for their real meaning.
    if (opaque) {
      record_error(&env,
                   "satisfiable only with exp/log left uninterpreted, which Z3 cannot decide: "
                   "the answer is unknown");
      return MSAT_UNKNOWN;
    }
    if (option_on(env, "model_generation")) {
      Z3_model m = with_deep_stack(levels, [&] { return Z3_solver_get_model(z, s); });
      check_z3(z);
      st.model.reset(z, m);
    }
    st.last_result = MSAT_SAT;
    return MSAT_SAT;
  }

  // Without trackers and assumptions there is nothing a core could name, and both lists stay
  // empty.
  if (!literals.empty()) {
    z3_ref<Z3_ast_vector> core(z, Z3_solver_get_unsat_core(z, s));
    check_z3(z);
    std::unordered_set<Z3_ast> in_core;  // the literals stay referenced by st or their handles
    for (unsigned i = 0, size = core ? Z3_ast_vector_size(z, core) : 0; i < size; ++i)
      in_core.insert(Z3_ast_vector_get(z, core, i));
    // Walks the assertions rather than the core, so the result follows the order of assertion. Two
    // assertions of the same formula have different trackers and are judged separately.
    for (const Assertion &a : st.assertions)
      if (a.tracker != nullptr && in_core.count(a.tracker) != 0) st.unsat_core.push_back(a.formula);
    std::unordered_set<Z3_ast> taken;
    // Equal assumptions share a literal, so for a, b, a with a in the core both copies match;
    // taken lets only the first one through.
    for (std::size_t i = 0; i < assumptions.size(); ++i)
      if (in_core.count(literals[first_assumption + i]) != 0 && taken.insert(assumptions[i]).second)
        st.unsat_assumptions.push_back(assumptions[i]);
  }
  st.last_result = MSAT_UNSAT;
  return MSAT_UNSAT;
}

}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API int msat_push_backtrack_point(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, "msat_push_backtrack_point");
    Z3_solver s = ensure_solver(env);
    // Room is made before Z3 pushes, so the push_back below can't fail for lack of memory and
    // leave Z3 one level ahead of frames.
    env.solving.frames.reserve(env.solving.frames.size() + 1);
    Z3_solver_push(env.z(), s);
    check_z3(env.z());
    // Remembers how many assertions to keep: with three now and two added later, the matching pop
    // cuts the list from five back to three.
    env.solving.frames.push_back(env.solving.assertions.size());
    return 0;
  });
}

MSAT_API int msat_pop_backtrack_point(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, "msat_pop_backtrack_point");
    SolverState &st = env.solving;
    // A recorded frame also proves that the solver exists, since a push creates it, so st.solver
    // can be used below without a test.
    if (st.frames.empty())
      throw engine_error{"msat_pop_backtrack_point: no backtrack point to pop"};
    Z3_solver_pop(env.z(), st.solver, 1);
    check_z3(env.z());
    std::size_t keep = st.frames.back();
    st.frames.pop_back();
    st.assertions.resize(keep);
    // Runs after the frame is gone, so the depth passed is the one being returned to.
    release_proxies_above(st, st.frames.size());
    // The model or core of the last check may speak of formulas that are gone now.
    forget_last_check(st);
    return 0;
  });
}

MSAT_API size_t msat_num_backtrack_points(msat_env e) {
  MSAT_PROBE(size_t, e);
  return guarded<size_t>(
      env_of(e), [&] { return require_env(e, "msat_num_backtrack_points").solving.frames.size(); });
}

// Back to the state of a new environment: no assertions, no backtrack points, no last
// check, no interpolation groups. The termination test stays registered: it belongs to
// the caller's session with the environment, not to the problem being solved.
MSAT_API int msat_reset_env(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, "msat_reset_env");
    SolverState &st = env.solving;
    // Without a solver nothing has been asserted or pushed yet, so only the plain fields below
    // need setting.
    if (st.solver != nullptr) {
      // Z3 drops its assertions and levels together here, and the environment's own records have
      // to follow, or a later pop would ask for a level that no longer exists.
      Z3_solver_reset(env.z(), st.solver);
      check_z3(env.z());
      forget_last_check(st);
      st.assertions.clear();
      st.proxies.clear();
    }
    st.frames.clear();
    st.last_result = MSAT_UNKNOWN;
    // Group 0 is the one in force before any group is created, and numbering starts again at 1.
    st.current_itp_group = 0;
    st.next_itp_group = 1;
    return 0;
  });
}

MSAT_API int msat_assert_formula(msat_env e, msat_term formula) {
  MSAT_PROBE(int, e, formula);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, "msat_assert_formula");
    if (!is_boolean(env, formula, "msat_assert_formula"))
      throw engine_error{"msat_assert_formula: the formula is not Boolean (its type is " +
                         sort_text(env.z(), ast_of(formula)) + ")"};
    SolverState &st = env.solving;
    Z3_context z = env.z();
    Z3_solver s = ensure_solver(env);
    Z3_ast f = ast_of(formula);
    Assertion a{f, st.current_itp_group, {}};
    // These facts are worked out once and stored with the assertion, so later checks read them
    // instead of walking the formula again.
    a.opaque = mentions_opaque_operator(*env.ctx, f);
    a.floating_point = mentions_floating_point(z, f);
    // A formula kept apart is recorded but not given to the environment's solver. The CheckRunner
    // constructor asserts it into the separate solver it builds for a check.
    a.kept_apart = a.floating_point && !env.ctx->proof_generation;
    a.levels = deep::term_depth(z, f);
    st.assertions.reserve(st.assertions.size() + 1);
    // The option counts at the time of assertion: a formula asserted while it is off has no
    // tracker, so it is never listed in an unsat core, even if the option is on by the time of the
    // check.
    if (option_on(env, "unsat_core_generation")) {
      Ref tracker = fresh_bool(z, "quiltbind.track");
      Ref guarded_formula(z, Z3_mk_implies(z, tracker, f));
      check_z3(z);
      if (!a.kept_apart)
        with_deep_stack(a.levels, [&] { Z3_solver_assert(z, s, guarded_formula); });
      check_z3(z);
      a.tracker = tracker;
    } else if (!a.kept_apart) {
      with_deep_stack(a.levels, [&] { Z3_solver_assert(z, s, f); });
      check_z3(z);
    }
    // Recorded last, so an error on the way leaves no entry for a formula that was not accepted.
    st.assertions.push_back(a);
    return 0;
  });
}

MSAT_API msat_result msat_solve(msat_env e) {
  MSAT_PROBE(msat_result, e);
  return guarded<msat_result>(env_of(e),
                              [&] { return run_check(require_env(e, "msat_solve"), {}); });
}

MSAT_API msat_result msat_solve_with_assumptions(msat_env e, msat_term *assumptions,
                                                 size_t num_assumptions) {
  MSAT_PROBE(msat_result, e, assumptions, num_assumptions);
  return guarded<msat_result>(env_of(e), [&] {
    Env &env = require_env(e, "msat_solve_with_assumptions");
    if (assumptions == nullptr && num_assumptions != 0)
      throw engine_error{"msat_solve_with_assumptions: null assumption array"};
    std::vector<Z3_ast> as;
    as.reserve(num_assumptions);
    // All assumptions are validated before run_check starts, so a bad one leaves the results of
    // the previous check in place.
    for (std::size_t i = 0; i < num_assumptions; ++i) {
      if (!is_boolean(env, assumptions[i], "msat_solve_with_assumptions"))
        throw engine_error{"msat_solve_with_assumptions: assumption " + std::to_string(i) +
                           " is not Boolean"};
      as.push_back(ast_of(assumptions[i]));
    }
    return run_check(env, as);
  });
}

MSAT_API msat_term *msat_get_asserted_formulas(msat_env e, size_t *num_asserted) {
  MSAT_PROBE_ARRAY(num_asserted, e);
  // Set before anything can fail, so a caller that ignores an error still reads a count of 0.
  if (num_asserted != nullptr) *num_asserted = 0;
  return guarded<msat_term *>(env_of(e), [&] {
    Env &env = require_env(e, "msat_get_asserted_formulas");
    if (num_asserted == nullptr)
      throw engine_error{"msat_get_asserted_formulas: null count pointer"};
    // Read from the environment's own list, not from Z3, so the formulas come back as given,
    // without trackers, and those kept apart from the solver are included.
    std::vector<Z3_ast> formulas;
    formulas.reserve(env.solving.assertions.size());
    for (const Assertion &a : env.solving.assertions) formulas.push_back(a.formula);
    msat_term *out = give_terms(*env.ctx, formulas);
    *num_asserted = formulas.size();
    return out;
  });
}

}  // extern "C"
