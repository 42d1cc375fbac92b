// The Java surface of quiltbind, one line per native method of Mathsat5NativeApi.
//
//   X(java name, JNI symbol suffix, shape, MathSAT target, (extra checks), parameter kinds...)
//
// The exports, the contract tests and the Java signature list are all expanded from these
// tables, so a method exists in every one of them or in none. The symbol suffix is the Java
// name with '_' written as "_1"; a compile-time check holds each line to that rule.
#pragma once

// Opens the life cycle the later tables rely on: a config is created, options are set on it, and
// an environment is built from it, so an option has to be set before msat_create_env. The empty ()
// keeps the checks position filled when a line has none, so the kinds after it don't shift. The
// symbol rule turns msat_create_env into msat_1create_1env. Text shapes follow ownership: MathSAT
// wants msat_get_version's string released by the caller, while the version id stays with the
// library. A // comment on a line ending in a backslash would swallow the rest of the table.
#define QB_EXPORTS_ENV(X) \
  X(msat_create_config, msat_1create_1config, handle_fixed, msat_create_config, ()) \
  X(msat_destroy_config, msat_1destroy_1config, call, msat_destroy_config, (), cfg) \
  X(msat_create_env, msat_1create_1env, handle_fixed, msat_create_env, (), cfg) \
  X(msat_create_shared_env, msat_1create_1shared_1env, handle_fixed, msat_create_shared_env, (), cfg, env) \
  X(msat_destroy_env, msat_1destroy_1env, call, qb::destroy_env, (), env) \
  X(msat_set_option, msat_1set_1option, value, msat_set_option, (), cfg, str, str) \
  X(msat_last_error_message, msat_1last_1error_1message, error_text, msat_last_error_message, (), env) \
  X(msat_get_version, msat_1get_1version, text_owned, msat_get_version, ()) \
  X(msat_get_version_id, msat_1get_1version_1id, text_kept, msat_get_version_id, ())

// Several MathSAT type predicates also return details through out pointers: msat_is_bv_type a
// width, msat_is_array_type the index and element types. The plain yes/no lines therefore go
// through the qb:: *_only wrappers, which fit the (env, type) kinds, while the *_query shapes call
// the MathSAT predicate itself and deliver one of its outputs. Numbers in a check are zero-based
// positions among the kinds: in msat_get_function_type, count_within<2,1> pairs the size at 2 with
// the types at 1. The check sits in parentheses because its comma would otherwise split it into
// two macro arguments.
#define QB_EXPORTS_TYPES(X) \
  X(msat_get_bool_type, msat_1get_1bool_1type, handle_le, msat_get_bool_type, (), env) \
  X(msat_get_rational_type, msat_1get_1rational_1type, handle_le, msat_get_rational_type, (), env) \
  X(msat_get_integer_type, msat_1get_1integer_1type, handle_le, msat_get_integer_type, (), env) \
  X(msat_get_fp_roundingmode_type, msat_1get_1fp_1roundingmode_1type, handle_le, msat_get_fp_roundingmode_type, (), env) \
  X(msat_get_bv_type, msat_1get_1bv_1type, handle_le, msat_get_bv_type, (), env, size) \
  X(msat_get_fp_type, msat_1get_1fp_1type, handle_le, msat_get_fp_type, (), env, size, size) \
  X(msat_get_simple_type, msat_1get_1simple_1type, handle_le, msat_get_simple_type, (), env, str) \
  X(msat_get_array_type, msat_1get_1array_1type, handle_le, msat_get_array_type, (), env, type, type) \
  X(msat_get_function_type, msat_1get_1function_1type, handle_le, msat_get_function_type, (count_within<2,1>), env, types, size, type) \
  X(msat_get_enum_type, msat_1get_1enum_1type, handle_le, msat_get_enum_type, (count_within<2,3>), env, str, size, names) \
  X(msat_is_bool_type, msat_1is_1bool_1type, value, msat_is_bool_type, (), env, type) \
  X(msat_is_rational_type, msat_1is_1rational_1type, value, msat_is_rational_type, (), env, type) \
  X(msat_is_integer_type, msat_1is_1integer_1type, value, msat_is_integer_type, (), env, type) \
  X(msat_is_fp_roundingmode_type, msat_1is_1fp_1roundingmode_1type, value, msat_is_fp_roundingmode_type, (), env, type) \
  X(msat_is_bv_type, msat_1is_1bv_1type, value, qb::is_bv_type_only, (), env, type) \
  X(msat_is_array_type, msat_1is_1array_1type, value, qb::is_array_type_only, (), env, type) \
  X(msat_is_fp_type, msat_1is_1fp_1type, value, qb::is_fp_type_only, (), env, type) \
  X(msat_is_enum_type, msat_1is_1enum_1type, value, qb::is_enum_type_only, (), env, type) \
  X(msat_get_bv_type_size, msat_1get_1bv_1type_1size, bv_width_query, msat_is_bv_type, (), env, type) \
  X(msat_get_array_index_type, msat_1get_1array_1index_1type, array_index_query, msat_is_array_type, (), env, type) \
  X(msat_get_array_element_type, msat_1get_1array_1element_1type, array_element_query, msat_is_array_type, (), env, type) \
  X(msat_get_fp_type_exp_width, msat_1get_1fp_1type_1exp_1width, fp_exp_width_query, msat_is_fp_type, (), env, type) \
  X(msat_get_fp_type_mant_width, msat_1get_1fp_1type_1mant_1width, fp_mant_width_query, msat_is_fp_type, (), env, type) \
  X(msat_get_enum_constants, msat_1get_1enum_1constants, enum_constants_query, msat_is_enum_type, (), env, type) \
  X(msat_type_equals, msat_1type_1equals, value, msat_type_equals, (), type, type) \
  X(msat_type_repr, msat_1type_1repr, text_owned, msat_type_repr, (), type)

