// What every fuzz target shares: reading the input, environments made and destroyed per
// input (so that a finding reproduces from its file alone), and the checks a finding is made
// of. A broken expectation aborts with a line on stderr; libFuzzer then keeps the input.
//
// Each target is built twice: against the engine's C functions, and (QB_FUZZ_JNI) through
// the bridge's exports inside the scripted JVM of the contract tests, where a Java exception
// takes the place of an error value.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mathsat.h"

#ifdef QB_FUZZ_JNI
#include "quiltbind/signatures.h"
#include "scripted_jni.h"
#endif

namespace fz {

[[noreturn]] inline void fail(const char *what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
  if (!detail.empty())
    std::fprintf(stderr, "  detail: %.*s\n",
                 static_cast<int>(detail.size() > 2000 ? 2000 : detail.size()), detail.data());
  std::abort();
}

// Consumes the input front to back; past the end it answers zeros and empty texts.
class reader {
 public:
  reader(const std::uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // A size as a caller may pass one: mostly small, sometimes anything, sometimes an edge.
  std::size_t size() {
    switch (byte() % 4) {
      case 0:
        return byte();
      case 1:
        return static_cast<std::size_t>(byte()) << 8 | byte();
      case 2:
        return u32();
      default: {
        static const std::size_t edges[] = {0,
                                            1,
                                            0x7fffffffu,
                                            0x80000000u,
                                            0xffffffffu,
                                            0x100000000ull,
                                            static_cast<std::size_t>(-1),
                                            static_cast<std::size_t>(-1) / 2};
        return edges[byte() % (sizeof edges / sizeof edges[0])];
      }
    }
  }
  // A text ending at the next '\n' (or at the end), the newline consumed.
  std::string line() {
    std::string s;
    while (p_ < end_ && *p_ != '\n') s.push_back(static_cast<char>(*p_++));
    if (p_ < end_) ++p_;
    return s;
  }
  // The rest of the input, as a C function receives it (up to the first NUL byte).
  std::string rest_c() {
    std::string s(reinterpret_cast<const char *>(p_), static_cast<std::size_t>(end_ - p_));
    p_ = end_;
    return s.substr(0, s.find('\0'));
  }
  // The rest of the input, every byte kept (a Java string may hold U+0000).
  std::string rest() {
    std::string s(reinterpret_cast<const char *>(p_), static_cast<std::size_t>(end_ - p_));
    p_ = end_;
    return s;
  }

 private:
  const std::uint8_t *p_, *end_;
};

// An environment for one input; destroyed with everything in it on every path.
struct environment {
  msat_config cfg{};
  msat_env env{};
  explicit environment(const std::vector<std::pair<const char *, const char *>> &options = {}) {
    cfg = msat_create_config();
    if (MSAT_ERROR_CONFIG(cfg)) fail("msat_create_config failed");
    for (const auto &[name, value] : options)
      if (msat_set_option(cfg, name, value) != 0) fail("a known option was refused", name);
    env = msat_create_env(cfg);
    if (MSAT_ERROR_ENV(env)) fail("msat_create_env failed on a plain configuration");
  }
  environment(const environment &) = delete;
  environment &operator=(const environment &) = delete;
  ~environment() {
    if (!MSAT_ERROR_ENV(env)) msat_destroy_env(env);
    if (!MSAT_ERROR_CONFIG(cfg)) msat_destroy_config(cfg);
  }
};

// A failed call must say why.
inline void require_error_text(msat_env env, const char *call) {
  const char *text = msat_last_error_message(env);
  if (text == nullptr || *text == '\0') fail("a failure left no error text", call);
}

// A text handed to the caller: checked, copied, released.
inline std::string take_text(char *text, msat_env env, const char *call) {
  if (text == nullptr) {
    require_error_text(env, call);
    fail("printing a valid term failed", call);
  }
  std::string copy(text);
  msat_free(text);
  return copy;
}

inline std::string term_text(msat_term t) {
  char *s = msat_term_repr(t);
  if (s == nullptr) fail("msat_term_repr failed on a valid term");
  std::string copy(s);
  msat_free(s);
  return copy;
}

inline bool is_bool(msat_env env, msat_term t) {
  return msat_is_bool_type(env, msat_term_get_type(t)) == 1;
}

// Modified UTF-8 as a JVM reads it: no NUL byte, no four-byte forms, every continuation in
// place. Anything else given to NewStringUTF or ThrowNew is undefined behaviour in the JVM.
inline bool is_modified_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (b == 0) return false;
    if (b < 0x80)
      n = 1;
    else if ((b & 0xe0) == 0xc0)
      n = 2;
    else if ((b & 0xf0) == 0xe0)
      n = 3;
    else
      return false;
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Bytes as a Java string of the same characters (each byte taken as a Latin-1 character)
// reaches native code: in modified UTF-8, U+0000 as C0 80.
inline std::string as_java_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b != 0 && b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xc0 | b >> 6));
      out.push_back(static_cast<char>(0x80 | (b & 0x3f)));
    }
  }
  return out;
}

