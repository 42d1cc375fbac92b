// The bridge core shared by every export: handle conversion, the library's exceptions and
// fixed messages, the guards that hold what a call borrows from the JVM or MathSAT, and the
// shapes from which each export of exports.h is built.
//
// A Java exception that is pending (the VM's own, or one the library raised) is signalled
// inside an export by the C++ exception java_pending; every export catches it in its one
// boundary and returns its failure value. Guards release in their destructors, so whatever
// a call acquired is given back, most recent first, on every path.
#pragma once

#include <gmp.h>
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "mathsat.h"
#include "quiltbind/java_class.h"

namespace qb {

// ---------------------------------------------------------------------------------------
// Exceptions and messages

namespace cls {
inline constexpr const char *illegal_argument = "java/lang/IllegalArgumentException";
inline constexpr const char *out_of_memory = "java/lang/OutOfMemoryError";
inline constexpr const char *null_pointer = "java/lang/NullPointerException";
}  // namespace cls

namespace msg {
inline constexpr const char *null_argument = "Null passed to MathSAT";
inline constexpr const char *returned_null = "MathSAT returned null";
inline constexpr const char *no_memory_for_call =
    "Cannot allocate native memory for calling Mathsat";
inline constexpr const char *count_out_of_range = "Count out of range for array passed to MathSAT";
inline constexpr const char *too_few_arguments =
    "Too few arguments for the declaration passed to MathSAT";
inline constexpr const char *bad_modulus = "Modulus is not a base-10 integer";
inline constexpr const char *internal_error = "Internal error in quiltbind";
// The type-kind queries.
inline constexpr const char *non_bv = "Cannot get size of non-bv term";
inline constexpr const char *non_array_index = "Cannot get index type of non-array type";
inline constexpr const char *non_array_element = "Cannot get element type of non-array type";
inline constexpr const char *non_fp_exp = "Cannot get exponent width of non-fp term";
inline constexpr const char *non_fp_mant = "Cannot get mantissa width of non-fp term";
inline constexpr const char *non_enum = "Cannot get enum constants for non-enum type";
// All-SAT.
inline constexpr const char *null_all_sat_callback = "AllSatModelCallback may not be null";
// The termination callback.
inline constexpr const char *null_termination_callback = "TerminationCallback may not be null";
inline constexpr const char *illegal_termination_callback = "Illegal termination callback object";
inline constexpr const char *no_memory_for_termination_record =
    "Cannot allocate memory for termination callback";
inline constexpr const char *termination_callback_not_live =
    "TerminationCallback was already freed (or never registered)";
// Named term lists.
inline constexpr const char *no_wrapper_class = "Could not find class NamedTermsWrapper.";
inline constexpr const char *no_wrapper_constructor =
    "Could not find constructor of class NamedTermsWrapper!";
inline constexpr const char *wrapper_not_instantiated = "Could not instantiate NamedTermsWrapper.";
inline constexpr const char *no_terms_field = "Could not find the field 'terms'!";
inline constexpr const char *no_names_field = "Could not find the field 'names'!";
inline constexpr const char *null_terms = "Could not get the field 'terms'!";
inline constexpr const char *null_names = "Could not get the field 'names'!";
inline constexpr const char *unequal_lengths =
    "Invalid NamedTermsWrapper instance - should have same length in both arrays!";
inline constexpr const char *no_term_elements = "Failed unpacking the terms array object.";
inline constexpr const char *no_memory_for_names =
    "Not enough memory for allocation of temporary array.";
}  // namespace msg

// The library's one way of raising a Java exception: FindClass, then ThrowNew.
void throw_java_exception(JNIEnv *jni, const char *class_name, const char *message);

// A Java exception is pending; unwinds to the export's boundary.
struct java_pending {};

[[noreturn]] inline void raise(JNIEnv *jni, const char *class_name, const char *message) {
  throw_java_exception(jni, class_name, message);
  throw java_pending{};
}
[[noreturn]] inline void raise_null_argument(JNIEnv *jni) {
  raise(jni, cls::illegal_argument, msg::null_argument);
}
// The VM refused a request and left its own exception pending.
[[noreturn]] inline void vm_refused() { throw java_pending{}; }

// The error-result check, last-error variant: MathSAT's text for the environment.
[[noreturn]] void raise_last_error(JNIEnv *jni, msat_env env);

// Runs body; a pending Java exception or anything thrown ends in the failure value, with
// exactly one Java exception pending.
template <class R, class Body>
[[gnu::always_inline]] inline R boundary(JNIEnv *jni, R failure, Body &&body) noexcept {
  try {
    return body();
  } catch (const java_pending &) {
  } catch (const std::bad_alloc &) {
    if (!jni->ExceptionCheck())
      throw_java_exception(jni, cls::out_of_memory, msg::no_memory_for_call);
  } catch (...) {
    if (!jni->ExceptionCheck())
      throw_java_exception(jni, cls::illegal_argument, msg::internal_error);
  }
  return failure;
}
template <class Body>
void boundary(JNIEnv *jni, Body &&body) noexcept {
  boundary(jni, 0, [&] {
    body();
    return 0;
  });
}

// ---------------------------------------------------------------------------------------
// Handles and numbers

template <class H>
inline H to_handle(jlong v) {
  H h;
  h.repr = reinterpret_cast<void *>(static_cast<std::intptr_t>(v));
  return h;
}
template <class H>
inline jlong to_jlong(H h) {
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(h.repr));
}
// A Java int taken as a size: sign-extended, so -1 becomes the largest size.
inline std::size_t to_size(jint v) {
  return static_cast<std::size_t>(static_cast<std::int64_t>(v));
}

