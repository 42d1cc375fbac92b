/*
 * Plays a JVM to native code: a JNI function table whose entries work on objects, classes and
 * references held in a VM object. A typical entry finds its VM from the env, logs itself with
 * enter, asks take_failure whether the test scripted a failure, and turns its references into
 * objects with deref before it acts. Misuse is noted through violation and the call goes on with a
 * harmless result, so one run can show several mistakes. Entries share the pending exception, the
 * call counts, the reference list and the held buffers. The call to enter must come before
 * take_failure, which compares the script with the count enter has just raised.
 */
#include "scripted_jni.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

// Every slot of the JNI function table, in its order in jni.h.
// clang-format off
#define SJ_JNI_SLOTS(X) \
  X(GetVersion) X(DefineClass) X(FindClass) X(FromReflectedMethod) X(FromReflectedField) \
  X(ToReflectedMethod) X(GetSuperclass) X(IsAssignableFrom) X(ToReflectedField) X(Throw) \
  X(ThrowNew) X(ExceptionOccurred) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) \
  X(PushLocalFrame) X(PopLocalFrame) X(NewGlobalRef) X(DeleteGlobalRef) X(DeleteLocalRef) \
  X(IsSameObject) X(NewLocalRef) X(EnsureLocalCapacity) X(AllocObject) X(NewObject) \
  X(NewObjectV) X(NewObjectA) X(GetObjectClass) X(IsInstanceOf) X(GetMethodID) \
  X(CallObjectMethod) X(CallObjectMethodV) X(CallObjectMethodA) X(CallBooleanMethod) \
  X(CallBooleanMethodV) X(CallBooleanMethodA) X(CallByteMethod) X(CallByteMethodV) \
  X(CallByteMethodA) X(CallCharMethod) X(CallCharMethodV) X(CallCharMethodA) X(CallShortMethod) \
  X(CallShortMethodV) X(CallShortMethodA) X(CallIntMethod) X(CallIntMethodV) X(CallIntMethodA) \
  X(CallLongMethod) X(CallLongMethodV) X(CallLongMethodA) X(CallFloatMethod) \
  X(CallFloatMethodV) X(CallFloatMethodA) X(CallDoubleMethod) X(CallDoubleMethodV) \
  X(CallDoubleMethodA) X(CallVoidMethod) X(CallVoidMethodV) X(CallVoidMethodA) \
  X(CallNonvirtualObjectMethod) X(CallNonvirtualObjectMethodV) X(CallNonvirtualObjectMethodA) \
  X(CallNonvirtualBooleanMethod) X(CallNonvirtualBooleanMethodV) \
  X(CallNonvirtualBooleanMethodA) X(CallNonvirtualByteMethod) X(CallNonvirtualByteMethodV) \
  X(CallNonvirtualByteMethodA) X(CallNonvirtualCharMethod) X(CallNonvirtualCharMethodV) \
  X(CallNonvirtualCharMethodA) X(CallNonvirtualShortMethod) X(CallNonvirtualShortMethodV) \
  X(CallNonvirtualShortMethodA) X(CallNonvirtualIntMethod) X(CallNonvirtualIntMethodV) \
  X(CallNonvirtualIntMethodA) X(CallNonvirtualLongMethod) X(CallNonvirtualLongMethodV) \
  X(CallNonvirtualLongMethodA) X(CallNonvirtualFloatMethod) X(CallNonvirtualFloatMethodV) \
  X(CallNonvirtualFloatMethodA) X(CallNonvirtualDoubleMethod) X(CallNonvirtualDoubleMethodV) \
  X(CallNonvirtualDoubleMethodA) X(CallNonvirtualVoidMethod) X(CallNonvirtualVoidMethodV) \
  X(CallNonvirtualVoidMethodA) X(GetFieldID) X(GetObjectField) X(GetBooleanField) \
  X(GetByteField) X(GetCharField) X(GetShortField) X(GetIntField) X(GetLongField) \
  X(GetFloatField) X(GetDoubleField) X(SetObjectField) X(SetBooleanField) X(SetByteField) \
  X(SetCharField) X(SetShortField) X(SetIntField) X(SetLongField) X(SetFloatField) \
  X(SetDoubleField) X(GetStaticMethodID) X(CallStaticObjectMethod) X(CallStaticObjectMethodV) \
  X(CallStaticObjectMethodA) X(CallStaticBooleanMethod) X(CallStaticBooleanMethodV) \
  X(CallStaticBooleanMethodA) X(CallStaticByteMethod) X(CallStaticByteMethodV) \
  X(CallStaticByteMethodA) X(CallStaticCharMethod) X(CallStaticCharMethodV) \
  X(CallStaticCharMethodA) X(CallStaticShortMethod) X(CallStaticShortMethodV) \
  X(CallStaticShortMethodA) X(CallStaticIntMethod) X(CallStaticIntMethodV) \
  X(CallStaticIntMethodA) X(CallStaticLongMethod) X(CallStaticLongMethodV) \
  X(CallStaticLongMethodA) X(CallStaticFloatMethod) X(CallStaticFloatMethodV) \
  X(CallStaticFloatMethodA) X(CallStaticDoubleMethod) X(CallStaticDoubleMethodV) \
  X(CallStaticDoubleMethodA) X(CallStaticVoidMethod) X(CallStaticVoidMethodV) \
  X(CallStaticVoidMethodA) X(GetStaticFieldID) X(GetStaticObjectField) X(GetStaticBooleanField) \
  X(GetStaticByteField) X(GetStaticCharField) X(GetStaticShortField) X(GetStaticIntField) \
  X(GetStaticLongField) X(GetStaticFloatField) X(GetStaticDoubleField) X(SetStaticObjectField) \
  X(SetStaticBooleanField) X(SetStaticByteField) X(SetStaticCharField) X(SetStaticShortField) \
  X(SetStaticIntField) X(SetStaticLongField) X(SetStaticFloatField) X(SetStaticDoubleField) \
  X(NewString) X(GetStringLength) X(GetStringChars) X(ReleaseStringChars) X(NewStringUTF) \
  X(GetStringUTFLength) X(GetStringUTFChars) X(ReleaseStringUTFChars) X(GetArrayLength) \
  X(NewObjectArray) X(GetObjectArrayElement) X(SetObjectArrayElement) X(NewBooleanArray) \
  X(NewByteArray) X(NewCharArray) X(NewShortArray) X(NewIntArray) X(NewLongArray) \
  X(NewFloatArray) X(NewDoubleArray) X(GetBooleanArrayElements) X(GetByteArrayElements) \
  X(GetCharArrayElements) X(GetShortArrayElements) X(GetIntArrayElements) \
  X(GetLongArrayElements) X(GetFloatArrayElements) X(GetDoubleArrayElements) \
  X(ReleaseBooleanArrayElements) X(ReleaseByteArrayElements) X(ReleaseCharArrayElements) \
  X(ReleaseShortArrayElements) X(ReleaseIntArrayElements) X(ReleaseLongArrayElements) \
  X(ReleaseFloatArrayElements) X(ReleaseDoubleArrayElements) X(GetBooleanArrayRegion) \
  X(GetByteArrayRegion) X(GetCharArrayRegion) X(GetShortArrayRegion) X(GetIntArrayRegion) \
  X(GetLongArrayRegion) X(GetFloatArrayRegion) X(GetDoubleArrayRegion) X(SetBooleanArrayRegion) \
  X(SetByteArrayRegion) X(SetCharArrayRegion) X(SetShortArrayRegion) X(SetIntArrayRegion) \
  X(SetLongArrayRegion) X(SetFloatArrayRegion) X(SetDoubleArrayRegion) X(RegisterNatives) \
  X(UnregisterNatives) X(MonitorEnter) X(MonitorExit) X(GetJavaVM) X(GetStringRegion) \
  X(GetStringUTFRegion) X(GetPrimitiveArrayCritical) X(ReleasePrimitiveArrayCritical) \
  X(GetStringCritical) X(ReleaseStringCritical) X(NewWeakGlobalRef) X(DeleteWeakGlobalRef) \
  X(ExceptionCheck) X(NewDirectByteBuffer) X(GetDirectBufferAddress) X(GetDirectBufferCapacity) \
  X(GetObjectRefType) X(GetModule)
// clang-format on