// handle_le stands on lines whose first kind is env, handle_fixed on those that start from another
// object, here a term or a decl; keep that split when adding a line, since a decl alone gives no
// environment to ask for an error message. The type passed to msat_declare_function decides how
// the symbol is used later: a function type leads to msat_make_uf, a plain type to
// msat_make_constant. For a decl of arity 2 the valid argument positions of msat_decl_get_arg_type
// are 0 and 1.
#define QB_EXPORTS_DECLS(X) \
  X(msat_declare_function, msat_1declare_1function, handle_le, msat_declare_function, (), env, str, type) \
  X(msat_find_decl, msat_1find_1decl, handle_le, msat_find_decl, (), env, str) \
  X(msat_term_get_decl, msat_1term_1get_1decl, handle_fixed, msat_term_get_decl, (), term) \
  X(msat_decl_get_tag, msat_1decl_1get_1tag, value, msat_decl_get_tag, (), env, decl) \
  X(msat_decl_id, msat_1decl_1id, value, msat_decl_id, (), decl) \
  X(msat_decl_get_arity, msat_1decl_1get_1arity, value, msat_decl_get_arity, (), decl) \
  X(msat_decl_get_arg_type, msat_1decl_1get_1arg_1type, handle_fixed, msat_decl_get_arg_type, (), decl, size) \
  X(msat_decl_get_return_type, msat_1decl_1get_1return_1type, handle_fixed, msat_decl_get_return_type, (), decl) \
  X(msat_decl_get_name, msat_1decl_1get_1name, text_owned, msat_decl_get_name, (), decl) \
  X(msat_decl_repr, msat_1decl_1repr, text_owned, msat_decl_repr, (), decl)

// The kinds follow the C parameter order, and operands of one kind can be swapped without a
// compile error, which matters for leq, divide, pow and the condition-first ite. There is no
// subtraction or strict comparison here: a caller writes a - b as a + (-1)*b, and a < b as not (b
// <= a). msat_make_int_number takes a 32-bit int, so 2147483648 has to go through msat_make_number
// as text. The modulus has a kind of its own because MathSAT takes it as a GMP integer; with
// modulus 3, the terms 7 and 1 are congruent since 7 - 1 is divisible by 3.
#define QB_EXPORTS_TERMS_CORE(X) \
  X(msat_make_true, msat_1make_1true, handle_le, msat_make_true, (), env) \
  X(msat_make_false, msat_1make_1false, handle_le, msat_make_false, (), env) \
  X(msat_make_pi, msat_1make_1pi, handle_le, msat_make_pi, (), env) \
  X(msat_make_not, msat_1make_1not, handle_le, msat_make_not, (), env, term) \
  X(msat_make_floor, msat_1make_1floor, handle_le, msat_make_floor, (), env, term) \
  X(msat_make_exp, msat_1make_1exp, handle_le, msat_make_exp, (), env, term) \
  X(msat_make_sin, msat_1make_1sin, handle_le, msat_make_sin, (), env, term) \
  X(msat_make_log, msat_1make_1log, handle_le, msat_make_log, (), env, term) \
  X(msat_make_asin, msat_1make_1asin, handle_le, msat_make_asin, (), env, term) \
  X(msat_make_iff, msat_1make_1iff, handle_le, msat_make_iff, (), env, term, term) \
  X(msat_make_or, msat_1make_1or, handle_le, msat_make_or, (), env, term, term) \
  X(msat_make_and, msat_1make_1and, handle_le, msat_make_and, (), env, term, term) \
  X(msat_make_equal, msat_1make_1equal, handle_le, msat_make_equal, (), env, term, term) \
  X(msat_make_eq, msat_1make_1eq, handle_le, msat_make_eq, (), env, term, term) \
  X(msat_make_leq, msat_1make_1leq, handle_le, msat_make_leq, (), env, term, term) \
  X(msat_make_plus, msat_1make_1plus, handle_le, msat_make_plus, (), env, term, term) \
  X(msat_make_times, msat_1make_1times, handle_le, msat_make_times, (), env, term, term) \
  X(msat_make_divide, msat_1make_1divide, handle_le, msat_make_divide, (), env, term, term) \
  X(msat_make_pow, msat_1make_1pow, handle_le, msat_make_pow, (), env, term, term) \
  X(msat_make_term_ite, msat_1make_1term_1ite, handle_le, msat_make_term_ite, (), env, term, term, term) \
  X(msat_make_constant, msat_1make_1constant, handle_le, msat_make_constant, (), env, decl) \
  X(msat_make_int_number, msat_1make_1int_1number, handle_le, msat_make_int_number, (), env, i32) \
  X(msat_make_number, msat_1make_1number, handle_le, msat_make_number, (), env, str) \
  X(msat_make_int_modular_congruence, msat_1make_1int_1modular_1congruence, handle_le, msat_make_int_modular_congruence, (), env, modulus, term, term)

