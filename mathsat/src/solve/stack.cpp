// The solver of an environment: assertion stack, checks and the termination test's worker.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "solve/solving.h"
#include "terms/subterms.h"

namespace msat_engine {

namespace {

void release_proxies_above(SolverState &st, std::size_t depth) {
  std::erase_if(st.proxies, [depth](const auto &entry) { return entry.second.depth > depth; });
}

// Options of the environment that reach its Z3 solvers (s of context z).
void apply_options(const Env &env, Z3_context z, Z3_solver s) {
  auto seed = env.options.find("random_seed");
  if (seed == env.options.end()) return;
  set_solver_param(z, s, "random_seed",
                   static_cast<unsigned>(std::strtoul(seed->second.c_str(), nullptr, 10)));
  check_z3(z);
}

std::string sort_text(Z3_context z, Z3_ast a) {
  const char *s = Z3_sort_to_string(z, Z3_get_sort(z, a));
  return s != nullptr ? std::string(s) : std::string("?");
}

// Z3 takes literals as assumptions: a Boolean constant or its negation.
bool is_literal(Z3_context z, Z3_ast a) {
  if (is_bool_constant(z, a)) return true;
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_app app = Z3_to_app(z, a);
  return Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) == Z3_OP_NOT &&
         is_bool_constant(z, Z3_get_app_arg(z, app, 0));
}

// The literal standing for an assumption that is not one itself.
Z3_ast assumption_literal(Env &env, Z3_ast a, bool own_solver) {
  Z3_context z = env.z();
  SolverState &st = env.solving;
  auto it = st.proxies.find(a);
  if (it != st.proxies.end()) return it->second.literal;
  Ref p = fresh_bool(z, "quiltbind.assume");
  if (!own_solver) {
    Ref definition(z, Z3_mk_implies(z, p, a));
    check_z3(z);
    Z3_solver_assert(z, st.solver, definition);
    check_z3(z);
  }
  st.proxies.emplace(a, AssumptionProxy{Ref(z, a), p, st.frames.size(), own_solver});
  return p;
}

// The facts of Context::assumption_facts.
enum : std::uint8_t {
  fact_learnt = 1,
  fact_literal = 2,  // Z3 takes it as it is
  fact_opaque = 4,   // mentions_opaque_operator
  fact_apart = 8,    // needs_own_solver
};

// The facts of a, a term of one of c's handles (which keeps its expression id while c lives).
std::uint8_t assumption_facts(Context &c, Z3_ast a) {
  const std::size_t id = Z3_get_ast_id(c.z, a);
  std::vector<std::uint8_t> &known = c.assumption_facts;
  if (id < known.size() && known[id] != 0) return known[id];
  std::uint8_t f = fact_learnt;
  if (is_literal(c.z, a)) f |= fact_literal;
  if (mentions_opaque_operator(c, a)) f |= fact_opaque;
  if (needs_own_solver(c.z, a)) f |= fact_apart;
  check_z3(c.z);
  if (id >= known.size()) known.resize(std::max(id + 1, 2 * known.size()), 0);
  known[id] = f;
  return f;
}

}  // namespace

bool is_bool_constant(Z3_context z, Z3_ast a) {
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_app app = Z3_to_app(z, a);
  return Z3_get_app_num_args(z, app) == 0 &&
         Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) == Z3_OP_UNINTERPRETED &&
         Z3_get_sort_kind(z, Z3_get_sort(z, a)) == Z3_BOOL_SORT;
}

template <class T>
static void set_one(Z3_context z, Z3_solver s, const char *name, T value) {
  Z3Ref<Z3_params> p(z, Z3_mk_params(z));
  if constexpr (std::is_same_v<T, bool>)
    Z3_params_set_bool(z, p, Z3_mk_string_symbol(z, name), value);
  else
    Z3_params_set_uint(z, p, Z3_mk_string_symbol(z, name), value);
  Z3_solver_set_params(z, s, p);
}
void set_solver_param(Z3_context z, Z3_solver s, const char *name, bool value) {
  set_one(z, s, name, value);
}
void set_solver_param(Z3_context z, Z3_solver s, const char *name, unsigned value) {
  set_one(z, s, name, value);
}

std::vector<Z3_ast> tracker_literals(const SolverState &st) {
  std::vector<Z3_ast> out;
  for (const Assertion &a : st.assertions)
    if (a.tracker != nullptr) out.push_back(a.tracker);
  return out;
}

bool option_on(const Env &env, const char *name) {
  auto it = env.options.find(name);
  return it != env.options.end() && it->second == "true";
}

Z3_solver ensure_solver(Env &env) {
  SolverState &st = env.solving;
  if (st.solver != nullptr) return st.solver;
  Z3_context z = env.z();
  Z3Ref<Z3_solver> s(z, Z3_mk_solver(z));
  check_z3(z);
  if (!s) throw EngineError{"cannot create a Z3 solver"};
  apply_options(env, z, s);
  st.solver = s;
  return s;
}

