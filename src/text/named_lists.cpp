// Named term lists: SMT-LIB 2 text exchanged with NamedTermsWrapper objects.
#include "quiltbind/signatures.h"

namespace qb {

namespace {
constexpr const char *wrapper_class = QB_JAVA_NESTED("NamedTermsWrapper");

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
  // Starts at names_released, not at 0, because the loop in named_list_from frees each text as
  // soon as it is copied. With count 3 and two released, only names[2] is freed here, then the two
  // arrays.
  ~parsed_list() {
    for (std::size_t i = names_released; i < count; ++i) msat_free(names[i]);
    msat_free(names);
    msat_free(terms);
  }
};

}  // namespace

namespace shape {

// Parses first and builds the Java object afterwards, so once owned exists every exit, by return
// or by unwinding out of raise, gives the MathSAT memory back.
template <auto Target, class Checks, class... K>
jobject named_list_from::run(JNIEnv *jni, jlong env, jstring script) noexcept {
  return boundary(jni, jobject{nullptr}, [&]() -> jobject {
    kind::env environment(jni, env);
    std::size_t count = 0;
    char **names = nullptr;
    msat_term *terms = nullptr;
    int status;
    {
      // The script's text is needed only during the parse, so this scope ends its life before the
      // status is looked at.
      kind::str text(jni, script);
      status = Target(environment.arg(), text.arg(), &count, &names, &terms);
    }
    // Ownership begins only after a zero status; a failed parse leaves without freeing the
    // out-parameters.
    if (status != 0) raise_last_error(jni, environment.arg());
    parsed_list owned{count, names, terms};

    jclass wrapper = jni->FindClass(wrapper_class);
    if (wrapper == nullptr) replace_pending(jni, msg::no_wrapper_class);
    jmethodID constructor = jni->GetMethodID(wrapper, "<init>", "([J[Ljava/lang/String;)V");
    if (constructor == nullptr) replace_pending(jni, msg::no_wrapper_constructor);
    jclass string_class = jni->FindClass("java/lang/String");
    if (string_class == nullptr) vm_refused();
    const jsize length = static_cast<jsize>(count);
    jobjectArray java_names = jni->NewObjectArray(length, string_class, nullptr);
    if (java_names == nullptr) vm_refused();
    jlongArray java_terms = new_handle_array(jni, terms, count);
    if (java_terms == nullptr) vm_refused();
    for (jsize i = 0; i < length; ++i) {
      jstring name = jni->NewStringUTF(names[i]);
      msat_free(names[i]);
      // Advanced before the null test below: if NewStringUTF fails at i = 1 of 3, names 0 and 1
      // are already freed and the destructor must free only names[2].
      owned.names_released = static_cast<std::size_t>(i) + 1;
      if (name == nullptr) vm_refused();
      jni->SetObjectArrayElement(java_names, i, name);
      // The array keeps the string reachable; dropping the local reference here keeps the number
      // of live references constant however long the list is.
      jni->DeleteLocalRef(name);
    }
    jobject list = jni->NewObject(wrapper, constructor, java_terms, java_names);
    // An exception from the constructor stays pending for the Java caller. Only a null result
    // without one gets the library's own message.
    if (jni->ExceptionCheck()) return nullptr;
    if (list == nullptr) raise(jni, cls::illegal_argument, msg::wrapper_not_instantiated);
    return list;
  });
}

template <auto Target, class Checks, class... K>
jstring named_list_to::run(JNIEnv *jni, jlong env, jobject list) noexcept {
  return boundary(jni, jstring{nullptr}, [&]() -> jstring {
    params<K...> p(jni, env, list);
    jclass list_class = jni->GetObjectClass(list);
    jfieldID terms_field = jni->GetFieldID(list_class, "terms", "[J");
    if (terms_field == nullptr) replace_pending(jni, msg::no_terms_field);
    jfieldID names_field = jni->GetFieldID(list_class, "names", "[Ljava/lang/String;");
    if (names_field == nullptr) replace_pending(jni, msg::no_names_field);
    auto terms = static_cast<jlongArray>(jni->GetObjectField(list, terms_field));
    // A null field value leaves no VM error pending, so this raises directly where the failed
    // lookups above go through replace_pending.
    if (terms == nullptr) raise(jni, cls::illegal_argument, msg::null_terms);
    auto names = static_cast<jobjectArray>(jni->GetObjectField(list, names_field));
    if (names == nullptr) raise(jni, cls::illegal_argument, msg::null_names);
    const jsize length = jni->GetArrayLength(terms);
    // The call below passes one length for both arrays, so unequal arrays would make MathSAT read
    // past the shorter one.
    if (jni->GetArrayLength(names) != length)
      raise(jni, cls::illegal_argument, msg::unequal_lengths);

    // Read in place and never written back.
    long_elements elements(jni, terms, JNI_ABORT);
    if (elements.items == nullptr) replace_pending(jni, msg::no_term_elements);
    kind::text_copies copies(jni, names, length, {cls::illegal_argument, msg::no_memory_for_names});
    // MathSAT only reads the names, whatever its prototype says.
    char *printed = Target(param<0>(p).arg(), to_size(length), const_cast<char **>(copies.texts()),
                           reinterpret_cast<msat_term *>(elements.items));
    elements.release();
    if (printed == nullptr) raise_last_error(jni, param<0>(p).arg());
    // Takes ownership before the Java string is made, so the printed text is released even if
    // new_string fails.
    msat_memory owned(printed);
    return new_string(jni, printed);
  });
}

}  // namespace shape
}  // namespace qb

QB_EXPORTS_TEXT_NAMED(QB_DEFINE_EXPORT)