// A size means different things from line to line, so check the C signature before reordering.
// msat_make_bv_number takes the width and then the base of the digits; extract takes the high bit
// and then the low one, so 7 and 4 give 4 bits; zext and sext take the number of bits to add, so
// 24 on an 8-bit term gives 32; rol and ror take a distance. Signedness lies in the operation and
// not in the term: the 8-bit value 0xFF is 255 to int_from_ubv and -1 to int_from_sbv, and it is
// below 1 for slt but not for ult. comp yields a one-bit vector, not a Boolean.
#define QB_EXPORTS_TERMS_BV(X) \
  X(msat_make_int_to_bv, msat_1make_1int_1to_1bv, handle_le, msat_make_int_to_bv, (), env, size, term) \
  X(msat_make_int_from_ubv, msat_1make_1int_1from_1ubv, handle_le, msat_make_int_from_ubv, (), env, term) \
  X(msat_make_int_from_sbv, msat_1make_1int_1from_1sbv, handle_le, msat_make_int_from_sbv, (), env, term) \
  X(msat_make_bv_number, msat_1make_1bv_1number, handle_le, msat_make_bv_number, (), env, str, size, size) \
  X(msat_make_bv_int_number, msat_1make_1bv_1int_1number, handle_le, msat_make_bv_int_number, (), env, i32, size) \
  X(msat_make_bv_concat, msat_1make_1bv_1concat, handle_le, msat_make_bv_concat, (), env, term, term) \
  X(msat_make_bv_extract, msat_1make_1bv_1extract, handle_le, msat_make_bv_extract, (), env, size, size, term) \
  X(msat_make_bv_or, msat_1make_1bv_1or, handle_le, msat_make_bv_or, (), env, term, term) \
  X(msat_make_bv_xor, msat_1make_1bv_1xor, handle_le, msat_make_bv_xor, (), env, term, term) \
  X(msat_make_bv_and, msat_1make_1bv_1and, handle_le, msat_make_bv_and, (), env, term, term) \
  X(msat_make_bv_not, msat_1make_1bv_1not, handle_le, msat_make_bv_not, (), env, term) \
  X(msat_make_bv_lshl, msat_1make_1bv_1lshl, handle_le, msat_make_bv_lshl, (), env, term, term) \
  X(msat_make_bv_lshr, msat_1make_1bv_1lshr, handle_le, msat_make_bv_lshr, (), env, term, term) \
  X(msat_make_bv_ashr, msat_1make_1bv_1ashr, handle_le, msat_make_bv_ashr, (), env, term, term) \
  X(msat_make_bv_zext, msat_1make_1bv_1zext, handle_le, msat_make_bv_zext, (), env, size, term) \
  X(msat_make_bv_sext, msat_1make_1bv_1sext, handle_le, msat_make_bv_sext, (), env, size, term) \
  X(msat_make_bv_plus, msat_1make_1bv_1plus, handle_le, msat_make_bv_plus, (), env, term, term) \
  X(msat_make_bv_minus, msat_1make_1bv_1minus, handle_le, msat_make_bv_minus, (), env, term, term) \
  X(msat_make_bv_neg, msat_1make_1bv_1neg, handle_le, msat_make_bv_neg, (), env, term) \
  X(msat_make_bv_times, msat_1make_1bv_1times, handle_le, msat_make_bv_times, (), env, term, term) \
  X(msat_make_bv_udiv, msat_1make_1bv_1udiv, handle_le, msat_make_bv_udiv, (), env, term, term) \
  X(msat_make_bv_urem, msat_1make_1bv_1urem, handle_le, msat_make_bv_urem, (), env, term, term) \
  X(msat_make_bv_sdiv, msat_1make_1bv_1sdiv, handle_le, msat_make_bv_sdiv, (), env, term, term) \
  X(msat_make_bv_srem, msat_1make_1bv_1srem, handle_le, msat_make_bv_srem, (), env, term, term) \
  X(msat_make_bv_ult, msat_1make_1bv_1ult, handle_le, msat_make_bv_ult, (), env, term, term) \
  X(msat_make_bv_uleq, msat_1make_1bv_1uleq, handle_le, msat_make_bv_uleq, (), env, term, term) \
  X(msat_make_bv_slt, msat_1make_1bv_1slt, handle_le, msat_make_bv_slt, (), env, term, term) \
  X(msat_make_bv_sleq, msat_1make_1bv_1sleq, handle_le, msat_make_bv_sleq, (), env, term, term) \
  X(msat_make_bv_rol, msat_1make_1bv_1rol, handle_le, msat_make_bv_rol, (), env, size, term) \
  X(msat_make_bv_ror, msat_1make_1bv_1ror, handle_le, msat_make_bv_ror, (), env, size, term) \
  X(msat_make_bv_comp, msat_1make_1bv_1comp, handle_le, msat_make_bv_comp, (), env, term, term)