// ---------------------------------------------------------------------------------------
// What a call owns: malloc'd memory, and MathSAT's texts and arrays.

struct heap_block {
  void *p = nullptr;
  heap_block() = default;
  explicit heap_block(void *q) : p(q) {}
  heap_block(const heap_block &) = delete;
  heap_block &operator=(const heap_block &) = delete;
  ~heap_block() { std::free(p); }
};

// Memory MathSAT handed over: given back with msat_free exactly once, null included (MathSAT
// accepts it; a null array of handles is released too).
struct msat_memory {
  void *p;
  explicit msat_memory(void *q) : p(q) {}
  msat_memory(const msat_memory &) = delete;
  msat_memory &operator=(const msat_memory &) = delete;
  ~msat_memory() { msat_free(p); }
};

// Java long[] elements borrowed until release() or the end of the guard, then given back in
// the release mode (0: copied back, JNI_ABORT: left as they were). Null items: the VM gave
// none, its exception pending.
struct long_elements {
  JNIEnv *jni;
  jlongArray array;
  jint mode;
  jlong *items;
  long_elements(JNIEnv *j, jlongArray a, jint release_mode)
      : jni(j), array(a), mode(release_mode), items(j->GetLongArrayElements(a, nullptr)) {}
  long_elements(const long_elements &) = delete;
  long_elements &operator=(const long_elements &) = delete;
  ~long_elements() { release(); }
  void release() {
    if (items != nullptr) jni->ReleaseLongArrayElements(array, items, mode);
    items = nullptr;
  }
};

// A local reference the call made, deleted when the guard ends.
struct local_ref {
  JNIEnv *jni;
  jobject ref;
  local_ref(JNIEnv *j, jobject r) : jni(j), ref(r) {}
  local_ref(const local_ref &) = delete;
  local_ref &operator=(const local_ref &) = delete;
  ~local_ref() {
    if (ref != nullptr) jni->DeleteLocalRef(ref);
  }
};

// The one way a long[] of handles is made: a new array holding count handles. Null when the
// VM cannot make the array (its exception pending).
jlongArray new_handle_array(JNIEnv *jni, const void *handles, std::size_t count);

// ---------------------------------------------------------------------------------------
// Parameter kinds. Each is constructed from its Java value in parameter order, takes what
// it needs (raising on the first failure), hands MathSAT its argument through arg(), and
// gives back in its destructor. Each also tells the JNI type of its Java value (jni_type)
// and its descriptor, whether it is a handle (tested for 0 in its turn) and whether its
// elements are handles; the prototypes of the exports and the tests are derived from that.

// Every kind of the table, for the code that goes through all of them.
// clang-format off
#define QB_ALL_KINDS(X)                                                                          \
  X(cfg) X(env) X(type) X(decl) X(term) X(model) X(iter) X(pmgr) X(proof) X(callback_record) \
  X(size) X(i32) X(str) X(modulus) X(terms) X(types) X(out_terms) X(ints) X(names) X(allsat_cb) \
  X(termination_cb) X(named_list)
// clang-format on

