// JNI signatures of the exports, expanded from the tables in exports.h: the C type of each
// parameter kind and shape result, the symbol of each Java method, and one prototype per
// export (so that a definition that strays from its table line does not compile).
#pragma once

#include <jni.h>

#include "quiltbind/exports.h"

// Parameter kinds: handles (jlong, tested for 0 in their turn), Java ints taken as sizes or
// as 32-bit integers, strings, arrays and objects.
#define QB_JNI_cfg jlong
#define QB_JNI_env jlong
#define QB_JNI_type jlong
#define QB_JNI_decl jlong
#define QB_JNI_term jlong
#define QB_JNI_model jlong
#define QB_JNI_iter jlong
#define QB_JNI_pmgr jlong
#define QB_JNI_proof jlong
#define QB_JNI_callback_record jlong
#define QB_JNI_size jint
#define QB_JNI_i32 jint
#define QB_JNI_str jstring
#define QB_JNI_modulus jstring
#define QB_JNI_terms jlongArray
#define QB_JNI_types jlongArray
#define QB_JNI_out_terms jlongArray
#define QB_JNI_ints jintArray
#define QB_JNI_names jobjectArray
#define QB_JNI_allsat_cb jobject
#define QB_JNI_termination_cb jobject
#define QB_JNI_named_list jobject

// Shape results.
#define QB_JNI_RESULT_handle_le jlong
#define QB_JNI_RESULT_handle_fixed jlong
#define QB_JNI_RESULT_value jint
#define QB_JNI_RESULT_count64 jlong
#define QB_JNI_RESULT_status void
#define QB_JNI_RESULT_call void
#define QB_JNI_RESULT_text_owned jstring
#define QB_JNI_RESULT_text_kept jstring
#define QB_JNI_RESULT_text_le jstring
#define QB_JNI_RESULT_error_text jstring
#define QB_JNI_RESULT_term_array jlongArray
#define QB_JNI_RESULT_bv_width_query jint
#define QB_JNI_RESULT_array_index_query jlong
#define QB_JNI_RESULT_array_element_query jlong
#define QB_JNI_RESULT_fp_exp_width_query jint
#define QB_JNI_RESULT_fp_mant_width_query jint
#define QB_JNI_RESULT_enum_constants_query jlongArray
#define QB_JNI_RESULT_model_iterator_next jint
#define QB_JNI_RESULT_all_sat jint
#define QB_JNI_RESULT_set_termination jlong
#define QB_JNI_RESULT_free_termination void
#define QB_JNI_RESULT_named_list_from jobject
#define QB_JNI_RESULT_named_list_to jstring

#define QB_JNI_RESULT(shape) QB_JNI_RESULT_##shape
#define QB_SYMBOL(mangled) Java_org_tamo_1vek_velo_1zan_solvers_mathsat5_Mathsat5NativeApi_##mangled

// Applies M(index, kind) to each parameter kind, joined by commas (up to eight parameters).
#define QB_EACH(M, ...) __VA_OPT__(QB_EACH_1(M, __VA_ARGS__))
#define QB_EACH_1(M, k, ...) M(0, k) __VA_OPT__(, QB_EACH_2(M, __VA_ARGS__))
#define QB_EACH_2(M, k, ...) M(1, k) __VA_OPT__(, QB_EACH_3(M, __VA_ARGS__))
#define QB_EACH_3(M, k, ...) M(2, k) __VA_OPT__(, QB_EACH_4(M, __VA_ARGS__))
#define QB_EACH_4(M, k, ...) M(3, k) __VA_OPT__(, QB_EACH_5(M, __VA_ARGS__))
#define QB_EACH_5(M, k, ...) M(4, k) __VA_OPT__(, QB_EACH_6(M, __VA_ARGS__))
#define QB_EACH_6(M, k, ...) M(5, k) __VA_OPT__(, QB_EACH_7(M, __VA_ARGS__))
#define QB_EACH_7(M, k, ...) M(6, k) __VA_OPT__(, QB_EACH_8(M, __VA_ARGS__))
#define QB_EACH_8(M, k, ...) M(7, k) __VA_OPT__(, QB_EACH_TOO_MANY_PARAMETERS)

#define QB_PARAM_DECL(i, kind) QB_JNI_##kind a##i
#define QB_PARAM_NAME(i, kind) a##i
#define QB_PARAM_TYPE(i, kind) QB_JNI_##kind

// The parameter list of an export: the JNI environment, the class, then the Java parameters.
#define QB_PARAMS(...) JNIEnv *jni, jclass cls __VA_OPT__(, QB_EACH(QB_PARAM_DECL, __VA_ARGS__))

#define QB_DECLARE_EXPORT(name, mangled, shape, target, checks, ...) \
  extern "C" JNIEXPORT QB_JNI_RESULT(shape) JNICALL QB_SYMBOL(mangled)(QB_PARAMS(__VA_ARGS__));

QB_ALL_EXPORTS(QB_DECLARE_EXPORT)
