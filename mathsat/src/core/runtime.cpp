// Contexts, handles, caller-owned memory, errors and versions.
#include <linux/membarrier.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "core/engine.h"

namespace msat_engine {

ObjectSlot object_table[handle_bits::slots];
constinit thread_local CallState current_call __attribute__((tls_model("initial-exec")));

namespace {

// The engine's contexts by their Z3 context, for Z3's error handler.
struct ContextsByZ3 {
  std::mutex mu;
  std::unordered_map<Z3_context, Context *> all;
};
ContextsByZ3 &contexts_by_z3() {
  // Never freed: a context may still go while the process exits.
  static ContextsByZ3 *const contexts = new ContextsByZ3;
  return *contexts;
}

// Z3 would otherwise abort the process; the code stays readable through Z3_get_error_code
// until the next API call, which is all check_z3 needs. Running out of memory is caught here
// rather than where the code is read, because some steps of the engine read a failure as
// "no answer" and go on: the context is refused from here on whoever reads the code, and the
// call that met it fails when it returns.
void record_z3_error(Z3_context z, Z3_error_code code) noexcept {
  if (code != Z3_MEMOUT_FAIL) return;
  note_memory_out();
  try {
    ContextsByZ3 &contexts = contexts_by_z3();
    std::lock_guard<std::mutex> lock(contexts.mu);
    auto it = contexts.all.find(z);
    if (it != contexts.all.end()) refuse_after_memory_out(*it->second);
  } catch (...) {
    // The lock could not be taken; the failure itself still reaches the caller.
  }
}

std::mutex table_lock;
std::size_t next_slot = 1;  // slots are taken round-robin: a freed one waits its turn

struct KindWords {
  const char *name;
  const char *article;
};
KindWords words_of(ObjectKind k) {
  switch (k) {
    case ObjectKind::term:
      return {"term", "a"};
    case ObjectKind::type:
      return {"type", "a"};
    case ObjectKind::decl:
      return {"declaration", "a"};
    case ObjectKind::env:
      return {"environment", "an"};
    case ObjectKind::config:
      return {"configuration", "a"};
    case ObjectKind::model:
      return {"model", "a"};
    case ObjectKind::iterator:
      return {"model iterator", "a"};
    case ObjectKind::proof_manager:
      return {"proof manager", "a"};
    case ObjectKind::proof:
      return {"proof", "a"};
    default:
      return {"invalid handle", "an"};
  }
}

ObjectKind owner_of(ObjectKind k) {
  switch (k) {
    case ObjectKind::term:
    case ObjectKind::type:
    case ObjectKind::decl:
      return ObjectKind::context;
    case ObjectKind::proof:
      return ObjectKind::proof_manager;
    default:
      return k;
  }
}

}  // namespace

const char *kind_name(ObjectKind k) { return words_of(k).name; }

std::uint64_t claim_slot(void *object, ObjectKind owner) {
  std::lock_guard<std::mutex> lock(table_lock);
  for (std::size_t tries = 1; tries < handle_bits::slots; ++tries) {
    std::size_t i = next_slot;
    next_slot = next_slot + 1 == handle_bits::slots ? 1 : next_slot + 1;
    ObjectSlot &s = object_table[i];
    std::uint32_t stamp = s.stamp.load(std::memory_order_relaxed);
    if ((stamp & handle_bits::kind_mask) != 0) continue;
    std::uint32_t generation = (stamp >> handle_bits::kind_bits) & handle_bits::generation_mask;
    s.object.store(object, std::memory_order_relaxed);
    s.stamp.store(stamp_of(generation, owner), std::memory_order_release);
    return slot_bits_of(static_cast<std::uint32_t>(i), generation);
  }
  throw EngineError{"too many engine objects are alive at once"};
}

void release_slot(std::uint64_t handle) {
  std::lock_guard<std::mutex> lock(table_lock);
  ObjectSlot &s = object_table[(handle >> handle_bits::slot_shift) & handle_bits::slot_mask];
  std::uint32_t generation =
      (s.stamp.load(std::memory_order_relaxed) >> handle_bits::kind_bits) + 1;
  s.stamp.store(stamp_of(generation & handle_bits::generation_mask, ObjectKind::none),
                std::memory_order_release);
  s.object.store(nullptr, std::memory_order_relaxed);
}

std::string refusal(std::uint64_t h, ObjectKind expected) {
  KindWords want = words_of(expected);
  if (h == 0) return std::string("null ") + want.name;
  ObjectKind found = kind_bits_of(h);
  if (found != expected) {
    KindWords got = words_of(found);
    return std::string(got.article) + " " + got.name + " was passed where " + want.article + " " +
           want.name + " is expected";
  }
  ObjectKind owner = owner_of(expected);
  if (slot_object(h, owner) != nullptr)
    return std::string("an invalid handle was passed where ") + want.article + " " + want.name +
           " is expected";
  if (owner == ObjectKind::context)
    return std::string("the environment of the ") + want.name + " was destroyed";
  if (owner != expected) return std::string("the proof manager of the proof was destroyed");
  return std::string("the ") + want.name + " was destroyed";
}

void refuse(std::uint64_t h, ObjectKind expected, const char *what) {
  std::string why = refusal(h, expected);
  throw EngineError{what != nullptr && *what ? std::string(what) + ": " + why : why};
}

BiasRecord bias_none, bias_revoking, bias_off, bias_out_of_memory;

namespace {

// A context's bias is asked to move this many times; then the context stays unbiased from its
// next move on: callers that take turns on it pay a compare-and-swap per call, not a membarrier.
constexpr unsigned max_bias_revocations = 16;

// Whether membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) serves this process: without it no
// context is ever biased.
bool heavy_fence_ready() {
  static const bool ready = [] {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  }();
  return ready;
}

// A full memory barrier on every running thread of the process; false when the system
// refused it (the bias then cannot be taken from its holder).
bool heavy_fence() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return true;
  // A child of fork() may have to register again.
  return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
         syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

Entry mark_entered(Context &c, CallState &s, std::atomic<const void *> &mark) {
  if (s.entered_count == std::size(s.entered)) {
    mark.store(nullptr, std::memory_order_release);
    return Entry::too_many;
  }
  s.entered[s.entered_count++] = {&c, &mark};
  return Entry::fresh;
}

Entry take_owner(Context &c, CallState &s) {
  const void *expected = nullptr;
  if (c.owner.compare_exchange_strong(expected, s.me(), std::memory_order_acquire))
    return mark_entered(c, s, c.owner);
  return expected == s.me() ? Entry::already : Entry::busy;
}

// Biases c to the caller, who is inside from here on (bias_lock held).
Entry bias_to(Context &c, CallState &s) {
  auto record = std::make_unique<BiasRecord>();
  record->holder = s.me();
  record->inside.store(s.me(), std::memory_order_relaxed);
  BiasRecord &r = *record;
  c.bias_records.push_back(std::move(record));
  c.bias.store(&r, std::memory_order_release);
  return mark_entered(c, s, r.inside);
}

// The context whose entry this thread was last refused: the failure's text must then stay this
// thread's own, not go into the environment's, which the thread inside may be writing or the
// next caller read as theirs.
thread_local const Context *refused_context = nullptr;

}  // namespace

Entry take(Context &c, CallState &s, BiasRecord *marked, bool out_of_memory_ok) {
  if (c.bias.load(std::memory_order_acquire) == &bias_off) {
    // The bias was taken from marked after the fast path read it: that record is no longer
    // anyone's, and only this caller writes it.
    if (marked != nullptr) marked->inside.store(nullptr, std::memory_order_release);
    const Entry e = take_owner(c, s);
    // The owner whose call ran out of memory refused the context before it let go.
    if (e == Entry::fresh && !out_of_memory_ok && ran_out_of_memory(c)) {
      leave(c);
      return Entry::out_of_memory;
    }
    return e;
  }
  std::unique_lock<std::mutex> lock(c.bias_lock);
  BiasRecord *r = c.bias.load(std::memory_order_relaxed);
  if (marked != nullptr && marked != r) marked->inside.store(nullptr, std::memory_order_release);
  if (r == &bias_out_of_memory) {
    if (!out_of_memory_ok) return Entry::out_of_memory;
    // The call that ran out may still be inside through the record it had entered by (the
    // last one: the bias never goes back to an earlier record); from here on callers enter
    // through owner.
    if (!c.bias_records.empty()) {
      const BiasRecord &last = *c.bias_records.back();
      if (last.inside.load(std::memory_order_acquire) != nullptr)
        return last.holder == s.me() ? Entry::already : Entry::busy;
    }
    lock.unlock();
    return take_owner(c, s);
  }
  if (r->holder == s.me()) {
    // The fast path met a take-over that has since given up, or this call's entries are full.
    if (marked != r && r->inside.load(std::memory_order_relaxed) != nullptr) return Entry::already;
    r->inside.store(s.me(), std::memory_order_relaxed);
    return mark_entered(c, s, r->inside);
  }
  if (r == &bias_none) {
    if (heavy_fence_ready()) return bias_to(c, s);
    c.bias.store(&bias_off, std::memory_order_release);
    lock.unlock();
    return take_owner(c, s);
  }
  if (r == &bias_off) {
    lock.unlock();
    return take_owner(c, s);
  }
  // Another caller's bias: see enter() for why this read of its inside is exact.
  c.bias.store(&bias_revoking, std::memory_order_seq_cst);
  const bool fenced = heavy_fence();
  const bool holder_inside = !fenced || r->inside.load(std::memory_order_acquire) != nullptr;
  // Refused attempts count too: a context callers fight over stops being biased at the first
  // take-over after that many attempts (while the holder is inside, its bias must stay).
  ++c.bias_revocations;
  if (holder_inside) {
    c.bias.store(r, std::memory_order_release);
    return Entry::busy;
  }
  if (c.bias_revocations < max_bias_revocations) return bias_to(c, s);
  c.bias.store(&bias_off, std::memory_order_release);
  lock.unlock();
  return take_owner(c, s);
}

void refuse_entry(Context &c, Entry e) {
  if (e == Entry::too_many) throw EngineError{"internal error: too many environments in one call"};
  if (e == Entry::out_of_memory)
    throw EngineError{
        "the environment ran out of memory (Z3's state is no longer sound); destroy it"};
  refused_context = &c;
  throw EngineError{
      "another thread is inside a call on this environment (or one sharing its terms); an "
      "environment serves one thread at a time"};
}

void enter_to_tear_down(Context &c) {
  if (!ran_out_of_memory(c)) return enter(c);
  const Entry e = take(c, current_call, nullptr, true);
  if (e >= Entry::busy) refuse_entry(c, e);
}

void refuse_after_memory_out(Context &c) noexcept {
  // Under bias_lock, so that no take-over in progress puts a bias back over the refusal. The
  // lock is never held through a Z3 call, so the Z3 call reporting the failure cannot hold it.
  try {
    std::lock_guard<std::mutex> lock(c.bias_lock);
    c.bias.store(&bias_out_of_memory, std::memory_order_seq_cst);
  } catch (...) {
    c.bias.store(&bias_out_of_memory, std::memory_order_seq_cst);
  }
}

void refuse_entered_after_memory_out() noexcept {
  const CallState &s = current_call;
  for (unsigned i = 0; i < s.entered_count; ++i) refuse_after_memory_out(*s.entered[i].context);
}

void note_memory_out() noexcept {
  // Outside a public call there is no call to fail (and a mark left would fail the next one).
  if (current_call.api != nullptr) acting_for().memory_out = true;
}

bool take_memory_out() noexcept {
  CallState &s = current_call;
  if (!s.memory_out) return false;
  s.memory_out = false;
  refuse_entered_after_memory_out();
  return true;
}

void discard_given(const void *p) noexcept {
  CallState &s = current_call;
  if (p == nullptr || p != s.given) return;  // not memory this call handed out
  s.given = nullptr;
  msat_free(const_cast<void *>(p));
}

void discard_object(const void *repr) noexcept {
  if (repr == nullptr) return;
  const std::uint64_t h = bits_of(repr);
  if (slot_object(h, kind_bits_of(h)) == nullptr) return;  // not an object's handle
  switch (kind_bits_of(h)) {
    case ObjectKind::env:
      msat_destroy_env(msat_env{const_cast<void *>(repr)});
      break;
    case ObjectKind::config:
      msat_destroy_config(msat_config{const_cast<void *>(repr)});
      break;
    case ObjectKind::model:
      msat_destroy_model(msat_model{const_cast<void *>(repr)});
      break;
    case ObjectKind::iterator:
      msat_destroy_model_iterator(msat_model_iterator{const_cast<void *>(repr)});
      break;
    case ObjectKind::proof_manager:
      msat_destroy_proof_manager(msat_proof_manager{const_cast<void *>(repr)});
      break;
    default:
      break;
  }
}

void leave(Context &c) {
  CallState &s = current_call;
  for (unsigned i = 0; i < s.entered_count; ++i) {
    if (s.entered[i].context != &c) continue;
    std::atomic<const void *> *mark = s.entered[i].mark;
    for (unsigned k = i + 1; k < s.entered_count; ++k) s.entered[k - 1] = s.entered[k];
    --s.entered_count;
    mark->store(nullptr, std::memory_order_release);
    return;
  }
}

void no_such_object(ObjectKind k) {
  throw EngineError{std::string("an invalid handle was passed where a ") + kind_name(k) +
                    " is expected"};
}

void no_object(Context &c, ObjectKind k) {
  check_z3(c.z);  // a failed Z3 call explains itself better than we can
  throw EngineError{std::string("internal error: no ") + kind_name(k)};
}

void adopt(Context &c, std::vector<Z3_ast> &table, std::size_t index, Z3_ast a) {
  if (index >= table.size()) table.resize(std::max(index + 1, table.size() * 2), nullptr);
  Z3_inc_ref(c.z, a);
  table[index] = a;
}

Z3_func_decl SymbolTable::find(Z3_symbol s) const {
  if (s == nullptr) return empty_name_;
  if (entries_.empty()) return nullptr;
  for (std::size_t i = home(s);; i = (i + 1) & (entries_.size() - 1)) {
    const Entry &e = entries_[i];
    if (e.key == s) return e.decl;
    if (e.key == nullptr) return nullptr;
  }
}

std::pair<Z3_func_decl, bool> SymbolTable::emplace(Z3_symbol s, Z3_func_decl d) {
  if (s == nullptr) {
    if (empty_name_ != nullptr) return {empty_name_, false};
    empty_name_ = d;
    return {d, true};
  }
  if (2 * (used_ + 1) > entries_.size()) {
    std::vector<Entry> old(std::max<std::size_t>(16, 2 * entries_.size()));
    old.swap(entries_);
    shift_ = static_cast<unsigned>(__builtin_clzll(entries_.size())) + 1;
    for (const Entry &e : old) {
      if (e.key == nullptr) continue;
      std::size_t i = home(e.key);
      while (entries_[i].key != nullptr) i = (i + 1) & (entries_.size() - 1);
      entries_[i] = e;
    }
  }
  std::size_t i = home(s);
  for (; entries_[i].key != nullptr; i = (i + 1) & (entries_.size() - 1))
    if (entries_[i].key == s) return {entries_[i].decl, false};
  entries_[i] = Entry{s, d};
  ++used_;
  return {d, true};
}

Z3_context new_z3_context(bool proofs, bool unsat_cores) {
  Z3_config cfg = Z3_mk_config();
  if (cfg == nullptr) throw EngineError{"cannot create a Z3 configuration"};
  Z3_set_param_value(cfg, "model", "true");
  Z3_set_param_value(cfg, "proof", proofs ? "true" : "false");
  Z3_set_param_value(cfg, "unsat_core", unsat_cores ? "true" : "false");
  Z3_context z = Z3_mk_context_rc(cfg);
  Z3_del_config(cfg);
  // With this configuration only an allocation can fail (seen under Z3's memory limit).
  if (z == nullptr) throw OutOfMemory{{out_of_memory_message}};
  return z;
}

namespace {

// Lists c under its Z3 context while it lives, for record_z3_error.
void list_context(Context &c) {
  ContextsByZ3 &contexts = contexts_by_z3();
  std::lock_guard<std::mutex> lock(contexts.mu);
  contexts.all.emplace(c.z, &c);
}

// Before the Z3 context goes: a later context at its address must not find c.
void unlist_context(Context &c) {
  ContextsByZ3 &contexts = contexts_by_z3();
  std::lock_guard<std::mutex> lock(contexts.mu);
  contexts.all.erase(c.z);
}

}  // namespace

std::shared_ptr<Context> make_context(bool proofs, bool unsat_cores) {
  // Z3 writes warnings (an unknown logic in parsed text, say) to the standard error; the
  // engine never prints.
  // Its printer also merges nested conjunctions (and the like) into one, which would make
  // printed text read back as another term.
  // Z3's array solver answers sat to an equality between a store chain over one constant
  // array and another constant array over a bit-vector index, ground ones too; equalities of
  // stores rewritten into selects before solving are decided correctly.
  static std::once_flag configured;
  std::call_once(configured, [] {
    Z3_global_param_set("warning", "false");
    Z3_global_param_set("pp.flat_assoc", "false");
    Z3_global_param_set("rewriter.expand_store_eq", "true");
  });
  auto c = std::make_shared<Context>();
  c->z = new_z3_context(proofs, unsat_cores);
  list_context(*c);
  Z3_context z = c->z;
  Z3_set_error_handler(z, record_z3_error);
  Z3_set_ast_print_mode(z, Z3_PRINT_SMTLIB2_COMPLIANT);
  c->proof_generation = proofs;
  c->slot = claim_slot(c.get(), ObjectKind::context);
  c->bool_sort = Z3_mk_bool_sort(z);
  c->bool_type = type_handle(*c, c->bool_sort);
  c->true_term = term_handle(*c, Z3_mk_true(z));
  c->false_term = term_handle(*c, Z3_mk_false(z));
  return c;
}

namespace {
constexpr std::size_t large_context_terms = std::size_t{1} << 16;

// Z3_del_context frees a datatype's constructors recursively, a stack frame or two per
// constructor (some 32 bytes each): an enumeration of 70 000 elements overflows a 1 MiB stack.
// Counted as one level of deep work per this many constructors, a wide margin.
constexpr unsigned constructors_per_level = 16;

// The levels of deep work the teardown of c takes: its widest datatype decides. Every
// datatype a caller can name (enumerations, sorts of parsed text) is a named sort.
std::size_t teardown_levels(const Context &c) {
  unsigned widest = 0;
  for (const auto &named : c.named_sorts)
    if (Z3_get_sort_kind(c.z, named.second) == Z3_DATATYPE_SORT)
      widest = std::max(widest, Z3_get_datatype_sort_num_constructors(c.z, named.second));
  return widest / constructors_per_level;
}

void release_z3(Context &c) {
  // The handles' references go first, the newest first: releasing a term frees what only it
  // holds, level by level, in time linear in the term. Left to Z3_del_context, a deep term
  // costs one sweep over all that is left per level of nesting.
  for (auto it = c.terms.rbegin(); it != c.terms.rend(); ++it)
    if (*it != nullptr) Z3_dec_ref(c.z, *it);
  for (auto it = c.decls.rbegin(); it != c.decls.rend(); ++it)
    if (*it != nullptr) Z3_dec_ref(c.z, *it);
  Z3_del_context(c.z);
}

}  // namespace

Context::~Context() {
  if (slot != 0) release_slot(slot);  // every handle of the context is stale from here on
  if (z == nullptr) return;
  unlist_context(*this);
  bool large = terms.size() >= large_context_terms;
  const std::size_t levels = teardown_levels(*this);
  try {
    with_deep_stack(levels, [this] { release_z3(*this); });
  } catch (...) {
    // No helper thread could be started (or the datatype is wider than its stack holds): the
    // teardown runs here, as it would have without the helper.
    release_z3(*this);
  }
  // What a large context freed stays with the allocator (a 300 000-assertion script keeps some
  // 200 MiB resident after its environment is gone, none of it leaked): it goes back to the
  // system here. Small contexts skip it, trimming costs a walk over the whole heap.
  if (large) malloc_trim(0);
}

void z3_failed(Z3_context z, Z3_error_code code) {
  // Some Z3 calls (its parser among them) do not clear the code on entry: a failure once
  // read must not show up again after a later call that succeeded.
  if (code == Z3_MEMOUT_FAIL) {
    Z3_set_error(z, Z3_OK);
    throw OutOfMemory{{out_of_memory_message}};
  }
  const char *msg = Z3_get_error_msg(z, code);
  EngineError err{msg != nullptr && *msg ? std::string(msg) : std::string("Z3 error")};
  Z3_set_error(z, Z3_OK);
  throw err;
}

void z3_made_no_term(Z3_context z) {
  check_z3(z);
  throw EngineError{"internal error: a Z3 call made no term"};
}

namespace {

Z3_ast require_in(Env &env, std::uint64_t h, ObjectKind k, const char *what) {
  Context *c =
      kind_bits_of(h) == k ? static_cast<Context *>(slot_object(h, ObjectKind::context)) : nullptr;
  if (c == nullptr) refuse(h, k, what);
  if (c != env.ctx.get())
    throw EngineError{std::string(what) + ": the " + kind_name(k) +
                      " belongs to an unrelated environment"};
  enter(*c);
  const std::vector<Z3_ast> &table = k == ObjectKind::term ? c->terms : c->decls;
  const std::size_t index = h & handle_bits::index_mask;
  if (index >= table.size() || table[index] == nullptr)
    throw EngineError{std::string(what) + ": an invalid handle was passed where a " + kind_name(k) +
                      " is expected"};
  return table[index];
}

}  // namespace

void refuse_in(Env &env, std::uint64_t h, ObjectKind k, const std::string &what) {
  require_in(env, h, k, what.c_str());
  // A handle naming env's context is its own: the compare before this call would have taken it.
  throw EngineError{what + ": internal error: a " + kind_name(k) +
                    " of the environment was refused"};
}

void require_same_context(Env &env, msat_term t, const char *what) {
  require_in(env, bits_of(t.repr), ObjectKind::term, what);
}
void require_same_context(Env &env, msat_type t, const char *what) {
  require_in(env, bits_of(t.repr), ObjectKind::type, what);
}
void require_same_context(Env &env, msat_decl d, const char *what) {
  require_in(env, bits_of(d.repr), ObjectKind::decl, what);
}

namespace {

// The last error of a call on this thread that had no environment to keep it (a call given
// only a term, or a destroyed or wrong-kind environment).
thread_local std::string error_without_env;
// The environment whose last failed call on this thread was refused for another thread being
// inside: its last error, for this thread, is error_without_env.
thread_local const Env *refused_env = nullptr;
// The text msat_last_error_message answers outside a call: a copy, because once the context is
// let go another thread may replace the environment's text while the caller still reads it.
thread_local std::string error_read_outside;

bool names_a_function(const std::string &m) {
  if (m.rfind("msat_", 0) != 0) return false;
  std::size_t end = m.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_");
  return end != std::string::npos && m[end] == ':';
}

}  // namespace

std::string error_text(const char *message) {
  std::string m = message != nullptr ? message : "";
  // __func__ inside a lambda names the lambda, not the public function it serves.
  static constexpr std::string_view lambda = "operator(): ";
  if (m.rfind(lambda, 0) == 0) m.erase(0, lambda.size());
  const char *api = current_call.api;
  if (api == nullptr || names_a_function(m)) return m;
  return std::string(api) + ": " + m;
}

namespace {

// Whether this thread may touch env's last error now: it is inside a call on env's context,
// or nobody is (the context is then taken for the moment and let go by the caller).
bool may_touch(Env &env, bool &taken) {
  taken = false;
  const Context &c = *env.ctx;
  const void *me = current_call.me();
  const BiasRecord *r = c.bias.load(std::memory_order_acquire);
  if (r->holder == me && r->inside.load(std::memory_order_relaxed) != nullptr) return true;
  if (c.owner.load(std::memory_order_relaxed) == me) return true;
  // Not inside, or the bias is moving: take() tells which. The text of a context that ran
  // out of memory stays readable.
  const Entry e = take(*env.ctx, current_call, nullptr, true);
  taken = e == Entry::fresh;
  return taken || e == Entry::already;
}

}  // namespace

void record_error(Env *env, const char *message) {
  std::string text = error_text(message);
  bool taken = false;
  const bool refused = env != nullptr && refused_context == env->ctx.get();
  refused_context = nullptr;
  // A call refused because another thread is inside leaves that thread's texts alone.
  if (env == nullptr || refused || !may_touch(*env, taken)) {
    error_without_env = std::move(text);
    if (env != nullptr) refused_env = env;
    return;
  }
  if (refused_env == env) refused_env = nullptr;
  env->last_error = std::move(text);
  env->last_error_is_null = false;
  if (taken) leave(*env->ctx);
}

void record_error(msat_env e, const char *message) { record_error(env_of(e), message); }

void *give_memory(std::size_t bytes) {
  // calloc: the memory is then defined even before the caller fills it.
  void *p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  probe::note_alloc(p);
  acting_for().given = p;
  return p;
}

char *give_text(const std::string &s) {
  auto *p = static_cast<char *>(give_memory(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

msat_term *give_terms(Context &c, const std::vector<Z3_ast> &terms) {
  // Handles first: making one can throw, and nothing must be allocated by then.
  std::vector<msat_term> handles;
  handles.reserve(terms.size());
  for (Z3_ast a : terms) handles.push_back(term_handle(c, a));
  auto *out = static_cast<msat_term *>(give_memory(handles.size() * sizeof(msat_term)));
  for (std::size_t i = 0; i < handles.size(); ++i) out[i] = handles[i];
  return out;
}

}  // namespace msat_engine

using namespace msat_engine;

namespace {
constexpr const char *mathsat_version = "5.6.10";
}

extern "C" {

MSAT_API char *msat_get_version(void) {
  MSAT_PROBE0(char *);
  return guarded<char *>(nullptr, [&] {
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    Z3_get_version(&major, &minor, &build, &revision);
    std::string text = std::string("MathSAT5 version ") + mathsat_version +
                       " (quiltbind " QUILTBIND_VERSION " engine over Z3 " + std::to_string(major) +
                       "." + std::to_string(minor) + "." + std::to_string(build) + ")";
    return give_text(text);
  });
}

MSAT_API const char *msat_get_version_id(void) {
  MSAT_PROBE0(const char *);
  static const std::string id = std::string("quiltbind-engine-") + mathsat_version;
  return id.c_str();
}

MSAT_API const char *msat_last_error_message(msat_env e) {
  MSAT_PROBE(const char *, e);
  if (e.repr == nullptr) return nullptr;
  Env *env = env_of(e);
  bool taken = false;
  if (env == nullptr || refused_env == env || !may_touch(*env, taken)) {
    // No environment keeps a text for this call (a destroyed or wrong-kind handle, or an
    // environment another thread is inside): the failure of this thread's last call that
    // had none, or why the handle is refused.
    if (error_without_env.empty()) error_without_env = refusal(bits_of(e.repr), ObjectKind::env);
    return error_without_env.c_str();
  }
  if (!taken) return env->last_error_is_null ? nullptr : env->last_error.c_str();
  const bool is_null = env->last_error_is_null;
  if (!is_null) error_read_outside = env->last_error;
  leave(*env->ctx);
  return is_null ? nullptr : error_read_outside.c_str();
}

MSAT_API void msat_free(void *mem) {
  // The probe's record of this call is note_free's "msat_free" event (one per release, as
  // for the releases the engine makes itself); an answer armed for msat_free keeps the
  // memory.
  if (MSAT_PROBE_ACTIVE()) {
    probe::note_free(mem);
    if (probe::take_armed("msat_free")) return;
  }
  std::free(mem);
}

}  // extern "C"

namespace msat_engine {

Env &require_env(msat_env e, const char *what) {
  Env &env = require_object<Env>(e.repr, ObjectKind::env, what);
  enter(*env.ctx);
  return env;
}

}  // namespace msat_engine
