// The probe: a call log and a table of armed answers, for tests. Everything here is behind
// one mutex, and nothing is touched unless a test turned the probe on.
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>

#include "core/engine.h"

namespace msat_engine::probe {

// Keeps a log of calls and, for each function name, a queue of prepared answers that take the
// place of the function's real work. The probe macros call enter once the flag below is on; it
// logs the call, takes the oldest answer armed for that name and, if there is one, the macro
// returns what answer or answer_array makes of it without running the body. The msat_probe
// functions at the end are the test's side: they switch the flag, arm answers and read or clear
// the log. Log, queues and kept texts share one State under one non-recursive mutex, so no
// function here may call another that locks while holding it.
std::atomic<bool> enabled{false};

namespace {

struct State {
  std::mutex lock;
  std::vector<msat_probe::event> events;
  // Answers per function name, oldest first; take_armed erases a queue once it is drained.
  std::map<std::string, std::deque<Injection>> armed;
  // Texts answered as const char*: they must outlive any caller that keeps the pointer, so
  // they are never released (a reset does not touch them either).
  std::list<std::string> kept_texts;
};

State &state() {
  static State *s = new State;  // never destroyed: calls may come during exit
  return *s;
}

// A null pointer gives "0x0", and 32 bytes hold the prefix, 16 digits and the terminator of a
// 64-bit address.
std::string hex(const void *p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(p));
  return buf;
}

void push_event(std::string name, std::vector<std::string> args) {
  auto &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.events.push_back(msat_probe::event{std::move(name), std::move(args)});
}

void arm(const std::string &fn, Injection inj) {
  auto &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.armed[fn].push_back(std::move(inj));
}

// The bits become the handle unchecked, so a test can also inject a stale handle or one of the
// wrong kind.
template <class H>
H handle_from(std::int64_t bits) {
  return H{reinterpret_cast<void *>(static_cast<std::uintptr_t>(bits))};
}

}  // namespace

std::string show(msat_env v) { return hex(v.repr); }
std::string show(msat_config v) { return hex(v.repr); }
std::string show(msat_type v) { return hex(v.repr); }
std::string show(msat_decl v) { return hex(v.repr); }
std::string show(msat_term v) { return hex(v.repr); }
std::string show(msat_model v) { return hex(v.repr); }
std::string show(msat_model_iterator v) { return hex(v.repr); }
std::string show(msat_proof_manager v) { return hex(v.repr); }
std::string show(msat_proof v) { return hex(v.repr); }
std::string show(const void *pointer) { return hex(pointer); }
std::string show(long long n) { return std::to_string(n); }
std::string show(unsigned long long n) { return std::to_string(n); }