namespace kind {

struct kind_facts {
  static constexpr bool handle = false;
  static constexpr bool handle_elements = false;
};

template <class H>
struct handle_param : kind_facts {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  static constexpr bool handle = true;
  H value;
  handle_param(JNIEnv *jni, jlong v) : value(to_handle<H>(v)) {
    if (v == 0) raise_null_argument(jni);
  }
  H arg() const { return value; }
};
struct cfg : handle_param<msat_config> {
  using handle_param::handle_param;
};
struct env : handle_param<msat_env> {
  using handle_param::handle_param;
};
struct type : handle_param<msat_type> {
  using handle_param::handle_param;
};
struct decl : handle_param<msat_decl> {
  using handle_param::handle_param;
};
struct term : handle_param<msat_term> {
  using handle_param::handle_param;
};
struct model : handle_param<msat_model> {
  using handle_param::handle_param;
};
struct iter : handle_param<msat_model_iterator> {
  using handle_param::handle_param;
};
struct pmgr : handle_param<msat_proof_manager> {
  using handle_param::handle_param;
};
struct proof : handle_param<msat_proof> {
  using handle_param::handle_param;
};

// A Java int that MathSAT takes as a size, width, index or count.
struct size : kind_facts {
  using jni_type = jint;
  static constexpr const char *descriptor = "I";
  jint java;
  size(JNIEnv *, jint v) : java(v) {}
  std::size_t arg() const { return to_size(java); }
};
// A Java int that MathSAT takes as a 32-bit integer, bit for bit.
struct i32 : kind_facts {
  using jni_type = jint;
  static constexpr const char *descriptor = "I";
  jint java;
  i32(JNIEnv *, jint v) : java(v) {}
  int arg() const { return static_cast<int>(java); }
};

// A string's modified UTF-8 characters, borrowed for the call.
struct str : kind_facts {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  JNIEnv *jni;
  jstring string;
  const char *chars;
  str(JNIEnv *j, jstring s);
  str(const str &) = delete;
  str &operator=(const str &) = delete;
  ~str() { jni->ReleaseStringUTFChars(string, chars); }
  const char *arg() const { return chars; }
};

// A decimal text turned into a GMP integer that lives for the call; the text itself is
// given back as soon as GMP has read it.
struct modulus : kind_facts {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  mpz_t value;
  modulus(JNIEnv *j, jstring s);
  modulus(const modulus &) = delete;
  modulus &operator=(const modulus &) = delete;
  ~modulus() { mpz_clear(value); }
  __mpz_struct *arg() { return value; }
};

// A long[] of handles copied into a temporary native array; the Java elements are given
// back before the next parameter is taken, the native copy after MathSAT's call.
template <class H>
struct handle_array : kind_facts {
  using jni_type = jlongArray;
  static constexpr const char *descriptor = "[J";
  static constexpr bool handle_elements = true;
  jsize length;
  heap_block copy;
  handle_array(JNIEnv *jni, jlongArray array) : length(array_length(jni, array)) {
    // A zero-length copy is still a valid (if empty) array for MathSAT.
    copy.p = std::malloc(length > 0 ? static_cast<std::size_t>(length) * sizeof(H) : 1);
    if (copy.p == nullptr) raise(jni, cls::out_of_memory, msg::no_memory_for_call);
    long_elements elements(jni, array, 0);
    if (elements.items == nullptr) vm_refused();
    H *out = static_cast<H *>(copy.p);
    for (jsize i = 0; i < length; ++i) {
      out[i] = to_handle<H>(elements.items[i]);
      if (elements.items[i] == 0) raise_null_argument(jni);
    }
  }
  H *arg() const { return static_cast<H *>(copy.p); }

 private:
  static jsize array_length(JNIEnv *jni, jlongArray array) {
    if (array == nullptr) raise_null_argument(jni);
    return jni->GetArrayLength(array);
  }
};
struct terms : handle_array<msat_term> {
  using handle_array::handle_array;
};
struct types : handle_array<msat_type> {
  using handle_array::handle_array;
};

// An int[] whose elements MathSAT reads in place; given back (mode 0) right after the call.
struct ints : kind_facts {
  using jni_type = jintArray;
  static constexpr const char *descriptor = "[I";
  JNIEnv *jni;
  jintArray array;
  jsize length;
  jint *items;
  ints(JNIEnv *j, jintArray a);
  ints(const ints &) = delete;
  ints &operator=(const ints &) = delete;
  ~ints() { jni->ReleaseIntArrayElements(array, items, 0); }
  int *arg() const { return reinterpret_cast<int *>(items); }
};

// The texts of a String[] of names, copied out of the JVM one by one: each element's
// characters and its local reference are given back before the next element is taken, so an
// array of any length stays within the VM's local reference capacity. A null element raises
// "Null passed to MathSAT"; memory for the copies that cannot be had raises no_memory.
class text_copies {
 public:
  struct failure {
    const char *class_name;
    const char *message;
  };
  text_copies(JNIEnv *jni, jobjectArray array, jsize length, failure no_memory);
  // length texts, then a null pointer.
  const char **texts() { return pointers_.data(); }

