// The context behind term, type and declaration handles, the calls that enter it, and
// the handles of the Z3 objects it holds.
#pragma once

#include <z3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/handles.h"
#include "mathsat.h"

namespace msat_engine {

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
  // Starts reading the slot where s goes, for an emplace after other work: in a large table
  // each name lands somewhere no other did lately. Unconditional, on an address worked out as
  // a number (a prefetch never faults, whatever it names): GCC 12 drops a prefetch that is the
  // only statement under a condition.
  void prefetch(Z3_symbol s) const {
    __builtin_prefetch(reinterpret_cast<const void *>(
        reinterpret_cast<std::uintptr_t>(entries_.data()) + home(s) * sizeof(Entry)));
  }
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
    for (const Entry &e : entries_)
      if (e.key != nullptr) f(e.key, e.decl);
  }

 private:
  struct Entry {
    Z3_symbol key = nullptr;
    Z3_func_decl decl = nullptr;
  };
  std::size_t home(Z3_symbol s) const {
    // Interned names are heap pointers: their low bits say little, the product's high bits mix.
    // The top bits are the slot, so that the entries lie in the order of their mixed keys and
    // a table twice the size takes them in the same order: growing writes it front to back
    // rather than once per entry somewhere in a table of tens of megabytes.
    const std::uint64_t mixed = reinterpret_cast<std::uintptr_t>(s) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(mixed >> shift_);
  }
  std::vector<Entry> entries_;  // a power of two in size, at most half full
  unsigned shift_ = 63;         // 64 - log2 of the size (at least 16 once used); 63 while empty
  std::size_t used_ = 0;
  Z3_func_decl empty_name_ = nullptr;  // Z3's symbol of "" is null, the table's free mark
};

// The caller a context is biased to. holder is fixed when the record is made; inside is
// written by that caller alone (itself when it enters, null when it leaves), so that it enters
// with plain stores. A record lives as long as its context: a caller that read it just before
// the bias moved on may still write it.
struct alignas(64) BiasRecord {
  const void *holder = nullptr;
  std::atomic<const void *> inside{nullptr};
};
// The states of a context's bias that no caller holds: never biased yet; being taken over by
// a caller (under bias_lock); no longer biased, so every entry is a compare-and-swap on
// owner (the bias moved too often, or the system cannot revoke one); and refused for good,
// because Z3 ran out of memory in it (see refuse_after_memory_out): the entry check of every
// call reads the bias anyway, so a healthy context pays nothing for the refusal.
extern MSAT_ENGINE_VISIBLE BiasRecord bias_none, bias_revoking, bias_off, bias_out_of_memory;

// The sort of a term when its maker knew it without asking Z3: the Boolean connectives and
// the arithmetic ones then check their operands with no Z3 call.
enum class SortClass : std::uint8_t { unknown, boolean, integer, real };

// What an environment shares with the siblings made by msat_create_shared_env. A context
// is used by one thread at a time (like MathSAT's environments); different contexts are
// independent.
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
  // What a check needs to know of a term given to it as an assumption, by expression id (0:
  // not looked at yet; else the facts of solve/stack.cpp): each fact is a walk over the term,
  // and a program assumes the same literals check after check.
  std::vector<std::uint8_t> assumption_facts;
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
  // Who may be inside a call on this context; see enter(). The bias is the record of the
  // one caller allowed in without an atomic read-modify-write, or one of the bias_* states.
  std::atomic<BiasRecord *> bias{&bias_none};
  // The caller inside once the context is no longer biased (null: none).
  std::atomic<const void *> owner{nullptr};
  std::mutex bias_lock;  // held by a caller taking the bias over, never through a call
  unsigned bias_revocations = 0;
  std::vector<std::unique_ptr<BiasRecord>> bias_records;  // every record the bias has had
  SymbolTable symbols;                                    // declared constants and functions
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
  // The handles of Int and Real, which Z3 also makes once per context, and their sorts: null
  // until first asked.
  msat_type int_type{nullptr}, real_type{nullptr};
  Z3_sort int_sort = nullptr, real_sort = nullptr;
  // The SortClass of the terms under the handles, by expression id, where the maker of the
  // term knew it (unknown elsewhere). True for the same reason as heights: the context holds
  // every term it handed out, so an id names the same term for the context's life.
  std::vector<std::uint8_t> sort_classes;
  // The handles of Z3's true and false, which Z3 also makes once.
  msat_term true_term{nullptr}, false_term{nullptr};
  // Declarations made by msat_declare_function, by declaration index: their names are the
  // caller's, so none of them is a reserved head and no name needs reading to tell; and
  // whether they take arguments, so that a constant of one is made with no question to Z3:
  // declared_constant plus the SortClass of its sort.
  enum Declared : std::uint8_t { not_declared, declared_function, declared_constant };
  std::vector<std::uint8_t> declared;
  Context() = default;
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  ~Context();
};