void forget_last_check(SolverState &st) {
  if (st.proof_apart.own) {
    // The context goes where deep terms fit (or here, when no helper thread is to be had).
    st.proof_apart.proof.reset();
    try {
      with_deep_stack(st.proof_apart.levels, [&] { st.proof_apart.own.reset(); });
    } catch (...) {
      st.proof_apart.own.reset();
    }
  }
  st.model.reset();
  st.unsat_core.clear();
  st.unsat_assumptions.clear();
  st.interpolation_core.clear();
  st.last_interpolant.reset();
  st.last_interpolant_groups.clear();
  st.last_result = MSAT_UNKNOWN;
}

Ref fresh_bool(Z3_context z, const char *tag) {
  Ref r(z, Z3_mk_fresh_const(z, tag, Z3_mk_bool_sort(z)));
  check_z3(z);
  if (r.get() == nullptr) throw EngineError{"internal error: cannot make a fresh constant"};
  return r;
}

bool is_boolean(Env &env, msat_term t, const char *what) {
  require_same_context(env, t, what);
  return Z3_get_sort_kind(env.z(), Z3_get_sort(env.z(), ast_of(t))) == Z3_BOOL_SORT;
}

namespace {

// A number written out: a numeral, or a quotient, negation or conversion of numerals.
bool is_number(Z3_context z, Z3_ast a) {
  if (Z3_is_numeral_ast(z, a)) return true;
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_app app = Z3_to_app(z, a);
  switch (Z3_get_decl_kind(z, Z3_get_app_decl(z, app))) {
    case Z3_OP_DIV:
    case Z3_OP_UMINUS:
    case Z3_OP_TO_REAL:
      break;
    default:
      return false;
  }
  for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
    if (!Z3_is_numeral_ast(z, Z3_get_app_arg(z, app, i))) return false;
  return true;
}

bool is_nonlinear_real(Z3_context z, Z3_ast t) {
  if (Z3_get_ast_kind(z, t) != Z3_APP_AST || Z3_get_sort_kind(z, Z3_get_sort(z, t)) != Z3_REAL_SORT)
    return false;
  Z3_app app = Z3_to_app(z, t);
  const unsigned n = Z3_get_app_num_args(z, app);
  switch (Z3_get_decl_kind(z, Z3_get_app_decl(z, app))) {
    case Z3_OP_MUL: {
      unsigned unknowns = 0;
      for (unsigned i = 0; i < n; ++i) unknowns += is_number(z, Z3_get_app_arg(z, app, i)) ? 0 : 1;
      return unknowns > 1;
    }
    case Z3_OP_DIV:  // by a divisor that is not a number
      return n == 2 && !is_number(z, Z3_get_app_arg(z, app, 1));
    case Z3_OP_POWER:
      return n == 2 &&
             !(is_number(z, Z3_get_app_arg(z, app, 0)) && is_number(z, Z3_get_app_arg(z, app, 1)));
    default:
      return false;
  }
}

}  // namespace

bool needs_own_solver(Z3_context z, Z3_ast root) {
  auto floating = [z](Z3_sort s) {
    const Z3_sort_kind k = Z3_get_sort_kind(z, s);
    return k == Z3_FLOATING_POINT_SORT || k == Z3_ROUNDING_MODE_SORT;
  };
  return any_subterm(z, root, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_QUANTIFIER_AST)
      return floating(Z3_get_sort(z, t)) || is_nonlinear_real(z, t);
    for (unsigned i = 0, n = Z3_get_quantifier_num_bound(z, t); i < n; ++i)
      if (floating(Z3_get_quantifier_bound_sort(z, t, i))) return true;
    return false;
  });
}

bool asserts_for_own_solver(const SolverState &st) {
  return std::any_of(st.assertions.begin(), st.assertions.end(),
                     [](const Assertion &a) { return a.own_solver; });
}

// ---- Checks in a context of their own: no step under one of Z3's timers ----
//
// Z3 4.8.12 puts the state of a timer that fired back among the free ones while the step it
// timed still holds it. The next timer made anywhere in the process takes that state and
// waits until the step ends. A step that does not look at the cancel (a check left behind
// after a stop, interrupted again and again) so keeps the next timed check of any thread
// waiting, where no stop request reaches it. The checks of own contexts are the ones that can be
// left behind, so none of them runs a step under a Z3 timer. Z3's "default" strategy sets timers
// only for non-linear real arithmetic, where it tries procedures in turn for some seconds each:
// those tries are made here, one check each, held to their time by BoundedCall. Every other problem
// goes to "default" as it is.