 private:
  std::vector<char> arena_;  // the texts, one after the other, each with its terminator
  std::vector<const char *> pointers_;
};

// A String[] handed to MathSAT as a temporary native array of texts.
struct names : kind_facts {
  using jni_type = jobjectArray;
  static constexpr const char *descriptor = "[Ljava/lang/String;";
  jsize length;
  text_copies copies;
  names(JNIEnv *j, jobjectArray array);
  const char **arg() { return copies.texts(); }

 private:
  static jsize array_length(JNIEnv *jni, jobjectArray array);
};

// Arrays that an export writes into: only tested for a Java null here.
struct out_terms : kind_facts {
  using jni_type = jlongArray;
  static constexpr const char *descriptor = "[J";
  jlongArray array;
  out_terms(JNIEnv *jni, jlongArray a) : array(a) {
    if (a == nullptr) raise_null_argument(jni);
  }
};

// Objects and the termination record, handled by their own shapes.
struct allsat_cb : kind_facts {
  using jni_type = jobject;
  static constexpr const char *descriptor = "L" QB_JAVA_NESTED("AllSatModelCallback") ";";
  jobject object;
  allsat_cb(JNIEnv *, jobject o) : object(o) {}
};
struct termination_cb : kind_facts {
  using jni_type = jobject;
  static constexpr const char *descriptor = "L" QB_JAVA_NESTED("TerminationCallback") ";";
  jobject object;
  termination_cb(JNIEnv *, jobject o) : object(o) {}
};
struct named_list : kind_facts {
  using jni_type = jobject;
  static constexpr const char *descriptor = "L" QB_JAVA_NESTED("NamedTermsWrapper") ";";
  jobject object;
  named_list(JNIEnv *jni, jobject o) : object(o) {
    if (o == nullptr) raise_null_argument(jni);
  }
};
// The library's own record of a termination callback; its shape tests it.
struct callback_record : kind_facts {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  jlong value;
  callback_record(JNIEnv *, jlong v) : value(v) {}
};

}  // namespace kind

// The parameters of one call, taken in order (a member is constructed after the one before
// it and destroyed before it).
template <class... K>
struct params;
template <>
struct params<> {
  explicit params(JNIEnv *) {}
};
template <class K, class... Rest>
struct params<K, Rest...> {
  K head;
  params<Rest...> tail;
  template <class A, class... As>
  params(JNIEnv *jni, A a, As... as) : head(jni, a), tail(jni, as...) {}
};
template <std::size_t I, class... K>
auto &param(params<K...> &p) {
  if constexpr (I == 0) {
    return p.head;
  } else {
    return param<I - 1>(p.tail);
  }
}

// ---------------------------------------------------------------------------------------
// Checks made after every parameter is taken and before MathSAT is called, so that MathSAT
// never reads past a temporary array.

// What a check tells about itself, for the tests.
struct check_facts {
  enum rule { count_within, covers_arity } what;
  std::size_t first, second;  // the parameter positions it names
};

template <class... C>
struct checks {
  static constexpr check_facts facts[sizeof...(C) + 1] = {C::facts..., {}};  // and an end
  static constexpr std::size_t count = sizeof...(C);
  template <class P>
  static void verify([[maybe_unused]] JNIEnv *jni, [[maybe_unused]] P &p) {
    (C::verify(jni, p), ...);
  }
};

