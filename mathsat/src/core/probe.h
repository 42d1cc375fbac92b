// The probe of the tests (a call log and armed answers) and the macro that opens every
// public function.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "env/environment.h"
#include "mathsat.h"
#include "mathsat_probe.h"

namespace msat_engine {

// The probe. Every public function starts with MSAT_PROBE (or MSAT_PROBE_ARRAY for those
// that answer an array with its count through count_out).
namespace probe {
extern std::atomic<bool> enabled;
struct Injection {
  enum Kind { fail, value, text, array } kind;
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
std::optional<Injection> enter(const char *fn, Env *env, std::vector<std::string> args);
template <class... A>
std::optional<Injection> record(const char *fn, Env *env, const A &...args) {
  return enter(fn, env, {show(args)...});
}
inline Env *env_arg(msat_env e) { return env_of(e); }
template <class T>
Env *env_arg(const T &) {
  return nullptr;
}
template <class R>
R answer(const Injection &inj);
msat_term *answer_array(const Injection &inj, std::size_t *count_out);
void note_alloc(const void *p);
// Logs a release of memory handed out as the event "msat_free" with the pointer, whether
// the caller released it through msat_free or the engine took it back itself.
void note_free(const void *p);
// The injection armed for fn, if any, taken without logging a call (msat_free's call is
// logged by note_free).
std::optional<Injection> take_armed(const char *fn);
}  // namespace probe

#define MSAT_PROBE_ACTIVE() \
  __builtin_expect(::msat_engine::probe::enabled.load(std::memory_order_relaxed), 0)

// First statement of a public function; first argument first, so its environment (if any)
// receives an injected failure's text.
#define MSAT_PROBE(R, first, ...)                                                                  \
  ::msat_engine::ApiScope msat_api_scope_(__func__);                                               \
  do {                                                                                             \
    if (MSAT_PROBE_ACTIVE()) {                                                                     \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first __VA_OPT__(, ) __VA_ARGS__))              \
        return ::msat_engine::probe::answer<R>(*inj_);                                             \
    }                                                                                              \
  } while (0)
#define MSAT_PROBE0(R)                                                 \
  ::msat_engine::ApiScope msat_api_scope_(__func__);                   \
  do {                                                                 \
    if (MSAT_PROBE_ACTIVE()) {                                         \
      if (auto inj_ = ::msat_engine::probe::record(__func__, nullptr)) \
        return ::msat_engine::probe::answer<R>(*inj_);                 \
    }                                                                  \
  } while (0)
#define MSAT_PROBE_ARRAY(count_out, first, ...)                                                    \
  ::msat_engine::ApiScope msat_api_scope_(__func__);                                               \
  do {                                                                                             \
    if (MSAT_PROBE_ACTIVE()) {                                                                     \
      if (auto inj_ = ::msat_engine::probe::record(__func__, ::msat_engine::probe::env_arg(first), \
                                                   first, count_out __VA_OPT__(, ) __VA_ARGS__))   \
        return ::msat_engine::probe::answer_array(*inj_, count_out);                               \
    }                                                                                              \
  } while (0)

}  // namespace msat_engine