namespace {

using TacticRef = Z3Ref<Z3_tactic>;
using ProbeRef = Z3Ref<Z3_probe>;

// made(), and a failure text for a call that answered nothing without saying why.
template <class T>
Z3Ref<T> held(Z3_context z, T p, const char *failure) {
  Z3Ref<T> out = made(z, p);
  if (!out) throw EngineError{failure};
  return out;
}

TacticRef made_tactic(Z3_context z, Z3_tactic t) { return held(z, t, "cannot make a Z3 tactic"); }
ProbeRef made_probe(Z3_context z, Z3_probe p) { return held(z, p, "cannot make a Z3 probe"); }
ProbeRef named_probe(Z3_context z, const char *name) { return made_probe(z, Z3_mk_probe(z, name)); }
TacticRef tactic(Z3_context z, const char *name) { return made_tactic(z, Z3_mk_tactic(z, name)); }

// The steps one after the other.
TacticRef then(Z3_context z, std::initializer_list<TacticRef> steps) {
  TacticRef out;
  for (const TacticRef &t : steps) out = out ? made_tactic(z, Z3_tactic_and_then(z, out, t)) : t;
  return out;
}

struct TacticOption {
  const char *name;
  unsigned value;
  bool flag;  // a Boolean option (value 0 or 1)
};

TacticRef with(Z3_context z, const TacticRef &t, std::initializer_list<TacticOption> options) {
  Z3Ref<Z3_params> p(z, Z3_mk_params(z));
  for (const TacticOption &o : options) {
    Z3_symbol name = Z3_mk_string_symbol(z, o.name);
    if (o.flag)
      Z3_params_set_bool(z, p, name, o.value != 0);
    else
      Z3_params_set_uint(z, p, name, o.value);
  }
  return made_tactic(z, Z3_tactic_using_params(z, t, p));
}

}  // namespace

// Z3's "default" strategy for all but non-linear real arithmetic, where it fails at once.
TacticRef own_context_tactic(Z3_context z) {
  ProbeRef qfnra = named_probe(z, "is-qfnra"), nra = named_probe(z, "is-nra");
  ProbeRef nonlinear = made_probe(z, Z3_probe_or(z, qfnra, nra));
  TacticRef fail = tactic(z, "fail"), rest = tactic(z, "default");
  return then(z, {tactic(z, "simplify"), made_tactic(z, Z3_tactic_cond(z, nonlinear, fail, rest))});
}

namespace {

// Z3's steps before its procedures for non-linear real arithmetic with quantifiers.
TacticRef quantified_preparation(Z3_context z) {
  return then(z, {tactic(z, "simplify"), tactic(z, "nnf"), tactic(z, "propagate-values"),
                  tactic(z, "qe-light")});
}

// Goal i of r. Z3 keeps a fresh object only until the next one is made: it is held at once.
Z3Ref<Z3_goal> subgoal(Z3_context z, Z3_apply_result r, unsigned i) {
  return held(z, Z3_apply_result_get_subgoal(z, r, i), "cannot read a Z3 goal");
}

// Whether the probe holds for every goal of r.
bool every_goal(Z3_context z, Z3_apply_result r, Z3_probe p) {
  for (unsigned i = 0, n = Z3_apply_result_get_num_subgoals(z, r); i < n; ++i)
    if (Z3_probe_apply(z, p, subgoal(z, r, i)) == 0.0) return false;
  return true;
}

Z3Ref<Z3_apply_result> applied(Z3_context z, const TacticRef &t, Z3_goal g) {
  return held(z, Z3_tactic_apply(z, t, g), "cannot apply a Z3 tactic");
}

// One of Z3's procedures for non-linear real arithmetic and its time in ms (0: no limit).
struct Try {
  TacticRef tactic;
  unsigned ms = 0;
};

}  // namespace

// What Z3's "default" strategy would make of the formulas, as far as the tries for
// non-linear real arithmetic go.
Nonlinear nonlinear_kind(Z3_context z, Z3_ast_vector formulas) {
  Z3Ref<Z3_goal> g = held(z, Z3_mk_goal(z, false, false, false), "cannot make a Z3 goal");
  for (unsigned i = 0, n = Z3_ast_vector_size(z, formulas); i < n; ++i)
    Z3_goal_assert(z, g, Z3_ast_vector_get(z, formulas, i));
  check_z3(z);
  Z3Ref<Z3_apply_result> simplified = applied(z, tactic(z, "simplify"), g);
  ProbeRef qfnra = named_probe(z, "is-qfnra"), nra = named_probe(z, "is-nra");
  if (every_goal(z, simplified, qfnra)) return Nonlinear::quantifier_free;
  if (Z3_apply_result_get_num_subgoals(z, simplified) != 1 || !every_goal(z, simplified, nra))
    return Nonlinear::none;
  Z3Ref<Z3_goal> quantified = subgoal(z, simplified, 0);
  Z3Ref<Z3_apply_result> prepared = applied(z, quantified_preparation(z), quantified);
  return every_goal(z, prepared, qfnra) ? Nonlinear::quantifiers_eliminated : Nonlinear::quantified;
}