namespace rules {
// Parameter Count (a Java int) lies within 0 and the length of array parameter Array.
template <std::size_t Count, std::size_t Array>
struct count_within {
  static constexpr check_facts facts{check_facts::count_within, Count, Array};
  template <class P>
  static void verify(JNIEnv *jni, P &p) {
    const jint count = param<Count>(p).java;
    if (count < 0 || count > param<Array>(p).length)
      raise(jni, cls::illegal_argument, msg::count_out_of_range);
  }
};
// Array parameter Array holds at least as many handles as declaration parameter Decl takes.
template <std::size_t Decl, std::size_t Array>
struct covers_arity {
  static constexpr check_facts facts{check_facts::covers_arity, Decl, Array};
  template <class P>
  static void verify(JNIEnv *jni, P &p) {
    if (static_cast<std::size_t>(param<Array>(p).length) <
        msat_decl_get_arity(param<Decl>(p).arg()))
      raise(jni, cls::illegal_argument, msg::too_few_arguments);
  }
};
}  // namespace rules

// ---------------------------------------------------------------------------------------
// Shapes. A generic shape runs the parameters, the checks and MathSAT's call inside the
// function `call` it gives to its finish(), which then checks and converts the answer:
// every parameter has been given back by the time finish looks at the answer.
//
// Each shape tells the JNI type of its result (jni_type) and its descriptor, and the facts
// below; the table's lines are held to them, and the tests ask them.
struct shape_facts {
  // It raises the last error text of its first parameter, which must be the environment.
  static constexpr bool reads_last_error = false;
  // A failure answer of its MathSAT target becomes a Java exception (rather than its result).
  static constexpr bool raises_on_failure = false;
  // It runs the table's extra checks; a shape that does not refuses any.
  static constexpr bool runs_checks = true;
  // A type of the wrong kind answers -1 (the type-kind queries).
  static constexpr bool minus_one_for_wrong_kind = false;
};

template <auto Target, class P, std::size_t... I, class... Extra>
decltype(auto) invoke(P &p, std::index_sequence<I...>, Extra &&...extra) {
  return Target(param<I>(p).arg()..., std::forward<Extra>(extra)...);
}

template <class Shape>
struct generic_shape : shape_facts {
  template <auto Target, class Checks, class... K, class... A>
  static auto run(JNIEnv *jni, A... a) noexcept {
    const jlong first = first_handle(a...);
    return boundary(jni, Shape::failure(), [&] {
      return Shape::finish(jni, first, [&](auto &&...extra) {
        params<K...> p(jni, a...);
        Checks::verify(jni, p);
        return invoke<Target>(p, std::index_sequence_for<K...>{},
                              std::forward<decltype(extra)>(extra)...);
      });
    });
  }

 private:
  static jlong first_handle() { return 0; }
  template <class A, class... Rest>
  static jlong first_handle(A a, Rest...) {
    if constexpr (std::is_same_v<A, jlong>) {
      return a;
    } else {
      return 0;
    }
  }
};

