// The scripted JVM must see the misuse it is there to report; each row makes one mistake.
#include <gtest/gtest.h>

#include <functional>

#include "scripted_jni.h"

namespace {

struct Misuse {
  // The label is both the printed form of the row and the name of its test, so it must be unique
  // and use only letters, digits and underscores.
  const char *label;
  std::function<void(sj::VM &, JNIEnv *)> act;
  const char *violation;  // a part of the violation text; null: none may be reported
  std::size_t held;       // what is still held afterwards
};

// GoogleTest finds this through argument-dependent lookup and prints the label instead of the raw
// bytes of the row.
void PrintTo(const Misuse &m, std::ostream *os) { *os << m.label; }

class ScriptedVm : public ::testing::TestWithParam<Misuse> {};

TEST_P(ScriptedVm, ReportsTheMistake) {
  const Misuse &m = GetParam();
  // Each row gets its own VM, so a violation or a pending exception cannot reach the next row.
  sj::VM vm;
  m.act(vm, vm.env());
  // The violations are joined so that the expected text may be in any of them; other reports
  // beside it do not fail the row.
  std::string all;
  for (const auto &v : vm.violations()) all += v + "\n";
  if (m.violation == nullptr) {
    EXPECT_TRUE(vm.violations().empty()) << all;
  } else {
    EXPECT_NE(all.find(m.violation), std::string::npos) << "reported:\n" << all;
  }
  // Checked on every row, because a leak shows here and not as a violation: StringNeverReleased
  // reports nothing and holds 1.
  EXPECT_EQ(vm.held().size(), m.held);
}

jclass iae(JNIEnv *e) { return e->FindClass("java/lang/IllegalArgumentException"); }

const Misuse kMisuses[] = {
    {"CallWhilePending",
     [](sj::VM &vm, JNIEnv *e) {
       e->ThrowNew(iae(e), "first");
       e->GetArrayLength(vm.longs({1}));
     },
     "GetArrayLength called with java/lang/IllegalArgumentException (\"first\") pending", 0},
    {"ReleaseWhilePendingIsAllowed",
     [](sj::VM &vm, JNIEnv *e) {
       jstring s = vm.str("x");
       const char *c = e->GetStringUTFChars(s, nullptr);
       jclass cls = iae(e);
       e->ThrowNew(cls, "first");
       // JNI permits releases and DeleteLocalRef while an exception is pending, so neither call
       // may be reported.
       e->ReleaseStringUTFChars(s, c);
       e->DeleteLocalRef(cls);
     },
     nullptr, 0},
    {"ThrowOnTopOfPending",
     [](sj::VM &, JNIEnv *e) {
       // The class is looked up before the first throw, as FindClass under a pending exception
       // would be a second mistake.
       jclass cls = iae(e);
       e->ThrowNew(cls, "first");
       e->ThrowNew(cls, "second");
     },
     "raised java/lang/IllegalArgumentException (\"second\") on top of pending", 0},
    {"StringNeverReleased",
     [](sj::VM &vm, JNIEnv *e) { e->GetStringUTFChars(vm.str("kept"), nullptr); }, nullptr, 1},
    {"StringReleasedTwice",
     [](sj::VM &vm, JNIEnv *e) {
       jstring s = vm.str("x");
       const char *c = e->GetStringUTFChars(s, nullptr);
       e->ReleaseStringUTFChars(s, c);
       e->ReleaseStringUTFChars(s, c);
     },
     "released what is not held", 0},
    {"ElementsReleasedOnAnotherArray",
     [](sj::VM &vm, JNIEnv *e) {
       jlongArray a = vm.longs({1}), b = vm.longs({2});
       jlong *p = e->GetLongArrayElements(a, nullptr);
       // The pointer came from a but is returned for b. The mismatch is reported, and the row
       // still expects nothing to be held afterwards.
       e->ReleaseLongArrayElements(b, p, 0);
     },
     "as long[] elements", 0},
    {"LocalUsedAfterDelete",
     [](sj::VM &, JNIEnv *e) {
       jclass cls = iae(e);
       e->DeleteLocalRef(cls);
       e->ThrowNew(cls, "late");
     },
     "used after it was deleted", 0},
    {"UnexpectedFunction", [](sj::VM &, JNIEnv *e) { e->MonitorEnter(nullptr); },
     "unexpected JNI call MonitorEnter", 0},
    {"NullArrayLength", [](sj::VM &, JNIEnv *e) { e->GetArrayLength(nullptr); },
     "GetArrayLength of null", 0},
    {"ScriptedFailureAnswersNullWithItsException",
     [](sj::VM &vm, JNIEnv *e) {
       // The script counts calls: the first NewLongArray succeeds and the second answers null with
       // its exception pending.
       vm.fail("NewLongArray", 2);
       EXPECT_NE(e->NewLongArray(1), nullptr);
       EXPECT_EQ(e->NewLongArray(1), nullptr);
       EXPECT_EQ(vm.pending_class(), "java/lang/OutOfMemoryError");
       e->ExceptionClear();
     },
     nullptr, 0},
    {"RegionOutOfRange",
     [](sj::VM &vm, JNIEnv *e) {
       jlong v = 1;
       // Index 0 is already outside an empty array. This raises a Java exception and is not a
       // violation.
       e->SetLongArrayRegion(vm.longs({}), 0, 1, &v);
       EXPECT_EQ(vm.pending_class(), "java/lang/ArrayIndexOutOfBoundsException");
       e->ExceptionClear();
     },
     nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Misuses, ScriptedVm, ::testing::ValuesIn(kMisuses),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ScriptedVmRefs, LocalReferencesAreCountedUntilDeleted) {
  sj::VM vm;
  JNIEnv *e = vm.env();
  jlongArray a = e->NewLongArray(2);
  jclass c = iae(e);
  EXPECT_EQ(vm.live_locals(), 2);
  e->DeleteLocalRef(a);
  EXPECT_EQ(vm.live_locals(), 1);
  e->PushLocalFrame(4);
  // The two arrays made inside the frame bring the count from 1 to 3, and PopLocalFrame drops
  // both, back to 1.
  e->NewLongArray(1);
  e->NewLongArray(1);
  EXPECT_EQ(vm.live_locals(), 3);
  e->PopLocalFrame(nullptr);
  EXPECT_EQ(vm.live_locals(), 1);
  e->DeleteLocalRef(c);
  EXPECT_EQ(vm.live_locals(), 0);
  // The maximum is a high-water mark, so it stays at 3 after the live count has fallen to 0.
  EXPECT_EQ(vm.max_live_locals(), 3);
  EXPECT_TRUE(vm.violations().empty());
}

}  // namespace
