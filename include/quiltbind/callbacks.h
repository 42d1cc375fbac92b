// The records that tie MathSAT's callbacks to Java, and the two native callbacks.
#pragma once

#include <jni.h>

#include "mathsat.h"
#include "quiltbind/java_class.h"

namespace qb {

// What a native callback needs to call Java: an environment, a method and an object.
struct callback_binding {
  JNIEnv *jni_env;
  jmethodID method_id;
  jobject callback_object;
};

// A registered termination callback, owned by Java through its handle. The virtual machine
// is kept beside the binding because MathSAT may test for termination on any Java thread
// that runs a check, and a JNIEnv is valid only on its own thread. env is the environment
// that still calls the record (null once another registration or its destruction ended
// that), so that freeing the record can unregister it first.
struct termination_record {
  callback_binding binding;
  JavaVM *vm;
  msat_env env;
};

int all_sat_callback_trampoline(msat_term *model, int size, void *user_data);
int termination_callback_trampoline(void *user_data);

// msat_destroy_env, after forgetting the termination record the environment calls: a record
// freed later must not unregister itself from an environment that is gone.
void destroy_env(msat_env e);

inline constexpr const char *all_sat_callback_class = QB_JAVA_NESTED("AllSatModelCallback");
inline constexpr const char *termination_callback_class = QB_JAVA_NESTED("TerminationCallback");

}  // namespace qb