namespace {

// Try i of Z3's tries for non-linear real arithmetic, in its order and with its time limit
// (ms, 0: none); a null tactic past the last. Each is made only when it comes.
Try nonlinear_try(Z3_context z, Nonlinear kind, std::size_t i) {
  auto nlsat = [z](std::initializer_list<TacticOption> options) {
    return with(z, tactic(z, "qfnra-nlsat"), options);
  };
  auto reseeded = [&](unsigned seed) {
    return nlsat({{"seed", seed, false}, {"factor", 0, true}});
  };
  if (kind == Nonlinear::quantified) {
    if (i > 0) return {};
    TacticRef either = made_tactic(z, Z3_tactic_or_else(z, tactic(z, "nlqsat"), tactic(z, "smt")));
    return {then(z, {quantified_preparation(z), either}), 0};
  }
  if (kind == Nonlinear::quantifiers_eliminated) {
    switch (i) {
      case 0:
        return {then(z, {quantified_preparation(z), nlsat({})}), 5000};
      case 1:
        return {then(z, {quantified_preparation(z), reseeded(11)}), 10000};
      case 2:
        return {then(z, {quantified_preparation(z), reseeded(13)}), 0};
      default:
        return {};
    }
  }
  auto prepared = [z] { return then(z, {tactic(z, "simplify"), tactic(z, "propagate-values")}); };
  // Bit-blasted with numbers of at most so many bits.
  auto in_bits = [&](unsigned bits) {
    return then(z, {prepared(), with(z, tactic(z, "nla2bv"), {{"nla2bv_max_bv_size", bits, false}}),
                    tactic(z, "smt"), tactic(z, "fail-if-undecided")});
  };
  switch (i) {
    case 0:
      return {then(z, {prepared(), nlsat({{"inline_vars", 1, true}})}), 5000};
    case 1:
      return {then(z, {prepared(), reseeded(11)}), 10000};
    case 2:
      return {in_bits(4), 0};
    case 3:
      return {then(z, {prepared(), tactic(z, "smt"), tactic(z, "fail-if-undecided")}), 5000};
    case 4:
      return {in_bits(6), 0};
    case 5:
      return {then(z, {prepared(), reseeded(13)}), 0};
    default:
      return {};
  }
}

}  // namespace

bool try_nonlinear(Z3_context z, Nonlinear kind, Z3Ref<Z3_tactic> &held,
                   const std::function<bool(unsigned ms)> &attempt) {
  for (std::size_t i = 0;; ++i) {
    Try t = nonlinear_try(z, kind, i);
    if (!t.tactic) return false;
    held = std::move(t.tactic);
    if (attempt(t.ms)) return true;
  }
}

// ---- CheckRunner ----

// The own context of the checks and everything made in it (released before the context).
struct CheckRunner::Apart : OwnContext {
  using OwnContext::OwnContext;
  Z3Ref<Z3_solver> solver;
  Z3Ref<Z3_ast_vector> everything;  // what the solvers are given
  // The literals assumed so far, translated, and back (the keys stay referenced by the
  // environment or by the caller of the checks).
  std::unordered_map<Z3_ast, Z3Ref<Z3_ast>> to_own;
  std::unordered_map<Z3_ast, Z3_ast> to_env;
  std::vector<Z3_ast> assumptions;  // of the running check
  Z3_lbool answer = Z3_L_UNDEF;
  Nonlinear kind = Nonlinear::none;
  Z3Ref<Z3_tactic> current_try;  // the tactic of the solver, when it is one of those tries
};

CheckRunner::CheckRunner(Env &env, bool apart, bool cores)
    : env_(env), z_(env.z()), solver_(env.z(), ensure_solver(env)), watcher_(env) {
  for (const Assertion &a : env.solving.assertions) levels = std::max(levels, a.levels);
  if (!apart) return;
  apart_ = std::make_shared<Apart>(cores || option_on(env, "unsat_core_generation"),
                                   env.ctx->proof_generation);
  Z3_context own = apart_->z();
  TacticRef tactic = own_context_tactic(own);
  apart_->solver.reset(own, Z3_mk_solver_from_tactic(own, tactic));
  check_z3(own);
  if (!apart_->solver) throw EngineError{"cannot create a Z3 solver"};
  tactic_ = true;
  solver_.reset();
  give_everything();
}

CheckRunner::~CheckRunner() {
  // The environment's solver compacts its models again, as by default.
  if (solver_ && compact_ == 0) set_solver_param(z_, solver_, "model.compact", true);
  // The own context goes where deep terms fit, unless a check left behind still holds it.
  if (!apart_) return;
  try {
    with_deep_stack(levels, [&] { apart_.reset(); });
  } catch (...) {
    apart_.reset();  // no helper thread to be had: here, then
  }
}

void CheckRunner::give_everything() {
  Z3_context own = apart_->z();
  apply_options(env_, own, apart_->solver);
  if (!apart_->everything) {
    // What the environment's solver holds, and what was kept apart from it.
    const SolverState &st = env_.solving;
    Z3Ref<Z3_ast_vector> all(z_, Z3_solver_get_assertions(z_, st.solver));
    check_z3(z_);
    if (!all) throw EngineError{"cannot read the solver's assertions"};
    std::vector<Ref> definitions;
    for (const Assertion &a : st.assertions)
      if (a.own_solver)
        definitions.emplace_back(z_,
                                 a.tracker ? Z3_mk_implies(z_, a.tracker, a.formula) : a.formula);
    for (const auto &[assumption, proxy] : st.proxies)
      if (proxy.own_solver)
        definitions.emplace_back(z_, Z3_mk_implies(z_, proxy.literal, assumption));
    check_z3(z_);
    for (const Ref &d : definitions) Z3_ast_vector_push(z_, all, d);
    check_z3(z_);
    // One translation for all, so what they share is copied once.
    with_deep_stack(levels,
                    [&] { apart_->everything.reset(own, Z3_ast_vector_translate(z_, all, own)); });
    check_z3(own);
    if (!apart_->everything) throw EngineError{"cannot copy the assertions for a check"};
  }
  Z3_ast_vector v = apart_->everything;
  with_deep_stack(levels, [&] {
    for (unsigned i = 0, n = Z3_ast_vector_size(own, v); i < n; ++i)
      Z3_solver_assert(own, apart_->solver, Z3_ast_vector_get(own, v, i));
  });
  check_z3(own);
  apply_compaction();
}