// Where two sizes stand together they are the exponent width and then the mantissa width, the
// latter without the hidden bit: single precision is 8 and 23, and msat_make_fp_as_ieeebv then
// gives 1 + 8 + 23 = 32 bits. A rounding mode is passed as an ordinary term, so nothing in the
// kinds tells it from an operand; it comes before the operands in plus, sqrt, cast and the to/from
// bit-vector conversions, but last in msat_make_fp_rat_number. msat_make_fp_equal follows IEEE
// comparison, where NaN differs from itself and -0 equals +0, unlike msat_make_equal.
#define QB_EXPORTS_TERMS_FP(X) \
  X(msat_make_fp_roundingmode_nearest_even, msat_1make_1fp_1roundingmode_1nearest_1even, handle_le, msat_make_fp_roundingmode_nearest_even, (), env) \
  X(msat_make_fp_roundingmode_zero, msat_1make_1fp_1roundingmode_1zero, handle_le, msat_make_fp_roundingmode_zero, (), env) \
  X(msat_make_fp_roundingmode_plus_inf, msat_1make_1fp_1roundingmode_1plus_1inf, handle_le, msat_make_fp_roundingmode_plus_inf, (), env) \
  X(msat_make_fp_roundingmode_minus_inf, msat_1make_1fp_1roundingmode_1minus_1inf, handle_le, msat_make_fp_roundingmode_minus_inf, (), env) \
  X(msat_make_fp_plus_inf, msat_1make_1fp_1plus_1inf, handle_le, msat_make_fp_plus_inf, (), env, size, size) \
  X(msat_make_fp_minus_inf, msat_1make_1fp_1minus_1inf, handle_le, msat_make_fp_minus_inf, (), env, size, size) \
  X(msat_make_fp_nan, msat_1make_1fp_1nan, handle_le, msat_make_fp_nan, (), env, size, size) \
  X(msat_make_fp_rat_number, msat_1make_1fp_1rat_1number, handle_le, msat_make_fp_rat_number, (), env, str, size, size, term) \
  X(msat_make_fp_bits_number, msat_1make_1fp_1bits_1number, handle_le, msat_make_fp_bits_number, (), env, str, size, size) \
  X(msat_make_fp_equal, msat_1make_1fp_1equal, handle_le, msat_make_fp_equal, (), env, term, term) \
  X(msat_make_fp_lt, msat_1make_1fp_1lt, handle_le, msat_make_fp_lt, (), env, term, term) \
  X(msat_make_fp_leq, msat_1make_1fp_1leq, handle_le, msat_make_fp_leq, (), env, term, term) \
  X(msat_make_fp_neg, msat_1make_1fp_1neg, handle_le, msat_make_fp_neg, (), env, term) \
  X(msat_make_fp_abs, msat_1make_1fp_1abs, handle_le, msat_make_fp_abs, (), env, term) \
  X(msat_make_fp_max, msat_1make_1fp_1max, handle_le, msat_make_fp_max, (), env, term, term) \
  X(msat_make_fp_min, msat_1make_1fp_1min, handle_le, msat_make_fp_min, (), env, term, term) \
  X(msat_make_fp_plus, msat_1make_1fp_1plus, handle_le, msat_make_fp_plus, (), env, term, term, term) \
  X(msat_make_fp_minus, msat_1make_1fp_1minus, handle_le, msat_make_fp_minus, (), env, term, term, term) \
  X(msat_make_fp_times, msat_1make_1fp_1times, handle_le, msat_make_fp_times, (), env, term, term, term) \
  X(msat_make_fp_div, msat_1make_1fp_1div, handle_le, msat_make_fp_div, (), env, term, term, term) \
  X(msat_make_fp_sqrt, msat_1make_1fp_1sqrt, handle_le, msat_make_fp_sqrt, (), env, term, term) \
  X(msat_make_fp_round_to_int, msat_1make_1fp_1round_1to_1int, handle_le, msat_make_fp_round_to_int, (), env, term, term) \
  X(msat_make_fp_cast, msat_1make_1fp_1cast, handle_le, msat_make_fp_cast, (), env, size, size, term, term) \
  X(msat_make_fp_to_sbv, msat_1make_1fp_1to_1sbv, handle_le, msat_make_fp_to_sbv, (), env, size, term, term) \
  X(msat_make_fp_to_ubv, msat_1make_1fp_1to_1ubv, handle_le, msat_make_fp_to_ubv, (), env, size, term, term) \
  X(msat_make_fp_from_sbv, msat_1make_1fp_1from_1sbv, handle_le, msat_make_fp_from_sbv, (), env, size, size, term, term) \
  X(msat_make_fp_from_ubv, msat_1make_1fp_1from_1ubv, handle_le, msat_make_fp_from_ubv, (), env, size, size, term, term) \
  X(msat_make_fp_as_ieeebv, msat_1make_1fp_1as_1ieeebv, handle_le, msat_make_fp_as_ieeebv, (), env, term) \
  X(msat_make_fp_from_ieeebv, msat_1make_1fp_1from_1ieeebv, handle_le, msat_make_fp_from_ieeebv, (), env, size, size, term) \
  X(msat_make_fp_isnan, msat_1make_1fp_1isnan, handle_le, msat_make_fp_isnan, (), env, term) \
  X(msat_make_fp_isinf, msat_1make_1fp_1isinf, handle_le, msat_make_fp_isinf, (), env, term) \
  X(msat_make_fp_iszero, msat_1make_1fp_1iszero, handle_le, msat_make_fp_iszero, (), env, term) \
  X(msat_make_fp_issubnormal, msat_1make_1fp_1issubnormal, handle_le, msat_make_fp_issubnormal, (), env, term) \
  X(msat_make_fp_isnormal, msat_1make_1fp_1isnormal, handle_le, msat_make_fp_isnormal, (), env, term) \
  X(msat_make_fp_isneg, msat_1make_1fp_1isneg, handle_le, msat_make_fp_isneg, (), env, term) \
  X(msat_make_fp_ispos, msat_1make_1fp_1ispos, handle_le, msat_make_fp_ispos, (), env, term)

// msat_make_uf and msat_make_term receive no length: MathSAT reads as many arguments as the
// declaration's arity. covers_arity<1,2> therefore ties the decl at position 1 to the term array
// at position 2; with a decl of arity 2, an array of one term would be read past its end.
// msat_make_array_const takes the type of the whole array, not of its elements. The quantifiers
// take the variable first and the body second, the variable coming from msat_make_variable. In
// msat_make_copy_from the first env receives the copy and the last one is where the term lives
// now.
#define QB_EXPORTS_TERMS_GENERIC(X) \
  X(msat_make_array_read, msat_1make_1array_1read, handle_le, msat_make_array_read, (), env, term, term) \
  X(msat_make_array_write, msat_1make_1array_1write, handle_le, msat_make_array_write, (), env, term, term, term) \
  X(msat_make_array_const, msat_1make_1array_1const, handle_le, msat_make_array_const, (), env, type, term) \
  X(msat_make_uf, msat_1make_1uf, handle_le, msat_make_uf, (covers_arity<1,2>), env, decl, terms) \
  X(msat_make_term, msat_1make_1term, handle_le, msat_make_term, (covers_arity<1,2>), env, decl, terms) \
  X(msat_make_variable, msat_1make_1variable, handle_le, msat_make_variable, (), env, str, type) \
  X(msat_make_forall, msat_1make_1forall, handle_le, msat_make_forall, (), env, term, term) \
  X(msat_make_exists, msat_1make_1exists, handle_le, msat_make_exists, (), env, term, term) \
  X(msat_make_copy_from, msat_1make_1copy_1from, handle_le, msat_make_copy_from, (), env, term, env)

// These work on the term alone, without an environment, which is why the two handle lines use
// handle_fixed and not handle_le. Walking a term means reading its arity n and then asking
// msat_term_get_arg for positions 0 to n - 1; a constant has arity 0 and so no valid position.
// Terms are shared inside an environment, so a walk that remembers msat_term_id values visits a
// repeated subterm once.
#define QB_EXPORTS_INSPECT_STRUCTURE(X) \
  X(msat_term_id, msat_1term_1id, value, msat_term_id, (), term) \
  X(msat_term_arity, msat_1term_1arity, value, msat_term_arity, (), term) \
  X(msat_term_get_arg, msat_1term_1get_1arg, handle_fixed, msat_term_get_arg, (), term, size) \
  X(msat_term_get_type, msat_1term_1get_1type, handle_fixed, msat_term_get_type, (), term) \
  X(msat_term_repr, msat_1term_1repr, text_owned, msat_term_repr, (), term)

