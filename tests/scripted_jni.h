// A scripted Java virtual machine for the contract tests: a JNI function table (and a JavaVM)
// over plain C++ objects, which records every JNI call the library makes, fails chosen calls
// the way the JVM would, and reports every misuse JNI leaves undefined (a call made while an
// exception is pending, an exception raised on top of another, a string or array elements
// not released exactly once, a local reference used after it was deleted).
#pragma once

#include <jni.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "quiltbind/java_class.h"

namespace sj {

// The class the library looks up; the Java tests hold its name to the real class.
inline constexpr const char *kApi = QB_JAVA_CLASS;
inline const std::string kAllSatClass = QB_JAVA_NESTED("AllSatModelCallback");
inline const std::string kTerminationClass = QB_JAVA_NESTED("TerminationCallback");
inline const std::string kWrapperClass = QB_JAVA_NESTED("NamedTermsWrapper");
inline constexpr const char *kIAE = "java/lang/IllegalArgumentException";
inline constexpr const char *kOOM = "java/lang/OutOfMemoryError";
inline constexpr const char *kNPE = "java/lang/NullPointerException";

class VM;
struct Class;

struct Obj {
  Class *cls = nullptr;
  virtual ~Obj() = default;
};

struct Class : Obj {
  std::string name;
  std::vector<Class *> interfaces;
};

struct StringObj : Obj {
  std::string text;  // modified UTF-8
};

struct LongArrayObj : Obj {
  std::vector<jlong> items;
};

struct IntArrayObj : Obj {
  std::vector<jint> items;
};

struct ObjectArrayObj : Obj {
  std::vector<Obj *> items;
};

struct ThrowableObj : Obj {
  std::string message;
};

// An object of a test class: Java methods are scripted, fields are by name.
struct ScriptedObj : Obj {
  std::function<void(VM &, const std::vector<jlong> &)> on_model;  // AllSatModelCallback
  std::function<jboolean(VM &)> on_should_terminate;               // TerminationCallback
  std::map<std::string, Obj *> fields;                             // NamedTermsWrapper
};

struct Method {
  Class *owner;
  std::string name, sig;
};

struct Field {
  Class *owner;
  std::string name, sig;
};

enum class RefKind { argument, local, global };

struct Ref {
  Obj *obj;
  RefKind kind;
  int frame = 0;
  bool deleted = false;
};

struct Call {
  std::string name;
  std::string arg;  // the key argument: a text, a class name, a release mode...
};

struct Thrown {
  std::string cls, message;
  std::string by;  // the JNI function that raised it (ThrowNew, or the failing request)
};

class VM {
  struct EnvBox;
  struct JvmBox;

 public:
  VM();
  ~VM();
  VM(const VM &) = delete;
  VM &operator=(const VM &) = delete;

  JNIEnv *env() { return &env_box_.env; }
  JavaVM *jvm() { return &jvm_box_.vm; }
  static VM *of(JNIEnv *e) { return reinterpret_cast<EnvBox *>(e)->owner; }
  static VM *of(JavaVM *v) { return reinterpret_cast<JvmBox *>(v)->owner; }

  // Objects handed to the library as arguments (references the test owns).
  jstring str(const std::string &modified_utf8);
  jlongArray longs(const std::vector<jlong> &items);
  jintArray ints(const std::vector<jint> &items);
  jobjectArray strings(const std::vector<std::optional<std::string>> &items);
  jobject allsat_callback(std::function<void(VM &, const std::vector<jlong> &)> on_model);
  jobject termination_callback(std::function<jboolean(VM &)> answer);
  jobject wrapper(jobject terms, jobject names);  // a NamedTermsWrapper; null fields allowed
  jobject plain_object(const std::string &class_name);
  jclass api_class();

  // Reading what the library made or changed.
  std::vector<jlong> longs_of(jobject array);
  std::vector<jint> ints_of(jobject array);
  std::string text_of(jobject string);
  std::vector<std::optional<std::string>> strings_of(jobject array);
  Obj *deref(jobject ref, const char *where);  // the object behind a reference (null for null)
  std::string id(jobject ref);                 // the object's identity, as region calls are logged

  // The pending exception.
  bool pending() const { return pending_ != nullptr; }
  std::string pending_class() const;
  std::string pending_message() const;
  void clear_pending();
  jthrowable pending_ref();
  // What Java code run by a scripted method throws.
  void raise(const std::string &cls, const std::string &message);
  const std::vector<Thrown> &thrown() const { return thrown_; }
  const std::vector<Thrown> &cleared() const { return cleared_; }