void CheckRunner::set_model_compaction(bool compact) {
  compact_ = compact ? 1 : 0;
  apply_compaction();
}

void CheckRunner::apply_compaction() {
  if (compact_ < 0) return;
  Z3_context z = apart_ ? apart_->z() : z_;
  set_solver_param(z, apart_ ? apart_->solver.get() : solver_.get(), "model.compact",
                   compact_ == 1);
  check_z3(z);
}

void CheckRunner::define(Z3_ast definition) {
  if (!apart_) {
    with_deep_stack(levels, [&] { Z3_solver_assert(z_, solver_, definition); });
    check_z3(z_);
    return;
  }
  // Kept with everything, for a solver that takes over from the tactics.
  Z3_context own = apart_->z();
  with_deep_stack(levels, [&] {
    Z3Ref<Z3_ast> there(own, Z3_translate(z_, definition, own));
    if (!there) return;
    Z3_ast_vector_push(own, apart_->everything, there);
    Z3_solver_assert(own, apart_->solver, there);
  });
  check_z3(own);
}

Z3_lbool CheckRunner::check(const Z3_ast *assumptions, unsigned n, bool *stopped) {
  Z3_lbool r = run_on(assumptions, n, stopped);
  if (r != Z3_L_UNDEF || *stopped || !tactic_) return r;
  // The tactics gave up, or the problem is non-linear real arithmetic: Z3's tries for it come
  // next, each on a solver of its own, given everything.
  Z3_context own = apart_->z();
  if (!kind_known_) {
    Apart *p = apart_.get();
    if (!run_apart([p] { p->kind = nonlinear_kind(p->z(), p->everything); })) {
      *stopped = true;
      return Z3_L_UNDEF;
    }
    kind_known_ = true;
  }
  if (apart_->kind != Nonlinear::none) {
    // Held by apart_: a stopped try lets go of it, and of everything made in its context.
    if (try_nonlinear(own, apart_->kind, apart_->current_try, [&](unsigned ms) {
          apart_->solver.reset(own, Z3_mk_solver_from_tactic(own, apart_->current_try));
          check_z3(own);
          if (!apart_->solver) throw EngineError{"cannot create a Z3 solver"};
          limit_ms_ = ms;
          give_everything();
          r = run_on(assumptions, n, stopped);
          return r != Z3_L_UNDEF || *stopped;
        }))
      return r;
    // Without assumptions Z3's general solver would hand the problem to the same tries again
    // (under Z3's timers); with them it goes to its incremental core, which sets none.
    if (n == 0) return r;
  }
  // Some mixes of theories are beyond the tactics: Z3's general solver, given everything,
  // decides this check and the ones after it. The environment's own solver would not do: it
  // lacks what was kept apart from it.
  apart_->solver.reset(own, Z3_mk_solver(own));
  check_z3(own);
  if (!apart_->solver) throw EngineError{"cannot create a Z3 solver"};
  tactic_ = false;
  limit_ms_ = 0;
  give_everything();
  return run_on(assumptions, n, stopped);
}

bool CheckRunner::run_apart(std::function<void()> work) {
  if (run_on_own_context(env_, levels, apart_, std::move(work))) return true;
  // The work may still run there: nothing of it is touched again.
  apart_.reset();
  return false;
}

Z3_lbool CheckRunner::run_on(const Z3_ast *assumptions, unsigned n, bool *stopped) {
  if (!apart_) {
    Z3_lbool result = Z3_L_UNDEF;
    Z3_solver s = solver_;
    *stopped = watcher_.run(levels, std::chrono::milliseconds(0), [&] {
      result = Z3_solver_check_assumptions(z_, s, n, assumptions);
    }) != StopWatcher::Ended::by_itself;
    return *stopped ? Z3_L_UNDEF : result;
  }
  Apart &a = *apart_;
  Z3_context own = a.z();
  a.assumptions.clear();
  for (unsigned i = 0; i < n; ++i) a.assumptions.push_back(own_copy(assumptions[i]));
  Apart *p = &a;
  const Deadline limit =
      limit_ms_ == 0 ? Deadline() : Deadline(std::chrono::milliseconds(limit_ms_));
  *stopped = !run_apart([p, limit] {
    BoundedCall bounded(p->z(), limit);
    p->answer = Z3_solver_check_assumptions(
        p->z(), p->solver, static_cast<unsigned>(p->assumptions.size()), p->assumptions.data());
  });
  if (*stopped) return Z3_L_UNDEF;
  check_z3(own);
  return a.answer;
}

Z3_ast CheckRunner::own_copy(Z3_ast a) {
  auto it = apart_->to_own.find(a);
  if (it != apart_->to_own.end()) return it->second;
  Z3_context own = apart_->z();
  Z3Ref<Z3_ast> t(own, Z3_translate(z_, a, own));
  check_z3(own);
  if (!t) throw EngineError{"cannot copy a term for a check"};
  apart_->to_env.emplace(t.get(), a);
  return apart_->to_own.emplace(a, std::move(t)).first->second;
}