// Five MathSAT predicates also report numbers through out pointers: bv_extract its two bit
// positions, and zext, sext, rol and ror their amount. Those lines point at qb:: *_only wrappers,
// which fit the (env, term) kinds; naming the MathSAT function directly would leave its extra
// parameters unfilled. The table is not a mirror of the make tables: to_sbv and to_ubv share
// msat_term_is_fp_to_bv, and fp sqrt, abs, max and min have no line. Such terms can be told apart
// through msat_term_get_decl followed by msat_decl_get_tag.
#define QB_EXPORTS_INSPECT_PREDICATES(X) \
  X(msat_term_is_true, msat_1term_1is_1true, value, msat_term_is_true, (), env, term) \
  X(msat_term_is_false, msat_1term_1is_1false, value, msat_term_is_false, (), env, term) \
  X(msat_term_is_boolean_constant, msat_1term_1is_1boolean_1constant, value, msat_term_is_boolean_constant, (), env, term) \
  X(msat_term_is_atom, msat_1term_1is_1atom, value, msat_term_is_atom, (), env, term) \
  X(msat_term_is_number, msat_1term_1is_1number, value, msat_term_is_number, (), env, term) \
  X(msat_term_is_and, msat_1term_1is_1and, value, msat_term_is_and, (), env, term) \
  X(msat_term_is_or, msat_1term_1is_1or, value, msat_term_is_or, (), env, term) \
  X(msat_term_is_not, msat_1term_1is_1not, value, msat_term_is_not, (), env, term) \
  X(msat_term_is_iff, msat_1term_1is_1iff, value, msat_term_is_iff, (), env, term) \
  X(msat_term_is_term_ite, msat_1term_1is_1term_1ite, value, msat_term_is_term_ite, (), env, term) \
  X(msat_term_is_constant, msat_1term_1is_1constant, value, msat_term_is_constant, (), env, term) \
  X(msat_term_is_uf, msat_1term_1is_1uf, value, msat_term_is_uf, (), env, term) \
  X(msat_term_is_equal, msat_1term_1is_1equal, value, msat_term_is_equal, (), env, term) \
  X(msat_term_is_leq, msat_1term_1is_1leq, value, msat_term_is_leq, (), env, term) \
  X(msat_term_is_plus, msat_1term_1is_1plus, value, msat_term_is_plus, (), env, term) \
  X(msat_term_is_times, msat_1term_1is_1times, value, msat_term_is_times, (), env, term) \
  X(msat_term_is_divide, msat_1term_1is_1divide, value, msat_term_is_divide, (), env, term) \
  X(msat_term_is_floor, msat_1term_1is_1floor, value, msat_term_is_floor, (), env, term) \
  X(msat_term_is_pi, msat_1term_1is_1pi, value, msat_term_is_pi, (), env, term) \
  X(msat_term_is_exp, msat_1term_1is_1exp, value, msat_term_is_exp, (), env, term) \
  X(msat_term_is_sin, msat_1term_1is_1sin, value, msat_term_is_sin, (), env, term) \
  X(msat_term_is_log, msat_1term_1is_1log, value, msat_term_is_log, (), env, term) \
  X(msat_term_is_pow, msat_1term_1is_1pow, value, msat_term_is_pow, (), env, term) \
  X(msat_term_is_asin, msat_1term_1is_1asin, value, msat_term_is_asin, (), env, term) \
  X(msat_term_is_array_read, msat_1term_1is_1array_1read, value, msat_term_is_array_read, (), env, term) \
  X(msat_term_is_array_write, msat_1term_1is_1array_1write, value, msat_term_is_array_write, (), env, term) \
  X(msat_term_is_array_const, msat_1term_1is_1array_1const, value, msat_term_is_array_const, (), env, term) \
  X(msat_term_is_int_to_bv, msat_1term_1is_1int_1to_1bv, value, msat_term_is_int_to_bv, (), env, term) \
  X(msat_term_is_int_from_ubv, msat_1term_1is_1int_1from_1ubv, value, msat_term_is_int_from_ubv, (), env, term) \
  X(msat_term_is_int_from_sbv, msat_1term_1is_1int_1from_1sbv, value, msat_term_is_int_from_sbv, (), env, term) \
  X(msat_term_is_quantifier, msat_1term_1is_1quantifier, value, msat_term_is_quantifier, (), env, term) \
  X(msat_term_is_forall, msat_1term_1is_1forall, value, msat_term_is_forall, (), env, term) \
  X(msat_term_is_exists, msat_1term_1is_1exists, value, msat_term_is_exists, (), env, term) \
  X(msat_term_is_variable, msat_1term_1is_1variable, value, msat_term_is_variable, (), env, term) \
  X(msat_term_is_bv_concat, msat_1term_1is_1bv_1concat, value, msat_term_is_bv_concat, (), env, term) \
  X(msat_term_is_bv_extract, msat_1term_1is_1bv_1extract, value, qb::term_is_bv_extract_only, (), env, term) \
  X(msat_term_is_bv_or, msat_1term_1is_1bv_1or, value, msat_term_is_bv_or, (), env, term) \
  X(msat_term_is_bv_xor, msat_1term_1is_1bv_1xor, value, msat_term_is_bv_xor, (), env, term) \
  X(msat_term_is_bv_and, msat_1term_1is_1bv_1and, value, msat_term_is_bv_and, (), env, term) \
  X(msat_term_is_bv_not, msat_1term_1is_1bv_1not, value, msat_term_is_bv_not, (), env, term) \
  X(msat_term_is_bv_plus, msat_1term_1is_1bv_1plus, value, msat_term_is_bv_plus, (), env, term) \
  X(msat_term_is_bv_minus, msat_1term_1is_1bv_1minus, value, msat_term_is_bv_minus, (), env, term) \
  X(msat_term_is_bv_times, msat_1term_1is_1bv_1times, value, msat_term_is_bv_times, (), env, term) \
  X(msat_term_is_bv_neg, msat_1term_1is_1bv_1neg, value, msat_term_is_bv_neg, (), env, term) \
  X(msat_term_is_bv_udiv, msat_1term_1is_1bv_1udiv, value, msat_term_is_bv_udiv, (), env, term) \
  X(msat_term_is_bv_urem, msat_1term_1is_1bv_1urem, value, msat_term_is_bv_urem, (), env, term) \
  X(msat_term_is_bv_sdiv, msat_1term_1is_1bv_1sdiv, value, msat_term_is_bv_sdiv, (), env, term) \
  X(msat_term_is_bv_srem, msat_1term_1is_1bv_1srem, value, msat_term_is_bv_srem, (), env, term) \
  X(msat_term_is_bv_ult, msat_1term_1is_1bv_1ult, value, msat_term_is_bv_ult, (), env, term) \
  X(msat_term_is_bv_uleq, msat_1term_1is_1bv_1uleq, value, msat_term_is_bv_uleq, (), env, term) \
  X(msat_term_is_bv_slt, msat_1term_1is_1bv_1slt, value, msat_term_is_bv_slt, (), env, term) \
  X(msat_term_is_bv_sleq, msat_1term_1is_1bv_1sleq, value, msat_term_is_bv_sleq, (), env, term) \
  X(msat_term_is_bv_lshl, msat_1term_1is_1bv_1lshl, value, msat_term_is_bv_lshl, (), env, term) \
  X(msat_term_is_bv_lshr, msat_1term_1is_1bv_1lshr, value, msat_term_is_bv_lshr, (), env, term) \
  X(msat_term_is_bv_ashr, msat_1term_1is_1bv_1ashr, value, msat_term_is_bv_ashr, (), env, term) \
  X(msat_term_is_bv_zext, msat_1term_1is_1bv_1zext, value, qb::term_is_bv_zext_only, (), env, term) \
  X(msat_term_is_bv_sext, msat_1term_1is_1bv_1sext, value, qb::term_is_bv_sext_only, (), env, term) \
  X(msat_term_is_bv_rol, msat_1term_1is_1bv_1rol, value, qb::term_is_bv_rol_only, (), env, term) \
  X(msat_term_is_bv_ror, msat_1term_1is_1bv_1ror, value, qb::term_is_bv_ror_only, (), env, term) \
  X(msat_term_is_bv_comp, msat_1term_1is_1bv_1comp, value, msat_term_is_bv_comp, (), env, term) \
  X(msat_term_is_fp_equal, msat_1term_1is_1fp_1equal, value, msat_term_is_fp_equal, (), env, term) \
  X(msat_term_is_fp_lt, msat_1term_1is_1fp_1lt, value, msat_term_is_fp_lt, (), env, term) \
  X(msat_term_is_fp_leq, msat_1term_1is_1fp_1leq, value, msat_term_is_fp_leq, (), env, term) \
  X(msat_term_is_fp_neg, msat_1term_1is_1fp_1neg, value, msat_term_is_fp_neg, (), env, term) \
  X(msat_term_is_fp_plus, msat_1term_1is_1fp_1plus, value, msat_term_is_fp_plus, (), env, term) \
  X(msat_term_is_fp_minus, msat_1term_1is_1fp_1minus, value, msat_term_is_fp_minus, (), env, term) \
  X(msat_term_is_fp_times, msat_1term_1is_1fp_1times, value, msat_term_is_fp_times, (), env, term) \
  X(msat_term_is_fp_div, msat_1term_1is_1fp_1div, value, msat_term_is_fp_div, (), env, term) \
  X(msat_term_is_fp_cast, msat_1term_1is_1fp_1cast, value, msat_term_is_fp_cast, (), env, term) \
  X(msat_term_is_fp_to_bv, msat_1term_1is_1fp_1to_1bv, value, msat_term_is_fp_to_bv, (), env, term) \
  X(msat_term_is_fp_isnan, msat_1term_1is_1fp_1isnan, value, msat_term_is_fp_isnan, (), env, term) \
  X(msat_term_is_fp_isinf, msat_1term_1is_1fp_1isinf, value, msat_term_is_fp_isinf, (), env, term) \
  X(msat_term_is_fp_iszero, msat_1term_1is_1fp_1iszero, value, msat_term_is_fp_iszero, (), env, term) \
  X(msat_term_is_fp_issubnormal, msat_1term_1is_1fp_1issubnormal, value, msat_term_is_fp_issubnormal, (), env, term) \
  X(msat_term_is_fp_roundingmode_nearest_even, msat_1term_1is_1fp_1roundingmode_1nearest_1even, value, msat_term_is_fp_roundingmode_nearest_even, (), env, term) \
  X(msat_term_is_fp_roundingmode_zero, msat_1term_1is_1fp_1roundingmode_1zero, value, msat_term_is_fp_roundingmode_zero, (), env, term) \
  X(msat_term_is_fp_roundingmode_plus_inf, msat_1term_1is_1fp_1roundingmode_1plus_1inf, value, msat_term_is_fp_roundingmode_plus_inf, (), env, term) \
  X(msat_term_is_fp_roundingmode_minus_inf, msat_1term_1is_1fp_1roundingmode_1minus_1inf, value, msat_term_is_fp_roundingmode_minus_inf, (), env, term) \
  X(msat_term_is_fp_from_sbv, msat_1term_1is_1fp_1from_1sbv, value, msat_term_is_fp_from_sbv, (), env, term) \
  X(msat_term_is_fp_from_ubv, msat_1term_1is_1fp_1from_1ubv, value, msat_term_is_fp_from_ubv, (), env, term) \
  X(msat_term_is_fp_as_ieeebv, msat_1term_1is_1fp_1as_1ieeebv, value, msat_term_is_fp_as_ieeebv, (), env, term) \
  X(msat_term_is_fp_from_ieeebv, msat_1term_1is_1fp_1from_1ieeebv, value, msat_term_is_fp_from_ieeebv, (), env, term)

