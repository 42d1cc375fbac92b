// Shared internals of the MathSAT engine over Z3.
//
// Handles. A handle is 64 bits that the engine reads without trusting them: the kind of
// object, a slot of the engine's object table with the generation of that slot, and for
// terms, types and declarations Z3's id of the object. An entry point checks kind and
// liveness with a load and a compare, so that a destroyed object, a handle of another kind
// or of another environment is refused with a clear text rather than followed into freed
// memory. Environments, configurations, models, iterators and proof managers each own a
// slot; a term, type or declaration names its context's slot, and the context keeps the Z3
// object of every id it handed out in a vector (holding one Z3 reference to it until the
// context goes): equal terms are equal handles, and a handle stays valid as long as its
// environment.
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

// Internals that the engine's own tests reach through the inline accessors below.
#define MSAT_ENGINE_VISIBLE __attribute__((visibility("default")))

namespace msat_engine {

struct Config {
  std::map<std::string, std::string> options;  // the options set, as given
};

struct Context;

enum class object_kind : std::uint32_t {
  none,
  term,
  type,
  decl,
  env,
  config,
  model,
  iterator,
  proof_manager,
  proof,
  context,  // the owner of the slot of terms, types and declarations
};
// "term", "type", "environment", ...
const char *kind_name(object_kind k);

namespace handle_bits {
inline constexpr unsigned index_bits = 31;  // Z3's id of a term (or a sort's, declaration's)
inline constexpr unsigned kind_shift = index_bits;
inline constexpr unsigned kind_bits = 4;
inline constexpr unsigned slot_shift = kind_shift + kind_bits;
inline constexpr unsigned slot_bits = 16;
inline constexpr unsigned generation_shift = slot_shift + slot_bits;
inline constexpr unsigned generation_bits = 64 - generation_shift;
inline constexpr std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
inline constexpr std::uint64_t kind_mask = (std::uint64_t{1} << kind_bits) - 1;
inline constexpr std::uint64_t slot_mask = (std::uint64_t{1} << slot_bits) - 1;
inline constexpr std::size_t slots = std::size_t{1} << slot_bits;
inline constexpr std::uint32_t generation_mask = (std::uint32_t{1} << generation_bits) - 1;
}  // namespace handle_bits

inline std::uint64_t bits_of(const void *repr) { return reinterpret_cast<std::uintptr_t>(repr); }
inline void *repr_of(std::uint64_t bits) { return reinterpret_cast<void *>(bits); }
inline object_kind kind_bits_of(std::uint64_t h) {
  return static_cast<object_kind>((h >> handle_bits::kind_shift) & handle_bits::kind_mask);
}

// The object table. A live slot's stamp is its generation and the kind of its owner; a slot
// set free gets the next generation, so every handle naming the old one fails the compare.
struct object_slot {
  std::atomic<std::uint32_t> stamp{0};
  std::atomic<void *> object{nullptr};
};
extern MSAT_ENGINE_VISIBLE object_slot object_table[handle_bits::slots];

inline std::uint32_t stamp_of(std::uint32_t generation, object_kind owner) {
  return (generation << handle_bits::kind_bits) | static_cast<std::uint32_t>(owner);
}
// The handle bits of a slot (kind and index still to be or'ed in) and the stamp they need.
inline std::uint64_t slot_bits_of(std::uint32_t slot, std::uint32_t generation) {
  return (std::uint64_t{slot} << handle_bits::slot_shift) |
         (std::uint64_t{generation} << handle_bits::generation_shift);
}
inline std::uint64_t make_handle_bits(object_kind k, std::uint64_t slot_part, std::uint64_t index) {
  return slot_part | (static_cast<std::uint64_t>(k) << handle_bits::kind_shift) | index;
}
// The object of the slot a handle names when that slot is live and owned by owner, else null.
inline void *slot_object(std::uint64_t h, object_kind owner) {
  const object_slot &s = object_table[(h >> handle_bits::slot_shift) & handle_bits::slot_mask];
  const auto want = stamp_of(static_cast<std::uint32_t>(h >> handle_bits::generation_shift), owner);
  if (s.stamp.load(std::memory_order_acquire) != want) return nullptr;
  return s.object.load(std::memory_order_relaxed);
}
// Takes a free slot for object (throws engine_error when every slot is taken); answers the
// slot's handle bits. release_slot frees it: its handles become stale.
std::uint64_t claim_slot(void *object, object_kind owner);
void release_slot(std::uint64_t handle);

// Why a handle of the expected kind was refused ("null term", "the environment was
// destroyed", "a term was passed where a type is expected").
std::string refusal(std::uint64_t h, object_kind expected);
// Throws engine_error with refusal(h, expected) (prefixed by what, when given).
[[noreturn]] MSAT_ENGINE_VISIBLE void refuse(std::uint64_t h, object_kind expected,
                                             const char *what = nullptr);

// An engine object behind a handle of its own (environment, configuration, model, ...),
// or null for any handle that does not name a live object of that kind.
template <class T>
T *object_of(const void *repr, object_kind k) {
  const std::uint64_t h = bits_of(repr);
  if (kind_bits_of(h) != k) return nullptr;
  return static_cast<T *>(slot_object(h, k));
}
template <class T>
T &require_object(const void *repr, object_kind k, const char *what) {
  T *p = object_of<T>(repr, k);
  if (p == nullptr) refuse(bits_of(repr), k, what);
  return *p;
}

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

// Declared constants and functions by name. Z3 interns a name once per process, so its
// symbol is the key: declaring costs no copy of the name, no hash over its text and no node
// of its own (an open-addressed table of pointer pairs). Lookups by text go through
// Z3_mk_string_symbol, so a name keys the same whichever way it arrives.
class SymbolTable {
 public:
  // The declaration under s, or null.
  Z3_func_decl find(Z3_symbol s) const;
  Z3_func_decl find(Z3_context z, const std::string &name) const {
    return find(Z3_mk_string_symbol(z, name.c_str()));
  }
  bool contains(Z3_context z, const std::string &name) const { return find(z, name) != nullptr; }
  // Puts d under s unless s holds a declaration already; answers the one s holds afterwards
  // and whether it is d, newly put.
  std::pair<Z3_func_decl, bool> emplace(Z3_symbol s, Z3_func_decl d);
  std::pair<Z3_func_decl, bool> emplace(Z3_context z, const std::string &name, Z3_func_decl d) {
    return emplace(Z3_mk_string_symbol(z, name.c_str()), d);
  }
  // f(symbol, declaration) for every entry, in no particular order.
  template <class F>
  void for_each(F &&f) const {
    if (empty_name_ != nullptr) f(Z3_symbol{nullptr}, empty_name_);
    for (const entry &e : entries_)
      if (e.key != nullptr) f(e.key, e.decl);
  }