// Quotes and backslashes get a backslash, so a"b is logged as "a\"b"; other characters, line
// breaks included, stay as they are. A null text is logged as 0x0 without quotes, which keeps it
// distinct from the text "0x0".
std::string show(const char *text) {
  if (text == nullptr) return "0x0";
  std::string out = "\"";
  for (const char *c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  out += '"';
  return out;
}

std::optional<Injection> enter(const char *fn, Env *env, std::vector<std::string> args) {
  auto &s = state();
  std::optional<Injection> inj;
  {
    // The lock must end with this block, because take_armed locks the same mutex again and would
    // otherwise deadlock. Logging comes first, so a call answered by an injection is in the log
    // too.
    std::lock_guard<std::mutex> g(s.lock);
    s.events.push_back(msat_probe::event{fn, std::move(args)});
  }
  inj = take_armed(fn);
  // Without an environment the failure's text is dropped, and the caller sees just the failure
  // value.
  if (inj && inj->kind == Injection::fail && env != nullptr) {
    env->last_error_is_null = inj->null_payload;
    env->last_error = inj->null_payload ? std::string() : inj->payload;
  }
  return inj;
}

namespace {

// An injection of another kind, a failure included, gives failure_value: -1 for int, and for
// size_t the largest value, as -1 wraps round.
template <class R>
R numeric_answer(const Injection &inj) {
  if (inj.kind == Injection::value) return static_cast<R>(inj.number);
  return failure_value<R>();
}

template <class H>
H handle_answer(const Injection &inj) {
  if (inj.kind == Injection::value) return handle_from<H>(inj.number);
  return H{nullptr};
}

}  // namespace

// Nothing to return, but the armed injection still has an effect: the macro returns here and the
// function's body is skipped.
template <>
void answer<void>(const Injection &) {}
template <>
int answer<int>(const Injection &inj) {
  return numeric_answer<int>(inj);
}
template <>
std::size_t answer<std::size_t>(const Injection &inj) {
  return numeric_answer<std::size_t>(inj);
}
template <>
msat_result answer<msat_result>(const Injection &inj) {
  if (inj.kind != Injection::value) return MSAT_UNKNOWN;
  return static_cast<msat_result>(inj.number);
}
// The caller gets a copy of its own, to be released through msat_free.
template <>
char *answer<char *>(const Injection &inj) {
  if (inj.kind != Injection::text || inj.null_payload) return nullptr;
  return give_text(inj.payload);
}
template <>
const char *answer<const char *>(const Injection &inj) {
  if (inj.kind != Injection::text || inj.null_payload) return nullptr;
  auto &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // A list never moves its elements when it grows, so pointers returned earlier stay valid; a
  // vector could relocate the strings and their characters.
  s.kept_texts.push_back(inj.payload);
  return s.kept_texts.back().c_str();
}
template <>
msat_config answer<msat_config>(const Injection &inj) {
  return handle_answer<msat_config>(inj);
}
template <>
msat_env answer<msat_env>(const Injection &inj) {
  return handle_answer<msat_env>(inj);
}
template <>
msat_type answer<msat_type>(const Injection &inj) {
  return handle_answer<msat_type>(inj);
}
template <>
msat_decl answer<msat_decl>(const Injection &inj) {
  return handle_answer<msat_decl>(inj);
}
template <>
msat_term answer<msat_term>(const Injection &inj) {
  return handle_answer<msat_term>(inj);
}
template <>
msat_model answer<msat_model>(const Injection &inj) {
  return handle_answer<msat_model>(inj);
}
template <>
msat_model_iterator answer<msat_model_iterator>(const Injection &inj) {
  return handle_answer<msat_model_iterator>(inj);
}
template <>
msat_proof_manager answer<msat_proof_manager>(const Injection &inj) {
  return handle_answer<msat_proof_manager>(inj);
}
template <>
msat_proof answer<msat_proof>(const Injection &inj) {
  return handle_answer<msat_proof>(inj);
}

msat_term *answer_array(const Injection &inj, std::size_t *count_out) {
  // Cleared first, so that a failure or a null array leaves the count at 0.
  if (count_out != nullptr) *count_out = 0;
  if (inj.kind != Injection::array || inj.null_payload) return nullptr;
  // One slot even for an empty array, so that an empty answer is not mistaken for a failure.
  std::size_t n = inj.handles.size();
  auto *out = static_cast<msat_term *>(give_memory((n == 0 ? 1 : n) * sizeof(msat_term)));
  for (std::size_t i = 0; i < n; ++i)
    out[i] = handle_from<msat_term>(static_cast<std::int64_t>(inj.handles[i]));
  if (count_out != nullptr) *count_out = n;
  return out;
}

void note_alloc(const void *p) {
  // The flag is tested first, so with the probe off no text is built and no lock taken.
  if (MSAT_PROBE_ACTIVE()) push_event("<alloc>", {hex(p)});
}

void note_free(const void *p) {
  if (MSAT_PROBE_ACTIVE()) push_event("msat_free", {hex(p)});
}

// Answers go out in the order they were armed: after fail_next and then answer_next for one name,
// the first call fails, the second gets the value and the third runs normally.
std::optional<Injection> take_armed(const char *fn) {
  auto &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.armed.find(fn);
  if (it == s.armed.end() || it->second.empty()) return std::nullopt;
  Injection inj = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) s.armed.erase(it);
  return inj;
}

}  // namespace msat_engine::probe

namespace msat_probe {

using msat_engine::probe::Injection;

// Just flips the flag: the log and the armed answers survive, and answers armed while the probe is
// off wait until it is on.
__attribute__((visibility("default"))) void enable(bool on) {
  msat_engine::probe::enabled.store(on, std::memory_order_relaxed);
}

// Leaves the flag as it is, so a probe that was on goes on logging.
__attribute__((visibility("default"))) void reset() {
  auto &s = msat_engine::probe::state();
  std::lock_guard<std::mutex> g(s.lock);
  s.events.clear();
  s.armed.clear();
}

// Returns a copy made under the lock, so the test can walk it while other threads still log.
__attribute__((visibility("default"))) std::vector<event> events() {
  auto &s = msat_engine::probe::state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.events;
}

__attribute__((visibility("default"))) void fail_next(const std::string &fn,
                                                      const char *error_text) {
  Injection inj{};
  inj.kind = Injection::fail;
  // A null text and an empty one are different failures: null sets last_error_is_null in the
  // environment, while "" becomes an ordinary empty error text.
  inj.null_payload = error_text == nullptr;
  if (error_text != nullptr) inj.payload = error_text;
  msat_engine::probe::arm(fn, std::move(inj));
}

// The called function's return type decides how value is read: as a number, a status or the bits
// of a handle.
__attribute__((visibility("default"))) void answer_next(const std::string &fn, std::int64_t value) {
  Injection inj{};
  inj.kind = Injection::value;
  inj.number = value;
  msat_engine::probe::arm(fn, std::move(inj));
}

__attribute__((visibility("default"))) void answer_text_next(const std::string &fn,
                                                             const char *text) {
  Injection inj{};
  inj.kind = Injection::text;
  inj.null_payload = text == nullptr;
  if (text != nullptr) inj.payload = text;
  msat_engine::probe::arm(fn, std::move(inj));
}

__attribute__((visibility("default"))) void answer_array_next(const std::string &fn,
                                                              std::vector<std::uint64_t> handles,
                                                              bool null_array) {
  Injection inj{};
  inj.kind = Injection::array;
  // This wins over handles: with null_array set the call answers null and a count of 0, whatever
  // the list holds.
  inj.null_payload = null_array;
  inj.handles = std::move(handles);
  msat_engine::probe::arm(fn, std::move(inj));
}

}  // namespace msat_probe