std::vector<char> CheckRunner::true_constants(const std::vector<Z3_ast> &constants) {
  Z3_context z = apart_ ? apart_->z() : z_;
  Z3Ref<Z3_model> m(z, with_deep_stack(levels, [&] {
                      return Z3_solver_get_model(z, apart_ ? apart_->solver.get() : solver_.get());
                    }));
  check_z3(z);
  if (!m) throw EngineError{"the solver gave no model"};
  std::vector<char> out;
  out.reserve(constants.size());
  for (Z3_ast c : constants) {
    Z3_ast there = apart_ ? own_copy(c) : c;
    Z3_ast v = Z3_model_get_const_interp(z, m, Z3_get_app_decl(z, Z3_to_app(z, there)));
    out.push_back(v != nullptr && Z3_get_bool_value(z, v) == Z3_L_TRUE);
  }
  return out;
}

Z3Ref<Z3_model> CheckRunner::model() {
  Z3Ref<Z3_model> m;
  if (!apart_) {
    m.reset(z_, with_deep_stack(levels, [&] { return Z3_solver_get_model(z_, solver_); }));
    check_z3(z_);
    return m;
  }
  Z3_context own = apart_->z();
  with_deep_stack(levels, [&] {
    Z3Ref<Z3_model> there(own, Z3_solver_get_model(own, apart_->solver));
    check_z3(own);
    if (there) m.reset(z_, Z3_model_translate(own, there, z_));
  });
  check_z3(z_);
  return m;
}

std::vector<Z3_ast> CheckRunner::core() {
  Z3_context z = apart_ ? apart_->z() : z_;
  Z3Ref<Z3_ast_vector> core(
      z, Z3_solver_get_unsat_core(z, apart_ ? apart_->solver.get() : solver_.get()));
  check_z3(z);
  std::vector<Z3_ast> out;
  for (unsigned i = 0, size = core ? Z3_ast_vector_size(z, core) : 0; i < size; ++i) {
    Z3_ast a = Z3_ast_vector_get(z, core, i);
    if (!apart_) {
      out.push_back(a);
      continue;
    }
    auto it = apart_->to_env.find(a);
    if (it != apart_->to_env.end()) out.push_back(it->second);
  }
  return out;
}

void CheckRunner::keep_proof(SolverState &st) {
  if (!apart_) return;  // the environment's solver keeps it
  Z3_context own = apart_->z();
  Z3Ref<Z3_ast> proof(own, Z3_solver_get_proof(own, apart_->solver));
  check_z3(own);
  if (!proof) return;
  st.proof_apart.own = apart_;
  st.proof_apart.proof = std::move(proof);
  st.proof_apart.levels = levels;
}

Z3Ref<Z3_ast> last_proof(Env &env) {
  SolverState &st = env.solving;
  Z3_context z = env.z();
  Z3Ref<Z3_ast> out;
  if (!st.proof_apart.own) {
    out.reset(z, Z3_solver_get_proof(z, st.solver));
  } else {
    with_deep_stack(st.proof_apart.levels, [&] {
      out.reset(z, Z3_translate(st.proof_apart.own->z(), st.proof_apart.proof, z));
    });
  }
  check_z3(z);
  return out;
}

void require_unsat_last_check(const Env &env, const char *what) {
  if (env.solving.last_result != MSAT_UNSAT)
    throw EngineError{std::string(what) + ": the last check was not unsatisfiable"};
}

std::string CheckRunner::reason_unknown() {
  Z3_context z = apart_ ? apart_->z() : z_;
  const char *reason =
      Z3_solver_get_reason_unknown(z, apart_ ? apart_->solver.get() : solver_.get());
  if (reason != nullptr && reports_memory_out(reason)) throw OutOfMemory{{out_of_memory_message}};
  return reason != nullptr && *reason ? reason : "no reason given";
}

// Z3 4.8.12 answers some satisfiable checks rightly with a model that makes one of their
// formulas false: floating point in a context made for unsat cores, or an uninterpreted
// function under an ite between rounding modes. Only a formula the model evaluates to false
// (without completing it) counts: one it leaves open is no proof of a wrong model.
bool model_refutes(Env &env, Z3_model m, const std::vector<Z3_ast> &assumptions,
                   std::size_t levels) {
  Z3_context z = env.z();
  auto refutes = [&](Z3_ast f) {
    Z3_ast v = nullptr;
    return Z3_model_eval(z, m, f, false, &v) && v != nullptr &&
           Z3_get_bool_value(z, v) == Z3_L_FALSE;
  };
  bool refuted = with_deep_stack(levels, [&] {
    for (const Assertion &a : env.solving.assertions)
      if (refutes(a.formula)) return true;
    for (Z3_ast a : assumptions)
      if (refutes(a)) return true;
    return false;
  });
  check_z3(z);
  return refuted;
}

// A second check for a model only, of the formulas themselves (no trackers, no proxies), on
// Z3's plain SMT solver in a context made for neither cores nor proofs: it gives right
// models where the first did not. Null when it finds none that holds up, or was stopped.
struct ModelAgain : OwnContext {
  Z3Ref<Z3_ast_vector> formulas;
  Z3Ref<Z3_solver> solver;
  Z3Ref<Z3_model> model;
  Z3_lbool answer = Z3_L_UNDEF;
};

