// Shared internals of the MathSAT engine over Z3.
//
// A term, type or declaration handle points to a Node: the Z3 object together with the
// context it lives in, so that functions given only a term (msat_term_arity, msat_type_repr,
// ...) reach Z3 without any lookup. Each context keeps one Node per Z3 object it ever handed
// out (hash-consing in Z3 plus this map make equal terms equal handles), and holds one Z3
// reference for it until the context goes: a handle stays valid as long as its environment.
// Configurations, environments, models, iterators and proof managers are engine objects
// behind the pointer.
#pragma once

#include <z3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "mathsat.h"
#include "mathsat_probe.h"
#include "z3_ref.h"

namespace msat_engine {

struct Config {
  std::map<std::string, std::string> options;  // the options set, as given
};

struct Context;

// The object behind a term, type or declaration handle.
struct Node {
  Z3_ast ast;  // a term, or Z3_sort_to_ast / Z3_func_decl_to_ast of a sort or declaration
  Context *ctx;
};

// What an environment shares with the siblings made by msat_create_shared_env. A context
// is used by one thread at a time (like MathSAT's environments); different contexts are
// independent.
// Z3 has no function sorts: a function type is an uninterpreted Z3 sort with a reserved
// name (function_type_prefix...), and the context remembers what it stands for.
struct FunctionType {
  std::vector<Z3_sort> domain;
  Z3_sort range;
};
inline constexpr const char *function_type_prefix = "quiltbind.fun";

struct Context {
  Z3_context z = nullptr;
  std::unordered_map<Z3_ast, Node> nodes;                 // every object handed out
  std::unordered_map<std::string, Z3_func_decl> symbols;  // declared constants and functions
  // Keyed by Z3_sort_to_ast of the stand-in sort; every sort in here is referenced (it was
  // handed out through type_handle).
  std::unordered_map<Z3_ast, FunctionType> function_types;
  // Sorts known by name (msat_get_simple_type, msat_get_enum_type, sorts declared by parsed
  // text): the parser is told about them so that text can use them.
  std::map<std::string, Z3_sort> named_sorts;
  // The bound variables made so far (msat_make_variable, or taken out of a quantifier), by
  // their Z3 name, so that text of a term in which one occurs free reads back. A name made
  // with two sorts keeps the latest. Each is held through its term's handle.
  std::unordered_map<std::string, Z3_func_decl> variables;
  bool proof_generation = false;  // the Z3 context was made with proofs on
  ~Context();
};

// The function type t stands for, or null when t is an ordinary sort.
const FunctionType *function_type_of(Context &c, Z3_sort t);
// A fresh context (Z3 reference counting, errors recorded instead of aborting, SMT-LIB 2
// printing), with Z3's proofs and unsat cores on or off.
std::shared_ptr<Context> make_context(bool proofs, bool unsat_cores);

}  // namespace msat_engine

#include "solver_state.h"