namespace shape {

// A handle; null from MathSAT raises the environment's last error text.
struct handle_le : generic_shape<handle_le> {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static jlong failure() { return 0; }
  template <class Call>
  static jlong finish(JNIEnv *jni, jlong env, Call &&mathsat) {
    const auto h = mathsat();
    if (h.repr == nullptr) raise_last_error(jni, to_handle<msat_env>(env));
    return to_jlong(h);
  }
};

// A handle from a call without an environment; null raises "MathSAT returned null".
struct handle_fixed : generic_shape<handle_fixed> {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  static constexpr bool raises_on_failure = true;
  static jlong failure() { return 0; }
  template <class Call>
  static jlong finish(JNIEnv *jni, jlong, Call &&mathsat) {
    const auto h = mathsat();
    if (h.repr == nullptr) raise(jni, cls::illegal_argument, msg::returned_null);
    return to_jlong(h);
  }
};

// MathSAT's integer answer, its low 32 bits, unchanged.
struct value : generic_shape<value> {
  using jni_type = jint;
  static constexpr const char *descriptor = "I";
  static jint failure() { return 0; }
  template <class Call>
  static jint finish(JNIEnv *, jlong, Call &&mathsat) {
    return static_cast<jint>(mathsat());
  }
};

// MathSAT's 64-bit count, unchanged.
struct count64 : generic_shape<count64> {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  static jlong failure() { return 0; }
  template <class Call>
  static jlong finish(JNIEnv *, jlong, Call &&mathsat) {
    return static_cast<jlong>(mathsat());
  }
};

// A status that is 0 on success; anything else raises the environment's last error text.
struct status : generic_shape<status> {
  using jni_type = void;
  static constexpr const char *descriptor = "V";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static int failure() { return 0; }
  template <class Call>
  static int finish(JNIEnv *jni, jlong env, Call &&mathsat) {
    if (mathsat() != 0) raise_last_error(jni, to_handle<msat_env>(env));
    return 0;
  }
};

// A call whose answer, if any, is not looked at.
struct call : generic_shape<call> {
  using jni_type = void;
  static constexpr const char *descriptor = "V";
  static int failure() { return 0; }
  template <class Call>
  static int finish(JNIEnv *, jlong, Call &&mathsat) {
    mathsat();
    return 0;
  }
};

// A Java string made from a text unless an exception is pending; null for a null text.
jstring new_string(JNIEnv *jni, const char *text);

// A text that belongs to the caller: released after conversion on every path.
struct text_owned : generic_shape<text_owned> {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  static jstring failure() { return nullptr; }
  template <class Call>
  static jstring finish(JNIEnv *jni, jlong, Call &&mathsat) {
    char *text = mathsat();
    if (text == nullptr) return nullptr;
    msat_memory owned(text);
    return new_string(jni, text);
  }
};

// A text that stays MathSAT's.
struct text_kept : generic_shape<text_kept> {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  static jstring failure() { return nullptr; }
  template <class Call>
  static jstring finish(JNIEnv *jni, jlong, Call &&mathsat) {
    return new_string(jni, mathsat());
  }
};

// A text that belongs to the caller, where null means MathSAT failed.
struct text_le : generic_shape<text_le> {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static jstring failure() { return nullptr; }
  template <class Call>
  static jstring finish(JNIEnv *jni, jlong env, Call &&mathsat) {
    char *text = mathsat();
    if (text == nullptr) raise_last_error(jni, to_handle<msat_env>(env));
    msat_memory owned(text);
    return new_string(jni, text);
  }
};

// msat_last_error_message itself: a null text raises what a second call answers.
struct error_text : generic_shape<error_text> {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static jstring failure() { return nullptr; }
  template <class Call>
  static jstring finish(JNIEnv *jni, jlong env, Call &&mathsat) {
    const char *text = mathsat();
    if (text == nullptr) raise_last_error(jni, to_handle<msat_env>(env));
    return new_string(jni, text);
  }
};

// An array of handles with its count in an out-parameter, MathSAT's to give back.
struct term_array : generic_shape<term_array> {
  using jni_type = jlongArray;
  static constexpr const char *descriptor = "[J";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static jlongArray failure() { return nullptr; }
  template <class Call>
  static jlongArray finish(JNIEnv *jni, jlong env, Call &&mathsat) {
    std::size_t count = 0;
    msat_term *items = mathsat(&count);
    msat_memory owned(items);
    if (jni->ExceptionCheck()) return nullptr;
    if (items == nullptr) raise_last_error(jni, to_handle<msat_env>(env));
    return new_handle_array(jni, items, count);
  }
};

// The type-kind queries: MathSAT's kind test with an out-parameter, accepted only when it
// answers exactly 1; otherwise the query's own message and -1.
template <class Result, const char *const *Message, int Slot, class Out>
struct kind_query : generic_shape<kind_query<Result, Message, Slot, Out>> {
  using jni_type = Result;
  static constexpr const char *descriptor = std::is_same_v<Result, jint> ? "I" : "J";
  static constexpr bool raises_on_failure = true;
  static constexpr bool minus_one_for_wrong_kind = true;
  static Result failure() { return 0; }
  template <class Call>
  static Result finish(JNIEnv *jni, jlong, Call &&mathsat) {
    Out out{};
    const int answer = Slot == 0 ? mathsat(&out, nullptr) : mathsat(nullptr, &out);
    if (answer != 1) {
      throw_java_exception(jni, cls::illegal_argument, *Message);
      return static_cast<Result>(-1);
    }
    if constexpr (std::is_same_v<Out, msat_type>) {
      return to_jlong(out);
    } else {
      return static_cast<Result>(out);
    }
  }
};
// msat_is_bv_type has one out-parameter only.
template <class Result, const char *const *Message, class Out>
struct single_kind_query : generic_shape<single_kind_query<Result, Message, Out>> {
  using jni_type = Result;
  static constexpr const char *descriptor = std::is_same_v<Result, jint> ? "I" : "J";
  static constexpr bool raises_on_failure = true;
  static constexpr bool minus_one_for_wrong_kind = true;
  static Result failure() { return 0; }
  template <class Call>
  static Result finish(JNIEnv *jni, jlong, Call &&mathsat) {
    Out out{};
    if (mathsat(&out) != 1) {
      throw_java_exception(jni, cls::illegal_argument, *Message);
      return static_cast<Result>(-1);
    }
    return static_cast<Result>(out);
  }
};

using bv_width_query = single_kind_query<jint, &msg::non_bv, std::size_t>;
using array_index_query = kind_query<jlong, &msg::non_array_index, 0, msat_type>;
using array_element_query = kind_query<jlong, &msg::non_array_element, 1, msat_type>;
using fp_exp_width_query = kind_query<jint, &msg::non_fp_exp, 0, std::size_t>;
using fp_mant_width_query = kind_query<jint, &msg::non_fp_mant, 1, std::size_t>;

// The constants of an enumeration type: a kind test that hands over MathSAT's array.
struct enum_constants_query : generic_shape<enum_constants_query> {
  using jni_type = jlongArray;
  static constexpr const char *descriptor = "[J";
  static constexpr bool raises_on_failure = true;
  static jlongArray failure() { return nullptr; }
  template <class Call>
  static jlongArray finish(JNIEnv *jni, jlong, Call &&mathsat) {
    std::size_t count = 0;
    msat_term *items = nullptr;
    if (mathsat(&count, &items) != 1) {
      throw_java_exception(jni, cls::illegal_argument, msg::non_enum);
      return nullptr;
    }
    msat_memory owned(items);
    return new_handle_array(jni, items, count);
  }
};

// Shapes of their own, each defined with the exports of its family.
struct model_iterator_next : shape_facts {
  using jni_type = jint;
  static constexpr const char *descriptor = "I";
  static constexpr bool runs_checks = false;
  template <auto Target, class Checks, class... K>
  static jint run(JNIEnv *jni, jlong iterator, jlongArray terms_out,
                  jlongArray values_out) noexcept;
};
struct all_sat : shape_facts {
  using jni_type = jint;
  static constexpr const char *descriptor = "I";
  template <auto Target, class Checks, class... K>
  static jint run(JNIEnv *jni, jlong env, jlongArray important, jint count,
                  jobject callback) noexcept;
};
struct set_termination : shape_facts {
  using jni_type = jlong;
  static constexpr const char *descriptor = "J";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static constexpr bool runs_checks = false;
  template <auto Target, class Checks, class... K>
  static jlong run(JNIEnv *jni, jlong env, jobject callback) noexcept;
};
struct free_termination : shape_facts {
  using jni_type = void;
  static constexpr const char *descriptor = "V";
  static constexpr bool runs_checks = false;
  template <auto Target, class Checks, class... K>
  static void run(JNIEnv *jni, jlong handle) noexcept;
};
struct named_list_from : shape_facts {
  using jni_type = jobject;
  static constexpr const char *descriptor = "L" QB_JAVA_NESTED("NamedTermsWrapper") ";";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static constexpr bool runs_checks = false;
  template <auto Target, class Checks, class... K>
  static jobject run(JNIEnv *jni, jlong env, jstring script) noexcept;
};
struct named_list_to : shape_facts {
  using jni_type = jstring;
  static constexpr const char *descriptor = "Ljava/lang/String;";
  static constexpr bool reads_last_error = true;
  static constexpr bool raises_on_failure = true;
  static constexpr bool runs_checks = false;
  template <auto Target, class Checks, class... K>
  static jstring run(JNIEnv *jni, jlong env, jobject list) noexcept;
};

}  // namespace shape