 private:
  struct entry {
    Z3_symbol key = nullptr;
    Z3_func_decl decl = nullptr;
  };
  std::size_t home(Z3_symbol s) const;
  std::vector<entry> entries_;  // a power of two in size, at most half full
  std::size_t used_ = 0;
  Z3_func_decl empty_name_ = nullptr;  // Z3's symbol of "" is null, the table's free mark
};

struct Context {
  Z3_context z = nullptr;
  std::uint64_t slot = 0;  // handle bits of the context's slot
  // Every object handed out, by Z3 id: terms by expression id, sorts and declarations by
  // their id without its top bit (Z3 numbers them apart from expressions, from 2^31 up).
  std::vector<Z3_ast> terms;
  std::vector<Z3_ast> decls;
  // How deep the terms under the handles nest, by expression id (0: not measured yet).
  std::vector<std::uint32_t> heights;
  // Whether the terms under the handles mention variables of msat_make_variable, by
  // expression id (0: not looked at yet, 1: none, 2: some): a model value of a term without
  // any is a plain evaluation, and asking again costs no walk.
  std::vector<std::uint8_t> mentions_variables;
  // How many arguments the structure calls show for a term, by expression id, learnt on the
  // first such call: 0 not learnt yet, shows_reserved_head for a term whose arguments are
  // worked out each time, else the count + 1.
  std::vector<std::uint32_t> arities;
  static constexpr std::uint32_t shows_reserved_head = ~std::uint32_t{0};
  // The sorts of the terms given as arguments of applications, by expression id (null: not
  // asked yet), and the domain of the declaration applied last: applying a function to many
  // arguments costs no Z3 call per argument beyond the application itself. Both stay true:
  // every term and declaration seen here is held by the context.
  std::vector<Z3_sort> sorts;
  Z3_func_decl domain_decl = nullptr;
  std::vector<Z3_sort> domain;
  // The thread inside a call on this context (null: none); see enter().
  std::atomic<const void *> owner{nullptr};
  SymbolTable symbols;  // declared constants and functions
  // Keyed by Z3_sort_to_ast of the stand-in sort; every sort in here is referenced (it was
  // handed out through type_handle).
  std::unordered_map<Z3_ast, FunctionType> function_types;
  // Sorts known by name (msat_get_simple_type, msat_get_enum_type, sorts declared by parsed
  // text): the parser is told about them so that text can use them.
  std::map<std::string, Z3_sort> named_sorts;
  // Sorts that parsed text declared with parameters, with their number: Z3's interface cannot
  // make them, so later text is given their declarations.
  std::map<std::string, std::size_t> sort_families;
  // The datatypes parsed text declared, by their definitions (see text/z3_parse.cpp): Z3 keeps
  // one definition per name and would put a later one in place of an earlier one under the
  // earlier terms, so a name declared again with another definition is given to Z3 under
  // another spelling. By the text of a command's definitions, the spellings its datatypes were
  // given; by name, every spelling the name was given.
  std::map<std::string, std::vector<std::string>> datatype_definitions;
  std::map<std::string, std::vector<std::string>> datatype_spellings;
  // The bound variables made so far (msat_make_variable, or taken out of a quantifier), by
  // their Z3 name, so that text of a term in which one occurs free reads back. A name made
  // with two sorts keeps the latest. Each is held through its term's handle.
  std::unordered_map<std::string, Z3_func_decl> variables;
  bool proof_generation = false;  // the Z3 context was made with proofs on
  // Z3's Bool sort (held through the context's table): Z3 makes it once, so a term is a
  // formula exactly when its sort is this one.
  Z3_sort bool_sort = nullptr;
  msat_type bool_type{nullptr};  // its handle
  // Declarations made by msat_declare_function, by declaration index: their names are the
  // caller's, so none of them is a reserved head and no name needs reading to tell.
  std::vector<bool> declared;
  Context() = default;
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  ~Context();
};

// The public function running on this thread, and the contexts it entered. One thread at a
// time may be inside calls on a context: enter() marks the context as this thread's until
// the outermost public call that entered it returns, and refuses a second thread meanwhile.
struct call_state {
  const char *api = nullptr;
  const void *token = nullptr;  // whose calls these are (null: this thread's own)
  Context *entered[6] = {};
  unsigned entered_count = 0;
  const void *me() const { return token != nullptr ? token : this; }
};
extern MSAT_ENGINE_VISIBLE thread_local call_state current_call
    __attribute__((tls_model("initial-exec")));

// Marks c as used by this thread's current call; throws engine_error when another thread
// is inside a call on it.
MSAT_ENGINE_VISIBLE void enter_slow(Context &c, call_state &s);
inline void enter(Context &c) {
  call_state &s = current_call;
  if (c.owner.load(std::memory_order_relaxed) != s.me()) enter_slow(c, s);
}
// Lets go of c before the call ends (the context is about to be destroyed).
void leave(Context &c);

// The scope of one public function: names it in error texts and lets go of the contexts it
// entered when it returns. Declared by MSAT_PROBE.
class api_scope {
 public:
  explicit api_scope(const char *fn) noexcept
      : s_(current_call), previous_(s_.api), mark_(s_.entered_count) {
    s_.api = fn;
  }
  ~api_scope() {
    while (s_.entered_count > mark_)
      s_.entered[--s_.entered_count]->owner.store(nullptr, std::memory_order_release);
    s_.api = previous_;
  }
  api_scope(const api_scope &) = delete;
  api_scope &operator=(const api_scope &) = delete;

