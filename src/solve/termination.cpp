// The termination callback: a Java object that MathSAT asks whether to give up a check.
#include "quiltbind/bridge.h"
#include "quiltbind/callbacks.h"

namespace qb {

namespace {
constexpr const char *null_callback = "TerminationCallback may not be null";
constexpr const char *illegal_object = "Illegal termination callback object";
constexpr const char *no_memory_for_record = "Cannot allocate memory for termination callback";

// A record under construction: given back (its global reference, then its memory) unless
// the registration goes through.
struct pending_record {
  JNIEnv *jni;
  termination_record *record;
  ~pending_record() { discard(); }
  void discard() {
    if (record == nullptr) return;
    if (record->binding.callback_object != nullptr) jni->DeleteGlobalRef(record->binding.callback_object);
    std::free(record);
    record = nullptr;
  }
  termination_record *keep() {
    termination_record *kept = record;
    record = nullptr;
    return kept;
  }
};
}  // namespace

// Called by MathSAT during the environment's operations: 1 stops it. Java is called with
// the JNI environment of the thread MathSAT runs on, found through the virtual machine.
int termination_callback_trampoline(void *user_data) {
  const auto *record = static_cast<const termination_record *>(user_data);
  JNIEnv *jni = nullptr;
  if (record->vm == nullptr ||
      record->vm->GetEnv(reinterpret_cast<void **>(&jni), JNI_VERSION_1_6) != JNI_OK)
    return 1;
  if (jni->ExceptionCheck()) return 1;  // never call Java with an exception pending
  if (record->binding.callback_object == nullptr) {
    throw_java_exception(jni, cls::illegal_argument, illegal_object);
    return 1;
  }
  const jboolean stop = jni->CallBooleanMethod(record->binding.callback_object, record->binding.method_id);
  if (jni->ExceptionCheck()) return 1;
  return stop ? 1 : 0;
}

namespace shape {

struct set_termination {
  template <auto Target, class Checks, class... K>
  static jlong run(JNIEnv *jni, jlong env, jobject callback) noexcept {
    return boundary(jni, jlong{0}, [&] {
      params<K...> p(jni, env, callback);
      jclass callback_class = jni->FindClass(termination_callback_class);
      if (callback_class == nullptr) vm_refused();
      jmethodID method = jni->GetMethodID(callback_class, "shouldTerminate", "()Z");
      if (method == nullptr) vm_refused();
      if (callback == nullptr) raise(jni, cls::null_pointer, null_callback);
      JavaVM *vm = nullptr;
      if (jni->GetJavaVM(&vm) != JNI_OK) vm = nullptr;
      pending_record owner{jni, static_cast<termination_record *>(std::malloc(sizeof(termination_record)))};
      if (owner.record == nullptr) raise(jni, cls::out_of_memory, no_memory_for_record);
      owner.record->binding = callback_binding{jni, method, jni->NewGlobalRef(callback)};
      owner.record->vm = vm;
      // Without its global reference the record could never reach Java's callback, and the
      // VM's pending error would hide its handle from Java: give it back now.
      if (owner.record->binding.callback_object == nullptr) vm_refused();
      if (Target(param<0>(p).arg(), termination_callback_trampoline, owner.record) != 0) {
        // MathSAT kept nothing of a refused registration: give the record back first.
        owner.discard();
        raise_last_error(jni, param<0>(p).arg());
      }
      return static_cast<jlong>(reinterpret_cast<std::intptr_t>(owner.keep()));
    });
  }
};

struct free_termination {
  template <auto Target, class Checks, class... K>
  static void run(JNIEnv *jni, jlong handle) noexcept {
    boundary(jni, [&] {
      if (handle == 0) raise(jni, cls::null_pointer, null_callback);
      auto *record = reinterpret_cast<termination_record *>(static_cast<std::intptr_t>(handle));
      if (record->binding.callback_object != nullptr) jni->DeleteGlobalRef(record->binding.callback_object);
      std::free(record);
    });
  }
};

}  // namespace shape
}  // namespace qb

QB_EXPORTS_SOLVE_TERMINATION(QB_DEFINE_EXPORT)
