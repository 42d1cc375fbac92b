// The termination callback: a Java object that MathSAT asks whether to give up a check.
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "quiltbind/callbacks.h"
#include "quiltbind/signatures.h"

namespace qb {

namespace {
// The records Java holds, and for each environment the one it calls. A record is freed only
// when it is live, and unregistered first while its environment still calls it, so neither a
// second free nor a check after the free touches released memory. Registration, freeing and
// destroying an environment are rare next to the trampoline, which takes no lock.
class record_registry {
 public:
  static record_registry &instance() {
    static record_registry *registry = new record_registry;  // outlives every static destructor
    return *registry;
  }

  // Registers r for e through mathsat() (MathSAT's status answered); once MathSAT took r, r
  // replaces whatever record e called before. The registry makes its room first: nothing may
  // fail once MathSAT holds r.
  template <class Register>
  int enrol(termination_record *r, msat_env e, Register &&mathsat) {
    std::lock_guard<std::mutex> lock(mu_);
    live_.insert(r);
    auto slot = calling_.end();
    bool fresh = false;
    try {
      std::tie(slot, fresh) = calling_.try_emplace(e.repr, nullptr);
    } catch (...) {
      live_.erase(r);
      throw;
    }
    const int status = mathsat();
    if (status != 0) {
      live_.erase(r);
      if (fresh) calling_.erase(slot);
      return status;
    }
    if (slot->second != nullptr) slot->second->env.repr = nullptr;
    slot->second = r;
    r->env = e;
    return 0;
  }

  // Takes r out of the registry, unregistering it from the environment that still calls it;
  // false when r is not live.
  bool forget(termination_record *r) {
    std::lock_guard<std::mutex> lock(mu_);
    if (live_.erase(r) == 0) return false;
    if (r->env.repr != nullptr) {
      calling_.erase(r->env.repr);
      msat_set_termination_callback(r->env, nullptr, nullptr);
      r->env.repr = nullptr;
    }
    return true;
  }

  void environment_gone(msat_env e) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = calling_.find(e.repr);
    if (it == calling_.end()) return;
    it->second->env.repr = nullptr;
    calling_.erase(it);
  }

 private:
  std::mutex mu_;
  std::unordered_set<termination_record *> live_;
  std::unordered_map<void *, termination_record *> calling_;
};

// A record under construction: given back (its global reference, then its memory) unless
// the registration goes through.
struct pending_record {
  JNIEnv *jni;
  termination_record *record;
  ~pending_record() { discard(); }
  void discard() {
    if (record == nullptr) return;
    if (record->binding.callback_object != nullptr)
      jni->DeleteGlobalRef(record->binding.callback_object);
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
    throw_java_exception(jni, cls::illegal_argument, msg::illegal_termination_callback);
    return 1;
  }
  const jboolean stop =
      jni->CallBooleanMethod(record->binding.callback_object, record->binding.method_id);
  if (jni->ExceptionCheck()) return 1;
  return stop ? 1 : 0;
}

namespace shape {

template <auto Target, class Checks, class... K>
jlong set_termination::run(JNIEnv *jni, jlong env, jobject callback) noexcept {
  return boundary(jni, jlong{0}, [&] {
    params<K...> p(jni, env, callback);
    jclass callback_class = jni->FindClass(termination_callback_class);
    if (callback_class == nullptr) vm_refused();
    jmethodID method = jni->GetMethodID(callback_class, "shouldTerminate", "()Z");
    if (method == nullptr) vm_refused();
    if (callback == nullptr) raise(jni, cls::null_pointer, msg::null_termination_callback);
    JavaVM *vm = nullptr;
    if (jni->GetJavaVM(&vm) != JNI_OK) vm = nullptr;
    pending_record owner{
        jni, static_cast<termination_record *>(std::malloc(sizeof(termination_record)))};
    if (owner.record == nullptr)
      raise(jni, cls::out_of_memory, msg::no_memory_for_termination_record);
    owner.record->binding = callback_binding{jni, method, jni->NewGlobalRef(callback)};
    owner.record->vm = vm;
    owner.record->env = msat_env{nullptr};
    // Without its global reference the record could never reach Java's callback: give it
    // back now. HotSpot answers null without raising anything, so raise for it then.
    if (owner.record->binding.callback_object == nullptr) {
      if (jni->ExceptionCheck()) vm_refused();
      raise(jni, cls::out_of_memory, msg::no_memory_for_termination_record);
    }
    const msat_env env = param<0>(p).arg();
    termination_record *record = owner.record;
    if (record_registry::instance().enrol(record, env, [&] {
          return Target(env, termination_callback_trampoline, record);
        }) != 0) {
      // MathSAT kept nothing of a refused registration: give the record back first.
      owner.discard();
      raise_last_error(jni, env);
    }
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(owner.keep()));
  });
}

template <auto Target, class Checks, class... K>
void free_termination::run(JNIEnv *jni, jlong handle) noexcept {
  boundary(jni, [&] {
    if (handle == 0) raise(jni, cls::null_pointer, msg::null_termination_callback);
    auto *record = reinterpret_cast<termination_record *>(static_cast<std::intptr_t>(handle));
    if (!record_registry::instance().forget(record))
      raise(jni, cls::illegal_argument, msg::termination_callback_not_live);
    if (record->binding.callback_object != nullptr)
      jni->DeleteGlobalRef(record->binding.callback_object);
    std::free(record);
  });
}

}  // namespace shape

void destroy_env(msat_env e) {
  record_registry::instance().environment_gone(e);
  msat_destroy_env(e);
}
}  // namespace qb

QB_EXPORTS_SOLVE_TERMINATION(QB_DEFINE_EXPORT)
