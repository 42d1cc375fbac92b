// The failure boundary of every public engine function.
#pragma once

#include <exception>
#include <new>
#include <type_traits>

namespace msat_engine {

// The branch is picked at compile time from the return type: a pointer gives null, an int gives
// -1, and a type no earlier test matches must accept a braced nullptr.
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

template <class R, class F>
R guarded(Env *env, F &&body) {
  try {
    return body();
  } catch (const engine_error &e) {
    record_error(env, e.message.c_str());
  } catch (const std::bad_alloc &) {
    // Caught ahead of std::exception, its base class, whose handler would otherwise take it.
    record_error(env, "out of memory");
  } catch (const std::exception &e) {
    record_error(env, e.what());
  } catch (...) {
    record_error(env, "internal error");
  }
  // Reached only after a handler has run: the try block returns on success, for void too.
  return failure_value<R>();
}

}  // namespace msat_engine