Z3Ref<Z3_model> model_again(Env &env, const std::vector<Z3_ast> &assumptions, std::size_t levels) {
  Z3_context z = env.z();
  Z3Ref<Z3_ast_vector> all(z, Z3_mk_ast_vector(z));
  check_z3(z);
  for (const Assertion &a : env.solving.assertions) Z3_ast_vector_push(z, all, a.formula);
  for (Z3_ast a : assumptions) Z3_ast_vector_push(z, all, a);
  check_z3(z);
  auto again = std::make_shared<ModelAgain>();
  Z3_context own = again->z();
  with_deep_stack(levels,
                  [&] { again->formulas.reset(own, Z3_ast_vector_translate(z, all, own)); });
  check_z3(own);
  if (!again->formulas) return {};
  again->solver.reset(own, Z3_mk_simple_solver(own));
  check_z3(own);
  if (!again->solver) return {};
  apply_options(env, own, again->solver);
  ModelAgain *p = again.get();
  with_deep_stack(levels, [&] {
    for (unsigned i = 0, n = Z3_ast_vector_size(own, p->formulas); i < n; ++i)
      Z3_solver_assert(own, p->solver, Z3_ast_vector_get(own, p->formulas, i));
  });
  check_z3(own);
  const bool finished = run_on_own_context(env, levels, again, [p] {
    p->answer = Z3_solver_check(p->z(), p->solver);
    if (p->answer == Z3_L_TRUE) p->model.reset(p->z(), Z3_solver_get_model(p->z(), p->solver));
  });
  Z3Ref<Z3_model> out;
  if (!finished) return out;  // it may still run there: nothing of it is touched again
  check_z3(own);
  if (p->answer == Z3_L_TRUE && p->model)
    with_deep_stack(levels, [&] { out.reset(z, Z3_model_translate(own, p->model, z)); });
  check_z3(z);
  if (out && model_refutes(env, out, assumptions, levels)) out.reset();
  // The own context goes where deep terms fit (or here, when no helper thread is to be had).
  try {
    with_deep_stack(levels, [&] { again.reset(); });
  } catch (...) {
    again.reset();
  }
  return out;
}

msat_result run_check(Env &env, const std::vector<Z3_ast> &assumptions) {
  SolverState &st = env.solving;
  Z3_context z = env.z();
  ensure_solver(env);
  forget_last_check(st);
  std::vector<Z3_ast> literals = tracker_literals(st);
  literals.reserve(literals.size() + assumptions.size());
  bool opaque = false;
  for (const Assertion &a : st.assertions) opaque = opaque || a.opaque;
  std::size_t first_assumption = literals.size();
  bool own_solver = asserts_for_own_solver(st);
  std::size_t assumption_levels = 0;
  for (Z3_ast a : assumptions) {
    const std::uint8_t f = assumption_facts(*env.ctx, a);
    const bool apart = (f & fact_apart) != 0;
    literals.push_back((f & fact_literal) != 0 ? a : assumption_literal(env, a, apart));
    opaque = opaque || (f & fact_opaque) != 0;
    own_solver = own_solver || apart;
    assumption_levels = std::max(assumption_levels, deep::handle_depth(*env.ctx, a));
  }

  bool stopped = false;
  Z3_lbool answer;
  // The unsat assumptions are read from the core.
  CheckRunner runner(env, own_solver, !assumptions.empty());
  runner.levels = std::max(runner.levels, assumption_levels);
  answer = runner.check(literals.data(), static_cast<unsigned>(literals.size()), &stopped);
  if (stopped) {
    record_error(&env, interrupted_message);
    return MSAT_UNKNOWN;
  }
  check_z3(z);
  if (answer == Z3_L_UNDEF) {
    record_error(&env, ("the solver answered unknown: " + runner.reason_unknown()).c_str());
    return MSAT_UNKNOWN;
  }
  if (answer == Z3_L_TRUE) {
    if (opaque) {
      record_error(&env,
                   "satisfiable only with exp/log left uninterpreted, which Z3 cannot decide: "
                   "the answer is unknown");
      return MSAT_UNKNOWN;
    }
    if (option_on(env, "model_generation")) {
      st.model = runner.model();
      if (st.model && model_refutes(env, st.model, assumptions, runner.levels)) {
        Z3Ref<Z3_model> better = model_again(env, assumptions, runner.levels);
        if (better) st.model = std::move(better);
      }
    }
    st.last_result = MSAT_SAT;
    return MSAT_SAT;
  }

  if (!literals.empty()) {
    std::unordered_set<Z3_ast> in_core;  // the literals stay referenced by st or their handles
    for (Z3_ast a : runner.core()) in_core.insert(a);
    for (const Assertion &a : st.assertions)
      if (a.tracker != nullptr && in_core.count(a.tracker) != 0) st.unsat_core.push_back(a.formula);
    std::unordered_set<Z3_ast> taken;
    for (std::size_t i = 0; i < assumptions.size(); ++i)
      if (in_core.count(literals[first_assumption + i]) != 0 && taken.insert(assumptions[i]).second)
        st.unsat_assumptions.push_back(assumptions[i]);
  }
  if (env.ctx->proof_generation) runner.keep_proof(st);
  st.last_result = MSAT_UNSAT;
  return MSAT_UNSAT;
}

}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API int msat_push_backtrack_point(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    Z3_solver s = ensure_solver(env);
    env.solving.frames.reserve(env.solving.frames.size() + 1);
    Z3_solver_push(env.z(), s);
    check_z3(env.z());
    env.solving.frames.push_back(env.solving.assertions.size());
    return 0;
  });
}