// The rules a line of the table keeps: a shape that raises the environment's last error
// text takes the environment first, and a shape that does not run the table's extra checks
// is given none.
template <class Shape, class Checks, class... K>
struct line_rules {
  template <class First = void, class...>
  struct first_of {
    using type = First;
  };
  static constexpr bool environment_first =
      !Shape::reads_last_error || std::is_same_v<typename first_of<K...>::type, kind::env>;
  static constexpr bool checks_run = Shape::runs_checks || Checks::count == 0;
};

// MathSAT's kind tests asked for the answer alone.
inline int is_bv_type_only(msat_env e, msat_type t) { return msat_is_bv_type(e, t, nullptr); }
inline int is_array_type_only(msat_env e, msat_type t) {
  return msat_is_array_type(e, t, nullptr, nullptr);
}
inline int is_fp_type_only(msat_env e, msat_type t) {
  return msat_is_fp_type(e, t, nullptr, nullptr);
}
inline int is_enum_type_only(msat_env e, msat_type t) {
  return msat_is_enum_type(e, t, nullptr, nullptr);
}
inline int term_is_bv_extract_only(msat_env e, msat_term t) {
  return msat_term_is_bv_extract(e, t, nullptr, nullptr);
}
inline int term_is_bv_zext_only(msat_env e, msat_term t) {
  return msat_term_is_bv_zext(e, t, nullptr);
}
inline int term_is_bv_sext_only(msat_env e, msat_term t) {
  return msat_term_is_bv_sext(e, t, nullptr);
}
inline int term_is_bv_rol_only(msat_env e, msat_term t) {
  return msat_term_is_bv_rol(e, t, nullptr);
}
inline int term_is_bv_ror_only(msat_env e, msat_term t) {
  return msat_term_is_bv_ror(e, t, nullptr);
}

