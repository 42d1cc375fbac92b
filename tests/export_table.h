// The exports as data, expanded from the tables of exports.h: for each Java native method its
// names, shape, MathSAT target, extra checks and parameter kinds, its JNI method descriptor,
// and a way to call it with arguments given as jvalues. Export code is reached through dlsym,
// so that the same tests can be pointed at another build of the bridge (QBT_QUILTBIND_LIBRARY).
#pragma once

#include <jni.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quiltbind/signatures.h"

namespace qbt {

enum class Kind {
  cfg, env, type, decl, term, model, iter, pmgr, proof, callback_record, size, i32, str, modulus,
  terms, types, out_terms, ints, names, allsat_cb, termination_cb, named_list
};

inline bool is_handle(Kind k) { return k <= Kind::proof; }
inline bool is_term_array(Kind k) { return k == Kind::terms || k == Kind::types; }

// A value an export answered.
struct Result {
  jlong j = 0;
  jint i = 0;
  jobject l = nullptr;
};

struct Check {
  enum { count_within, covers_arity } what;
  int first, second;  // count_within<C, A> / covers_arity<D, A>: parameter positions
};

struct Export {
  std::string java_name;
  std::string symbol;  // the full JNI symbol
  std::string shape;
  std::string target;        // as written in the table (qb::... for a helper of the bridge)
  std::string probe_target;  // the MathSAT function the probe sees called ("" for none)
  std::vector<Check> checks;
  std::vector<Kind> kinds;
  std::vector<std::string> kind_names;
  char result;  // 'J', 'I', 'L' (an object) or 'V'
  Result (*invoke)(void *fn, JNIEnv *, jclass, const std::vector<jvalue> &);
};

const std::vector<Export> &exports();
const Export &export_named(const std::string &java_name);
std::string descriptor(const Export &e);  // the JNI method descriptor of the Java method
std::string kind_descriptor(Kind k);

// The export's code in libquiltbind.so, or null when the library does not define it.
void *resolve(const Export &e);
// Why libquiltbind.so could not be loaded ("" when it was).
std::string library_error();

namespace detail {

template <class T>
T from(const jvalue &v) {
  if constexpr (std::is_same_v<T, jlong>)
    return v.j;
  else if constexpr (std::is_same_v<T, jint>)
    return v.i;
  else
    return static_cast<T>(v.l);
}

template <class R>
Result to_result(R r) {
  Result out;
  if constexpr (std::is_same_v<R, jlong>)
    out.j = r;
  else if constexpr (std::is_same_v<R, jint>)
    out.i = r;
  else
    out.l = r;
  return out;
}

template <class F>
struct invoker;

template <class R, class... A>
struct invoker<R (*)(JNIEnv *, jclass, A...)> {
  using fn_t = R (*)(JNIEnv *, jclass, A...);
  static Result call(void *fn, JNIEnv *e, jclass c, const std::vector<jvalue> &a) {
    return call_seq(reinterpret_cast<fn_t>(fn), e, c, a, std::index_sequence_for<A...>());
  }
  template <std::size_t... I>
  static Result call_seq(fn_t f, JNIEnv *e, jclass c, const std::vector<jvalue> &a,
                         std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      f(e, c, from<A>(a.at(I))...);
      return {};
    } else {
      return to_result(f(e, c, from<A>(a.at(I))...));
    }
  }
};

template <class R>
constexpr char result_letter() {
  if constexpr (std::is_void_v<R>)
    return 'V';
  else if constexpr (std::is_same_v<R, jlong>)
    return 'J';
  else if constexpr (std::is_same_v<R, jint>)
    return 'I';
  else
    return 'L';
}

}  // namespace detail
}  // namespace qbt
