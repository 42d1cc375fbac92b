// The exports as data, expanded from the tables of exports.h: for each Java native method its
// names, shape, MathSAT target, extra checks and parameter kinds, with what the shape, the
// checks and the kinds tell about themselves in bridge.h, its JNI method descriptor, and a
// way to call it with arguments given as jvalues. Export code is reached through dlsym,
// so that the same tests can be pointed at another build of the bridge (QBT_QUILTBIND_LIBRARY).
#pragma once

#include <jni.h>

#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "quiltbind/signatures.h"

namespace qbt {

// The parameter kinds of bridge.h, and what each tells about itself.
enum class Kind {
#define QBT_KIND_ENUM(k) k,
  QB_ALL_KINDS(QBT_KIND_ENUM)
#undef QBT_KIND_ENUM
};
struct KindFacts {
  const char *name;
  const char *descriptor;
  bool handle;           // tested for 0 in its turn
  bool handle_elements;  // a long[] of handles, each tested for 0
};
const KindFacts &facts(Kind k);
inline bool is_handle(Kind k) { return facts(k).handle; }
inline bool is_term_array(Kind k) { return facts(k).handle_elements; }

// What an export's shape tells about itself (bridge.h).
struct ShapeFacts {
  const std::type_info *type;
  const char *descriptor;  // of the result
  bool reads_last_error, raises_on_failure, runs_checks, minus_one_for_wrong_kind;
};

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
  std::string shape;   // its name, for messages
  ShapeFacts shape_facts;
  std::string target;        // as written in the table (qb::... for a helper of the bridge)
  std::string probe_target;  // the MathSAT function the probe sees called ("" for none)
  std::vector<Check> checks;
  std::vector<Kind> kinds;
  std::vector<std::string> kind_names;
  char result;  // 'J', 'I', 'L' (an object) or 'V'
  Result (*invoke)(void *fn, JNIEnv *, jclass, const std::vector<jvalue> &);
  template <class Shape>
  bool is() const {
    return *shape_facts.type == typeid(Shape);
  }
};

const std::vector<Export> &exports();
const Export &export_named(const std::string &java_name);
std::string descriptor(const Export &e);  // the JNI method descriptor of the Java method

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