  // The k-th call (1-based) of fn fails as the JVM would, or every call when nth is 0. The
  // exception class defaults to the one the JVM raises for that request.
  void fail(const std::string &fn, int nth = 1, const std::string &exception_class = "",
            const std::string &message = "");
  // Whether GetEnv answers a JNIEnv (the thread is attached).
  void set_attached(bool on) { attached_ = on; }

  const std::vector<Call> &calls() const { return calls_; }
  std::vector<std::string> call_names() const;
  std::vector<Call> calls_named(const std::string &fn) const;
  std::size_t count(const std::string &fn) const { return calls_named(fn).size(); }
  std::string log() const;  // every call, one per line, for failure messages
  const std::vector<std::string> &violations() const { return violations_; }
  std::vector<std::string> held() const;            // strings and array elements not yet released
  int live_locals() const { return live_locals_; }  // local references made and not deleted
  int max_live_locals() const { return max_live_locals_; }
  int live_globals() const;
  // The long[] the last AllSatModelCallback call received, and whether a live local
  // reference to it remains.
  Obj *last_model_array() const { return last_model_array_; }
  bool has_live_local(const Obj *o) const;
  // Forgets the log, the exceptions (also a pending one) and the violations (objects and armed
  // failures stay); the k-th call of a failure counts from here.
  void reset_log();
  void clear_failures() { failures_.clear(); }

  // Used by the JNI table.
  // Logs a call and reports it as misuse when an exception is pending that JNI does not allow
  // it under; the call then goes ahead, as a real VM's would.
  void enter(const char *fn, const std::string &arg = "");
  void violation(const std::string &what) { violations_.push_back(what); }
  jobject local(Obj *o);
  jobject global(Obj *o);
  Class *class_named(const std::string &name);  // null when the VM knows no such class
  void throw_new(const std::string &cls, const std::string &message, const std::string &by);
  void raise_failure(const char *fn, const std::string &default_class);
  bool take_failure(const char *fn, std::string *cls, std::string *message);
  void hold(const void *p, const std::string &what);
  bool release(const void *p, const std::string &what);
  bool delete_ref(jobject r, RefKind kind, const char *fn);
  int push_frame();
  void pop_frame();
  Method *method(Class *cls, const std::string &name, const std::string &sig);
  Field *field(Class *cls, const std::string &name, const std::string &sig);
  bool is_instance(Obj *o, Class *c) const;
  jint jvm_get_env(void **penv);
  jobject call_object_method(jobject obj, jmethodID mid, std::vector<jvalue> args, char kind,
                             jboolean *bool_result, const char *fn);

 private:
  template <class T>
  T *make() {
    objects_.push_back(std::make_unique<T>());
    return static_cast<T *>(objects_.back().get());
  }
  jobject argument(Obj *o);
  jobject add_ref(const Ref &ref);
  Ref *ref_of(jobject r);  // null when r is no reference of this VM
  void mark_deleted(Ref &ref);
  Class *define(const std::string &name, std::vector<Class *> interfaces = {});

  struct EnvBox {
    JNIEnv env;  // first: a JNIEnv* is the address of the box
    VM *owner;
  } env_box_;
  struct JvmBox {
    JavaVM vm;
    VM *owner;
  } jvm_box_;
  std::vector<std::unique_ptr<Obj>> objects_;
  std::deque<Ref> refs_;  // stable addresses: a reference is the address of its entry
  std::unordered_set<const Ref *> ref_index_;
  int live_locals_ = 0;
  std::map<std::string, Class *> classes_;
  std::deque<Method> methods_;
  std::deque<Field> fields_;
  ThrowableObj *pending_ = nullptr;
  std::vector<Thrown> thrown_, cleared_;
  std::vector<Call> calls_;
  std::map<std::string, int> counts_;
  struct Failure {
    int nth;
    std::string cls, message;
  };
  std::map<std::string, std::vector<Failure>> failures_;
  std::vector<std::string> violations_;
  std::map<const void *, std::string> held_;
  int frame_ = 0;
  int max_live_locals_ = 0;
  bool attached_ = true;
  Obj *last_model_array_ = nullptr;
};

// The JNI release modes, as text in the call log.
std::string mode_text(jint mode);

}  // namespace sj
