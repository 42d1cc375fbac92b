// All-SAT enumeration: every model over a set of important atoms, delivered to Java.
#include "quiltbind/callbacks.h"
#include "quiltbind/signatures.h"

namespace qb {

// Called by MathSAT once per model, on the thread of msat_all_sat: answers 1 to go on, 0 to
// stop (no array, or an exception from Java, which stays pending for the caller).
int all_sat_callback_trampoline(msat_term *model, int size, void *user_data) {
  const auto *record = static_cast<const callback_binding *>(user_data);
  JNIEnv *jni = record->jni_env;
  if (jni->ExceptionCheck()) return 0;  // never call Java with an exception pending
  const local_ref array(jni, new_handle_array(jni, model, static_cast<std::size_t>(size)));
  if (array.ref == nullptr) return 0;  // the VM's exception pending
  jni->CallVoidMethod(record->callback_object, record->method_id, array.ref);
  return jni->ExceptionCheck() ? 0 : 1;
}

namespace shape {

template <auto Target, class Checks, class... K>
jint all_sat::run(JNIEnv *jni, jlong env, jlongArray important, jint count,
                  jobject callback) noexcept {
  return boundary(jni, jint{0}, [&] {
    params<K...> p(jni, env, important, count, callback);
    Checks::verify(jni, p);
    jclass callback_class = jni->FindClass(all_sat_callback_class);
    if (callback_class == nullptr) vm_refused();
    jmethodID method = jni->GetMethodID(callback_class, "callback", "([J)V");
    if (method == nullptr) vm_refused();
    if (callback == nullptr) raise(jni, cls::null_pointer, msg::null_all_sat_callback);
    callback_binding record{jni, method, callback};
    return static_cast<jint>(Target(param<0>(p).arg(), param<1>(p).arg(), param<2>(p).arg(),
                                    all_sat_callback_trampoline, &record));
  });
}

}  // namespace shape
}  // namespace qb

QB_EXPORTS_SOLVE_ALL_SAT(QB_DEFINE_EXPORT)