// push, pop and assert return 0 for success and are given the status shape, but the solve calls
// return a result in which 0 means unsatisfiable, 1 satisfiable and -1 unknown, so they must stay
// value: as a status, an unsat answer would be mistaken for plain success. Pop undoes the
// assertions made since the latest push. Assumptions have to be Boolean constants or their
// negations, and the size at 2 counts the terms at 1. msat_get_asserted_formulas hands its length
// back through a pointer in C; term_array deals with that, so the kinds list env alone.
#define QB_EXPORTS_SOLVE_STACK(X) \
  X(msat_push_backtrack_point, msat_1push_1backtrack_1point, status, msat_push_backtrack_point, (), env) \
  X(msat_pop_backtrack_point, msat_1pop_1backtrack_1point, status, msat_pop_backtrack_point, (), env) \
  X(msat_num_backtrack_points, msat_1num_1backtrack_1points, count64, msat_num_backtrack_points, (), env) \
  X(msat_reset_env, msat_1reset_1env, call, msat_reset_env, (), env) \
  X(msat_assert_formula, msat_1assert_1formula, status, msat_assert_formula, (), env, term) \
  X(msat_solve, msat_1solve, value, msat_solve, (), env) \
  X(msat_solve_with_assumptions, msat_1solve_1with_1assumptions, value, msat_solve_with_assumptions, (count_within<2,1>), env, terms, size) \
  X(msat_get_asserted_formulas, msat_1get_1asserted_1formulas, term_array, msat_get_asserted_formulas, (), env)

