/*
 * The MathSAT 5 C interface as quiltbind uses it.
 *
 * Every object is a one-pointer struct passed by value; a null pointer is the error value.
 * Sizes, widths, indices and counts are size_t. Texts and arrays handed to the caller are
 * released with msat_free; the texts of msat_last_error_message, msat_get_version_id and
 * msat_proof_get_name stay the library's.
 */
#ifndef MATHSAT_H_INCLUDED
#define MATHSAT_H_INCLUDED

#include <gmp.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
/* A library that defines these functions under this header exports them even when built with
   -fvisibility=hidden, because the attribute on a declaration carries over to the definition. */
#define MSAT_API __attribute__((visibility("default")))
#else
#define MSAT_API
#endif

/* Each use defines a struct type of its own, so the compiler refuses a msat_decl where a msat_term
   is expected; plain void pointers would mix without a word. Copying a handle copies just the
   pointer, so both copies name the same object and destroying it through one leaves the other
   dangling. */
#define MSAT_DECLARE_HANDLE(name) \
  typedef struct name {           \
    void *repr;                   \
  } name

/* Made by msat_create_config, filled by msat_set_option, read by msat_create_env and released by
   msat_destroy_config. */
MSAT_DECLARE_HANDLE(msat_config);
MSAT_DECLARE_HANDLE(msat_env);
MSAT_DECLARE_HANDLE(msat_type);
/* A symbol together with its type. It becomes a term through msat_make_constant when it takes no
   arguments, or through msat_make_uf when it does. */
MSAT_DECLARE_HANDLE(msat_decl);
MSAT_DECLARE_HANDLE(msat_term);
/* Models and their iterators have destroy functions of their own, unlike types, declarations and
   terms, for which this interface has none. */
MSAT_DECLARE_HANDLE(msat_model);
MSAT_DECLARE_HANDLE(msat_model_iterator);
MSAT_DECLARE_HANDLE(msat_proof_manager);
/* A node of a proof tree. It has no destroy function; the manager it was obtained from does. */
MSAT_DECLARE_HANDLE(msat_proof);

#undef MSAT_DECLARE_HANDLE

/* True when the handle is the error value. */
#define MSAT_ERROR_CONFIG(x) ((x).repr == NULL)
/* These tests expand to the same code, so using the macro of another handle kind still compiles;
   the name just tells the reader what is meant. The argument may be a call, as in
   MSAT_ERROR_ENV(msat_create_env(cfg)), and is evaluated once. */
#define MSAT_ERROR_ENV(x) ((x).repr == NULL)
#define MSAT_ERROR_TYPE(x) ((x).repr == NULL)
#define MSAT_ERROR_DECL(x) ((x).repr == NULL)
#define MSAT_ERROR_TERM(x) ((x).repr == NULL)
#define MSAT_ERROR_MODEL(x) ((x).repr == NULL)
#define MSAT_ERROR_MODEL_ITERATOR(x) ((x).repr == NULL)
#define MSAT_ERROR_PROOF_MANAGER(x) ((x).repr == NULL)
#define MSAT_ERROR_PROOF(x) ((x).repr == NULL)

/* Compare with the constants rather than testing for truth: MSAT_UNKNOWN is -1, so "if
   (msat_solve(e))" would take an undecided check for a satisfiable one. */
typedef enum msat_result { MSAT_UNKNOWN = -1, MSAT_UNSAT = 0, MSAT_SAT = 1 } msat_result;