// The public function running on this thread, and the contexts it entered. One thread at a
// time may be inside calls on a context: enter() marks the context as this thread's until
// the outermost public call that entered it returns, and refuses a second thread meanwhile.
struct CallState {
  struct Entered {
    Context *context;
    std::atomic<const void *> *mark;  // what enter() set to me(), reset when the call ends
  };
  const char *api = nullptr;
  const void *token = nullptr;  // whose calls these are (null: this thread's own)
  Entered entered[6] = {};
  unsigned entered_count = 0;
  // Z3 ran out of memory in a Z3 call made for this call, on whichever thread acted for it,
  // though the step that made it may have read the failure as "no answer" and gone on: the
  // call fails all the same (guarded() reads it when the body returns).
  bool memory_out = false;
  // The memory this call last handed out (give_memory), taken back if the call then fails.
  const void *given = nullptr;
  const void *me() const { return token != nullptr ? token : this; }
};
// constinit: with no dynamic initialisation to run first, an access is a plain read off the
// thread pointer, not a call through the initialisation wrapper.
extern MSAT_ENGINE_VISIBLE constinit thread_local CallState current_call
    __attribute__((tls_model("initial-exec")));
// The state of the public call this thread acts for: its own, or the caller's on a thread that
// works for another thread's call (a token is always the caller's own state).
inline CallState &acting_for() {
  return *static_cast<CallState *>(const_cast<void *>(current_call.me()));
}

// How a caller fared at the door of a context (refusals last).
enum class Entry { fresh, already, busy, too_many, out_of_memory };
// The slow path of enter(): the caller is not the bias holder, or the bias is moving. marked is
// the record whose inside the fast path has just set, if any. A context that ran out of memory
// is refused unless out_of_memory_ok (its teardown, and reading its last error).
MSAT_ENGINE_VISIBLE Entry take(Context &c, CallState &s, BiasRecord *marked,
                               bool out_of_memory_ok = false);
[[noreturn]] MSAT_ENGINE_VISIBLE void refuse_entry(Context &c, Entry e);