MSAT_API int msat_pop_backtrack_point(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    SolverState &st = env.solving;
    if (st.frames.empty()) throw EngineError{"msat_pop_backtrack_point: no backtrack point to pop"};
    Z3_solver_pop(env.z(), st.solver, 1);
    check_z3(env.z());
    std::size_t keep = st.frames.back();
    st.frames.pop_back();
    st.assertions.resize(keep);
    release_proxies_above(st, st.frames.size());
    // The model or core of the last check may speak of formulas that are gone now.
    forget_last_check(st);
    return 0;
  });
}

MSAT_API size_t msat_num_backtrack_points(msat_env e) {
  MSAT_PROBE(size_t, e);
  return guarded<size_t>(env_of(e),
                         [&] { return require_env(e, current_call.api).solving.frames.size(); });
}

// Back to the state of a new environment: no assertions, no backtrack points, no last
// check, no interpolation groups. The termination test stays registered: it belongs to
// the caller's session with the environment, not to the problem being solved.
MSAT_API int msat_reset_env(msat_env e) {
  MSAT_PROBE(int, e);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    SolverState &st = env.solving;
    if (st.solver != nullptr) {
      Z3_solver_reset(env.z(), st.solver);
      check_z3(env.z());
      forget_last_check(st);
      st.assertions.clear();
      st.proxies.clear();
    }
    st.frames.clear();
    st.last_result = MSAT_UNKNOWN;
    st.current_itp_group = 0;
    st.next_itp_group = 1;
    return 0;
  });
}

MSAT_API int msat_assert_formula(msat_env e, msat_term formula) {
  MSAT_PROBE(int, e, formula);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (!is_boolean(env, formula, current_call.api))
      throw EngineError{"msat_assert_formula: the formula is not Boolean (its type is " +
                        sort_text(env.z(), ast_of(formula)) + ")"};
    SolverState &st = env.solving;
    Z3_context z = env.z();
    Z3_solver s = ensure_solver(env);
    Z3_ast f = ast_of(formula);
    Assertion a{f, st.current_itp_group, {}};
    a.opaque = mentions_opaque_operator(*env.ctx, f);
    a.own_solver = needs_own_solver(z, f);
    a.levels = deep::term_depth(z, f);
    st.assertions.reserve(st.assertions.size() + 1);
    if (option_on(env, "unsat_core_generation")) {
      Ref tracker = fresh_bool(z, "quiltbind.track");
      Ref guarded_formula(z, Z3_mk_implies(z, tracker, f));
      check_z3(z);
      if (!a.own_solver)
        with_deep_stack(a.levels, [&] { Z3_solver_assert(z, s, guarded_formula); });
      check_z3(z);
      a.tracker = tracker;
    } else if (!a.own_solver) {
      with_deep_stack(a.levels, [&] { Z3_solver_assert(z, s, f); });
      check_z3(z);
    }
    st.assertions.push_back(a);
    return 0;
  });
}

MSAT_API msat_result msat_solve(msat_env e) {
  MSAT_PROBE(msat_result, e);
  return guarded<msat_result>(env_of(e),
                              [&] { return run_check(require_env(e, current_call.api), {}); });
}

MSAT_API msat_result msat_solve_with_assumptions(msat_env e, msat_term *assumptions,
                                                 size_t num_assumptions) {
  MSAT_PROBE(msat_result, e, assumptions, num_assumptions);
  return guarded<msat_result>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (assumptions == nullptr && num_assumptions != 0)
      throw EngineError{"msat_solve_with_assumptions: null assumption array"};
    std::vector<Z3_ast> as;
    as.reserve(num_assumptions);
    for (std::size_t i = 0; i < num_assumptions; ++i) {
      if (!is_boolean(env, assumptions[i], current_call.api))
        throw EngineError{"msat_solve_with_assumptions: assumption " + std::to_string(i) +
                          " is not Boolean"};
      as.push_back(ast_of(assumptions[i]));
    }
    return run_check(env, as);
  });
}

MSAT_API msat_term *msat_get_asserted_formulas(msat_env e, size_t *num_asserted) {
  MSAT_PROBE_ARRAY(num_asserted, e);
  if (num_asserted != nullptr) *num_asserted = 0;
  return guarded<msat_term *>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    if (num_asserted == nullptr)
      throw EngineError{"msat_get_asserted_formulas: null count pointer"};
    std::vector<Z3_ast> formulas;
    formulas.reserve(env.solving.assertions.size());
    for (const Assertion &a : env.solving.assertions) formulas.push_back(a.formula);
    msat_term *out = give_terms(*env.ctx, formulas);
    *num_asserted = formulas.size();
    return out;
  });
}

}  // extern "C"
