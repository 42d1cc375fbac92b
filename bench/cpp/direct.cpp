// The engine's calls made straight from Java with the floor's conversions around them
// (libqbdirect.so): the least any bridge has to do for them. Timed in the JVM beside the
// bridge, on the same environment and arrays, it leaves the bridge's own share as the
// difference, free of the engine's cost and of the process it runs in: per element for the
// array exports, per model for all-SAT (the models counted in C, none delivered to Java), per
// check for msat_solve.
#include <jni.h>

#include <cstdint>
#include <cstdlib>

#include "mathsat.h"

namespace {

// The handles of a long[], copied with one GetLongArrayRegion (null: no memory).
struct Region {
  jsize n;
  msat_term *items;
  Region(JNIEnv *jni, jlongArray array)
      : n(jni->GetArrayLength(array)),
        items(static_cast<msat_term *>(std::malloc(sizeof(msat_term) * (n > 0 ? n : 1)))) {
    static_assert(sizeof(msat_term) == sizeof(jlong));
    if (items != nullptr) jni->GetLongArrayRegion(array, 0, n, reinterpret_cast<jlong *>(items));
  }
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
  ~Region() { std::free(items); }
};

template <class H>
H handle(jlong v) {
  H h;
  h.repr = reinterpret_cast<void *>(static_cast<std::intptr_t>(v));
  return h;
}

// Counts the models of msat_all_sat and keeps no copy: the engine's enumeration alone.
int count_model(msat_term *, int, void *user_data) {
  ++*static_cast<long *>(user_data);
  return 1;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_org_tamo_1vek_velo_1zan_bench_Direct_solve(JNIEnv *, jclass,
                                                                       jlong env) {
  return msat_solve(handle<msat_env>(env));
}

JNIEXPORT jlong JNICALL Java_org_tamo_1vek_velo_1zan_bench_Direct_allSat(JNIEnv *jni, jclass,
                                                                         jlong env,
                                                                         jlongArray important) {
  Region in(jni, important);
  if (in.items == nullptr) return -2;
  long models = 0;
  const int answer = msat_all_sat(handle<msat_env>(env), in.items, in.n, count_model, &models);
  return answer < 0 ? answer : models;
}

JNIEXPORT jint JNICALL Java_org_tamo_1vek_velo_1zan_bench_Direct_solveWithAssumptions(
    JNIEnv *jni, jclass, jlong env, jlongArray assumptions) {
  Region in(jni, assumptions);
  if (in.items == nullptr) return -2;
  return msat_solve_with_assumptions(handle<msat_env>(env), in.items, in.n);
}

JNIEXPORT jlong JNICALL Java_org_tamo_1vek_velo_1zan_bench_Direct_makeTerm(JNIEnv *jni, jclass,
                                                                           jlong env, jlong decl,
                                                                           jlongArray args) {
  Region in(jni, args);
  if (in.items == nullptr) return 0;
  msat_term t = msat_make_term(handle<msat_env>(env), handle<msat_decl>(decl), in.items);
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(t.repr));
}

JNIEXPORT jlongArray JNICALL
Java_org_tamo_1vek_velo_1zan_bench_Direct_getAssertedFormulas(JNIEnv *jni, jclass, jlong env) {
  size_t n = 0;
  msat_term *fs = msat_get_asserted_formulas(handle<msat_env>(env), &n);
  if (fs == nullptr) return nullptr;
  jlongArray out = jni->NewLongArray(static_cast<jsize>(n));
  if (out != nullptr)
    jni->SetLongArrayRegion(out, 0, static_cast<jsize>(n), reinterpret_cast<const jlong *>(fs));
  msat_free(fs);
  return out;
}

}  // extern "C"
