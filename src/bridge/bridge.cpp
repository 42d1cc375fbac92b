// The routines of the bridge core that are not templates: raising exceptions, the string
// and array conversions, and the parameter kinds with more than a line of work.
#include "quiltbind/bridge.h"

#include <cstring>

namespace qb {

void throw_java_exception(JNIEnv *jni, const char *class_name, const char *message) {
  jclass exception_class = jni->FindClass(class_name);
  if (exception_class != nullptr) jni->ThrowNew(exception_class, message);
}

void raise_last_error(JNIEnv *jni, msat_env env) {
  raise(jni, cls::illegal_argument, msat_last_error_message(env));
}

namespace shape {
jstring new_string(JNIEnv *jni, const char *text) {
  if (text == nullptr || jni->ExceptionCheck()) return nullptr;
  return jni->NewStringUTF(text);
}
}  // namespace shape

jlongArray new_handle_array(JNIEnv *jni, const void *handles, std::size_t count) {
  // A handle is one pointer, as wide as a Java long: MathSAT's array is already the region to
  // copy, so the VM copies it straight into the new array, with no native copy in between.
  static_assert(sizeof(msat_term) == sizeof(jlong));
  const jsize length = static_cast<jsize>(count);
  jlongArray result = jni->NewLongArray(length);
  if (result != nullptr)
    jni->SetLongArrayRegion(result, 0, length, static_cast<const jlong *>(handles));
  return result;
}

namespace kind {

str::str(JNIEnv *j, jstring s) : jni(j), string(s), chars(nullptr) {
  if (s == nullptr) raise_null_argument(j);
  chars = j->GetStringUTFChars(s, nullptr);
  if (chars == nullptr) vm_refused();
}

modulus::modulus(JNIEnv *j, jstring s) {
  int status;
  {
    str text(j, s);
    status = mpz_init_set_str(value, text.chars, 10);
  }
  if (status != 0) {
    mpz_clear(value);
    raise(j, cls::illegal_argument, msg::bad_modulus);
  }
}

ints::ints(JNIEnv *j, jintArray a) : jni(j), array(a), length(0), items(nullptr) {
  if (a == nullptr) raise_null_argument(j);
  length = j->GetArrayLength(a);
  items = j->GetIntArrayElements(a, nullptr);
  if (items == nullptr) vm_refused();
}

names::names(JNIEnv *j, jobjectArray array) : held(j), length(0) {
  if (array == nullptr) raise_null_argument(j);
  length = j->GetArrayLength(array);
  const std::size_t slots = static_cast<std::size_t>(length) * 2;
  held.block.p = std::malloc(slots > 0 ? slots * sizeof(void *) : 1);
  if (held.block.p == nullptr) raise(j, cls::out_of_memory, msg::no_memory_for_call);
  held.length = length;
  // Every element reference is kept until its text is given back.
  // (The VM may refuse a capacity beyond its limit without raising anything.)
  if (length > 0 && j->EnsureLocalCapacity(length) != 0) {
    if (!j->ExceptionCheck()) raise(j, cls::out_of_memory, msg::no_memory_for_call);
    vm_refused();
  }
  for (jsize i = 0; i < length; ++i) {
    jstring element = static_cast<jstring>(j->GetObjectArrayElement(array, i));
    if (element == nullptr) {
      if (!j->ExceptionCheck()) raise_null_argument(j);
      vm_refused();
    }
    const char *text = j->GetStringUTFChars(element, nullptr);
    if (text == nullptr) {
      j->DeleteLocalRef(element);
      vm_refused();
    }
    held.elements()[i] = element;
    held.texts()[i] = text;
    held.held = i + 1;
  }
}

names::held_texts::~held_texts() {
  for (jsize i = held; i-- > 0;) {
    jni->ReleaseStringUTFChars(elements()[i], texts()[i]);
    jni->DeleteLocalRef(elements()[i]);
  }
}

}  // namespace kind
}  // namespace qb