// Enumerates models over the given important terms, at most 2 * 2 = 4 for two Boolean ones. The C
// function takes a function pointer and a user pointer at the end, and the single allsat_cb kind
// stands for both, matching all_sat_callback_trampoline and its user_data. The callbacks run while
// msat_all_sat is still on the stack, so what user_data points to has to live just as long as the
// call.
#define QB_EXPORTS_SOLVE_ALL_SAT(X) \
  X(msat_all_sat, msat_1all_1sat, all_sat, msat_all_sat, (count_within<2,1>), env, terms, size, allsat_cb)

// Unlike all-sat, a registration outlives the call that makes it, so the record behind user_data
// must stay alive while the environment may still call it. Setting ties a termination_record to
// the env, and freeing takes that record back as callback_record. MathSAT has no function for the
// second step, hence qb::no_target: the shape does the work. Either order of teardown is provided
// for: if the record goes first it is unregistered from its env, and if the env goes first,
// qb::destroy_env makes the record forget it. A nonzero return from the callback asks the search
// to stop.
#define QB_EXPORTS_SOLVE_TERMINATION(X) \
  X(msat_set_termination_callback, msat_1set_1termination_1callback, set_termination, msat_set_termination_callback, (), env, termination_cb) \
  X(msat_free_termination_callback, msat_1free_1termination_1callback, free_termination, qb::no_target, (), callback_record)

// Values can be read from the environment after a satisfiable check, or from a model object made
// by msat_get_model. Models and iterators are separate objects with their own destroy lines, and
// freeing an iterator does not free the model it came from. The two ways to make an iterator
// differ in shape because one starts from an env and the other from a model.
// msat_model_iterator_next fills two outputs, the term and then its value, so both are out_terms;
// call it after has_next has returned nonzero, as there is no pair left to deliver otherwise.
#define QB_EXPORTS_SOLVE_MODELS(X) \
  X(msat_get_model_value, msat_1get_1model_1value, handle_le, msat_get_model_value, (), env, term) \
  X(msat_get_model, msat_1get_1model, handle_le, msat_get_model, (), env) \
  X(msat_destroy_model, msat_1destroy_1model, call, msat_destroy_model, (), model) \
  X(msat_model_eval, msat_1model_1eval, handle_fixed, msat_model_eval, (), model, term) \
  X(msat_model_create_iterator, msat_1model_1create_1iterator, handle_fixed, msat_model_create_iterator, (), model) \
  X(msat_create_model_iterator, msat_1create_1model_1iterator, handle_le, msat_create_model_iterator, (), env) \
  X(msat_model_iterator_has_next, msat_1model_1iterator_1has_1next, value, msat_model_iterator_has_next, (), iter) \
  X(msat_model_iterator_next, msat_1model_1iterator_1next, model_iterator_next, msat_model_iterator_next, (), iter, out_terms, out_terms) \
  X(msat_destroy_model_iterator, msat_1destroy_1model_1iterator, call, msat_destroy_model_iterator, (), iter)

// These read what the last check left behind, so they belong right after it and before the
// assertions change. msat_get_unsat_core needs an unsat result and core generation switched on in
// the config before the environment was made; msat_get_unsat_assumptions answers for
// msat_solve_with_assumptions and returns a subset of what was passed there. The array lines have
// no size kind, since MathSAT reports the length through a pointer. The statistics string is
// text_owned because MathSAT leaves its release to the caller.
#define QB_EXPORTS_SOLVE_CORES(X) \
  X(msat_get_unsat_core, msat_1get_1unsat_1core, term_array, msat_get_unsat_core, (), env) \
  X(msat_get_unsat_assumptions, msat_1get_1unsat_1assumptions, term_array, msat_get_unsat_assumptions, (), env) \
  X(msat_get_theory_lemmas, msat_1get_1theory_1lemmas, term_array, msat_get_theory_lemmas, (), env) \
  X(msat_get_search_stats, msat_1get_1search_1stats, text_owned, msat_get_search_stats, (), env)

// The order of calls matters: create a group, make it current with msat_set_itp_group, then
// assert, as a formula joins the group that is current at that moment. msat_create_itp_group is
// value because its int is the new group's id, while msat_set_itp_group returns a status. After an
// unsat result, msat_get_interpolant takes the ids forming the A side: with x <= 0 in group g1 and
// x >= 1 in g2, passing [g1] asks for a formula implied by x <= 0 and inconsistent with x >= 1.
// The size at 2 counts the ids at 1.
#define QB_EXPORTS_SOLVE_INTERPOLATION(X) \
  X(msat_create_itp_group, msat_1create_1itp_1group, value, msat_create_itp_group, (), env) \
  X(msat_set_itp_group, msat_1set_1itp_1group, status, msat_set_itp_group, (), env, i32) \
  X(msat_get_interpolant, msat_1get_1interpolant, handle_le, msat_get_interpolant, (count_within<2,1>), env, ints, size)