 private:
  call_state &s_;
  const char *previous_;
  unsigned mark_;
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

// Gives obj a slot of its own: answers its handle (and the table owns it from then on).
template <class Handle, class T>
Handle publish(std::unique_ptr<T> obj, object_kind k) {
  const std::uint64_t h = make_handle_bits(k, claim_slot(obj.get(), k), 0);
  obj.release();
  return Handle{repr_of(h)};
}
// Destroys the object of a handle (whose slot then turns stale): a destroyed or wrong-kind
// handle is refused. An object holding a context (ctx) does its teardown inside it.
template <class T>
void destroy_object(const void *repr, object_kind k, const char *what) {
  T &obj = require_object<T>(repr, k, what);
  if constexpr (requires { obj.ctx; }) {
    std::shared_ptr<Context> ctx = obj.ctx;
    enter(*ctx);
    release_slot(bits_of(repr));
    delete &obj;
    leave(*ctx);  // before the context itself may go
  } else {
    release_slot(bits_of(repr));
    delete &obj;
  }
}

// An error the engine reports as MathSAT's failure, with this text as the last error.
struct engine_error {
  std::string message;
};

inline Env *env_of(msat_env e) { return object_of<Env>(e.repr, object_kind::env); }
inline Config *config_of(msat_config c) { return object_of<Config>(c.repr, object_kind::config); }

// The context of a term, type or declaration handle (entered for this call), or throws
// engine_error naming why the handle is refused.
inline Context &context_of(std::uint64_t h, object_kind k) {
  auto *c =
      kind_bits_of(h) == k ? static_cast<Context *>(slot_object(h, object_kind::context)) : nullptr;
  if (c == nullptr) refuse(h, k);
  enter(*c);
  return *c;
}
inline Context &context_of(msat_term t) { return context_of(bits_of(t.repr), object_kind::term); }
inline Context &context_of(msat_type t) { return context_of(bits_of(t.repr), object_kind::type); }
inline Context &context_of(msat_decl d) { return context_of(bits_of(d.repr), object_kind::decl); }
// The Z3 object behind a handle of context c (which the handle must name): an id that c
// never handed out is refused.
[[noreturn]] MSAT_ENGINE_VISIBLE void no_such_object(object_kind k);
inline Z3_ast object_at(const Context &c, std::uint64_t h, object_kind k) {
  const std::vector<Z3_ast> &table = k == object_kind::term ? c.terms : c.decls;
  const std::size_t index = h & handle_bits::index_mask;
  if (index >= table.size() || table[index] == nullptr) no_such_object(k);
  return table[index];
}
// The Z3 object of a handle naming context c itself (c is live: the call is inside it), or
// null for any other handle, whose refusal the caller then works out.
inline Z3_ast own_object(const Context &c, std::uint64_t h, object_kind k) {
  if ((h & ~handle_bits::index_mask) != make_handle_bits(k, c.slot, 0)) return nullptr;
  const std::vector<Z3_ast> &table = k == object_kind::term ? c.terms : c.decls;
  const std::size_t index = h & handle_bits::index_mask;
  return index < table.size() ? table[index] : nullptr;
}
inline Z3_ast ast_of(msat_term t) {
  const std::uint64_t h = bits_of(t.repr);
  return object_at(context_of(h, object_kind::term), h, object_kind::term);
}
inline Z3_sort sort_of(msat_type t) {
  const std::uint64_t h = bits_of(t.repr);
  return reinterpret_cast<Z3_sort>(
      object_at(context_of(h, object_kind::type), h, object_kind::type));
}
inline Z3_func_decl func_of(msat_decl d) {
  const std::uint64_t h = bits_of(d.repr);
  return reinterpret_cast<Z3_func_decl>(
      object_at(context_of(h, object_kind::decl), h, object_kind::decl));
}

// The environment behind e (its context entered for this call); throws engine_error
// ("what: null environment", "what: the environment was destroyed", ...) for any other.
Env &require_env(msat_env e, const char *what);
// SMT-LIB 2 text of a sort; function types read "(-> Int Int Bool)".
std::string sort_text(Context &c, Z3_sort s);

// Throws engine_error with Z3's message when the last Z3 call on z failed.
void check_z3(Z3_context z);
// The handle of a Z3 object of context c, the object referenced by c on first sight.
// Throws engine_error for a null object (a failed Z3 call).
[[noreturn]] MSAT_ENGINE_VISIBLE void no_object(Context &c, object_kind k);
MSAT_ENGINE_VISIBLE void adopt(Context &c, std::vector<Z3_ast> &table, std::size_t index, Z3_ast a);
inline std::uint64_t held_handle(Context &c, object_kind k, Z3_ast a) {
  if (a == nullptr) no_object(c, k);
  std::vector<Z3_ast> &table = k == object_kind::term ? c.terms : c.decls;
  const std::size_t index = Z3_get_ast_id(c.z, a) & handle_bits::index_mask;
  if (index >= table.size() || table[index] == nullptr) adopt(c, table, index, a);
  return make_handle_bits(k, c.slot, index);
}
inline msat_term term_handle(Context &c, Z3_ast a) {
  return msat_term{repr_of(held_handle(c, object_kind::term, a))};
}
inline msat_type type_handle(Context &c, Z3_sort s) {
  return msat_type{
      repr_of(held_handle(c, object_kind::type, s == nullptr ? nullptr : Z3_sort_to_ast(c.z, s)))};
}
inline msat_decl decl_handle(Context &c, Z3_func_decl d) {
  return msat_decl{repr_of(
      held_handle(c, object_kind::decl, d == nullptr ? nullptr : Z3_func_decl_to_ast(c.z, d)))};
}
// Throws engine_error unless the handle is non-null and belongs to env's context (terms of
// sibling environments do; msat_make_copy_from is the way across contexts).
void require_same_context(Env &env, msat_term t, const char *what);
void require_same_context(Env &env, msat_type t, const char *what);
void require_same_context(Env &env, msat_decl d, const char *what);

// The Z3 term of t for a call inside env's context: a handle of that context costs a compare,
// any other is refused as require_same_context refuses it.
inline Z3_ast term_in(Env &env, msat_term t, const char *what) {
  if (Z3_ast a = own_object(*env.ctx, bits_of(t.repr), object_kind::term)) return a;
  require_same_context(env, t, what);
  return ast_of(t);
}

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
// How deep the term of a handle of c nests (remembered by c, see Context::heights).
std::size_t handle_depth(Context &c, Z3_ast a);
// How deep a term handle nests (0 for a null one), and the deepest of an array of them.
inline std::size_t levels_of(msat_term t) {
  return t.repr == nullptr ? 0 : handle_depth(context_of(t), ast_of(t));
}
inline std::size_t levels_of(const msat_term *ts, std::size_t n) {
  std::size_t deepest = 0;
  for (std::size_t i = 0; ts != nullptr && i < n; ++i) {
    std::size_t l = levels_of(ts[i]);
    if (l > deepest) deepest = l;
  }
  return deepest;
}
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
#define MSAT_PROBE(R, first, ...)                                                                  \
  ::msat_engine::api_scope msat_api_scope_(__func__);                                              \
  do {                                                                                             \
    if (MSAT_PROBE_ACTIVE()) {                                                                     \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first __VA_OPT__(, ) __VA_ARGS__))              \
        return ::msat_engine::probe::answer<R>(*inj_);                                             \
    }                                                                                              \
  } while (0)
#define MSAT_PROBE0(R)                                                 \
  ::msat_engine::api_scope msat_api_scope_(__func__);                  \
  do {                                                                 \
    if (MSAT_PROBE_ACTIVE()) {                                         \
      if (auto inj_ = ::msat_engine::probe::record(__func__, nullptr)) \
        return ::msat_engine::probe::answer<R>(*inj_);                 \
    }                                                                  \
  } while (0)
#define MSAT_PROBE_ARRAY(count_out, first, ...)                                                    \
  ::msat_engine::api_scope msat_api_scope_(__func__);                                              \
  do {                                                                                             \
    if (MSAT_PROBE_ACTIVE()) {                                                                     \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first, count_out __VA_OPT__(, ) __VA_ARGS__))   \
        return ::msat_engine::probe::answer_array(*inj_, count_out);                               \
    }                                                                                              \
  } while (0)

}  // namespace msat_engine

#include "engine_guarded.h"