/* The kind of symbol at the head of a term, as msat_decl_get_tag answers it. */
typedef enum msat_symbol_tag {
  MSAT_TAG_ERROR = -1,
  /* Numbering runs on implicitly from 0 here: MSAT_TAG_TRUE is 1, MSAT_TAG_AND 3, MSAT_TAG_EQ 12.
     The numbers are part of the binary interface, so a tag inserted or moved in the middle shifts
     every later one and makes callers misread the library's answers. */
  MSAT_TAG_UNKNOWN = 0, /* a declared (uninterpreted) symbol */
  MSAT_TAG_TRUE,
  MSAT_TAG_FALSE,
  MSAT_TAG_AND,
  MSAT_TAG_OR,
  MSAT_TAG_NOT,
  MSAT_TAG_IFF,
  MSAT_TAG_PLUS,
  MSAT_TAG_TIMES,
  MSAT_TAG_DIVIDE,
  MSAT_TAG_FLOOR,
  MSAT_TAG_LEQ,
  MSAT_TAG_EQ,
  MSAT_TAG_ITE,
  MSAT_TAG_INT_MOD_CONGR,
  MSAT_TAG_PI,
  MSAT_TAG_EXP,
  MSAT_TAG_SIN,
  MSAT_TAG_LOG,
  MSAT_TAG_POW,
  MSAT_TAG_ASIN,
  MSAT_TAG_FORALL,
  MSAT_TAG_EXISTS,
  MSAT_TAG_ARRAY_READ,
  MSAT_TAG_ARRAY_WRITE,
  MSAT_TAG_ARRAY_CONST,
  MSAT_TAG_INT_TO_BV,
  MSAT_TAG_INT_FROM_UBV,
  MSAT_TAG_INT_FROM_SBV,
  MSAT_TAG_BV_CONCAT,
  /* The tag does not tell which bits are taken; msat_term_is_bv_extract gives them. The same goes
     for the rotation and extension tags and their amounts. */
  MSAT_TAG_BV_EXTRACT,
  MSAT_TAG_BV_NOT,
  MSAT_TAG_BV_AND,
  MSAT_TAG_BV_OR,
  MSAT_TAG_BV_XOR,
  MSAT_TAG_BV_ULT,
  MSAT_TAG_BV_SLT,
  MSAT_TAG_BV_ULE,
  MSAT_TAG_BV_SLE,
  MSAT_TAG_BV_COMP,
  MSAT_TAG_BV_NEG,
  MSAT_TAG_BV_ADD,
  MSAT_TAG_BV_SUB,
  MSAT_TAG_BV_MUL,
  MSAT_TAG_BV_UDIV,
  MSAT_TAG_BV_SDIV,
  MSAT_TAG_BV_UREM,
  MSAT_TAG_BV_SREM,
  MSAT_TAG_BV_LSHL,
  MSAT_TAG_BV_LSHR,
  MSAT_TAG_BV_ASHR,
  MSAT_TAG_BV_ROL,
  MSAT_TAG_BV_ROR,
  MSAT_TAG_BV_ZEXT,
  MSAT_TAG_BV_SEXT,
  MSAT_TAG_FP_EQ,
  MSAT_TAG_FP_LT,
  MSAT_TAG_FP_LE,
  MSAT_TAG_FP_NEG,
  MSAT_TAG_FP_ABS,
  MSAT_TAG_FP_MIN,
  MSAT_TAG_FP_MAX,
  MSAT_TAG_FP_ADD,
  MSAT_TAG_FP_SUB,
  MSAT_TAG_FP_MUL,
  MSAT_TAG_FP_DIV,
  MSAT_TAG_FP_SQRT,
  MSAT_TAG_FP_ROUND_TO_INT,
  MSAT_TAG_FP_CAST,
  MSAT_TAG_FP_FROM_SBV,
  MSAT_TAG_FP_FROM_UBV,
  MSAT_TAG_FP_TO_BV, /* to a signed or an unsigned bit-vector */
  /* Reinterprets the bits, where MSAT_TAG_FP_TO_BV converts the value: single-precision 1.0 has
     the IEEE bits 0x3f800000 but converts to the integer 1. */
  MSAT_TAG_FP_AS_IEEEBV,
  MSAT_TAG_FP_FROM_IEEEBV,
  MSAT_TAG_FP_ISNAN,
  MSAT_TAG_FP_ISINF,
  MSAT_TAG_FP_ISZERO,
  MSAT_TAG_FP_ISSUBNORMAL,
  MSAT_TAG_FP_ISNORMAL,
  MSAT_TAG_FP_ISNEG,
  MSAT_TAG_FP_ISPOS,
  MSAT_TAG_FP_RM_NEAREST_EVEN,
  MSAT_TAG_FP_RM_ZERO,
  MSAT_TAG_FP_RM_PLUS_INF,
  MSAT_TAG_FP_RM_MINUS_INF,
  MSAT_TAG_FP_PLUS_INF,
  MSAT_TAG_FP_MINUS_INF,
  MSAT_TAG_FP_NAN,
  MSAT_TAG_ENUM_CONSTANT
} msat_symbol_tag;

/* Called once per model during msat_all_sat: answer 1 to go on, 0 to stop. */
typedef int (*msat_all_sat_model_callback)(msat_term *model, int size, void *user_data);
/* Called during the operations of an environment: non-zero means stop. */
typedef int (*msat_termination_test)(void *user_data);