// For the one export that calls no MathSAT function.
inline constexpr std::nullptr_t no_target = nullptr;

}  // namespace qb

// ---------------------------------------------------------------------------------------
// Defining the exports of a table: QB_EXPORTS_<FAMILY>(QB_DEFINE_EXPORT) in the family's
// source, after the definitions of any shape of its own.

#define QB_UNPAREN(...) __VA_ARGS__
#define QB_KIND(i, k) qb::kind::k

// Applies M(index, kind) to each parameter kind, joined by commas (up to eight parameters).
#define QB_EACH(M, ...) __VA_OPT__(QB_EACH_1(M, __VA_ARGS__))
#define QB_EACH_1(M, k, ...) M(0, k) __VA_OPT__(, QB_EACH_2(M, __VA_ARGS__))
#define QB_EACH_2(M, k, ...) M(1, k) __VA_OPT__(, QB_EACH_3(M, __VA_ARGS__))
#define QB_EACH_3(M, k, ...) M(2, k) __VA_OPT__(, QB_EACH_4(M, __VA_ARGS__))
#define QB_EACH_4(M, k, ...) M(3, k) __VA_OPT__(, QB_EACH_5(M, __VA_ARGS__))
#define QB_EACH_5(M, k, ...) M(4, k) __VA_OPT__(, QB_EACH_6(M, __VA_ARGS__))
#define QB_EACH_6(M, k, ...) M(5, k) __VA_OPT__(, QB_EACH_7(M, __VA_ARGS__))
#define QB_EACH_7(M, k, ...) M(6, k) __VA_OPT__(, QB_EACH_8(M, __VA_ARGS__))
#define QB_EACH_8(M, k, ...) M(7, k) __VA_OPT__(, QB_EACH_TOO_MANY_PARAMETERS)

#define QB_PARAM_DECL(i, k) qb::kind::k::jni_type a##i
#define QB_PARAM_NAME(i, k) a##i
#define QB_JNI_RESULT(s) qb::shape::s::jni_type
// The parameter list of an export: the JNI environment, the class, then the Java parameters.
#define QB_PARAMS(...) JNIEnv *jni, jclass cls __VA_OPT__(, QB_EACH(QB_PARAM_DECL, __VA_ARGS__))

#define QB_DEFINE_EXPORT(name, mangled, shape_name, target, extra_checks, ...)                     \
  static_assert(qb::mangles_to(#name, #mangled), "JNI symbol of " #name " is misspelt");           \
  extern "C" JNIEXPORT QB_JNI_RESULT(shape_name)                                                   \
  JNICALL QB_SYMBOL(mangled)(QB_PARAMS(__VA_ARGS__)) {                                             \
    (void)cls;                                                                                     \
    using namespace qb::rules;                                                                     \
    using line =                                                                                   \
        qb::line_rules<qb::shape::shape_name, qb::checks<QB_UNPAREN extra_checks> __VA_OPT__(      \
                                                  , QB_EACH(QB_KIND, __VA_ARGS__))>;               \
    static_assert(line::environment_first,                                                         \
                  #name ": its shape raises the environment's last error, so it takes env first"); \
    static_assert(line::checks_run,                                                                \
                  #name ": its shape runs no extra checks, so its line names none");               \
    return static_cast<QB_JNI_RESULT(shape_name)>(                                                 \
        qb::shape::shape_name::template run<target,                                                \
                                            qb::checks<QB_UNPAREN extra_checks> __VA_OPT__(        \
                                                , QB_EACH(QB_KIND, __VA_ARGS__))>(                 \
            jni __VA_OPT__(, QB_EACH(QB_PARAM_NAME, __VA_ARGS__))));                               \
  }