// The manager comes from the environment after an unsat result and owns the proofs reached through
// it, so msat_destroy_proof_manager has to come last; proof handles still held by Java are dead
// after it. Children are numbered from 0 to arity - 1. A child may be a term instead of a further
// step, so test msat_proof_is_term before msat_proof_get_term. The name is text_kept because
// MathSAT keeps ownership of it, unlike the text_owned strings of decls and terms.
#define QB_EXPORTS_SOLVE_PROOFS(X) \
  X(msat_get_proof_manager, msat_1get_1proof_1manager, handle_le, msat_get_proof_manager, (), env) \
  X(msat_get_proof, msat_1get_1proof, handle_fixed, msat_get_proof, (), pmgr) \
  X(msat_proof_get_arity, msat_1proof_1get_1arity, value, msat_proof_get_arity, (), proof) \
  X(msat_proof_get_child, msat_1proof_1get_1child, handle_fixed, msat_proof_get_child, (), proof, size) \
  X(msat_proof_get_name, msat_1proof_1get_1name, text_kept, msat_proof_get_name, (), proof) \
  X(msat_proof_is_term, msat_1proof_1is_1term, value, msat_proof_is_term, (), proof) \
  X(msat_proof_get_term, msat_1proof_1get_1term, handle_fixed, msat_proof_get_term, (), proof) \
  X(msat_proof_id, msat_1proof_1id, value, msat_proof_id, (), proof) \
  X(msat_destroy_proof_manager, msat_1destroy_1proof_1manager, call, msat_destroy_proof_manager, (), pmgr)

// The place of the count differs, and the check numbers differ with it. In the first two lines the
// array is at 2 and its count at 3, giving count_within<3,2>. msat_apply_substitution has the
// count at 2, ahead of two parallel arrays at 3 and 4, the terms to replace and their
// replacements, and entry i of one goes with entry i of the other. One count governs both reads,
// so it needs two checks: with a count of 3, arrays of 3 and 2 terms must not pass.
#define QB_EXPORTS_SOLVE_TRANSFORM(X) \
  X(msat_simplify, msat_1simplify, handle_le, msat_simplify, (count_within<3,2>), env, term, terms, size) \
  X(msat_existentially_quantify, msat_1existentially_1quantify, handle_le, msat_existentially_quantify, (count_within<3,2>), env, term, terms, size) \
  X(msat_apply_substitution, msat_1apply_1substitution, handle_le, msat_apply_substitution, (count_within<2,3>, count_within<2,4>), env, term, size, terms, terms)

// Reading turns text into a term of the given environment without asserting it;
// msat_assert_formula is a separate step. msat_to_smtlib2 writes a script with the declarations it
// needs, whereas msat_to_smtlib2_term writes the bare term, which can't be read back unless its
// symbols are declared. In msat_to_smtlib2_ext the string is the logic name and the int is a flag
// for using defines.
#define QB_EXPORTS_TEXT_SMTLIB(X) \
  X(msat_from_string, msat_1from_1string, handle_le, msat_from_string, (), env, str) \
  X(msat_from_smtlib1, msat_1from_1smtlib1, handle_le, msat_from_smtlib1, (), env, str) \
  X(msat_from_smtlib2, msat_1from_1smtlib2, handle_le, msat_from_smtlib2, (), env, str) \
  X(msat_to_smtlib1, msat_1to_1smtlib1, text_le, msat_to_smtlib1, (), env, term) \
  X(msat_to_smtlib2, msat_1to_1smtlib2, text_le, msat_to_smtlib2, (), env, term) \
  X(msat_to_smtlib2_term, msat_1to_1smtlib2_1term, text_le, msat_to_smtlib2_term, (), env, term) \
  X(msat_to_smtlib2_ext, msat_1to_1smtlib2_1ext, text_le, msat_to_smtlib2_ext, (), env, term, str, i32)

// Here names and terms travel as parallel lists, name i belonging to term i. In C the reader
// returns a count and two arrays through pointers, and the writer takes a count and two arrays.
// The named_list_from shape and the single named_list kind cover those, so neither line shows a
// size or needs a count check.
#define QB_EXPORTS_TEXT_NAMED(X) \
  X(msat_named_list_from_smtlib2, msat_1named_1list_1from_1smtlib2, named_list_from, msat_named_list_from_smtlib2, (), env, str) \
  X(msat_named_list_to_smtlib2, msat_1named_1list_1to_1smtlib2, named_list_to, msat_named_list_to_smtlib2, (), env, named_list)

// Joins the 19 tables by handing the same X to them in turn, so one macro definition is applied to
// every line of every group. A new table has to be listed here as well, or whatever expands
// QB_ALL_EXPORTS will not see its methods. The last entry has no backslash; when adding one after
// it, give the old last line a backslash, or the macro ends too early.
#define QB_ALL_EXPORTS(X) \
  QB_EXPORTS_ENV(X) \
  QB_EXPORTS_TYPES(X) \
  QB_EXPORTS_DECLS(X) \
  QB_EXPORTS_TERMS_CORE(X) \
  QB_EXPORTS_TERMS_BV(X) \
  QB_EXPORTS_TERMS_FP(X) \
  QB_EXPORTS_TERMS_GENERIC(X) \
  QB_EXPORTS_INSPECT_STRUCTURE(X) \
  QB_EXPORTS_INSPECT_PREDICATES(X) \
  QB_EXPORTS_SOLVE_STACK(X) \
  QB_EXPORTS_SOLVE_ALL_SAT(X) \
  QB_EXPORTS_SOLVE_TERMINATION(X) \
  QB_EXPORTS_SOLVE_MODELS(X) \
  QB_EXPORTS_SOLVE_CORES(X) \
  QB_EXPORTS_SOLVE_INTERPOLATION(X) \
  QB_EXPORTS_SOLVE_PROOFS(X) \
  QB_EXPORTS_SOLVE_TRANSFORM(X) \
  QB_EXPORTS_TEXT_SMTLIB(X) \
  QB_EXPORTS_TEXT_NAMED(X)