namespace msat_engine {

struct Env {
  std::shared_ptr<Context> ctx;
  std::map<std::string, std::string> options;  // copied from the configuration
  std::string last_error;
  bool last_error_is_null = false;  // only the probe makes msat_last_error_message answer null
  SolverState solving;              // declared last: destroyed first, while the context lives
  Z3_context z() const { return ctx->z; }
};

// An error the engine reports as MathSAT's failure, with this text as the last error.
struct engine_error {
  std::string message;
};

inline Env *env_of(msat_env e) { return static_cast<Env *>(e.repr); }
inline Config *config_of(msat_config c) { return static_cast<Config *>(c.repr); }
inline Node *node_of(const void *repr) { return static_cast<Node *>(const_cast<void *>(repr)); }
inline Z3_ast ast_of(msat_term t) { return node_of(t.repr)->ast; }
inline Z3_sort sort_of(msat_type t) { return reinterpret_cast<Z3_sort>(node_of(t.repr)->ast); }
inline Z3_func_decl func_of(msat_decl d) {
  return reinterpret_cast<Z3_func_decl>(node_of(d.repr)->ast);
}
inline Context &context_of(msat_term t) { return *node_of(t.repr)->ctx; }
inline Context &context_of(msat_type t) { return *node_of(t.repr)->ctx; }
inline Context &context_of(msat_decl d) { return *node_of(d.repr)->ctx; }

// The environment behind e; throws engine_error ("what: null environment") for a null one.
Env &require_env(msat_env e, const char *what);
// SMT-LIB 2 text of a sort; function types read "(-> Int Int Bool)".
std::string sort_text(Context &c, Z3_sort s);

// Throws engine_error with Z3's message when the last Z3 call on z failed.
void check_z3(Z3_context z);
// The handle of a Z3 object of context c: its Node, made (and the object referenced) on
// first sight. Throws engine_error for a null object (a failed Z3 call).
msat_term term_handle(Context &c, Z3_ast a);
msat_type type_handle(Context &c, Z3_sort s);
msat_decl decl_handle(Context &c, Z3_func_decl d);
// Throws engine_error unless the handle is non-null and belongs to env's context (terms of
// sibling environments do; msat_make_copy_from is the way across contexts).
void require_same_context(Env &env, msat_term t, const char *what);
void require_same_context(Env &env, msat_type t, const char *what);
void require_same_context(Env &env, msat_decl d, const char *what);

// Cross-area services (each defined in the file named).
// smtlib2.cpp: parses an SMT-LIB 2 script over env's declared symbols; the symbols the text
// declares become env's own; returns its assertions in order. A failed parse throws
// engine_error (with Z3's message, naming the place) and leaves no trace.
std::vector<Z3_ast> parse_smtlib2_assertions(Env &env, const std::string &script);
// smtlib2.cpp: registers every uninterpreted symbol that a occurs with under its name.
void adopt_symbols(Env &env, Z3_ast a);
// terms_composite.cpp: for a quantifier made by msat_make_forall/exists (or parsed), the
// bound variable (as msat_make_variable makes it) and the body over that variable.
bool quantifier_parts(Context &c, Z3_ast q, Z3_ast *var, Z3_ast *body);
// terms_core.cpp: whether a mentions an operator that Z3 cannot reason about and that the
// engine keeps as an uninterpreted symbol (a satisfiable answer must become unknown then).
bool mentions_opaque_operator(Context &c, Z3_ast a);

// Deep input. Callers arrive on threads with small stacks (a virtual machine gives its
// threads 1 MiB or less), while Z3's printer, parser, simplifier, solver front end and model
// evaluator recurse once per level of a term. Work on deeply nested input therefore runs on
// a helper thread whose stack is large enough, and input nested beyond what even that stack
// holds is refused. Everyday input stays on the calling thread and pays a comparison.
namespace deep {
// Stack one level of Z3's deepest recursion may take, with a safety margin.
inline constexpr std::size_t bytes_per_level = 2048;
// Stack kept free on the calling thread for everything that is not per level.
inline constexpr std::size_t base_reserve = std::size_t{64} << 10;
// The helper thread's stack: reserved address space, of which only touched pages cost.
inline constexpr std::size_t helper_stack = std::size_t{1} << 30;
// The deepest input accepted: what the helper's stack holds.
inline constexpr std::size_t max_levels = (helper_stack - base_reserve) / bytes_per_level;

// Bytes of stack left to the calling thread below the caller's frame (its bounds are looked
// up once per thread).
std::size_t stack_left() noexcept;
inline bool fits_here(std::size_t levels) noexcept {
  return levels <= max_levels && stack_left() >= base_reserve + levels * bytes_per_level;
}
// Runs job(arg) on a fresh thread with a helper_stack-sized stack and waits for it. Throws
// engine_error when levels is beyond max_levels or no such thread can be started.
void run_on_helper(std::size_t levels, void (*job)(void *), void *arg);
// The text of the refusal for input nested more than max_levels deep.
std::string too_deep_message();
// How many helper threads have been started so far (tests check that small calls start none).
__attribute__((visibility("default"))) std::uint64_t helper_runs() noexcept;

// The nesting depth of terms (the longest path from a root to a leaf, counted in terms),
// stopping early once it exceeds limit (the answer is then limit + 1).
std::size_t term_depth(Z3_context z, const Z3_ast *roots, std::size_t n, std::size_t limit);
inline std::size_t term_depth(Z3_context z, Z3_ast root, std::size_t limit = max_levels) {
  return term_depth(z, &root, 1, limit);
}
// How deep a term handle nests (0 for a null one), and the deepest of an array of them.
inline std::size_t levels_of(msat_term t) {
  return t.repr == nullptr ? 0 : term_depth(node_of(t.repr)->ctx->z, node_of(t.repr)->ast);
}
inline std::size_t levels_of(const msat_term *ts, std::size_t n) {
  std::size_t deepest = 0;
  for (std::size_t i = 0; ts != nullptr && i < n; ++i) {
    std::size_t l = levels_of(ts[i]);
    if (l > deepest) deepest = l;
  }
  return deepest;
}
// The deepest nesting of parentheses in text (an upper bound of the depth of any term it
// spells; brackets inside strings and quoted symbols count too).
std::size_t paren_depth(const char *text) noexcept;
}  // namespace deep

// Runs work (which returns a value or nothing) where levels of nesting fit on the stack: on
// the calling thread when they fit there, otherwise on a helper thread (whose result or
// exception is handed back as if the work had run here).
template <class F>
auto with_deep_stack(std::size_t levels, F &&work) -> std::invoke_result_t<F &> {
  using R = std::invoke_result_t<F &>;
  if (deep::fits_here(levels)) return work();
  struct state {
    F *work;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
  } st{&work, nullptr, std::nullopt};
  deep::run_on_helper(
      levels,
      [](void *p) {
        auto *s = static_cast<state *>(p);
        try {
          if constexpr (std::is_void_v<R>) {
            (*s->work)();
            s->result.emplace(true);
          } else {
            s->result.emplace((*s->work)());
          }
        } catch (...) {
          s->error = std::current_exception();
        }
      },
      &st);
  if (st.error) std::rethrow_exception(st.error);
  if constexpr (!std::is_void_v<R>) return std::move(*st.result);
}

// Texts and arrays for the caller, released by msat_free (the probe sees each one).
char *give_text(const std::string &s);
msat_term *give_terms(Context &c, const std::vector<Z3_ast> &terms);
void *give_memory(std::size_t bytes);

// Runs body; an engine_error, a Z3 failure or any C++ exception becomes the environment's
// last error text and the failure value of R (null handle, null pointer, -1, or 1 for a
// status). Nothing escapes to the caller.
template <class R, class F>
R guarded(Env *env, F &&body);
template <class R>
R failure_value();

// The probe. Every public function starts with MSAT_PROBE (or MSAT_PROBE_ARRAY for those
// that answer an array with its count through count_out).
namespace probe {
extern std::atomic<bool> enabled;
struct injection {
  enum kind_t { fail, value, text, array } kind;
  std::int64_t number = 0;
  bool null_payload = false;  // fail: no error text; text/array: a null text or array
  std::string payload;
  std::vector<std::uint64_t> handles;
};
std::string show(msat_env v);
std::string show(msat_config v);
std::string show(msat_type v);
std::string show(msat_decl v);
std::string show(msat_term v);
std::string show(msat_model v);
std::string show(msat_model_iterator v);
std::string show(msat_proof_manager v);
std::string show(msat_proof v);
std::string show(const char *text);
std::string show(const void *pointer);
std::string show(long long n);
std::string show(unsigned long long n);
inline std::string show(int n) { return show(static_cast<long long>(n)); }
inline std::string show(long n) { return show(static_cast<long long>(n)); }
inline std::string show(unsigned long n) { return show(static_cast<unsigned long long>(n)); }
inline std::string show(unsigned n) { return show(static_cast<unsigned long long>(n)); }
template <class R, class... A>
std::string show(R (*fn)(A...)) {
  return show(reinterpret_cast<const void *>(fn));
}

// Records the call; answers the injection armed for fn, if any (and applies a failure's
// error text to env).
std::optional<injection> enter(const char *fn, Env *env, std::vector<std::string> args);
template <class... A>
std::optional<injection> record(const char *fn, Env *env, const A &...args) {
  return enter(fn, env, {show(args)...});
}
inline Env *env_arg(msat_env e) { return env_of(e); }
template <class T>
Env *env_arg(const T &) {
  return nullptr;
}
template <class R>
R answer(const injection &inj);
msat_term *answer_array(const injection &inj, std::size_t *count_out);
void note_alloc(const void *p);
// Logs a release of memory handed out as the event "msat_free" with the pointer, whether
// the caller released it through msat_free or the engine took it back itself.
void note_free(const void *p);
// The injection armed for fn, if any, taken without logging a call (msat_free's call is
// logged by note_free).
std::optional<injection> take_armed(const char *fn);
}  // namespace probe

#define MSAT_PROBE_ACTIVE() \
  __builtin_expect(::msat_engine::probe::enabled.load(std::memory_order_relaxed), 0)

// First statement of a public function; first argument first, so its environment (if any)
// receives an injected failure's text.
#define MSAT_PROBE(R, first, ...)                                                            \
  do {                                                                                       \
    if (MSAT_PROBE_ACTIVE()) {                                                               \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first __VA_OPT__(, ) __VA_ARGS__))        \
        return ::msat_engine::probe::answer<R>(*inj_);                                       \
    }                                                                                        \
  } while (0)
#define MSAT_PROBE0(R)                                                                      \
  do {                                                                                      \
    if (MSAT_PROBE_ACTIVE()) {                                                              \
      if (auto inj_ = ::msat_engine::probe::record(__func__, nullptr))                      \
        return ::msat_engine::probe::answer<R>(*inj_);                                      \
    }                                                                                       \
  } while (0)
#define MSAT_PROBE_ARRAY(count_out, first, ...)                                              \
  do {                                                                                       \
    if (MSAT_PROBE_ACTIVE()) {                                                               \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first, count_out __VA_OPT__(, ) __VA_ARGS__)) \
        return ::msat_engine::probe::answer_array(*inj_, count_out);                         \
    }                                                                                        \
  } while (0)

}  // namespace msat_engine

#include "engine_guarded.h"
