// The floor of the benchmarks: what a JNI call and the array conversions cost with nothing
// behind them. Each sequence mirrors what a bridge export has to do at the least, so the gap
// between an export and this floor is the bridge's own overhead.
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Filled once, so that "new array out" copies from native memory as an export would.
std::vector<jlong> out_source;

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_org_tamo_1vek_velo_1zan_bench_Floor_empty(JNIEnv *, jclass) {}

// The sequence the exports use for an array argument: GetArrayLength + malloc +
// GetLongArrayElements + copy + ReleaseLongArrayElements(mode 0) + free. The barrier keeps the
// compiler from dropping a copy nobody reads; the answer is the last element copied, so the caller
// can see the copy reached the end.
JNIEXPORT jlong JNICALL Java_org_tamo_1vek_velo_1zan_bench_Floor_elementsIn(JNIEnv *env, jclass,
                                                                            jlongArray array) {
  const jsize n = env->GetArrayLength(array);
  auto *copy = static_cast<jlong *>(std::malloc(sizeof(jlong) * (n > 0 ? n : 1)));
  if (copy == nullptr) return -1;
  jlong *elements = env->GetLongArrayElements(array, nullptr);
  if (elements == nullptr) {
    std::free(copy);
    return -1;
  }
  std::memcpy(copy, elements, sizeof(jlong) * n);
  env->ReleaseLongArrayElements(array, elements, 0);
  asm volatile("" : : "r"(copy) : "memory");
  const jlong last = n > 0 ? copy[n - 1] : 0;
  std::free(copy);
  return last;
}

// The true floor of an array argument: GetArrayLength + malloc + GetLongArrayRegion (one copy
// straight into native memory, no pinning, no release) + free.
JNIEXPORT jlong JNICALL Java_org_tamo_1vek_velo_1zan_bench_Floor_regionIn(JNIEnv *env, jclass,
                                                                          jlongArray array) {
  const jsize n = env->GetArrayLength(array);
  auto *copy = static_cast<jlong *>(std::malloc(sizeof(jlong) * (n > 0 ? n : 1)));
  if (copy == nullptr) return -1;
  env->GetLongArrayRegion(array, 0, n, copy);
  asm volatile("" : : "r"(copy) : "memory");
  const jlong last = n > 0 ? copy[n - 1] : 0;
  std::free(copy);
  return last;
}

// NewLongArray + SetLongArrayRegion from native memory holding 0, 1, 2, ...
JNIEXPORT jlongArray JNICALL Java_org_tamo_1vek_velo_1zan_bench_Floor_newArrayOut(JNIEnv *env,
                                                                                  jclass, jint n) {
  if (n < 0) return nullptr;
  if (out_source.size() < static_cast<std::size_t>(n)) {
    const std::size_t old = out_source.size();
    out_source.resize(n);
    for (std::size_t i = old; i < out_source.size(); ++i) out_source[i] = static_cast<jlong>(i);
  }
  jlongArray result = env->NewLongArray(n);
  if (result == nullptr) return nullptr;
  env->SetLongArrayRegion(result, 0, n, out_source.data());
  return result;
}

}  // extern "C"
