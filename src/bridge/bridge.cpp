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
  // An empty array is written nothing (and handles may then be null).
  if (result != nullptr && length > 0)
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

text_copies::text_copies(JNIEnv *jni, jobjectArray array, jsize length, failure no_memory) {
  try {
    pointers_.resize(static_cast<std::size_t>(length) + 1);
    for (jsize i = 0; i < length; ++i) {
      local_ref element(jni, jni->GetObjectArrayElement(array, i));
      if (jni->ExceptionCheck()) vm_refused();
      if (element.ref == nullptr) raise_null_argument(jni);
      const str chars(jni, static_cast<jstring>(element.ref));
      arena_.insert(arena_.end(), chars.chars, chars.chars + std::strlen(chars.chars) + 1);
    }
  } catch (const std::bad_alloc &) {
    // Thrown before any characters were taken or while a guard still held them: the guards
    // have given them back by now.
    raise(jni, no_memory.class_name, no_memory.message);
  }
  // Modified UTF-8 has no NUL byte inside a text, so each text ends where the next begins.
  const char *text = arena_.data();
  for (jsize i = 0; i < length; ++i) {
    pointers_[static_cast<std::size_t>(i)] = text;
    text += std::strlen(text) + 1;
  }
}

jsize names::array_length(JNIEnv *jni, jobjectArray array) {
  if (array == nullptr) raise_null_argument(jni);
  return jni->GetArrayLength(array);
}

names::names(JNIEnv *j, jobjectArray array)
    : length(array_length(j, array)),
      copies(j, array, length, {cls::out_of_memory, msg::no_memory_for_call}) {}

}  // namespace kind
}  // namespace qb