namespace sj {
namespace {

// The calls JNI allows while an exception is pending.
const std::set<std::string> kAllowedWhilePending = {"ExceptionOccurred",
                                                    "ExceptionDescribe",
                                                    "ExceptionClear",
                                                    "ExceptionCheck",
                                                    "ReleaseStringChars",
                                                    "ReleaseStringUTFChars",
                                                    "ReleaseStringCritical",
                                                    "ReleaseBooleanArrayElements",
                                                    "ReleaseByteArrayElements",
                                                    "ReleaseCharArrayElements",
                                                    "ReleaseShortArrayElements",
                                                    "ReleaseIntArrayElements",
                                                    "ReleaseLongArrayElements",
                                                    "ReleaseFloatArrayElements",
                                                    "ReleaseDoubleArrayElements",
                                                    "ReleasePrimitiveArrayCritical",
                                                    "DeleteLocalRef",
                                                    "DeleteGlobalRef",
                                                    "DeleteWeakGlobalRef",
                                                    "MonitorExit",
                                                    "PushLocalFrame",
                                                    "PopLocalFrame"};

constexpr const char *kSlotNames[] = {
#define SJ_NAME(n) #n,
    SJ_JNI_SLOTS(SJ_NAME)
#undef SJ_NAME
};
constexpr std::size_t kSlotCount = sizeof(kSlotNames) / sizeof(kSlotNames[0]);

// A slot the library has no business calling: recorded as a failure. The x86-64 calling
// convention lets one variadic body stand for every slot's signature.
template <std::size_t I>
jlong JNICALL unexpected(JNIEnv *e, ...) {
  VM *vm = VM::of(e);
  vm->enter(kSlotNames[I]);
  vm->violation(std::string("unexpected JNI call ") + kSlotNames[I]);
  // A caller that expects a pointer, a boolean or an integer reads this as null, JNI_FALSE or 0.
  return 0;
}

// Instantiates unexpected once for each index, so that every entry has its own address and knows
// its own name without any run-time lookup.
template <std::size_t... I>
constexpr std::array<void *, sizeof...(I)> unexpected_slots(std::index_sequence<I...>) {
  return {reinterpret_cast<void *>(&unexpected<I>)...};
}

// Gives an object an identity in the log and in the labels of held buffers; null becomes "0x0" or
// the library's own form of zero after the prefix.
std::string hex(const void *p) {
  std::ostringstream s;
  s << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(p);
  return s.str();
}

// Lets a null reference through as null without a violation, since callers differ in what null
// means to them. A live reference to something else is a violation, and a deleted or foreign one
// has already been reported by deref.
Class *as_class(VM *vm, jobject r, const char *fn) {
  Obj *o = vm->deref(r, fn);
  auto *c = dynamic_cast<Class *>(o);
  if (o != nullptr && c == nullptr) vm->violation(std::string(fn) + ": not a class");
  return c;
}

// Stricter than as_class: null is a violation here. A reference that deref rejects also arrives as
// null, so it leaves two entries, one from deref and one from this function.
template <class T>
T *as(VM *vm, jobject r, const char *fn, const char *what) {
  Obj *o = vm->deref(r, fn);
  if (o == nullptr) {
    vm->violation(std::string(fn) + ": null " + what);
    return nullptr;
  }
  auto *t = dynamic_cast<T *>(o);
  if (t == nullptr) vm->violation(std::string(fn) + ": not a " + what);
  return t;
}

// ---- the implemented functions ----

jint JNICALL GetVersion(JNIEnv *e) {
  VM::of(e)->enter("GetVersion");
  return JNI_VERSION_10;
}

jclass JNICALL FindClass(JNIEnv *e, const char *name) {
  VM *vm = VM::of(e);
  vm->enter("FindClass", name ? name : "(null)");
  // With null out-parameters this only asks whether a failure is scripted. raise_failure asks
  // again to get the class and message, and finds the same script because no call to enter lies
  // between the two.
  if (vm->take_failure("FindClass", nullptr, nullptr)) {
    vm->raise_failure("FindClass", "java/lang/NoClassDefFoundError");
    return nullptr;
  }
  Class *c = name ? vm->class_named(name) : nullptr;
  if (c == nullptr) {
    vm->throw_new("java/lang/NoClassDefFoundError", name ? name : "", "FindClass");
    return nullptr;
  }
  // Every successful lookup makes a new local reference, even for the same class, so lookups in a
  // loop raise the live count until they are deleted.
  return static_cast<jclass>(vm->local(c));
}

jint JNICALL ThrowNew(JNIEnv *e, jclass cls, const char *msg) {
  VM *vm = VM::of(e);
  // The class is resolved before the call is logged, because the log entry carries its name.
  Class *c = as_class(vm, cls, "ThrowNew");
  std::string name = c ? c->name : "(null class)";
  vm->enter("ThrowNew", name + ": " + (msg ? msg : "(null)"));
  vm->throw_new(name, msg ? msg : "", "ThrowNew");
  return 0;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv *e) {
  VM *vm = VM::of(e);
  vm->enter("ExceptionOccurred");
  // Hands out a fresh local reference that the caller has to delete, and leaves the exception
  // pending; only clearing ends that state.
  return vm->pending_ref();
}

jboolean JNICALL ExceptionCheck(JNIEnv *e) {
  VM *vm = VM::of(e);
  vm->enter("ExceptionCheck");
  return vm->pending() ? JNI_TRUE : JNI_FALSE;
}

void JNICALL ExceptionClear(JNIEnv *e) {
  VM *vm = VM::of(e);
  // The name has to be taken before clear_pending runs, which forgets the exception.
  vm->enter("ExceptionClear", vm->pending() ? vm->pending_class() : "");
  vm->clear_pending();
}

void JNICALL ExceptionDescribe(JNIEnv *e) {
  VM *vm = VM::of(e);
  vm->enter("ExceptionDescribe");
  // The JVM prints the exception and clears it; the library must never print.
  vm->violation("ExceptionDescribe prints to standard error");
  // Clearing here keeps the calls that follow from being reported as made with an exception
  // pending.
  vm->clear_pending();
}

jobject JNICALL NewGlobalRef(JNIEnv *e, jobject r) {
  VM *vm = VM::of(e);
  vm->enter("NewGlobalRef");
  // Resolved before the scripted failure is asked for, so a dead reference is reported even when
  // the call is going to fail anyway.
  Obj *o = vm->deref(r, "NewGlobalRef");
  // HotSpot answers a global reference it cannot make with null and raises nothing.
  if (vm->take_failure("NewGlobalRef", nullptr, nullptr)) return nullptr;
  return o ? vm->global(o) : nullptr;
}

void JNICALL DeleteGlobalRef(JNIEnv *e, jobject r) {
  VM *vm = VM::of(e);
  vm->enter("DeleteGlobalRef");
  // Null passes quietly, while a local or argument reference is reported as the wrong kind and
  // stays live.
  vm->delete_ref(r, RefKind::global, "DeleteGlobalRef");
}

void JNICALL DeleteLocalRef(JNIEnv *e, jobject r) {
  VM *vm = VM::of(e);
  vm->enter("DeleteLocalRef");
  // Asking for the local kind also accepts argument references; delete_ref turns away only global
  // ones.
  vm->delete_ref(r, RefKind::local, "DeleteLocalRef");
}

jobject JNICALL NewLocalRef(JNIEnv *e, jobject r) {
  VM *vm = VM::of(e);
  vm->enter("NewLocalRef");
  Obj *o = vm->deref(r, "NewLocalRef");
  return o ? vm->local(o) : nullptr;
}

jint JNICALL EnsureLocalCapacity(JNIEnv *e, jint n) {
  VM *vm = VM::of(e);
  vm->enter("EnsureLocalCapacity", std::to_string(n));
  // HotSpot refuses a capacity beyond this without raising anything.
  if (n > 65536) return JNI_ERR;
  // Reached only for requests of up to 65536, so a larger one returns without an exception
  // whatever the test has scripted.
  if (vm->take_failure("EnsureLocalCapacity", nullptr, nullptr)) {
    vm->raise_failure("EnsureLocalCapacity", "java/lang/OutOfMemoryError");
    return -1;
  }
  return 0;
}

jint JNICALL PushLocalFrame(JNIEnv *e, jint n) {
  VM *vm = VM::of(e);
  vm->enter("PushLocalFrame", std::to_string(n));
  if (vm->take_failure("PushLocalFrame", nullptr, nullptr)) {
    // This function may be called while an exception is pending. The failure then leaves that
    // exception in place, as raising a second one would itself count as a violation.
    if (!vm->pending()) vm->raise_failure("PushLocalFrame", "java/lang/OutOfMemoryError");
    return -1;
  }
  // Only the successful path opens a frame, so a caller that got -1 must not pop one.
  vm->push_frame();
  return 0;
}

jobject JNICALL PopLocalFrame(JNIEnv *e, jobject result) {
  VM *vm = VM::of(e);
  vm->enter("PopLocalFrame");
  // The result usually lives in the frame about to go. Its object has to be fetched first, because
  // pop_frame marks the reference deleted and deref would then refuse it.
  Obj *o = vm->deref(result, "PopLocalFrame");
  vm->pop_frame();
  // Made after the pop, so the new reference belongs to the outer frame and outlives the inner
  // one.
  return o ? vm->local(o) : nullptr;
}

jclass JNICALL GetObjectClass(JNIEnv *e, jobject r) {
  VM *vm = VM::of(e);
  vm->enter("GetObjectClass");
  Obj *o = vm->deref(r, "GetObjectClass");
  if (o == nullptr) {
    vm->violation("GetObjectClass of null");
    return nullptr;
  }
  // The class comes back as a new local reference, which counts against the caller like any other.
  return static_cast<jclass>(vm->local(o->cls));
}

jboolean JNICALL IsInstanceOf(JNIEnv *e, jobject r, jclass cls) {
  VM *vm = VM::of(e);
  Class *c = as_class(vm, cls, "IsInstanceOf");
  vm->enter("IsInstanceOf", c ? c->name : "");
  Obj *o = vm->deref(r, "IsInstanceOf");
  // JNI lets null be cast to any class, so the answer is true. The test comes before the class is
  // looked at, and holds even when the class is null.
  if (o == nullptr) return JNI_TRUE;
  return c && vm->is_instance(o, c) ? JNI_TRUE : JNI_FALSE;
}

jmethodID JNICALL GetMethodID(JNIEnv *e, jclass cls, const char *name, const char *sig) {
  VM *vm = VM::of(e);
  Class *c = as_class(vm, cls, "GetMethodID");
  std::string n = name ? name : "", s = sig ? sig : "";
  vm->enter("GetMethodID", n + " " + s);
  if (vm->take_failure("GetMethodID", nullptr, nullptr)) {
    vm->raise_failure("GetMethodID", "java/lang/NoSuchMethodError");
    return nullptr;
  }
  // Name and signature must both match exactly. The ID handed out is the address of the entry in
  // methods_, so it is good only while that entry stays where it is.
  Method *m = c ? vm->method(c, n, s) : nullptr;
  if (m == nullptr) {
    vm->throw_new("java/lang/NoSuchMethodError", n, "GetMethodID");
    return nullptr;
  }
  return reinterpret_cast<jmethodID>(m);
}

jfieldID JNICALL GetFieldID(JNIEnv *e, jclass cls, const char *name, const char *sig) {
  VM *vm = VM::of(e);
  Class *c = as_class(vm, cls, "GetFieldID");
  std::string n = name ? name : "", s = sig ? sig : "";
  vm->enter("GetFieldID", n + " " + s);
  if (vm->take_failure("GetFieldID", nullptr, nullptr)) {
    vm->raise_failure("GetFieldID", "java/lang/NoSuchFieldError");
    return nullptr;
  }
  // Unlike methods, fields are matched on the class itself and not through its interfaces.
  Field *f = c ? vm->field(c, n, s) : nullptr;
  if (f == nullptr) {
    vm->throw_new("java/lang/NoSuchFieldError", n, "GetFieldID");
    return nullptr;
  }
  return reinterpret_cast<jfieldID>(f);
}

jobject JNICALL GetObjectField(JNIEnv *e, jobject r, jfieldID fid) {
  VM *vm = VM::of(e);
  auto *f = reinterpret_cast<Field *>(fid);
  vm->enter("GetObjectField", f ? f->name : "(null)");
  auto *o = as<ScriptedObj>(vm, r, "GetObjectField", "object with fields");
  if (o == nullptr || f == nullptr) return nullptr;
  // A field that is missing from the object is a violation, whereas one that is present and holds
  // null is a normal null answer.
  auto it = o->fields.find(f->name);
  if (it == o->fields.end()) {
    vm->violation("GetObjectField: the object has no field " + f->name);
    return nullptr;
  }
  return it->second ? vm->local(it->second) : nullptr;
}

// Shared end of the three NewObject entries once their arguments are in a vector. It checks the
// constructor, then the scripted failure, then the class, so a wrong method ID is reported even in
// a test that scripts the call to fail.
jobject new_object(VM *vm, jclass cls, jmethodID mid, const std::vector<jvalue> &args,
                   const char *fn) {
  Class *c = as_class(vm, cls, fn);
  auto *m = reinterpret_cast<Method *>(mid);
  vm->enter(fn, c ? c->name : "");
  // The owner must be the class itself, since constructors are not inherited. The null tests come
  // first and guard the reads of name and owner.
  if (c == nullptr || m == nullptr || m->name != "<init>" || m->owner != c) {
    vm->violation(std::string(fn) + ": not a constructor of the class");
    return nullptr;
  }
  if (vm->take_failure(fn, nullptr, nullptr)) {
    vm->raise_failure(fn, "java/lang/OutOfMemoryError");
    return nullptr;
  }
  if (c->name != kWrapperClass) {
    vm->violation(std::string(fn) + " of " + c->name);
    return nullptr;
  }
  // The positions follow the constructor's signature, the long array first and the string array
  // second. The object keeps pointers to the arrays and not the references, so the caller may
  // delete its references afterwards.
  Obj *terms = vm->deref(args.at(0).l, fn), *names = vm->deref(args.at(1).l, fn);
  // wrapper answers an argument reference, which is not counted as a local. The local one returned
  // at the end is what the native code holds and what the live count sees.
  jobject made = vm->wrapper(nullptr, nullptr);
  auto *w = static_cast<ScriptedObj *>(vm->deref(made, fn));
  w->fields["terms"] = terms;
  w->fields["names"] = names;
  return vm->local(w);
}

// Walks the parameter part of a signature and takes one value from the list for each type. The
// types must agree with what the caller passed, since va_arg reads blindly.
// "([J[Ljava/lang/String;)V" gives two object values.
std::vector<jvalue> read_va(const char *sig, va_list ap) {
  std::vector<jvalue> out;
  for (const char *p = sig + 1; *p && *p != ')'; ++p) {
    jvalue v{};
    switch (*p) {
      case 'J':
        v.j = va_arg(ap, jlong);
        break;
      case 'Z':
      case 'B':
      case 'C':
      case 'S':
      case 'I':
        // Types narrower than int are promoted to int when passed through an ellipsis, so they
        // must be fetched as int.
        v.i = va_arg(ap, jint);
        break;
      case 'F':
      case 'D':
        // A float is passed through an ellipsis as a double, so both types are fetched and kept as
        // double.
        v.d = va_arg(ap, double);
        break;
      // Skips the whole array type and reads one reference. Without this the J of "[J" would be
      // taken for a long argument of its own.
      case '[':
        while (*p == '[') ++p;
        if (*p == 'L')
          while (*p != ';') ++p;
        v.l = va_arg(ap, jobject);
        break;
      case 'L':
        while (*p != ';') ++p;
        v.l = va_arg(ap, jobject);
        break;
      default:
        break;
    }
    out.push_back(v);
  }
  return out;
}

// Counts parameters with the same steps as read_va: array brackets and class names are skipped, so
// "([[JI)V" gives 2.
std::size_t arg_count(const char *sig) {
  va_list dummy;
  (void)dummy;
  std::size_t n = 0;
  for (const char *p = sig + 1; *p && *p != ')'; ++p) {
    while (*p == '[') ++p;
    if (*p == 'L')
      while (*p != ';') ++p;
    ++n;
  }
  return n;
}

// An array of jvalue carries no length, so the count comes from the signature; the caller must
// supply at least that many values.
std::vector<jvalue> read_a(const char *sig, const jvalue *a) {
  std::size_t n = arg_count(sig);
  return std::vector<jvalue>(a, a + n);
}

// A null method gets a signature without parameters, so that no argument is read. The null itself
// is reported later, by new_object or call_object_method.
const char *sig_of(jmethodID mid) {
  auto *m = reinterpret_cast<Method *>(mid);
  return m ? m->sig.c_str() : "()V";
}

jobject JNICALL NewObject(JNIEnv *e, jclass cls, jmethodID mid, ...) {
  va_list ap;
  va_start(ap, mid);
  auto args = read_va(sig_of(mid), ap);
  va_end(ap);
  return new_object(VM::of(e), cls, mid, args, "NewObject");
}
// The C++ form env->NewObject(...) in jni.h forwards to this slot, so its calls are logged as
// NewObjectV and a scripted failure must use that name.
jobject JNICALL NewObjectV(JNIEnv *e, jclass cls, jmethodID mid, va_list ap) {
  va_list copy;
  // Reading from a copy leaves the caller's own list where it was.
  va_copy(copy, ap);
  auto args = read_va(sig_of(mid), copy);
  va_end(copy);
  return new_object(VM::of(e), cls, mid, args, "NewObjectV");
}
jobject JNICALL NewObjectA(JNIEnv *e, jclass cls, jmethodID mid, const jvalue *a) {
  return new_object(VM::of(e), cls, mid, read_a(sig_of(mid), a), "NewObjectA");
}

void JNICALL CallVoidMethod(JNIEnv *e, jobject o, jmethodID mid, ...) {
  va_list ap;
  va_start(ap, mid);
  auto args = read_va(sig_of(mid), ap);
  va_end(ap);
  // The letter is the return type this entry stands for; call_object_method compares it with the
  // last character of the method's signature.
  VM::of(e)->call_object_method(o, mid, args, 'V', nullptr, "CallVoidMethod");
}
// C++ callers of env->CallVoidMethod(...) arrive here, so that is the name the log shows for them.
void JNICALL CallVoidMethodV(JNIEnv *e, jobject o, jmethodID mid, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  auto args = read_va(sig_of(mid), copy);
  va_end(copy);
  VM::of(e)->call_object_method(o, mid, args, 'V', nullptr, "CallVoidMethodV");
}
void JNICALL CallVoidMethodA(JNIEnv *e, jobject o, jmethodID mid, const jvalue *a) {
  VM::of(e)->call_object_method(o, mid, read_a(sig_of(mid), a), 'V', nullptr, "CallVoidMethodA");
}
jboolean JNICALL CallBooleanMethod(JNIEnv *e, jobject o, jmethodID mid, ...) {
  va_list ap;
  va_start(ap, mid);
  auto args = read_va(sig_of(mid), ap);
  va_end(ap);
  // Stays JNI_FALSE when the call is refused or the method sets no boolean, so the caller does not
  // read an unset value.
  jboolean r = JNI_FALSE;
  VM::of(e)->call_object_method(o, mid, args, 'Z', &r, "CallBooleanMethod");
  return r;
}
jboolean JNICALL CallBooleanMethodV(JNIEnv *e, jobject o, jmethodID mid, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  auto args = read_va(sig_of(mid), copy);
  va_end(copy);
  jboolean r = JNI_FALSE;
  VM::of(e)->call_object_method(o, mid, args, 'Z', &r, "CallBooleanMethodV");
  return r;
}
jboolean JNICALL CallBooleanMethodA(JNIEnv *e, jobject o, jmethodID mid, const jvalue *a) {
  jboolean r = JNI_FALSE;
  VM::of(e)->call_object_method(o, mid, read_a(sig_of(mid), a), 'Z', &r, "CallBooleanMethodA");
  return r;
}

const char *JNICALL GetStringUTFChars(JNIEnv *e, jstring s, jboolean *is_copy) {
  VM *vm = VM::of(e);
  auto *str = as<StringObj>(vm, s, "GetStringUTFChars", "string");
  vm->enter("GetStringUTFChars", str ? str->text : "(null)");
  if (str == nullptr) return nullptr;
  if (vm->take_failure("GetStringUTFChars", nullptr, nullptr)) {
    vm->raise_failure("GetStringUTFChars", "java/lang/OutOfMemoryError");
    return nullptr;
  }
  // One byte more than the text for the closing zero. The memory comes from malloc because both
  // the release function and the destructor of VM give it back with free.
  char *copy = static_cast<char *>(std::malloc(str->text.size() + 1));
  std::memcpy(copy, str->text.c_str(), str->text.size() + 1);
  if (is_copy) *is_copy = JNI_TRUE;
  // ReleaseStringUTFChars builds the same label from the string it is given, which is how a
  // release against another string shows up.
  vm->hold(copy, "string \"" + str->text + "\"");
  return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv *e, jstring s, const char *chars) {
  VM *vm = VM::of(e);
  auto *str = as<StringObj>(vm, s, "ReleaseStringUTFChars", "string");
  vm->enter("ReleaseStringUTFChars", str ? str->text : "(null)");
  // The buffer is freed only if it was held, so a second release or a foreign pointer is reported
  // and not freed. One released under the wrong string is reported but still freed.
  if (vm->release(chars, "string \"" + (str ? str->text : std::string()) + "\""))
    std::free(const_cast<char *>(chars));
}

jsize JNICALL GetStringUTFLength(JNIEnv *e, jstring s) {
  VM *vm = VM::of(e);
  auto *str = as<StringObj>(vm, s, "GetStringUTFLength", "string");
  vm->enter("GetStringUTFLength", str ? str->text : "");
  // Counts bytes of the stored text without the closing zero, not characters.
  return str ? static_cast<jsize>(str->text.size()) : 0;
}

jstring JNICALL NewStringUTF(JNIEnv *e, const char *text) {
  VM *vm = VM::of(e);
  vm->enter("NewStringUTF", text ? text : "(null)");
  if (text == nullptr) return nullptr;  // what HotSpot answers
  if (vm->take_failure("NewStringUTF", nullptr, nullptr)) {
    vm->raise_failure("NewStringUTF", "java/lang/OutOfMemoryError");
    return nullptr;
  }
  // str makes an argument reference, which the local count leaves out. The object is then wrapped
  // again as a local reference, so the string counts as one the native code must look after.
  jstring made = vm->str(text);
  Obj *o = vm->deref(made, "NewStringUTF");
  return static_cast<jstring>(vm->local(o));
}

jsize JNICALL GetArrayLength(JNIEnv *e, jarray a) {
  VM *vm = VM::of(e);
  vm->enter("GetArrayLength");
  Obj *o = vm->deref(a, "GetArrayLength");
  if (o == nullptr) {
    vm->violation("GetArrayLength of null");
    return 0;
  }
  // The three array types share no common base with a length here, so each is tried in turn;
  // anything else falls through to the violation.
  if (auto *l = dynamic_cast<LongArrayObj *>(o)) return static_cast<jsize>(l->items.size());
  if (auto *i = dynamic_cast<IntArrayObj *>(o)) return static_cast<jsize>(i->items.size());
  if (auto *b = dynamic_cast<ObjectArrayObj *>(o)) return static_cast<jsize>(b->items.size());
  vm->violation("GetArrayLength of a non-array");
  return 0;
}

jlongArray JNICALL NewLongArray(JNIEnv *e, jsize n) {
  VM *vm = VM::of(e);
  vm->enter("NewLongArray", std::to_string(n));
  // Asked before the size is examined, so a scripted failure wins over NegativeArraySizeException
  // when the size is below zero.
  if (vm->take_failure("NewLongArray", nullptr, nullptr)) {
    vm->raise_failure("NewLongArray", "java/lang/OutOfMemoryError");
    return nullptr;
  }
  if (n < 0) {
    vm->throw_new("java/lang/NegativeArraySizeException", std::to_string(n), "NewLongArray");
    return nullptr;
  }
  // Elements start at zero, as in Java. The array is first made with an argument reference and
  // then given the local one that is returned.
  jlongArray a = vm->longs(std::vector<jlong>(static_cast<std::size_t>(n), 0));
  return static_cast<jlongArray>(vm->local(vm->deref(a, "NewLongArray")));
}

jobjectArray JNICALL NewObjectArray(JNIEnv *e, jsize n, jclass cls, jobject init) {
  VM *vm = VM::of(e);
  Class *c = as_class(vm, cls, "NewObjectArray");
  vm->enter("NewObjectArray", (c ? c->name : std::string()) + " " + std::to_string(n));
  if (vm->take_failure("NewObjectArray", nullptr, nullptr)) {
    vm->raise_failure("NewObjectArray", "java/lang/OutOfMemoryError");
    return nullptr;
  }
  if (n < 0) {
    vm->throw_new("java/lang/NegativeArraySizeException", std::to_string(n), "NewObjectArray");
    return nullptr;
  }
  // Starts from an empty string array and resizes it below; the requested class is used for the
  // log entry only.
  jobjectArray a = vm->strings({});
  auto *arr = static_cast<ObjectArrayObj *>(vm->deref(a, "NewObjectArray"));
  // Every slot gets the same object, or null when init is null; no copies are made.
  arr->items.assign(static_cast<std::size_t>(n), vm->deref(init, "NewObjectArray"));
  return static_cast<jobjectArray>(vm->local(arr));
}

jobject JNICALL GetObjectArrayElement(JNIEnv *e, jobjectArray a, jsize i) {
  VM *vm = VM::of(e);
  vm->enter("GetObjectArrayElement", std::to_string(i));
  auto *arr = as<ObjectArrayObj>(vm, a, "GetObjectArrayElement", "object array");
  if (arr == nullptr) return nullptr;
  if (vm->take_failure("GetObjectArrayElement", nullptr, nullptr)) {
    vm->raise_failure("GetObjectArrayElement", "java/lang/OutOfMemoryError");
    return nullptr;
  }
  // The negative test comes first because the cast would turn -1 into a huge unsigned index. For
  // an array of 3, index 3 is already out of range.
  if (i < 0 || static_cast<std::size_t>(i) >= arr->items.size()) {
    vm->throw_new("java/lang/ArrayIndexOutOfBoundsException", std::to_string(i),
                  "GetObjectArrayElement");
    return nullptr;
  }
  Obj *o = arr->items[static_cast<std::size_t>(i)];
  // Each non-null element costs one local reference. A loop over 100 elements that deletes none
  // leaves 100 live, which shows in max_live_locals_.
  return o ? vm->local(o) : nullptr;
}

void JNICALL SetObjectArrayElement(JNIEnv *e, jobjectArray a, jsize i, jobject v) {
  VM *vm = VM::of(e);
  vm->enter("SetObjectArrayElement", std::to_string(i));
  auto *arr = as<ObjectArrayObj>(vm, a, "SetObjectArrayElement", "object array");
  if (arr == nullptr) return;
  if (i < 0 || static_cast<std::size_t>(i) >= arr->items.size()) {
    vm->throw_new("java/lang/ArrayIndexOutOfBoundsException", std::to_string(i),
                  "SetObjectArrayElement");
    return;
  }
  // The array stores the object and not the reference, so the caller may delete its reference to
  // the value right away. A null value stores null.
  arr->items[static_cast<std::size_t>(i)] = vm->deref(v, "SetObjectArrayElement");
}

// Array elements are always handed out as a copy, so that a missing or wrong release shows.
struct ElementsCopy {
  Obj *array;
  std::vector<std::int64_t> items;
};

// Common body for long[] and int[], where A is the array object and T its element type. The caller
// must hand the pointer back through release_elements with the same array, or it stays in held_.
template <class A, class T>
T *get_elements(JNIEnv *e, jarray a, jboolean *is_copy, const char *fn, const char *what) {
  VM *vm = VM::of(e);
  vm->enter(fn);
  auto *arr = as<A>(vm, a, fn, what);
  if (arr == nullptr) return nullptr;
  if (vm->take_failure(fn, nullptr, nullptr)) {
    vm->raise_failure(fn, "java/lang/OutOfMemoryError");
    return nullptr;
  }
  std::size_t n = arr->items.size();
  // An empty array still gets room for one element, so the result is a real pointer that can be
  // held and released and is not mistaken for a failure.
  T *copy = static_cast<T *>(std::malloc((n == 0 ? 1 : n) * sizeof(T)));
  for (std::size_t i = 0; i < n; ++i) copy[i] = arr->items[i];
  if (is_copy) *is_copy = JNI_TRUE;
  // The label joins the type and the address of the array, so releasing the copy against another
  // array of the same type is noticed.
  vm->hold(copy, std::string(what) + " elements " + hex(arr));
  return copy;
}

// Ends or renews a hold according to the mode: 0 copies back and frees, JNI_COMMIT copies back and
// keeps the buffer, JNI_ABORT frees without copying. Any other mode copies nothing and keeps the
// buffer held.
template <class A, class T>
void release_elements(JNIEnv *e, jarray a, T *elems, jint mode, const char *fn, const char *what) {
  VM *vm = VM::of(e);
  vm->enter(fn, mode_text(mode));
  auto *arr = as<A>(vm, a, fn, what);
  if (arr == nullptr) return;
  // Returns before elems is read or freed, since a pointer that is not held may already be gone.
  if (!vm->release(elems, std::string(what) + " elements " + hex(arr))) return;
  // Must run before the free below, as it reads the buffer. The length is that of the array, which
  // matches the copy made from it.
  if (mode == 0 || mode == JNI_COMMIT)
    for (std::size_t i = 0; i < arr->items.size(); ++i) arr->items[i] = elems[i];
  if (mode == 0 || mode == JNI_ABORT) {
    std::free(elems);
  } else {
    vm->hold(elems, std::string(what) + " elements " + hex(arr));  // still held after a commit
  }
}

jlong *JNICALL GetLongArrayElements(JNIEnv *e, jlongArray a, jboolean *c) {
  return get_elements<LongArrayObj, jlong>(e, a, c, "GetLongArrayElements", "long[]");
}
void JNICALL ReleaseLongArrayElements(JNIEnv *e, jlongArray a, jlong *p, jint mode) {
  release_elements<LongArrayObj, jlong>(e, a, p, mode, "ReleaseLongArrayElements", "long[]");
}
jint *JNICALL GetIntArrayElements(JNIEnv *e, jintArray a, jboolean *c) {
  return get_elements<IntArrayObj, jint>(e, a, c, "GetIntArrayElements", "int[]");
}
void JNICALL ReleaseIntArrayElements(JNIEnv *e, jintArray a, jint *p, jint mode) {
  release_elements<IntArrayObj, jint>(e, a, p, mode, "ReleaseIntArrayElements", "int[]");
}

// One entry serves both element types, so the object decides which copy is made. Null and other
// objects take the long[] path, where get_elements reports them.
void *JNICALL GetPrimitiveArrayCritical(JNIEnv *e, jarray a, jboolean *c) {
  VM *vm = VM::of(e);
  Obj *o = vm->deref(a, "GetPrimitiveArrayCritical");
  if (dynamic_cast<IntArrayObj *>(o))
    return get_elements<IntArrayObj, jint>(e, a, c, "GetPrimitiveArrayCritical", "int[]");
  return get_elements<LongArrayObj, jlong>(e, a, c, "GetPrimitiveArrayCritical", "long[]");
}
void JNICALL ReleasePrimitiveArrayCritical(JNIEnv *e, jarray a, void *p, jint mode) {
  VM *vm = VM::of(e);
  Obj *o = vm->deref(a, "ReleasePrimitiveArrayCritical");
  // Makes the same choice as the matching get, so the label built for the release agrees with the
  // one stored for the hold.
  if (dynamic_cast<IntArrayObj *>(o))
    release_elements<IntArrayObj, jint>(e, a, static_cast<jint *>(p), mode,
                                        "ReleasePrimitiveArrayCritical", "int[]");
  else
    release_elements<LongArrayObj, jlong>(e, a, static_cast<jlong *>(p), mode,
                                          "ReleasePrimitiveArrayCritical", "long[]");
}

// Copies between part of an array and the caller's buffer, into the array when set is true and out
// of it otherwise. No element moves unless the whole range fits.
template <class A, class T>
void region(JNIEnv *e, jarray a, jsize start, jsize len, T *buf, bool set, const char *fn,
            const char *what) {
  VM *vm = VM::of(e);
  auto *arr = as<A>(vm, a, fn, what);
  // The address tells arrays apart in the log; a null array is still logged before the function
  // leaves.
  vm->enter(fn, hex(arr) + " " + std::to_string(start) + "+" + std::to_string(len));
  if (arr == nullptr) return;
  if (vm->take_failure(fn, nullptr, nullptr)) {
    vm->raise_failure(fn, "java/lang/ArrayIndexOutOfBoundsException");
    return;
  }
  // The signs are tested first, then the sum is taken as size_t so that two large jint values
  // cannot overflow. With 4 elements, 2+3 is refused because 5 exceeds 4, while 4+0 is allowed and
  // copies nothing.
  if (start < 0 || len < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > arr->items.size()) {
    vm->throw_new("java/lang/ArrayIndexOutOfBoundsException",
                  std::to_string(start) + "+" + std::to_string(len), fn);
    return;
  }
  for (jsize i = 0; i < len; ++i) {
    auto k = static_cast<std::size_t>(start + i);
    if (set)
      arr->items[k] = buf[i];
    else
      buf[i] = arr->items[k];
  }
}

void JNICALL GetLongArrayRegion(JNIEnv *e, jlongArray a, jsize s, jsize n, jlong *buf) {
  region<LongArrayObj, jlong>(e, a, s, n, buf, false, "GetLongArrayRegion", "long[]");
}
void JNICALL SetLongArrayRegion(JNIEnv *e, jlongArray a, jsize s, jsize n, const jlong *buf) {
  // Dropping const is harmless because set is true, so region only reads from the buffer.
  region<LongArrayObj, jlong>(e, a, s, n, const_cast<jlong *>(buf), true, "SetLongArrayRegion",
                              "long[]");
}
void JNICALL GetIntArrayRegion(JNIEnv *e, jintArray a, jsize s, jsize n, jint *buf) {
  region<IntArrayObj, jint>(e, a, s, n, buf, false, "GetIntArrayRegion", "int[]");
}

jint JNICALL GetJavaVM(JNIEnv *e, JavaVM **out) {
  VM *vm = VM::of(e);
  vm->enter("GetJavaVM");
  *out = vm->jvm();
  return JNI_OK;
}

jint JNICALL VmGetEnv(JavaVM *v, void **penv, jint version) {
  VM *vm = VM::of(v);
  vm->enter("JavaVM.GetEnv", std::to_string(version));
  // This failure raises no exception: it makes the thread look detached, whatever the attached
  // flag says. Scripts must name it with the "JavaVM." prefix.
  if (vm->take_failure("JavaVM.GetEnv", nullptr, nullptr)) {
    *penv = nullptr;
    return JNI_EDETACHED;
  }
  return vm->jvm_get_env(penv);
}

jint JNICALL VmAttach(JavaVM *v, void **penv, void *) {
  VM *vm = VM::of(v);
  vm->enter("JavaVM.AttachCurrentThread");
  // Sets the flag that jvm_get_env tests, so a later GetEnv succeeds. The flag belongs to the VM
  // object as a whole and not to a thread.
  vm->set_attached(true);
  *penv = vm->env();
  return JNI_OK;
}

jint JNICALL VmDetach(JavaVM *v) {
  VM *vm = VM::of(v);
  vm->enter("JavaVM.DetachCurrentThread");
  // From here on GetEnv answers JNI_EDETACHED until one of the two attach calls sets the flag
  // again.
  vm->set_attached(false);
  return JNI_OK;
}

jint JNICALL VmDestroy(JavaVM *v) {
  VM *vm = VM::of(v);
  vm->enter("JavaVM.DestroyJavaVM");
  vm->violation("unexpected call JavaVM.DestroyJavaVM");
  return JNI_ERR;
}

jint JNICALL VmAttachDaemon(JavaVM *v, void **penv, void *) {
  VM *vm = VM::of(v);
  vm->enter("JavaVM.AttachCurrentThreadAsDaemon");
  vm->set_attached(true);
  *penv = vm->env();
  return JNI_OK;
}

// Fills the table in two passes, first with the catch-all functions and then with the implemented
// ones. In the other order the catch-alls would overwrite the real functions.
JNINativeInterface_ build_table() {
  JNINativeInterface_ t{};
  static const auto slots = unexpected_slots(std::make_index_sequence<kSlotCount>());
  std::size_t i = 0;
// The counter advances with the list, so the field named n receives the function that reports n.
// Fields are set by name, and one left out of the list would stay null and crash when called.
#define SJ_ASSIGN(n) t.n = reinterpret_cast<decltype(t.n)>(slots[i++]);
  SJ_JNI_SLOTS(SJ_ASSIGN)
#undef SJ_ASSIGN
// clang-format off
#define SJ_SET(n) t.n = &n;
  SJ_SET(GetVersion) SJ_SET(FindClass) SJ_SET(ThrowNew) SJ_SET(ExceptionOccurred)
  SJ_SET(ExceptionCheck) SJ_SET(ExceptionClear) SJ_SET(ExceptionDescribe) SJ_SET(NewGlobalRef)
  SJ_SET(DeleteGlobalRef) SJ_SET(DeleteLocalRef) SJ_SET(NewLocalRef) SJ_SET(EnsureLocalCapacity)
  SJ_SET(PushLocalFrame) SJ_SET(PopLocalFrame) SJ_SET(GetObjectClass) SJ_SET(IsInstanceOf)
  SJ_SET(GetMethodID) SJ_SET(GetFieldID) SJ_SET(GetObjectField) SJ_SET(NewObject)
  SJ_SET(NewObjectV) SJ_SET(NewObjectA) SJ_SET(CallVoidMethod) SJ_SET(CallVoidMethodV)
  SJ_SET(CallVoidMethodA) SJ_SET(CallBooleanMethod) SJ_SET(CallBooleanMethodV)
  SJ_SET(CallBooleanMethodA) SJ_SET(GetStringUTFChars) SJ_SET(ReleaseStringUTFChars)
  SJ_SET(GetStringUTFLength) SJ_SET(NewStringUTF) SJ_SET(GetArrayLength) SJ_SET(NewLongArray)
  SJ_SET(NewObjectArray) SJ_SET(GetObjectArrayElement) SJ_SET(SetObjectArrayElement)
  SJ_SET(GetLongArrayElements) SJ_SET(ReleaseLongArrayElements) SJ_SET(GetIntArrayElements)
  SJ_SET(ReleaseIntArrayElements) SJ_SET(GetLongArrayRegion) SJ_SET(SetLongArrayRegion)
  SJ_SET(GetIntArrayRegion) SJ_SET(GetPrimitiveArrayCritical)
  SJ_SET(ReleasePrimitiveArrayCritical) SJ_SET(GetJavaVM)
#undef SJ_SET
      // clang-format on
      return t;
}

// All VM objects share this one table; the functions hold no VM and find theirs from the env they
// are given.
const JNINativeInterface_ &table() {
  static const JNINativeInterface_ t = build_table();
  return t;
}

const JNIInvokeInterface_ &invoke_table() {
  static const JNIInvokeInterface_ t = [] {
    JNIInvokeInterface_ v{};
    v.DestroyJavaVM = &VmDestroy;
    v.AttachCurrentThread = &VmAttach;
    v.DetachCurrentThread = &VmDetach;
    v.GetEnv = &VmGetEnv;
    v.AttachCurrentThreadAsDaemon = &VmAttachDaemon;
    return v;
  }();
  return t;
}

}  // namespace

std::string mode_text(jint mode) {
  switch (mode) {
    case 0:
      return "mode 0";
    case JNI_COMMIT:
      return "JNI_COMMIT";
    case JNI_ABORT:
      return "JNI_ABORT";
    default:
      return "mode " + std::to_string(mode);
  }
}

// Sets up the env, the JavaVM and a small fixed world of classes. The interfaces must be defined
// before the classes that implement them, and before the methods and fields that name them as
// owners.
VM::VM() {
  env_box_.env.functions = &table();
  // The VM's own address is stored here and below, so the object must stay in place for as long as
  // native code holds its env or JavaVM.
  env_box_.owner = this;
  jvm_box_.vm.functions = &invoke_table();
  jvm_box_.owner = this;
  Class *object = define("java/lang/Object");
  (void)object;
  define("java/lang/String");
  define("java/lang/Class");
  for (const char *t : {kIAE, kOOM, kNPE, "java/lang/RuntimeException", "java/lang/Error",
                        "java/lang/NoClassDefFoundError", "java/lang/NoSuchMethodError",
                        "java/lang/NoSuchFieldError", "java/lang/ArrayIndexOutOfBoundsException",
                        "java/lang/NegativeArraySizeException"})
    define(t);
  define("[J");
  define("[I");
  define("[Ljava/lang/String;");
  define(kApi);
  Class *allsat = define(kAllSatClass);
  Class *term = define(kTerminationClass);
  Class *wrapper = define(kWrapperClass);
  // GetMethodID and GetFieldID search these entries. The two callbacks belong to the interfaces,
  // so the implementing classes defined at the end reach them through their interface list.
  methods_.push_back({allsat, "callback", "([J)V"});
  methods_.push_back({term, "shouldTerminate", "()Z"});
  methods_.push_back({wrapper, "<init>", "([J[Ljava/lang/String;)V"});
  fields_.push_back({wrapper, "terms", "[J"});
  fields_.push_back({wrapper, "names", "[Ljava/lang/String;"});
  // The implementing classes of the test's callbacks, as Java would make them.
  define("ContractTest$AllSatModel", {allsat});
  define("ContractTest$Termination", {term});
}

VM::~VM() {
  // Frees what the native code did not release. It relies on every pointer given to hold having
  // come from malloc.
  for (auto &[p, what] : held_) std::free(const_cast<void *>(p));
}

// Defining a name again replaces the entry in the map, while existing objects keep the earlier
// class. is_instance compares pointers, so the two would count as different classes; look a name
// up before defining it.
Class *VM::define(const std::string &name, std::vector<Class *> interfaces) {
  Class *c = make<Class>();
  c->name = name;
  c->interfaces = std::move(interfaces);
  // Entered in the map before the lookup below, so java/lang/Class finds itself and becomes its
  // own class. Classes defined before it do not get their cls from here.
  classes_[name] = c;
  auto it = classes_.find("java/lang/Class");
  if (it != classes_.end()) c->cls = it->second;
  return c;
}

Class *VM::class_named(const std::string &name) {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

jobject VM::add_ref(const Ref &ref) {
  refs_.push_back(ref);
  // The address of the stored entry is the jobject that native code sees. refs_ must therefore
  // keep its entries in place as it grows.
  Ref *made = &refs_.back();
  ref_index_.insert(made);
  // Only locals are counted. The peak is raised with the new count: with 2 live and a peak of 2,
  // one more gives 3 and 3.
  if (ref.kind == RefKind::local) max_live_locals_ = std::max(max_live_locals_, ++live_locals_);
  return reinterpret_cast<jobject>(made);
}

// For what the test side hands to native code: belongs to no frame, survives pop_frame and is left
// out of the local count.
jobject VM::argument(Obj *o) { return add_ref(Ref{o, RefKind::argument}); }
// Remembers the current frame, so that the matching pop_frame can find and delete it.
jobject VM::local(Obj *o) { return add_ref(Ref{o, RefKind::local, frame_}); }
jobject VM::global(Obj *o) { return add_ref(Ref{o, RefKind::global}); }

// Looks the address up before anything reads through it, so a stray pointer can be tested and
// yields null.
Ref *VM::ref_of(jobject r) {
  auto *ref = reinterpret_cast<Ref *>(r);
  return ref_index_.count(ref) ? ref : nullptr;
}

// Keeps the entry and only flags it, which is how a later use can be told from a foreign pointer.
// Callers check the flag first, because marking twice would lower the local count twice.
void VM::mark_deleted(Ref &ref) {
  ref.deleted = true;
  if (ref.kind == RefKind::local) --live_locals_;
}

// Null is a legal reference and gives null without a violation; callers that cannot accept it
// report it themselves. The name passed in says which function to blame.
Obj *VM::deref(jobject r, const char *where) {
  if (r == nullptr) return nullptr;
  Ref *ref = ref_of(r);
  if (ref == nullptr) {
    violation(std::string(where) + ": not a reference of this VM");
    return nullptr;
  }
  if (ref->deleted) {
    violation(std::string(where) + ": reference used after it was deleted");
    return nullptr;
  }
  return ref->obj;
}

bool VM::delete_ref(jobject r, RefKind kind, const char *fn) {
  if (r == nullptr) return true;
  Ref *ref = ref_of(r);
  if (ref == nullptr) {
    violation(std::string(fn) + ": not a reference of this VM");
    return false;
  }
  if (ref->deleted) {
    violation(std::string(fn) + ": reference deleted twice");
    return false;
  }
  // A global delete needs a global reference; a local delete takes a local or an argument one. For
  // the wrong kind the reference stays live and can still be used.
  bool ok = kind == RefKind::global ? ref->kind == RefKind::global : ref->kind != RefKind::global;
  if (!ok) {
    violation(std::string(fn) + ": wrong kind of reference");
    return false;
  }
  mark_deleted(*ref);
  return true;
}

// Frame 0 is the one native code starts in, so the first push answers 1.
int VM::push_frame() { return ++frame_; }

void VM::pop_frame() {
  if (frame_ == 0) {
    violation("PopLocalFrame without PushLocalFrame");
    return;
  }
  // Only live locals of the innermost frame go; argument and global references stay. Frame numbers
  // are used again after a pop, but the entries of an earlier frame 1 are already flagged and so
  // are not counted down twice.
  for (auto &ref : refs_)
    if (ref.kind == RefKind::local && ref.frame == frame_ && !ref.deleted) mark_deleted(ref);
  --frame_;
}

// Compares objects and not references, so any undeleted local to the object is enough.
bool VM::has_live_local(const Obj *o) const {
  for (const auto &ref : refs_)
    if (ref.kind == RefKind::local && !ref.deleted && ref.obj == o) return true;
  return false;
}

int VM::live_globals() const {
  int n = 0;
  // The condition adds 1 or 0. Comparing the number before and after a call shows global
  // references left behind.
  for (const auto &ref : refs_) n += ref.kind == RefKind::global && !ref.deleted;
  return n;
}

jstring VM::str(const std::string &text) {
  auto *s = make<StringObj>();
  s->cls = class_named("java/lang/String");
  s->text = text;
  // The makers of test objects answer argument references, so what a test builds does not show up
  // as locals of the native code.
  return static_cast<jstring>(argument(s));
}

jlongArray VM::longs(const std::vector<jlong> &items) {
  auto *a = make<LongArrayObj>();
  a->cls = class_named("[J");
  a->items = items;
  return static_cast<jlongArray>(argument(a));
}

jintArray VM::ints(const std::vector<jint> &items) {
  auto *a = make<IntArrayObj>();
  a->cls = class_named("[I");
  a->items = items;
  return static_cast<jintArray>(argument(a));
}

jobjectArray VM::strings(const std::vector<std::optional<std::string>> &items) {
  auto *a = make<ObjectArrayObj>();
  a->cls = class_named("[Ljava/lang/String;");
  // An empty optional becomes a null element. The array keeps the string objects; the references
  // that str makes for them are not stored in it.
  for (const auto &item : items) a->items.push_back(item ? deref(str(*item), "strings") : nullptr);
  return static_cast<jobjectArray>(argument(a));
}

// The function given here runs when native code calls "callback" on the object. It receives the
// VM, so it can raise an exception as Java code would.
jobject VM::allsat_callback(std::function<void(VM &, const std::vector<jlong> &)> on_model) {
  auto *o = make<ScriptedObj>();
  o->cls = class_named("ContractTest$AllSatModel");
  o->on_model = std::move(on_model);
  return argument(o);
}

jobject VM::termination_callback(std::function<jboolean(VM &)> answer) {
  auto *o = make<ScriptedObj>();
  o->cls = class_named("ContractTest$Termination");
  o->on_should_terminate = std::move(answer);
  return argument(o);
}

jobject VM::wrapper(jobject terms, jobject names) {
  auto *o = make<ScriptedObj>();
  o->cls = class_named(kWrapperClass);
  // Both arguments may be null, which gives an object whose fields exist and hold null;
  // GetObjectField accepts that without a violation.
  o->fields["terms"] = deref(terms, "wrapper");
  o->fields["names"] = deref(names, "wrapper");
  return argument(o);
}

jobject VM::plain_object(const std::string &class_name) {
  auto *o = make<ScriptedObj>();
  o->cls = class_named(class_name);
  // An unknown name is defined on the spot without interfaces, so the object is an instance of
  // just its own class and java/lang/Object.
  if (o->cls == nullptr) o->cls = define(class_name);
  return argument(o);
}

jclass VM::api_class() { return static_cast<jclass>(argument(class_named(kApi))); }

std::vector<jlong> VM::longs_of(jobject array) {
  auto *a = dynamic_cast<LongArrayObj *>(deref(array, "longs_of"));
  // Null or an object of another type gives an empty vector, which looks the same as an empty
  // array.
  return a ? a->items : std::vector<jlong>{};
}

std::vector<jint> VM::ints_of(jobject array) {
  auto *a = dynamic_cast<IntArrayObj *>(deref(array, "ints_of"));
  return a ? a->items : std::vector<jint>{};
}

std::string VM::text_of(jobject string) {
  auto *s = dynamic_cast<StringObj *>(deref(string, "text_of"));
  return s ? s->text : std::string("(not a string)");
}

std::vector<std::optional<std::string>> VM::strings_of(jobject array) {
  std::vector<std::optional<std::string>> out;
  auto *a = dynamic_cast<ObjectArrayObj *>(deref(array, "strings_of"));
  if (a == nullptr) return out;
  for (Obj *o : a->items) {
    auto *s = dynamic_cast<StringObj *>(o);
    // A null element, or one that is not a string, becomes an empty optional, so the positions
    // still match those of the array.
    out.push_back(s ? std::optional<std::string>(s->text) : std::nullopt);
  }
  return out;
}

std::string VM::pending_class() const { return pending_ ? pending_->cls->name : ""; }
std::string VM::pending_message() const { return pending_ ? pending_->message : ""; }

void VM::clear_pending() {
  // Records the exception before it is forgotten. With nothing pending the call leaves no entry,
  // so cleared_ lists real exceptions only.
  if (pending_) cleared_.push_back({pending_->cls->name, pending_->message, "ExceptionClear"});
  pending_ = nullptr;
}

// Built from the object and not from the reference, so two references to one object give the same
// text.
std::string VM::id(jobject ref) { return hex(deref(ref, "id")); }

jthrowable VM::pending_ref() {
  // Each call makes one more local reference to the same exception; with none pending it makes
  // none.
  return pending_ ? static_cast<jthrowable>(local(pending_)) : nullptr;
}

// Makes the exception pending and records it in thrown_ with the function that raised it. One
// already pending is reported and then replaced, as only one can be pending at a time.
void VM::throw_new(const std::string &cls, const std::string &message, const std::string &by) {
  if (pending_) {
    violation(by + " raised " + cls + " (\"" + message + "\") on top of pending " +
              pending_->cls->name + " (\"" + pending_->message + "\")");
  }
  Class *c = class_named(cls);
  // A class not known yet is defined here, so a test may script any exception name.
  if (c == nullptr) c = define(cls);
  auto *t = make<ThrowableObj>();
  t->cls = c;
  t->message = message;
  pending_ = t;
  thrown_.push_back({cls, message, by});
}

void VM::raise(const std::string &cls, const std::string &message) {
  // Lets test callbacks throw. The recorded origin sets these apart from exceptions raised by JNI
  // functions.
  throw_new(cls, message, "Java code");
}

void VM::fail(const std::string &fn, int nth, const std::string &exception_class,
              const std::string &message) {
  // nth counts calls of fn from 1, and 0 means every call. reset_log clears the counts but keeps
  // the scripts, so after a reset the counting starts again and the same script can strike once
  // more.
  failures_[fn].push_back({nth, exception_class, message});
}

// Only looks and uses nothing up, so asking twice within one call gives the same answer. A script
// with nth 2 matches when enter has counted 2, and not at 1 or 3. When several scripts match, the
// one added first wins.
bool VM::take_failure(const char *fn, std::string *cls, std::string *message) {
  auto it = failures_.find(fn);
  if (it == failures_.end()) return false;
  int n = counts_[fn];
  for (auto &f : it->second) {
    if (f.nth == 0 || f.nth == n) {
      if (cls) *cls = f.cls;
      if (message) *message = f.message;
      return true;
    }
  }
  return false;
}

void VM::raise_failure(const char *fn, const std::string &default_class) {
  std::string cls, message;
  take_failure(fn, &cls, &message);
  // Whatever the script leaves empty is filled in, so a test may name just the function and the
  // call number.
  if (cls.empty()) cls = default_class;
  if (message.empty()) message = std::string("scripted failure of ") + fn;
  throw_new(cls, message, fn);
}

// Logs and counts the call, then checks it against the pending exception. A function outside the
// permitted set is reported but still runs.
void VM::enter(const char *fn, const std::string &arg) {
  calls_.push_back({fn, arg});
  ++counts_[fn];
  // The position 0 makes rfind a prefix test. Calls on the JavaVM are exempt, since the rule about
  // pending exceptions concerns functions of the JNIEnv.
  if (pending_ && !kAllowedWhilePending.count(fn) && std::string(fn).rfind("JavaVM.", 0) != 0) {
    violation(std::string(fn) + " called with " + pending_->cls->name + " (\"" + pending_->message +
              "\") pending");
  }
}

void VM::hold(const void *p, const std::string &what) { held_[p] = what; }

// True means the pointer was held and the caller may now read or free it; false means it must
// leave it alone. A wrong label is reported but still ends the hold, so the buffer is not reported
// a second time as unreleased.
bool VM::release(const void *p, const std::string &what) {
  auto it = held_.find(p);
  if (it == held_.end()) {
    violation("released what is not held: " + what);
    return false;
  }
  if (it->second != what) {
    violation("released " + it->second + " as " + what);
  }
  held_.erase(it);
  return true;
}

std::vector<std::string> VM::held() const {
  std::vector<std::string> out;
  for (const auto &[p, what] : held_) out.push_back(what);
  return out;
}

// Looks at the class and its direct interfaces, no deeper. For "ContractTest$AllSatModel" the name
// "callback" is found through its interface.
Method *VM::method(Class *cls, const std::string &name, const std::string &sig) {
  for (auto &m : methods_) {
    if (m.name != name || m.sig != sig) continue;
    if (m.owner == cls) return &m;
    for (Class *i : cls->interfaces)
      if (m.owner == i) return &m;
  }
  return nullptr;
}

Field *VM::field(Class *cls, const std::string &name, const std::string &sig) {
  for (auto &f : fields_)
    if (f.owner == cls && f.name == name && f.sig == sig) return &f;
  return nullptr;
}

bool VM::is_instance(Obj *o, Class *c) const {
  // Any object counts as java/lang/Object although no class here lists it as a parent. Beyond that
  // only the class itself and its direct interfaces match.
  if (o->cls == c || c->name == "java/lang/Object") return true;
  for (Class *i : o->cls->interfaces)
    if (i == c) return true;
  return false;
}

jint VM::jvm_get_env(void **penv) {
  if (!attached_) {
    *penv = nullptr;
    return JNI_EDETACHED;
  }
  *penv = env();
  return JNI_OK;
}

// Runs a Java method for all six Call entries by calling the function the test attached to the
// object. A boolean answer goes out through bool_result, and the returned object is null on every
// path.
jobject VM::call_object_method(jobject obj, jmethodID mid, std::vector<jvalue> args, char kind,
                               jboolean *bool_result, const char *fn) {
  auto *m = reinterpret_cast<Method *>(mid);
  enter(fn, m ? m->name : "(null method)");
  Obj *o = deref(obj, fn);
  if (o == nullptr || m == nullptr) {
    violation(std::string(fn) + ": null object or method");
    return nullptr;
  }
  // Checked before any dispatch, so a method ID taken from one interface cannot be used on an
  // object of another.
  if (!is_instance(o, m->owner)) {
    violation(std::string(fn) + ": " + o->cls->name + " has no method " + m->name);
    return nullptr;
  }
  // The return type ends the signature, so "()Z" gives 'Z'. A mismatch is reported and the method
  // still runs.
  char ret = m->sig.back();
  if (ret != kind) violation(std::string(fn) + " used for a method returning " + ret);
  auto *s = dynamic_cast<ScriptedObj *>(o);
  if (s == nullptr) return nullptr;
  if (m->name == "callback") {
    auto *a = dynamic_cast<LongArrayObj *>(deref(args.at(0).l, fn));
    if (a == nullptr) violation(std::string(fn) + ": callback given no long[]");
    // Keeps the array object itself, as the callback gets just a copy of its items.
    last_model_array_ = a;
    // The test's function may raise an exception, which is then still pending when the native code
    // gets control back.
    if (s->on_model) s->on_model(*this, a ? a->items : std::vector<jlong>{});
  } else if (m->name == "shouldTerminate") {
    // Without an attached function the answer is JNI_FALSE. bool_result is null when a void entry
    // was used, hence the test before writing.
    jboolean r = s->on_should_terminate ? s->on_should_terminate(*this) : JNI_FALSE;
    if (bool_result) *bool_result = r;
  }
  return nullptr;
}

std::vector<std::string> VM::call_names() const {
  std::vector<std::string> out;
  for (const auto &c : calls_) out.push_back(c.name);
  return out;
}

std::vector<Call> VM::calls_named(const std::string &fn) const {
  std::vector<Call> out;
  for (const auto &c : calls_)
    if (c.name == fn) out.push_back(c);
  return out;
}

std::string VM::log() const {
  std::string out;
  for (const auto &c : calls_)
    out += "  " + c.name + (c.arg.empty() ? "" : " [" + c.arg + "]") + "\n";
  return out;
}

// Starts a new native call on the same VM. Objects, references, held buffers and scripted failures
// are kept, so leaks from earlier calls still show. The pending exception is dropped without an
// entry in cleared_.
void VM::reset_log() {
  pending_ = nullptr;  // Java enters a native method with no exception pending
  calls_.clear();
  counts_.clear();
  violations_.clear();
  thrown_.clear();
  cleared_.clear();
  // Starts from the locals still live and not from zero: with 3 left over, the next one makes the
  // peak 4.
  max_live_locals_ = live_locals();
}

}  // namespace sj