#ifdef QB_FUZZ_JNI
#define FZ_EXPORT(mangled) QB_SYMBOL(mangled)

// After an export returned: either it succeeded with nothing pending, or exactly one
// IllegalArgumentException with a readable message is pending (and is cleared here). The
// scripted VM's own findings (misuse, borrowed strings or arrays not given back) and
// local references left behind are findings too.
// Starts an export call on a clean log; answers the local references live before it.
inline int begin_call(sj::VM &vm) {
  vm.reset_log();
  return vm.live_locals();
}

// locals_before is begin_call's answer. JNI promises a native method 16 local references;
// more need EnsureLocalCapacity first. Past that, a count that grows with the input is a
// reference not deleted in a loop.
inline bool settle_call(sj::VM &vm, int locals_before, bool succeeded, const char *call) {
  if (!vm.violations().empty()) fail("JNI misuse", vm.violations().front());
  if (!vm.held().empty()) fail("a borrowed string or array was not released", vm.held().front());
  long allowance = 16;
  for (const sj::Call &c : vm.calls_named("EnsureLocalCapacity"))
    allowance += std::atol(c.arg.c_str());
  if (vm.max_live_locals() - locals_before > allowance)
    fail("more local references at once than JNI allows", call);
  if (succeeded) {
    if (vm.pending()) fail("an exception is pending after a successful call", vm.pending_message());
    return true;
  }
  if (!vm.pending()) fail("a failed call left no exception pending", call);
  if (vm.pending_class() != sj::kIAE)
    fail("failure raised an unexpected class", vm.pending_class());
  const std::string message = vm.pending_message();
  if (message.empty()) fail("an exception without a message", call);
  if (!is_modified_utf8(message)) fail("an exception message that is not modified UTF-8", message);
  vm.clear_pending();
  return false;
}

// A string the bridge made for Java: it must be modified UTF-8.
inline std::string java_text(sj::VM &vm, jstring s, const char *call) {
  if (s == nullptr) fail("a null string after a successful call", call);
  std::string text = vm.text_of(s);
  if (!is_modified_utf8(text)) fail("a string for Java that is not modified UTF-8", text);
  return text;
}
#endif

// A JVM runs native methods on the stack of a Java thread: 1 MiB unless -Xss says otherwise.
// The JNI variants run each input on a thread of that size, so that recursion as deep as the
// input meets the limit it has under a JVM instead of passing on the 8 MiB main thread. (The
// sanitizers' red zones make frames larger, so an overflow shows at a smaller depth here than
// under a JVM; it is the same unbounded recursion either way.)
inline constexpr std::size_t java_thread_stack = std::size_t{1} << 20;

template <class F>
void on_java_sized_stack(F &&body) {
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, java_thread_stack) != 0)
    fail("cannot set up a thread attribute");
  auto *fn = &body;
  auto start = [](void *arg) -> void * {
    (*static_cast<F *>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, start, const_cast<void *>(static_cast<const void *>(fn))) != 0)
    fail("cannot start a thread");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace fz

// The entry point of a target whose work is one_input(data, size).
#ifdef QB_FUZZ_JNI
#define FZ_ENTRY(one_input)                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) { \
    fz::on_java_sized_stack([&] { one_input(data, size); });                          \
    return 0;                                                                         \
  }
#else
#define FZ_ENTRY(one_input)                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) { \
    one_input(data, size);                                                            \
    return 0;                                                                         \
  }
#endif
