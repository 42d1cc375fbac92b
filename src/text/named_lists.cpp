// Named term lists: SMT-LIB 2 text exchanged with NamedTermsWrapper objects.
#include "quiltbind/bridge.h"

namespace qb {

namespace {
constexpr const char *wrapper_class = "org/tamo_vek/velo_zan/solvers/mathsat5/Mathsat5NativeApi$NamedTermsWrapper";

namespace wrapper_text {
constexpr const char *no_class = "Could not find class NamedTermsWrapper.";
constexpr const char *no_constructor = "Could not find constructor of class NamedTermsWrapper!";
constexpr const char *not_instantiated = "Could not instantiate NamedTermsWrapper.";
constexpr const char *no_terms_field = "Could not find the field 'terms'!";
constexpr const char *no_names_field = "Could not find the field 'names'!";
constexpr const char *null_terms = "Could not get the field 'terms'!";
constexpr const char *null_names = "Could not get the field 'names'!";
constexpr const char *unequal = "Invalid NamedTermsWrapper instance - should have same length in both arrays!";
constexpr const char *no_elements = "Failed unpacking the terms array object.";
constexpr const char *no_memory = "Not enough memory for allocation of temporary array.";
}  // namespace wrapper_text

// A lookup that failed left the VM's own error pending: it gives way to the library's.
[[noreturn]] void replace_pending(JNIEnv *jni, const char *message) {
  jni->ExceptionClear();
  raise(jni, cls::illegal_argument, message);
}

// What a successful parse handed over: every name text and both arrays, each given to
// msat_free exactly once.
struct parsed_list {
  std::size_t count;
  char **names;
  msat_term *terms;
  std::size_t names_released = 0;  // names[0 .. names_released) are given back already
  ~parsed_list() {
    for (std::size_t i = names_released; i < count; ++i) msat_free(names[i]);
    msat_free(names);
    msat_free(terms);
  }
};

// The term elements of a list, read in place and never written back.
struct term_elements {
  JNIEnv *jni;
  jlongArray array;
  jlong *items;
  ~term_elements() { release(); }
  void release() {
    if (items != nullptr) jni->ReleaseLongArrayElements(array, items, JNI_ABORT);
    items = nullptr;
  }
};

}  // namespace

namespace shape {

struct named_list_from {
  template <auto Target, class Checks, class... K>
  static jobject run(JNIEnv *jni, jlong env, jstring script) noexcept {
    return boundary(jni, jobject{nullptr}, [&]() -> jobject {
      kind::env environment(jni, env);
      std::size_t count = 0;
      char **names = nullptr;
      msat_term *terms = nullptr;
      int status;
      {
        kind::str text(jni, script);
        status = Target(environment.arg(), text.arg(), &count, &names, &terms);
      }
      if (status != 0) raise_last_error(jni, environment.arg());
      parsed_list owned{count, names, terms};

      jclass wrapper = jni->FindClass(wrapper_class);
      if (wrapper == nullptr) replace_pending(jni, wrapper_text::no_class);
      jmethodID constructor = jni->GetMethodID(wrapper, "<init>", "([J[Ljava/lang/String;)V");
      if (constructor == nullptr) replace_pending(jni, wrapper_text::no_constructor);
      jclass string_class = jni->FindClass("java/lang/String");
      if (string_class == nullptr) vm_refused();
      const jsize length = static_cast<jsize>(count);
      jobjectArray java_names = jni->NewObjectArray(length, string_class, nullptr);
      if (java_names == nullptr) vm_refused();
      jlongArray java_terms = jni->NewLongArray(length);
      if (java_terms == nullptr) vm_refused();
      for (jsize i = 0; i < length; ++i) {
        jstring name = jni->NewStringUTF(names[i]);
        msat_free(names[i]);
        owned.names_released = static_cast<std::size_t>(i) + 1;
        if (name == nullptr) vm_refused();
        const jlong term = to_jlong(terms[i]);
        jni->SetLongArrayRegion(java_terms, i, 1, &term);
        jni->SetObjectArrayElement(java_names, i, name);
        jni->DeleteLocalRef(name);
      }
      jobject list = jni->NewObject(wrapper, constructor, java_terms, java_names);
      if (jni->ExceptionCheck()) return nullptr;
      if (list == nullptr) raise(jni, cls::illegal_argument, wrapper_text::not_instantiated);
      return list;
    });
  }
};

struct named_list_to {
  template <auto Target, class Checks, class... K>
  static jstring run(JNIEnv *jni, jlong env, jobject list) noexcept {
    return boundary(jni, jstring{nullptr}, [&]() -> jstring {
      params<K...> p(jni, env, list);
      jclass list_class = jni->GetObjectClass(list);
      jfieldID terms_field = jni->GetFieldID(list_class, "terms", "[J");
      if (terms_field == nullptr) replace_pending(jni, wrapper_text::no_terms_field);
      jfieldID names_field = jni->GetFieldID(list_class, "names", "[Ljava/lang/String;");
      if (names_field == nullptr) replace_pending(jni, wrapper_text::no_names_field);
      auto terms = static_cast<jlongArray>(jni->GetObjectField(list, terms_field));
      if (terms == nullptr) raise(jni, cls::illegal_argument, wrapper_text::null_terms);
      auto names = static_cast<jobjectArray>(jni->GetObjectField(list, names_field));
      if (names == nullptr) raise(jni, cls::illegal_argument, wrapper_text::null_names);
      const jsize length = jni->GetArrayLength(terms);
      if (jni->GetArrayLength(names) != length) raise(jni, cls::illegal_argument, wrapper_text::unequal);

      term_elements elements{jni, terms, jni->GetLongArrayElements(terms, nullptr)};
      if (elements.items == nullptr) replace_pending(jni, wrapper_text::no_elements);
      kind::text_copies copies(jni, names, length, {cls::illegal_argument, wrapper_text::no_memory});
      // MathSAT only reads the names, whatever its prototype says.
      char *printed = Target(param<0>(p).arg(), to_size(length), const_cast<char **>(copies.texts()),
                             reinterpret_cast<msat_term *>(elements.items));
      elements.release();
      if (printed == nullptr) raise_last_error(jni, param<0>(p).arg());
      msat_memory owned(printed);
      return new_string(jni, printed);
    });
  }
};

}  // namespace shape
}  // namespace qb

QB_EXPORTS_TEXT_NAMED(QB_DEFINE_EXPORT)
