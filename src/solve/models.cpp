// Models and model iterators.
#include "quiltbind/signatures.h"

namespace qb::shape {

// The next assignment of an iterator, written into element 0 of two caller arrays: the
// value first, then the term, each only while no exception is pending.
template <auto Target, class Checks, class... K>
jint model_iterator_next::run(JNIEnv *jni, jlong iterator, jlongArray terms_out,
                              jlongArray values_out) noexcept {
  return boundary(jni, jint{0}, [&] {
    params<K...> p(jni, iterator, terms_out, values_out);
    msat_term term{nullptr};
    msat_term value{nullptr};
    const int status = Target(param<0>(p).arg(), &term, &value);
    const jlong value_slot = to_jlong(value);
    if (!jni->ExceptionCheck()) jni->SetLongArrayRegion(values_out, 0, 1, &value_slot);
    const jlong term_slot = to_jlong(term);
    if (!jni->ExceptionCheck()) jni->SetLongArrayRegion(terms_out, 0, 1, &term_slot);
    return static_cast<jint>(status);
  });
}

}  // namespace qb::shape

QB_EXPORTS_SOLVE_MODELS(QB_DEFINE_EXPORT)