// Marks c as used by this thread's current call; throws EngineError when another thread is
// inside a call on it.
//
// The caller the context is biased to enters with plain stores and loads: it sets its
// record's inside, then reads the bias again. A caller taking the bias over (take(), under
// bias_lock) first sets the bias to bias_revoking, then has every thread of the process run a
// full memory barrier (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED)), then reads the holder's
// inside. The barrier falls at some point of the holder's instruction stream (the signal fence
// keeps the compiler from moving the store past the load). If that point comes after the
// holder's store, the store is visible before membarrier returns, so the taker reads the
// holder inside (or, later, its release at the end of the call: the call is over) and refuses
// itself. If the point comes before the store, it also comes before the holder's second read,
// which then sees bias_revoking (or what followed it) and takes the slow path. So the holder
// cannot pass its read of its own record while the taker reads it outside: never both are in.
// A bias never returns to a record once taken from it, so a holder late on the old record
// always fails its second read.
inline void enter(Context &c) {
  CallState &s = current_call;
  const void *me = s.me();
  BiasRecord *r = c.bias.load(std::memory_order_acquire);
  if (r->holder == me) [[likely]] {
    if (r->inside.load(std::memory_order_relaxed) != nullptr) return;  // entered before
    r->inside.store(me, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (c.bias.load(std::memory_order_relaxed) == r && s.entered_count < std::size(s.entered))
        [[likely]] {
      s.entered[s.entered_count++] = {&c, &r->inside};
      return;
    }
  } else if (c.owner.load(std::memory_order_relaxed) == me) {
    return;  // entered before, the context unbiased
  } else {
    r = nullptr;
  }
  const Entry e = take(c, s, r);
  if (e >= Entry::busy) refuse_entry(c, e);
}
// Like enter(), also into a context that ran out of memory: for the teardown of its objects.
MSAT_ENGINE_VISIBLE void enter_to_tear_down(Context &c);
// Lets go of c before the call ends (the context is about to be destroyed, or it was taken
// only for a moment).
void leave(Context &c);

// Once Z3 has run out of memory inside a context, its state is not to be trusted (a later
// push was seen to crash): every later call on c, and on the environments sharing it, is
// refused, except destroying them and reading their last error. Safe on any thread that is
// inside a call on c; never throws.
MSAT_ENGINE_VISIBLE void refuse_after_memory_out(Context &c) noexcept;
inline bool ran_out_of_memory(const Context &c) {
  return c.bias.load(std::memory_order_acquire) == &bias_out_of_memory;
}

// The scope of one public function: names it in error texts and lets go of the contexts it
// entered when it returns. Declared by MSAT_PROBE.
class ApiScope {
 public:
  explicit ApiScope(const char *fn) noexcept
      : s_(current_call), previous_(s_.api), mark_(s_.entered_count) {
    s_.api = fn;
  }
  ~ApiScope() {
    while (s_.entered_count > mark_)
      s_.entered[--s_.entered_count].mark->store(nullptr, std::memory_order_release);
    s_.api = previous_;
  }
  ApiScope(const ApiScope &) = delete;
  ApiScope &operator=(const ApiScope &) = delete;

 private:
  CallState &s_;
  const char *previous_;
  unsigned mark_;
};

// The function type t stands for, or null when t is an ordinary sort.
const FunctionType *function_type_of(Context &c, Z3_sort t);
// A fresh context (Z3 reference counting, errors recorded instead of aborting, SMT-LIB 2
// printing), with Z3's proofs and unsat cores on or off.
std::shared_ptr<Context> make_context(bool proofs, bool unsat_cores);
// A Z3 context configured as every context of the engine is (so that answers do not depend
// on which one a check runs on), without an error handler.
Z3_context new_z3_context(bool proofs, bool unsat_cores);

// Gives obj a slot of its own: answers its handle (and the table owns it from then on).
template <class Handle, class T>
Handle publish(std::unique_ptr<T> obj, ObjectKind k) {
  const std::uint64_t h = make_handle_bits(k, claim_slot(obj.get(), k), 0);
  obj.release();
  return Handle{repr_of(h)};
}
// Destroys the object of a handle (whose slot then turns stale): a destroyed or wrong-kind
// handle is refused. An object holding a context (ctx) does its teardown inside it.
template <class T>
void destroy_object(const void *repr, ObjectKind k, const char *what) {
  T &obj = require_object<T>(repr, k, what);
  if constexpr (requires { obj.ctx; }) {
    std::shared_ptr<Context> ctx = obj.ctx;
    enter_to_tear_down(*ctx);
    release_slot(bits_of(repr));
    delete &obj;
    leave(*ctx);  // before the context itself may go
  } else {
    release_slot(bits_of(repr));
    delete &obj;
  }
}

// The context of a term, type or declaration handle (entered for this call), or throws
// EngineError naming why the handle is refused.
inline Context &context_of(std::uint64_t h, ObjectKind k) {
  auto *c =
      kind_bits_of(h) == k ? static_cast<Context *>(slot_object(h, ObjectKind::context)) : nullptr;
  if (c == nullptr) refuse(h, k);
  enter(*c);
  return *c;
}
inline Context &context_of(msat_term t) { return context_of(bits_of(t.repr), ObjectKind::term); }
inline Context &context_of(msat_type t) { return context_of(bits_of(t.repr), ObjectKind::type); }
inline Context &context_of(msat_decl d) { return context_of(bits_of(d.repr), ObjectKind::decl); }
// The Z3 object behind a handle of context c (which the handle must name): an id that c
// never handed out is refused.
[[noreturn]] MSAT_ENGINE_VISIBLE void no_such_object(ObjectKind k);
inline Z3_ast object_at(const Context &c, std::uint64_t h, ObjectKind k) {
  const std::vector<Z3_ast> &table = k == ObjectKind::term ? c.terms : c.decls;
  const std::size_t index = h & handle_bits::index_mask;
  if (index >= table.size() || table[index] == nullptr) no_such_object(k);
  return table[index];
}
// The Z3 object of a handle naming context c itself (c is live: the call is inside it), or
// null for any other handle, whose refusal the caller then works out.
inline Z3_ast own_object(const Context &c, std::uint64_t h, ObjectKind k) {
  if ((h & ~handle_bits::index_mask) != make_handle_bits(k, c.slot, 0)) return nullptr;
  const std::vector<Z3_ast> &table = k == ObjectKind::term ? c.terms : c.decls;
  const std::size_t index = h & handle_bits::index_mask;
  return index < table.size() ? table[index] : nullptr;
}
inline Z3_ast ast_of(msat_term t) {
  const std::uint64_t h = bits_of(t.repr);
  return object_at(context_of(h, ObjectKind::term), h, ObjectKind::term);
}
inline Z3_sort sort_of(msat_type t) {
  const std::uint64_t h = bits_of(t.repr);
  return reinterpret_cast<Z3_sort>(object_at(context_of(h, ObjectKind::type), h, ObjectKind::type));
}
inline Z3_func_decl func_of(msat_decl d) {
  const std::uint64_t h = bits_of(d.repr);
  return reinterpret_cast<Z3_func_decl>(
      object_at(context_of(h, ObjectKind::decl), h, ObjectKind::decl));
}

// SMT-LIB 2 text of a sort; function types read "(-> Int Int Bool)".
std::string sort_text(Context &c, Z3_sort s);

// The handle of a Z3 object of context c, the object referenced by c on first sight.
// Throws EngineError for a null object (a failed Z3 call).
[[noreturn]] MSAT_ENGINE_VISIBLE void no_object(Context &c, ObjectKind k);
MSAT_ENGINE_VISIBLE void adopt(Context &c, std::vector<Z3_ast> &table, std::size_t index, Z3_ast a);
inline std::uint64_t held_handle(Context &c, ObjectKind k, Z3_ast a) {
  if (a == nullptr) no_object(c, k);
  std::vector<Z3_ast> &table = k == ObjectKind::term ? c.terms : c.decls;
  const std::size_t index = Z3_get_ast_id(c.z, a) & handle_bits::index_mask;
  if (index >= table.size() || table[index] == nullptr) adopt(c, table, index, a);
  return make_handle_bits(k, c.slot, index);
}
inline msat_term term_handle(Context &c, Z3_ast a) {
  return msat_term{repr_of(held_handle(c, ObjectKind::term, a))};
}
// The SortClass noted for the term of a handle of context c (the handle checked already).
inline SortClass sort_class_of(const Context &c, msat_term t) {
  const std::size_t id = bits_of(t.repr) & handle_bits::index_mask;
  return id < c.sort_classes.size() ? static_cast<SortClass>(c.sort_classes[id])
                                    : SortClass::unknown;
}
// Notes the SortClass of the term of t, a handle c has just handed out.
inline void note_sort_class(Context &c, msat_term t, SortClass k) {
  const std::size_t id = bits_of(t.repr) & handle_bits::index_mask;
  if (id >= c.sort_classes.size())
    c.sort_classes.resize(std::max(id + 1, c.sort_classes.size() * 2), 0);
  c.sort_classes[id] = static_cast<std::uint8_t>(k);
}
inline msat_type type_handle(Context &c, Z3_sort s) {
  return msat_type{
      repr_of(held_handle(c, ObjectKind::type, s == nullptr ? nullptr : Z3_sort_to_ast(c.z, s)))};
}
inline msat_decl decl_handle(Context &c, Z3_func_decl d) {
  return msat_decl{repr_of(
      held_handle(c, ObjectKind::decl, d == nullptr ? nullptr : Z3_func_decl_to_ast(c.z, d)))};
}

}  // namespace msat_engine
