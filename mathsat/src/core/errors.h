// How the engine fails: the error it throws, Z3's failures turned into it, and the boundary
// of every public function that turns any of them into MathSAT's failure.
#pragma once

#include <z3.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/context.h"
#include "core/z3_ref.h"
#include "mathsat.h"

namespace msat_engine {

// An error the engine reports as MathSAT's failure, with this text as the last error.
struct EngineError {
  std::string message;
};

// A call that fails for want of memory (Z3 reported running out of it, or an allocation
// failed) leaves the environments it was inside refused from then on.
struct OutOfMemory : EngineError {};
inline constexpr const char *out_of_memory_message =
    "out of memory; the environment can no longer be used: destroy it";
// Refuses every context the calling thread's calls are inside (see refuse_after_memory_out).
void refuse_entered_after_memory_out() noexcept;
// Marks the call this thread acts for as one that met Z3 running out of memory (Z3's error
// handlers do, whoever reads the failure afterwards).
void note_memory_out() noexcept;
// The same from a call's boundary, which also fails this thread's own call (a public call made
// by a thread working for another one's).
inline void caught_memory_out() noexcept {
  current_call.memory_out = true;
  note_memory_out();
}
// Whether this thread's call met Z3 running out of memory: clears the mark and refuses the
// contexts the call is inside.
bool take_memory_out() noexcept;
// Whether Z3's reason for an unknown answer is that it ran out of memory: its solvers catch
// the exception of a failed allocation themselves and answer unknown, the state it unwound
// through as untrustworthy as after a failed API call.
inline bool reports_memory_out(std::string_view reason) {
  return reason == "memout" || reason.find("out of memory") != std::string_view::npos ||
         reason.find("max. memory exceeded") != std::string_view::npos;
}

// Throws EngineError with Z3's message for code, the failure of the last Z3 call on z
// (OutOfMemory when Z3 ran out of memory).
[[noreturn]] void z3_failed(Z3_context z, Z3_error_code code);
// Throws EngineError with Z3's message when the last Z3 call on z failed.
inline void check_z3(Z3_context z) {
  const Z3_error_code code = Z3_get_error_code(z);
  if (code != Z3_OK) [[unlikely]]
    z3_failed(z, code);
}

// A Z3 object held from the call that made it (a null one is that call's failure: thrown
// when Z3 says why).
template <class T>
Z3Ref<T> made(Z3_context z, T x) {
  if (x == nullptr) check_z3(z);
  return Z3Ref<T>(z, x);
}

// The environment whose last error a failure becomes.
struct Env;

template <class R>
R failure_value() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_same_v<R, msat_result>) {
    return MSAT_UNKNOWN;
  } else if constexpr (std::is_integral_v<R> || std::is_enum_v<R>) {
    return static_cast<R>(-1);
  } else {
    return R{nullptr};  // a handle
  }
}

void record_error(Env *env, const char *message);
// The same for the environment of a handle, looked up now (null for a handle naming none).
void record_error(msat_env e, const char *message);

// The failure of a call with this text, or with the out-of-memory text once the call met Z3
// running out of memory (a later step then often fails for another reason: the context is
// refused).
template <class E>
void record_failure(E env, const char *message) {
  if (take_memory_out()) message = out_of_memory_message;
  record_error(env, message);
}

// What a call that met a memory-out had made for its caller goes back: memory it handed out,
// or an object it made (an environment, configuration, model, iterator or proof manager).
void discard_given(const void *p) noexcept;
void discard_object(const void *repr) noexcept;
template <class R>
void discard(const R &result) noexcept {
  if constexpr (std::is_pointer_v<R>) {
    discard_given(result);
  } else if constexpr (std::is_same_v<R, msat_env> || std::is_same_v<R, msat_config> ||
                       std::is_same_v<R, msat_model> || std::is_same_v<R, msat_model_iterator> ||
                       std::is_same_v<R, msat_proof_manager>) {
    discard_object(result.repr);
  }
}

// A body that returned although Z3 ran out of memory under it (see CallState::memory_out).
template <class R, class E>
[[gnu::noinline, gnu::cold]] R failed_for_memory(E env, const R &result) {
  record_failure(env, out_of_memory_message);
  discard(result);
  return failure_value<R>();
}

// Runs body; an EngineError, a Z3 failure or any C++ exception becomes the environment's
// last error text and the failure value of R (null handle, null pointer, -1, or 1 for a
// status). Nothing escapes to the caller. So does a body that returned after Z3 ran out of
// memory under it. The environment is given as an object, or as its handle, which is then only
// looked up on a failure.
template <class R, class E, class F>
R guarded(E env, F &&body) {
  static_assert(std::is_same_v<E, msat_env> || std::is_convertible_v<E, Env *>);
  try {
    if constexpr (std::is_void_v<R>) {
      body();
      if (current_call.memory_out) [[unlikely]]
        record_failure(env, out_of_memory_message);
      return;
    } else {
      R result = body();
      if (current_call.memory_out) [[unlikely]]
        return failed_for_memory(env, result);
      return result;
    }
  } catch (const OutOfMemory &e) {
    caught_memory_out();
    record_failure(env, e.message.c_str());
  } catch (const EngineError &e) {
    record_failure(env, e.message.c_str());
  } catch (const std::bad_alloc &) {
    caught_memory_out();
    record_failure(env, out_of_memory_message);
  } catch (const std::exception &e) {
    record_failure(env, e.what());
  } catch (...) {
    record_failure(env, "internal error");
  }
  return failure_value<R>();
}

}  // namespace msat_engine