/* Versions, errors and memory */
MSAT_API char *msat_get_version(void);
/* Constness marks ownership in the return types: a plain char * is the caller's to release, a
   const char * must not be passed to msat_free. */
MSAT_API const char *msat_get_version_id(void);
/* Takes the environment, so ask the one whose call has just failed. */
MSAT_API const char *msat_last_error_message(msat_env e);
/* Takes texts and arrays alike. Releasing an array of terms releases the array alone; the terms in
   it are handles to objects of the environment. */
MSAT_API void msat_free(void *mem);

/* Configurations and environments */
MSAT_API msat_config msat_create_config(void);
MSAT_API void msat_destroy_config(msat_config cfg);
/* Options go into the configuration, which an environment receives at creation, so set them before
   msat_create_env. The status is 0 on success; an unchecked failure leaves the solver running
   without the option. */
MSAT_API int msat_set_option(msat_config cfg, const char *option, const char *value);
MSAT_API msat_env msat_create_env(msat_config cfg);
/* The new environment can share terms with sibling, so they need no msat_make_copy_from to pass
   between the two. */
MSAT_API msat_env msat_create_shared_env(msat_config cfg, msat_env sibling);
MSAT_API void msat_destroy_env(msat_env e);

/* Types */
MSAT_API msat_type msat_get_bool_type(msat_env e);
MSAT_API msat_type msat_get_rational_type(msat_env e);
MSAT_API msat_type msat_get_integer_type(msat_env e);
MSAT_API msat_type msat_get_fp_roundingmode_type(msat_env e);
MSAT_API msat_type msat_get_bv_type(msat_env e, size_t width);
/* mant_width leaves out the implicit leading bit: single precision is 8 and 23, which with the
   sign bit makes 1 + 8 + 23 = 32 bits. SMT-LIB counts that bit and writes the same format as 8 and
   24. */
MSAT_API msat_type msat_get_fp_type(msat_env e, size_t exp_width, size_t mant_width);
MSAT_API msat_type msat_get_simple_type(msat_env e, const char *name);
MSAT_API msat_type msat_get_array_type(msat_env e, msat_type index_type, msat_type element_type);
/* param_types must hold num_params types, in the order in which the arguments will later be
   passed. */
MSAT_API msat_type msat_get_function_type(msat_env e, msat_type *param_types, size_t num_params,
                                          msat_type return_type);
/* element_names must hold num_elements texts. */
MSAT_API msat_type msat_get_enum_type(msat_env e, const char *name, size_t num_elements,
                                      const char **element_names);
MSAT_API int msat_is_bool_type(msat_env e, msat_type t);
MSAT_API int msat_is_rational_type(msat_env e, msat_type t);
MSAT_API int msat_is_integer_type(msat_env e, msat_type t);
MSAT_API int msat_is_fp_roundingmode_type(msat_env e, msat_type t);
/* The kind tests below fill only the out-parameters whose address is not null. */
MSAT_API int msat_is_bv_type(msat_env e, msat_type t, size_t *out_width);
MSAT_API int msat_is_array_type(msat_env e, msat_type t, msat_type *out_index_type,
                                msat_type *out_element_type);
MSAT_API int msat_is_fp_type(msat_env e, msat_type t, size_t *out_exp_width,
                             size_t *out_mant_width);
/* *out_elements is the caller's, released with msat_free. */
MSAT_API int msat_is_enum_type(msat_env e, msat_type t, size_t *out_num_elements,
                               msat_term **out_elements);
/* The function to use for comparing types, since C has no == for structs. */
MSAT_API int msat_type_equals(msat_type t1, msat_type t2);
MSAT_API char *msat_type_repr(msat_type t);

/* Declarations */
MSAT_API msat_decl msat_declare_function(msat_env e, const char *name, msat_type t);
/* Answers the error value when no symbol of that name is declared, so test the result with
   MSAT_ERROR_DECL. */
MSAT_API msat_decl msat_find_decl(msat_env e, const char *name);
/* Gives the symbol at the head of the term. Passing it on to msat_decl_get_tag allows one switch
   over the tags instead of a chain of msat_term_is_ calls. */
