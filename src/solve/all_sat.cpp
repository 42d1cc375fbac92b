// All-SAT enumeration: every model over a set of important atoms, delivered to Java.
#include <cstring>

#include "quiltbind/bridge.h"
#include "quiltbind/callbacks.h"

namespace qb {

namespace {
constexpr const char *no_memory_for_model = "Cannot allocate memory for allsat result";
constexpr const char *null_callback = "AllSatModelCallback may not be null";
}  // namespace

// Called by MathSAT once per model, on the thread of msat_all_sat: answers 1 to go on, 0 to
// stop (no array, no memory, or an exception from Java, which stays pending for the caller).
int all_sat_callback_trampoline(msat_term *model, int size, void *user_data) {
  const auto *record = static_cast<const callback_binding *>(user_data);
  JNIEnv *jni = record->jni_env;
  if (jni->ExceptionCheck()) return 0;  // never call Java with an exception pending
  int answer = 0;
  jlongArray array = jni->NewLongArray(size);
  if (array != nullptr) {
    const std::size_t bytes = static_cast<std::size_t>(size) * sizeof(jlong);
    heap_block copy(std::malloc(bytes > 0 ? bytes : 1));
    if (copy.p == nullptr) {
      throw_java_exception(jni, cls::out_of_memory, no_memory_for_model);
    } else {
      // An empty model may come as a null array, which memcpy must not be given.
      if (bytes > 0) std::memcpy(copy.p, model, bytes);
      jni->SetLongArrayRegion(array, 0, size, static_cast<const jlong *>(copy.p));
      jni->CallVoidMethod(record->callback_object, record->method_id, array);
      answer = jni->ExceptionCheck() ? 0 : 1;
    }
  }
  jni->DeleteLocalRef(array);
  return answer;
}

namespace shape {

struct all_sat {
  template <auto Target, class Checks, class... K>
  static jint run(JNIEnv *jni, jlong env, jlongArray important, jint count, jobject callback) noexcept {
    return boundary(jni, jint{0}, [&] {
      params<K...> p(jni, env, important, count, callback);
      Checks::verify(jni, p);
      jclass callback_class = jni->FindClass(all_sat_callback_class);
      if (callback_class == nullptr) vm_refused();
      jmethodID method = jni->GetMethodID(callback_class, "callback", "([J)V");
      if (method == nullptr) vm_refused();
      if (callback == nullptr) raise(jni, cls::null_pointer, null_callback);
      callback_binding record{jni, method, callback};
      return static_cast<jint>(Target(param<0>(p).arg(), param<1>(p).arg(), param<2>(p).arg(),
                                      all_sat_callback_trampoline, &record));
    });
  }
};

}  // namespace shape
}  // namespace qb

QB_EXPORTS_SOLVE_ALL_SAT(QB_DEFINE_EXPORT)