MSAT_API msat_decl msat_term_get_decl(msat_term t);
MSAT_API int msat_decl_get_tag(msat_env e, msat_decl d);
MSAT_API size_t msat_decl_id(msat_decl d);
MSAT_API size_t msat_decl_get_arity(msat_decl d);
/* n counts from 0 and must be below msat_decl_get_arity(d). */
MSAT_API msat_type msat_decl_get_arg_type(msat_decl d, size_t n);
MSAT_API msat_type msat_decl_get_return_type(msat_decl d);
MSAT_API char *msat_decl_get_name(msat_decl d);
MSAT_API char *msat_decl_repr(msat_decl d);

/* Boolean, arithmetic and transcendental terms */
MSAT_API msat_term msat_make_true(msat_env e);
MSAT_API msat_term msat_make_false(msat_env e);
MSAT_API msat_term msat_make_pi(msat_env e);
MSAT_API msat_term msat_make_not(msat_env e, msat_term t);
MSAT_API msat_term msat_make_floor(msat_env e, msat_term t);
MSAT_API msat_term msat_make_exp(msat_env e, msat_term t);
MSAT_API msat_term msat_make_sin(msat_env e, msat_term t);
MSAT_API msat_term msat_make_log(msat_env e, msat_term t);
MSAT_API msat_term msat_make_asin(msat_env e, msat_term t);
MSAT_API msat_term msat_make_iff(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_or(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_and(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_equal(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_eq(msat_env e, msat_term t1, msat_term t2);
/* The one arithmetic comparison offered; the others are built from it. x >= 5 is leq(5, x), and x
   < 5 is not(leq(5, x)). */
MSAT_API msat_term msat_make_leq(msat_env e, msat_term t1, msat_term t2);
/* There is no arithmetic minus: a - b is written as plus(a, times(-1, b)). */
MSAT_API msat_term msat_make_plus(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_times(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_divide(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_pow(msat_env e, msat_term base, msat_term exponent);
/* c is the Boolean condition, tt the value when it holds and te the value when it does not; tt and
   te need matching types. */
MSAT_API msat_term msat_make_term_ite(msat_env e, msat_term c, msat_term tt, msat_term te);
MSAT_API msat_term msat_make_constant(msat_env e, msat_decl var);
/* Limited to the range of int; larger numbers and fractions such as "1/3" go as text through
   msat_make_number. */
MSAT_API msat_term msat_make_int_number(msat_env e, int value);
MSAT_API msat_term msat_make_number(msat_env e, const char *num_rep);
/* States that t1 and t2 leave the same remainder: 17 and 5 are congruent modulo 4, as they differ
   by 12. mpz_t is an array type, so the call passes a pointer; the caller initialises the modulus
   before and clears it afterwards. */
MSAT_API msat_term msat_make_int_modular_congruence(msat_env e, mpz_t modulus, msat_term t1,
                                                    msat_term t2);

/* Bit-vector terms */
MSAT_API msat_term msat_make_int_to_bv(msat_env e, size_t width, msat_term t);
/* Reads the bits as unsigned, where msat_make_int_from_sbv reads them as two's complement: the
   four bits 1111 give 15 here and -1 there. */
MSAT_API msat_term msat_make_int_from_ubv(msat_env e, msat_term t);
MSAT_API msat_term msat_make_int_from_sbv(msat_env e, msat_term t);
/* width comes before base, and both are size_t, so swapping them compiles. "ff" with width 8 and
   base 16 is the eight-bit number 255. */
MSAT_API msat_term msat_make_bv_number(msat_env e, const char *num_rep, size_t width, size_t base);
MSAT_API msat_term msat_make_bv_int_number(msat_env e, int value, size_t width);
/* t1 supplies the high bits and t2 the low ones: 10 and 01 give 1001. The width is the sum of both
   widths. */
MSAT_API msat_term msat_make_bv_concat(msat_env e, msat_term t1, msat_term t2);
/* The high index comes first and both ends are included, so the width is msb - lsb + 1: bits 7 to
   4 give four bits. msb must not be below lsb and must lie inside t. */
MSAT_API msat_term msat_make_bv_extract(msat_env e, size_t msb, size_t lsb, msat_term t);
MSAT_API msat_term msat_make_bv_or(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_xor(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_and(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_not(msat_env e, msat_term t);
/* The shift distance t2 is a term and may be symbolic, while the rotations below take a fixed
   number. */
MSAT_API msat_term msat_make_bv_lshl(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_lshr(msat_env e, msat_term t1, msat_term t2);
/* Fills with copies of the sign bit, where msat_make_bv_lshr fills with zeros: 1000 shifted by one
   gives 1100 here and 0100 there. */
MSAT_API msat_term msat_make_bv_ashr(msat_env e, msat_term t1, msat_term t2);
/* amount is the number of bits added, not the final width: extending 8 bits to 32 takes 24. */
MSAT_API msat_term msat_make_bv_zext(msat_env e, size_t amount, msat_term t);
MSAT_API msat_term msat_make_bv_sext(msat_env e, size_t amount, msat_term t);
MSAT_API msat_term msat_make_bv_plus(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_minus(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_neg(msat_env e, msat_term t);
MSAT_API msat_term msat_make_bv_times(msat_env e, msat_term t1, msat_term t2);
/* Bit-vector types carry no sign, so the operation chooses the reading. The four bits 1110 divided
   by 0010 give 14 / 2 = 7 here, and -2 / 2 = -1 with msat_make_bv_sdiv. */
MSAT_API msat_term msat_make_bv_udiv(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_urem(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_sdiv(msat_env e, msat_term t1, msat_term t2);
/* The remainder takes the sign of the dividend t1: -7 and 2 give -1. */
MSAT_API msat_term msat_make_bv_srem(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_ult(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_uleq(msat_env e, msat_term t1, msat_term t2);
/* Signed comparison: 1111 is below 0001 here, being -1 against 1, but not for msat_make_bv_ult,
   which compares 15 with 1. */
MSAT_API msat_term msat_make_bv_slt(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_sleq(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_bv_rol(msat_env e, size_t amount, msat_term t);
MSAT_API msat_term msat_make_bv_ror(msat_env e, size_t amount, msat_term t);
/* Yields a one-bit vector, 1 when both are equal and 0 otherwise, not a Boolean, so it cannot be
   asserted as it stands. */
MSAT_API msat_term msat_make_bv_comp(msat_env e, msat_term t1, msat_term t2);

/* Floating-point terms */
MSAT_API msat_term msat_make_fp_roundingmode_nearest_even(msat_env e);
MSAT_API msat_term msat_make_fp_roundingmode_zero(msat_env e);
MSAT_API msat_term msat_make_fp_roundingmode_plus_inf(msat_env e);
MSAT_API msat_term msat_make_fp_roundingmode_minus_inf(msat_env e);
/* The special values need both widths because each format has its own infinities and NaN; pass the
   pair used for the type. */
MSAT_API msat_term msat_make_fp_plus_inf(msat_env e, size_t exp_width, size_t mant_width);
MSAT_API msat_term msat_make_fp_minus_inf(msat_env e, size_t exp_width, size_t mant_width);
MSAT_API msat_term msat_make_fp_nan(msat_env e, size_t exp_width, size_t mant_width);
/* A value such as 1/10 has no exact binary form, hence the rounding mode, which comes last here.
   msat_make_fp_bits_number needs none, since the bits fix the value. */
MSAT_API msat_term msat_make_fp_rat_number(msat_env e, const char *num_rep, size_t exp_width,
                                           size_t mant_width, msat_term rounding);
MSAT_API msat_term msat_make_fp_bits_number(msat_env e, const char *bits_rep, size_t exp_width,
                                            size_t mant_width);
/* IEEE equality: NaN is not equal to itself, and +0 equals -0. */
MSAT_API msat_term msat_make_fp_equal(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_lt(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_leq(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_neg(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_abs(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_max(msat_env e, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_min(msat_env e, msat_term t1, msat_term t2);
/* In the arithmetic functions the rounding mode comes before the operands. It is a msat_term like
   them, so the compiler does not notice a wrong order. */
MSAT_API msat_term msat_make_fp_plus(msat_env e, msat_term rounding, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_minus(msat_env e, msat_term rounding, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_times(msat_env e, msat_term rounding, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_div(msat_env e, msat_term rounding, msat_term t1, msat_term t2);
MSAT_API msat_term msat_make_fp_sqrt(msat_env e, msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_round_to_int(msat_env e, msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_cast(msat_env e, size_t exp_width, size_t mant_width,
                                     msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_to_sbv(msat_env e, size_t width, msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_to_ubv(msat_env e, size_t width, msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_from_sbv(msat_env e, size_t exp_width, size_t mant_width,
                                         msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_from_ubv(msat_env e, size_t exp_width, size_t mant_width,
                                         msat_term rounding, msat_term t);
MSAT_API msat_term msat_make_fp_as_ieeebv(msat_env e, msat_term t);
/* The widths must be given because the bits alone do not say where the exponent ends. t has to be
   1 + exp_width + mant_width bits wide, for example 1 + 8 + 23 = 32. */
MSAT_API msat_term msat_make_fp_from_ieeebv(msat_env e, size_t exp_width, size_t mant_width,
                                            msat_term t);
MSAT_API msat_term msat_make_fp_isnan(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_isinf(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_iszero(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_issubnormal(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_isnormal(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_isneg(msat_env e, msat_term t);
MSAT_API msat_term msat_make_fp_ispos(msat_env e, msat_term t);

/* Arrays, functions, quantifiers and generic terms */
MSAT_API msat_term msat_make_array_read(msat_env e, msat_term arr, msat_term idx);
/* Yields a new array term that differs from arr at idx; arr itself stays as it was. */
MSAT_API msat_term msat_make_array_write(msat_env e, msat_term arr, msat_term idx, msat_term elem);
/* Takes the array type, not the element type, because elem says nothing about the index type. */
MSAT_API msat_term msat_make_array_const(msat_env e, msat_type arrtp, msat_term elem);
/* args holds one term per parameter of the declaration. */
MSAT_API msat_term msat_make_uf(msat_env e, msat_decl func, msat_term args[]);
/* Accepts built-in symbols too, so a term can be rebuilt over new arguments from
   msat_term_get_decl. No length is passed: args must hold as many terms as the arity of d. */
MSAT_API msat_term msat_make_term(msat_env e, msat_decl d, msat_term args[]);
MSAT_API msat_term msat_make_variable(msat_env e, const char *name, msat_type t);
/* Binds one variable, made by msat_make_variable; for several, nest the calls, as in forall(x,
   forall(y, body)). */
MSAT_API msat_term msat_make_forall(msat_env e, msat_term var, msat_term body);
MSAT_API msat_term msat_make_exists(msat_env e, msat_term var, msat_term body);
/* The receiving environment comes first and the one that owns t last; swapping them compiles. */
MSAT_API msat_term msat_make_copy_from(msat_env e, msat_term t, msat_env src);

/* Term structure */
MSAT_API size_t msat_term_id(msat_term t);
MSAT_API size_t msat_term_arity(msat_term t);
/* n counts from 0 and must be below msat_term_arity(t). */
MSAT_API msat_term msat_term_get_arg(msat_term t, size_t n);
MSAT_API msat_type msat_term_get_type(msat_term t);
MSAT_API char *msat_term_repr(msat_term t);

/* Term kind predicates: 1 when the term is of the kind, 0 otherwise */
MSAT_API int msat_term_is_true(msat_env e, msat_term t);
MSAT_API int msat_term_is_false(msat_env e, msat_term t);
MSAT_API int msat_term_is_boolean_constant(msat_env e, msat_term t);
MSAT_API int msat_term_is_atom(msat_env e, msat_term t);
MSAT_API int msat_term_is_number(msat_env e, msat_term t);
MSAT_API int msat_term_is_and(msat_env e, msat_term t);
MSAT_API int msat_term_is_or(msat_env e, msat_term t);
MSAT_API int msat_term_is_not(msat_env e, msat_term t);
MSAT_API int msat_term_is_iff(msat_env e, msat_term t);
MSAT_API int msat_term_is_term_ite(msat_env e, msat_term t);
MSAT_API int msat_term_is_constant(msat_env e, msat_term t);
MSAT_API int msat_term_is_uf(msat_env e, msat_term t);
MSAT_API int msat_term_is_equal(msat_env e, msat_term t);
MSAT_API int msat_term_is_leq(msat_env e, msat_term t);
MSAT_API int msat_term_is_plus(msat_env e, msat_term t);
MSAT_API int msat_term_is_times(msat_env e, msat_term t);
MSAT_API int msat_term_is_divide(msat_env e, msat_term t);
MSAT_API int msat_term_is_floor(msat_env e, msat_term t);
MSAT_API int msat_term_is_pi(msat_env e, msat_term t);
MSAT_API int msat_term_is_exp(msat_env e, msat_term t);
MSAT_API int msat_term_is_sin(msat_env e, msat_term t);
MSAT_API int msat_term_is_log(msat_env e, msat_term t);
MSAT_API int msat_term_is_pow(msat_env e, msat_term t);
MSAT_API int msat_term_is_asin(msat_env e, msat_term t);
MSAT_API int msat_term_is_array_read(msat_env e, msat_term t);
MSAT_API int msat_term_is_array_write(msat_env e, msat_term t);
MSAT_API int msat_term_is_array_const(msat_env e, msat_term t);
MSAT_API int msat_term_is_int_to_bv(msat_env e, msat_term t);
MSAT_API int msat_term_is_int_from_ubv(msat_env e, msat_term t);
MSAT_API int msat_term_is_int_from_sbv(msat_env e, msat_term t);
/* Holds for both quantifiers; the next two tell them apart. */
MSAT_API int msat_term_is_quantifier(msat_env e, msat_term t);
MSAT_API int msat_term_is_forall(msat_env e, msat_term t);
MSAT_API int msat_term_is_exists(msat_env e, msat_term t);
MSAT_API int msat_term_is_variable(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_concat(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_or(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_xor(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_and(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_not(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_plus(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_minus(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_times(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_neg(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_udiv(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_urem(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_sdiv(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_srem(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_ult(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_uleq(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_slt(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_sleq(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_lshl(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_lshr(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_ashr(msat_env e, msat_term t);
MSAT_API int msat_term_is_bv_comp(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_equal(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_lt(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_leq(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_neg(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_plus(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_minus(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_times(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_div(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_cast(msat_env e, msat_term t);
/* Does not tell a signed conversion from an unsigned one, as both share one tag. */
MSAT_API int msat_term_is_fp_to_bv(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_isnan(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_isinf(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_iszero(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_issubnormal(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_roundingmode_nearest_even(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_roundingmode_zero(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_roundingmode_plus_inf(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_roundingmode_minus_inf(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_from_sbv(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_from_ubv(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_as_ieeebv(msat_env e, msat_term t);
MSAT_API int msat_term_is_fp_from_ieeebv(msat_env e, msat_term t);

/* These five fill the out-parameters whose address is not null. */
MSAT_API int msat_term_is_bv_extract(msat_env e, msat_term t, size_t *out_msb, size_t *out_lsb);
MSAT_API int msat_term_is_bv_zext(msat_env e, msat_term t, size_t *out_amount);
MSAT_API int msat_term_is_bv_sext(msat_env e, msat_term t, size_t *out_amount);
MSAT_API int msat_term_is_bv_rol(msat_env e, msat_term t, size_t *out_amount);
MSAT_API int msat_term_is_bv_ror(msat_env e, msat_term t, size_t *out_amount);

/* Assertion stack and checks; the status functions answer 0 on success */
MSAT_API int msat_push_backtrack_point(msat_env e);
/* Undoes the latest msat_push_backtrack_point and drops the formulas asserted since, so pushes and
   pops must pair up. */
MSAT_API int msat_pop_backtrack_point(msat_env e);
MSAT_API size_t msat_num_backtrack_points(msat_env e);
MSAT_API int msat_reset_env(msat_env e);
/* Check the status: a formula that was refused is not part of the next msat_solve, whose answer
   would then be about a weaker problem. */
MSAT_API int msat_assert_formula(msat_env e, msat_term formula);
MSAT_API msat_result msat_solve(msat_env e);
/* The assumptions hold for this call alone and need no backtrack point. After MSAT_UNSAT,
   msat_get_unsat_assumptions tells which of them were used. */
MSAT_API msat_result msat_solve_with_assumptions(msat_env e, msat_term *assumptions,
                                                 size_t num_assumptions);
MSAT_API msat_term *msat_get_asserted_formulas(msat_env e, size_t *num_asserted);

/* All-SAT and termination */
MSAT_API int msat_all_sat(msat_env e, msat_term *important, size_t num_important,
                          msat_all_sat_model_callback func, void *user_data);
/* user_data is handed back to func at each call, so what it points to must outlive the operations
   during which the test can run. */
MSAT_API int msat_set_termination_callback(msat_env e, msat_termination_test func, void *user_data);

/* Models */
MSAT_API msat_term msat_get_model_value(msat_env e, msat_term term);
MSAT_API msat_model msat_get_model(msat_env e);
MSAT_API void msat_destroy_model(msat_model m);
/* Evaluates in the given model object, where msat_get_model_value asks the environment about its
   current one. */
MSAT_API msat_term msat_model_eval(msat_model m, msat_term t);
MSAT_API msat_model_iterator msat_model_create_iterator(msat_model m);
MSAT_API msat_model_iterator msat_create_model_iterator(msat_env e);
MSAT_API int msat_model_iterator_has_next(msat_model_iterator i);
/* Call it after msat_model_iterator_has_next has answered non-zero. It stores a term in *t and its
   value in *v. */
MSAT_API int msat_model_iterator_next(msat_model_iterator i, msat_term *t, msat_term *v);
MSAT_API void msat_destroy_model_iterator(msat_model_iterator i);

/* Unsat cores, assumptions, lemmas and statistics */
MSAT_API msat_term *msat_get_unsat_core(msat_env e, size_t *core_size);
MSAT_API msat_term *msat_get_unsat_assumptions(msat_env e, size_t *num_assumptions);
MSAT_API msat_term *msat_get_theory_lemmas(msat_env e, size_t *num_lemmas);
MSAT_API char *msat_get_search_stats(msat_env e);

/* Interpolation */
MSAT_API int msat_create_itp_group(msat_env e);
/* Takes a number from msat_create_itp_group and applies to the formulas asserted afterwards, so
   set the group before asserting. */
MSAT_API int msat_set_itp_group(msat_env e, int group);
/* Needs a preceding MSAT_UNSAT. The listed groups form part A and the remaining ones part B; the
   result follows from A, contradicts B and uses symbols common to both. */
MSAT_API msat_term msat_get_interpolant(msat_env e, int *groups_of_a, size_t num_groups);

/* Proofs */
MSAT_API msat_proof_manager msat_get_proof_manager(msat_env e);
/* Finish with the proofs obtained from the manager before destroying it. */
MSAT_API void msat_destroy_proof_manager(msat_proof_manager m);
MSAT_API msat_proof msat_get_proof(msat_proof_manager m);
MSAT_API size_t msat_proof_get_arity(msat_proof p);
/* i counts from 0 and must be below msat_proof_get_arity(p). */
MSAT_API msat_proof msat_proof_get_child(msat_proof p, size_t i);
MSAT_API const char *msat_proof_get_name(msat_proof p);
/* Ask this before msat_proof_get_term: a node is either a term or a proof step with a name and
   children. */
MSAT_API int msat_proof_is_term(msat_proof p);
MSAT_API msat_term msat_proof_get_term(msat_proof p);
MSAT_API size_t msat_proof_id(msat_proof p);

/* Formula transformation */
MSAT_API msat_term msat_simplify(msat_env e, msat_term formula, msat_term *to_protect,
                                 size_t num_to_protect);
MSAT_API msat_term msat_existentially_quantify(msat_env e, msat_term formula, msat_term *vars,
                                               size_t num_vars);
/* Replaces to_subst[i] by values[i], so both arrays must hold num_terms entries. The count comes
   before the arrays here, unlike in the two functions above. */
MSAT_API msat_term msat_apply_substitution(msat_env e, msat_term t, size_t num_terms,
                                           msat_term *to_subst, msat_term *values);

/* SMT-LIB and term text */
MSAT_API msat_term msat_from_string(msat_env e, const char *data);
MSAT_API msat_term msat_from_smtlib1(msat_env e, const char *data);
MSAT_API msat_term msat_from_smtlib2(msat_env e, const char *data);
MSAT_API char *msat_to_smtlib1(msat_env e, msat_term t);
MSAT_API char *msat_to_smtlib2(msat_env e, msat_term t);
/* Writes the bare term, without the declarations that msat_to_smtlib2 puts around it. */
MSAT_API char *msat_to_smtlib2_term(msat_env e, msat_term t);
/* logic_name names the (set-logic ...) line; use_defines non-zero shares subterms with
   (define-fun ...) lines. */
MSAT_API char *msat_to_smtlib2_ext(msat_env e, msat_term t, const char *logic_name,
                                   int use_defines);

/* Named term lists: the names, both arrays and every name text are the caller's */
MSAT_API int msat_named_list_from_smtlib2(msat_env e, const char *data, size_t *num_named,
                                          char ***out_names, msat_term **out_terms);
/* names[i] labels terms[i], so both arrays must hold n entries. */
MSAT_API char *msat_named_list_to_smtlib2(msat_env e, size_t n, char **names, msat_term *terms);

#ifdef __cplusplus
}
#endif

#endif /* MATHSAT_H_INCLUDED */
