// Private helpers of the term constructors and kind predicates.
//
// Z3 runs here with reference counting: an object a Z3 call returns is only safe until the
// next call that makes another object. Every intermediate object therefore goes through
// Maker::keep (a reference held until the constructor returns), and the result through
// Maker::give (the context's handle, referenced for the context's life). Z3 calls are never
// nested for the same reason.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/engine.h"

namespace msat_engine {

// For a quantifier made by msat_make_forall/exists (or parsed), the
// bound variable (as msat_make_variable makes it) and the body over that variable.
bool quantifier_parts(Context &c, Z3_ast q, Z3_ast *var, Z3_ast *body);
// Whether a mentions an operator that Z3 cannot reason about and that the
// engine keeps as an uninterpreted symbol (a satisfiable answer must become unknown then).
bool mentions_opaque_operator(Context &c, Z3_ast a);

}  // namespace msat_engine

namespace msat_engine::terms {

// A bound variable made by msat_make_variable is a Z3 constant named with this prefix
// before the caller's name: Z3 identifies constants by name and sort, so the variable "x"
// must not be the declared constant "x". The mapping is a pure function of name and sort,
// which lets a quantifier read from text give back the same variable term.
inline constexpr const char *variable_prefix = "quiltbind.var.";
// Every name the engine gives its own symbols starts so; msat_declare_function refuses it.
inline constexpr const char *reserved_namespace = "quiltbind.";
// Operators Z3 has no theory for. They are uninterpreted functions under these reserved
// names, so the term keeps its kind and arguments; a satisfying assignment found with them
// cannot be trusted (see mentions_opaque_operator).
inline constexpr const char *opaque_exp = "quiltbind.exp";
inline constexpr const char *opaque_log = "quiltbind.log";

// Largest bit-vector width (and extension or rotation amount) accepted. Z3 itself takes any
// unsigned, but every numeral it makes of width w (the caller's, or its simplifier's and
// solver's own) fills a process-wide table of all powers of two up to 2^w that is never
// released: w*w/16 bytes, 268 MB at 2^16 bits and 17 GB at 2^19. A width that arrives from
// a negative Java int must be refused before anything is allocated.
inline constexpr std::size_t max_bv_width = std::size_t{1} << 16;
// Floating-point formats, as msat_get_fp_type takes them: the mantissa width does not count
// the hidden bit ((8, 23) is single precision, Z3's significand has mant_width + 1 bits).
inline constexpr std::size_t max_fp_exp_width = 30;
// Z3 keeps a numeral's significand width in 16 bits, so wider formats would wrap round.
inline constexpr std::size_t max_fp_mant_width = 65534;

inline std::string symbol_text(Z3_context z, Z3_symbol s) {
  if (Z3_get_symbol_kind(z, s) == Z3_INT_SYMBOL)
    return "k!" + std::to_string(Z3_get_symbol_int(z, s));
  const char *t = Z3_get_symbol_string(z, s);
  return t != nullptr ? std::string(t) : std::string();
}

inline std::string decl_name(Z3_context z, Z3_func_decl d) {
  return symbol_text(z, Z3_get_decl_name(z, d));
}

// The name table's key for d's name, without its text: Z3 interns a string symbol once per
// process, so the symbol d carries is the one its text makes; a numbered symbol ("k!0") is keyed
// by the text Z3 prints for it.
inline Z3_symbol name_key(Z3_context z, Z3_func_decl d) {
  Z3_symbol s = Z3_get_decl_name(z, d);
  if (Z3_get_symbol_kind(z, s) == Z3_STRING_SYMBOL) return s;
  return Z3_mk_string_symbol(z, decl_name(z, d).c_str());
}

inline bool is_app(Z3_context z, Z3_ast a) { return Z3_get_ast_kind(z, a) == Z3_APP_AST; }
inline bool is_numeral_kind(Z3_context z, Z3_ast a) {
  return Z3_get_ast_kind(z, a) == Z3_NUMERAL_AST;
}

// Z3_to_app of a term known to be an application (numerals included): Z3 documents that
// call as a plain type cast, so the hot paths make the cast and skip the call.
inline Z3_app as_app(Z3_ast a) { return reinterpret_cast<Z3_app>(a); }

// The head declaration of an application (numerals included), or null.
inline Z3_func_decl head_of(Z3_context z, Z3_ast a) {
  Z3_ast_kind k = Z3_get_ast_kind(z, a);
  if (k != Z3_APP_AST && k != Z3_NUMERAL_AST) return nullptr;
  return Z3_get_app_decl(z, as_app(a));
}

// Z3_OP_UNINTERPRETED-like kinds have no meaning for terms that are not applications.
inline Z3_decl_kind kind_of(Z3_context z, Z3_ast a) {
  Z3_func_decl d = head_of(z, a);
  return d == nullptr ? Z3_OP_INTERNAL : Z3_get_decl_kind(z, d);
}

inline unsigned num_args(Z3_context z, Z3_ast a) {
  Z3_ast_kind k = Z3_get_ast_kind(z, a);
  if (k != Z3_APP_AST && k != Z3_NUMERAL_AST) return 0;
  return Z3_get_app_num_args(z, Z3_to_app(z, a));
}
inline Z3_ast arg_at(Z3_context z, Z3_ast a, unsigned i) {
  return Z3_get_app_arg(z, Z3_to_app(z, a), i);
}

inline bool has_prefix(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// The name of an uninterpreted declaration in the engine's namespace, read where Z3 keeps it
// (valid until the next name is asked of z), or null for any other declaration. Callers
// cannot declare such names, so telling the engine's own declarations apart makes no string.
inline const char *reserved_raw_name(Z3_context z, Z3_func_decl d) {
  if (Z3_get_decl_kind(z, d) != Z3_OP_UNINTERPRETED) return nullptr;
  Z3_symbol s = Z3_get_decl_name(z, d);
  if (Z3_get_symbol_kind(z, s) != Z3_STRING_SYMBOL) return nullptr;
  const char *name = Z3_get_symbol_string(z, s);
  const std::size_t n = std::char_traits<char>::length(reserved_namespace);
  return name != nullptr && std::strncmp(name, reserved_namespace, n) == 0 ? name : nullptr;
}

// Whether d is the declaration of a bound variable made by msat_make_variable (asked of
// every symbol a model value meets).
inline bool is_variable_decl(Z3_context z, Z3_func_decl d) {
  const char *name = reserved_raw_name(z, d);
  return name != nullptr && Z3_get_domain_size(z, d) == 0 &&
         std::strncmp(name, variable_prefix, std::char_traits<char>::length(variable_prefix)) == 0;
}
// The name a variable was made with (the declaration's name without the prefix).
inline std::string variable_name(Z3_context z, Z3_func_decl d) {
  return decl_name(z, d).substr(std::char_traits<char>::length(variable_prefix));
}
inline bool is_opaque_decl(Z3_context z, Z3_func_decl d) {
  const char *name = reserved_raw_name(z, d);
  return name != nullptr &&
         (std::strcmp(name, opaque_exp) == 0 || std::strcmp(name, opaque_log) == 0);
}
// Z3's own transcendental symbols (sin, asin, pi) carry no public kind.
inline bool is_internal_named(Z3_context z, Z3_func_decl d, const char *name) {
  return Z3_get_decl_kind(z, d) == Z3_OP_INTERNAL && decl_name(z, d) == name;
}

inline bool is_bool_sort(Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_BOOL_SORT; }
inline bool is_int_sort(Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_INT_SORT; }
inline bool is_real_sort(Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_REAL_SORT; }
inline bool is_bv_sort(Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_BV_SORT; }
inline bool is_fp_sort(Z3_context z, Z3_sort s) {
  return Z3_get_sort_kind(z, s) == Z3_FLOATING_POINT_SORT;
}
inline bool is_rm_sort(Z3_context z, Z3_sort s) {
  return Z3_get_sort_kind(z, s) == Z3_ROUNDING_MODE_SORT;
}

// The signed bit-vector to integer conversion Z3 builds, the only constructor whose result
// has a compound head: (ite (bvslt x #b0..0) (- (bv2int x) 2^n) (bv2int x)). Its operand,
// or null when a has another shape.
inline Z3_ast sbv2int_operand(Z3_context z, Z3_ast a) {
  if (kind_of(z, a) != Z3_OP_ITE) return nullptr;
  Z3_ast cond = arg_at(z, a, 0), neg = arg_at(z, a, 1), pos = arg_at(z, a, 2);
  if (kind_of(z, cond) != Z3_OP_SLT || kind_of(z, pos) != Z3_OP_BV2INT) return nullptr;
  Z3_ast x = arg_at(z, pos, 0), zero = arg_at(z, cond, 1);
  if (arg_at(z, cond, 0) != x || !is_numeral_kind(z, zero)) return nullptr;
  if (std::string(Z3_get_numeral_string(z, zero)) != "0") return nullptr;
  if (kind_of(z, neg) != Z3_OP_SUB || num_args(z, neg) != 2 || arg_at(z, neg, 0) != pos)
    return nullptr;
  // Only the constructor's offset, 2^width: another one is some other ite.
  Z3_ast offset = arg_at(z, neg, 1);
  if (!is_numeral_kind(z, offset)) return nullptr;
  mpz_t want, got;
  mpz_inits(want, got, nullptr);
  mpz_ui_pow_ui(want, 2, Z3_get_bv_sort_size(z, Z3_get_sort(z, x)));
  bool same =
      mpz_set_str(got, Z3_get_numeral_string(z, offset), 10) == 0 && mpz_cmp(want, got) == 0;
  mpz_clears(want, got, nullptr);
  return same ? x : nullptr;
}

// Terms whose MathSAT head is no Z3 declaration: a quantifier (a binder, not an
// application), an integer modular congruence (Z3 builds the equation
// ((t1 - t2) mod m) = 0) and the signed bit-vector to integer conversion (an ite). The
// structure functions show each as an application of a reserved declaration, so that the
// declaration's tag names what was built and a walk over the term sees the constructor's
// arguments (the variable and the body; t1 and t2; the bit-vector) rather than Z3's
// encoding. The declarations are never the head of a Z3 term: the Z3 terms stay what
// printing, reading and solving know. msat_make_term builds the congruence and the
// conversion from theirs; quantifiers are built by msat_make_forall / msat_make_exists.
inline constexpr const char *forall_head = "quiltbind.forall";
inline constexpr const char *exists_head = "quiltbind.exists";
inline constexpr const char *sbv2int_head = "quiltbind.int_from_sbv";
// Followed by the modulus in decimal: one declaration per modulus.
inline constexpr const char *congruence_head_prefix = "quiltbind.int_mod_congr.";

enum class ReservedHead { none, forall, exists, congruence, int_from_sbv };
// Which reserved declaration d is.
ReservedHead reserved_head_of(Z3_context z, Z3_func_decl d);
// The name a reserved declaration shows (msat_decl_get_name), or "" for any other.
std::string reserved_head_name(Z3_context z, Z3_func_decl d);
// The modulus (a decimal text) of a congruence's reserved declaration.
std::string congruence_modulus(Z3_context z, Z3_func_decl d);
// For a term with a reserved head: that declaration (referenced by the context) and the
// arguments it shows (pinned by the context too), each only when asked for (non-null).
// False for every other term.
bool reserved_view(Context &c, Z3_ast a, Z3_func_decl *head, std::vector<Z3_ast> *args);
// How many arguments a term with a reserved head shows, or -1 for every other term.
int reserved_arity(Z3_context z, Z3_ast a);
// t1 and t2 of a term of the congruence's shape, and its modulus numeral; null otherwise.
Z3_ast congruence_operands(Z3_context z, Z3_ast a, Z3_ast *t1, Z3_ast *t2);

// One constructor call: the environment, the references it holds on intermediate objects
// and the wording of its errors.
class Maker {
 public:
  // Texts name the public function of the call, whose scope has recorded it.
  explicit Maker(msat_env e)
      : env(require_env(e, current_call.api)), c(*env.ctx), z(c.z), fn(current_call.api) {}
  Maker(const Maker &) = delete;
  Maker &operator=(const Maker &) = delete;

  Env &env;
  Context &c;
  Z3_context z;
  const char *fn;

  // The Z3 term of argument number index (1-based, for messages); throws for a null term
  // or one of another context. The text of a refusal is only built when there is one.
  Z3_ast arg(msat_term t, int index) {
    return term_in(env, t, [&] { return std::string(fn) + ": argument " + std::to_string(index); });
  }
  Z3_sort type(msat_type t, const char *what) {
    return type_in(env, t, [&] { return std::string(fn) + ": " + what; });
  }
  Z3_func_decl decl(msat_decl d) { return decl_in(env, d, fn); }
  // Which reserved declaration d (the declaration of handle h) is.
  ReservedHead head_of_decl(msat_decl h, Z3_func_decl d) const {
    const std::size_t index = bits_of(h.repr) & handle_bits::index_mask;
    if (index < c.declared.size() && c.declared[index] != Context::not_declared)
      return ReservedHead::none;
    return reserved_head_of(z, d);
  }
  // Whether h is a declaration of no arguments that msat_declare_function made; if so, *k is
  // the SortClass of its sort.
  bool declared_constant(msat_decl h, SortClass *k) const {
    const std::size_t index = bits_of(h.repr) & handle_bits::index_mask;
    if (index >= c.declared.size() || c.declared[index] < Context::declared_constant) return false;
    *k = static_cast<SortClass>(c.declared[index] - Context::declared_constant);
    return true;
  }

  // Holds a until the constructor returns; throws when the Z3 call that made it failed.
  Z3_ast keep(Z3_ast a) { return kept(a, "term"); }
  Z3_sort keep(Z3_sort s) { return kept(s, "sort"); }
  Z3_func_decl keep(Z3_func_decl d) { return kept(d, "declaration"); }
  msat_term give(Z3_ast a) {
    check_z3(z);
    return term_handle(c, a);
  }
  // The same for a term of a sort known without asking Z3, noted for the terms built on it.
  msat_term give(Z3_ast a, SortClass k) {
    msat_term t = give(a);
    if (k != SortClass::unknown) note_sort_class(c, t, k);
    return t;
  }

  [[noreturn]] void fail(const std::string &why) const {
    throw EngineError{std::string(fn) + ": " + why};
  }

  Z3_sort sort(Z3_ast a) { return Z3_get_sort(z, a); }
  std::string show(Z3_sort s) { return sort_text(c, s); }

  // Checks that argument index (of term a) has a sort satisfying ok, naming what was
  // expected otherwise; answers the sort.
  template <class P>
  Z3_sort expect(Z3_ast a, int index, P ok, const char *expected) {
    Z3_sort s = sort(a);
    if (!ok(z, s))
      fail("argument " + std::to_string(index) + " is " + show(s) + ", expected " + expected);
    return s;
  }
  void expect_bool(Z3_ast a, int index) {
    if (sort(a) != c.bool_sort) [[unlikely]]
      not_bool(a, index);
  }
  // expect_bool for the term a of handle t: no Z3 call when its maker noted it Boolean.
  void expect_bool(msat_term t, Z3_ast a, int index) {
    if (sort_class_of(c, t) != SortClass::boolean) expect_bool(a, index);
  }
  [[noreturn, gnu::noinline, gnu::cold]] void not_bool(Z3_ast a, int index) {
    fail("argument " + std::to_string(index) + " is " + show(sort(a)) + ", expected Bool");
  }
  unsigned bv_width(Z3_ast a, int index) {
    return Z3_get_bv_sort_size(z, expect(a, index, is_bv_sort, "a bit-vector"));
  }

  // A size_t from the caller (widths, amounts, indices) that must lie in [lo, hi].
  unsigned size_in(std::size_t v, std::size_t lo, std::size_t hi, const char *what) {
    if (v < lo || v > hi)
      fail(std::string(what) + " " + std::to_string(v) + " is out of range (" + std::to_string(lo) +
           " to " + std::to_string(hi) + ")");
    return static_cast<unsigned>(v);
  }

 private:
  // The pool holds; the check is Maker's own, so that the failure names the public function
  // and carries Z3's message when it left one.
  template <class T>
  T kept(T p, const char *what) {
    check_z3(z);
    if (p == nullptr) fail(std::string("Z3 made no ") + what);
    return held_.hold(p);
  }

  Z3Pool held_{z};
};

inline bool is_rm_literal(Z3_context z, Z3_ast a) {
  const Z3_ast_kind kind = Z3_get_ast_kind(z, a);  // Z3 counts the modes among its numerals
  if (kind != Z3_APP_AST && kind != Z3_NUMERAL_AST) return false;
  switch (Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, a)))) {
    case Z3_OP_FPA_RM_NEAREST_TIES_TO_EVEN:
    case Z3_OP_FPA_RM_NEAREST_TIES_TO_AWAY:
    case Z3_OP_FPA_RM_TOWARD_POSITIVE:
    case Z3_OP_FPA_RM_TOWARD_NEGATIVE:
    case Z3_OP_FPA_RM_TOWARD_ZERO:
      return true;
    default:
      return false;
  }
}

// The text of a GMP number, released as GMP wants.
std::string gmp_text(char *s);
// num / den of two numeral texts ("p" or "p/q"; a negative den negates), or nothing when den
// is zero.
std::optional<std::string> numeral_quotient(const std::string &num, const std::string &den);

// Whether k is the kind of a floating-point literal (a number, a zero, an infinity or NaN).
inline bool is_fp_literal_kind(Z3_decl_kind k) {
  switch (k) {
    case Z3_OP_FPA_NUM:
    case Z3_OP_FPA_PLUS_ZERO:
    case Z3_OP_FPA_MINUS_ZERO:
    case Z3_OP_FPA_PLUS_INF:
    case Z3_OP_FPA_MINUS_INF:
    case Z3_OP_FPA_NAN:
      return true;
    default:
      return false;
  }
}

// A conversion of floating point a to the format of sort to. Z3 4.8.12 bit-blasts one whose
// source has exactly two exponent bits more than its target in too few bits: a subnormal
// source then wraps round, and a solver answers sat to formulas without a model (a Float16
// subnormal becoming a normal or infinite (3, 5) number). Such a conversion goes through the
// format with one exponent bit more than the source: widening is exact, so the value and the
// one rounding are those of the direct conversion. keep as for fp_fma_ast.
template <class Keep>
Z3_ast fp_cast_ast(Z3_context z, Keep &&keep, Z3_ast rm, Z3_ast a, Z3_sort to) {
  Z3_sort from = Z3_get_sort(z, a);
  const unsigned from_ebits = Z3_fpa_get_ebits(z, from), to_ebits = Z3_fpa_get_ebits(z, to);
  if (from_ebits == to_ebits + 2) {
    Z3_sort wider = Z3_mk_fpa_sort(z, from_ebits + 1, Z3_fpa_get_sbits(z, from));
    keep(Z3_sort_to_ast(z, wider));
    a = keep(Z3_mk_fpa_to_fp_float(z, keep(Z3_mk_fpa_rne(z)), a, wider));
  }
  return keep(Z3_mk_fpa_to_fp_float(z, rm, a, to));
}

// Whether Z3 4.8.12's bit-blasted product of two numbers of format (ebits, sbits) can
// wrap round: it keeps the sum of their exponents in ebits + 2 bits, and the exponent of a
// subnormal counts its leading zeros, so the product of two small subnormals comes out
// huge (in (4, 12), two of the smallest make a normal number), in fp.mul and fp.fma alike.
// That happens where 2 (emin - (sbits - 1)) < -2^(ebits + 1), emin = 2 - 2^(ebits - 1).
inline bool product_exponent_wraps(unsigned ebits, unsigned sbits) {
  return ebits < 32 && sbits > (1u << (ebits - 1)) + 3;
}

// Whether Z3 4.8.12's bit-blasted square root of a number of format (ebits, sbits) can go
// wrong: that of the smallest subnormal did where its exponent, counted with its leading
// zeros, is at or below -2^ebits (measured in (2, 5), (3, 8), (4, 12), (5, 20); (2, 4),
// (3, 7), (4, 11) and (5, 19) were right).
inline bool root_exponent_wraps(unsigned ebits, unsigned sbits) {
  return ebits < 32 && sbits >= (1u << (ebits - 1)) + 3;
}

// The exponent width of a format with wide_sbits significand bits whose exponent range
// reaches 2^(w - 1) >= need and which neither kind of wrap concerns.
inline unsigned wide_ebits(unsigned long long need, unsigned wide_sbits) {
  unsigned wide = 2;
  while ((1ull << (wide - 1)) < need || product_exponent_wraps(wide, wide_sbits) ||
         root_exponent_wraps(wide, wide_sbits))
    ++wide;
  return wide;
}

// Widens a (exactly) into the format (ebits, sbits), whose sort keep holds.
template <class Keep>
Z3_ast fp_widened_ast(Z3_context z, Keep &&keep, Z3_ast a, unsigned ebits, unsigned sbits) {
  Z3_sort wide = Z3_mk_fpa_sort(z, ebits, sbits);
  keep(Z3_sort_to_ast(z, wide));
  return keep(Z3_mk_fpa_to_fp_float(z, keep(Z3_mk_fpa_rne(z)), a, wide));
}

// fp.mul. Where the exponent sum can wrap (see product_exponent_wraps), the product is
// taken in a format with twice the significand bits and room for every exponent, where it
// is exact and normal, and rounded once into the operands' format: the same value and
// rounding. keep as for fp_fma_ast.
template <class Keep>
Z3_ast fp_mul_ast(Z3_context z, Keep &&keep, Z3_ast rm, Z3_ast a, Z3_ast b) {
  Z3_sort s = Z3_get_sort(z, a);
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  if (!product_exponent_wraps(ebits, sbits)) return keep(Z3_mk_fpa_mul(z, rm, a, b));
  // Every product of two of its numbers is normal there.
  const unsigned wide_s = 2 * sbits,
                 wide_e = wide_ebits((1ull << ebits) + 2ull * sbits + 2, wide_s);
  Z3_ast product = keep(Z3_mk_fpa_mul(z, rm, fp_widened_ast(z, keep, a, wide_e, wide_s),
                                      fp_widened_ast(z, keep, b, wide_e, wide_s)));
  return fp_cast_ast(z, keep, rm, product, s);
}

// fp.sqrt. Where the root can go wrong (see root_exponent_wraps), it is taken in a format
// where every number of the operand's is normal, with 2 sbits + 2 significand bits, and
// rounded from there into the operand's format, both times with rm: rounding twice in one
// direction is rounding once, and to nearest a root rounded first to 2 sbits + 2 bits
// rounds on as the exact root would. keep as for fp_fma_ast.
template <class Keep>
Z3_ast fp_sqrt_ast(Z3_context z, Keep &&keep, Z3_ast rm, Z3_ast a) {
  Z3_sort s = Z3_get_sort(z, a);
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  if (!root_exponent_wraps(ebits, sbits)) return keep(Z3_mk_fpa_sqrt(z, rm, a));
  const unsigned wide_s = 2 * sbits + 2,
                 wide_e = wide_ebits((1ull << (ebits - 1)) + sbits + 1, wide_s);
  Z3_ast root = keep(Z3_mk_fpa_sqrt(z, rm, fp_widened_ast(z, keep, a, wide_e, wide_s)));
  return fp_cast_ast(z, keep, rm, root, s);
}

// A power of two, 2^e, as a numeral of sort s, where it is a normal number.
template <class Keep>
Z3_ast fp_power_of_two_ast(Z3_context z, Keep &&keep, int e, Z3_sort s) {
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  const long long biased = e + (1ll << (ebits - 1)) - 1;
  Z3_sort one_bit = Z3_mk_bv_sort(z, 1), exponent = Z3_mk_bv_sort(z, ebits),
          significand = Z3_mk_bv_sort(z, sbits - 1);
  keep(Z3_sort_to_ast(z, one_bit));
  keep(Z3_sort_to_ast(z, exponent));
  keep(Z3_sort_to_ast(z, significand));
  // Simplified into the numeral the reader makes of the same (fp ...) text.
  Z3_ast fp = keep(Z3_mk_fpa_fp(z, keep(Z3_mk_unsigned_int64(z, 0, one_bit)),
                                keep(Z3_mk_unsigned_int64(z, biased, exponent)),
                                keep(Z3_mk_unsigned_int64(z, 0, significand))));
  return keep(Z3_simplify(z, fp));
}

// Whether a, of format (ebits, sbits), cannot be subnormal as the divisors fp_rem_ast makes
// cannot: a conversion from a format none of whose nonzero numbers is subnormal here, or
// ite(fp.isSubnormal(t), t * 2^(sbits - 1), t).
template <class Keep>
bool fp_never_subnormal(Z3_context z, Keep &&keep, Z3_ast a) {
  if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
  Z3_sort s = Z3_get_sort(z, a);
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  Z3_app app = Z3_to_app(z, a);
  auto arg = [&](Z3_app of, unsigned i) { return Z3_get_app_arg(z, of, i); };
  auto head = [&](Z3_ast t, Z3_decl_kind kind, unsigned n) -> Z3_app {
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return nullptr;
    Z3_app of = Z3_to_app(z, t);
    const bool is =
        Z3_get_decl_kind(z, Z3_get_app_decl(z, of)) == kind && Z3_get_app_num_args(z, of) == n;
    return is ? of : nullptr;
  };
  if (head(a, Z3_OP_FPA_TO_FP, 2) != nullptr) {
    Z3_sort from = Z3_get_sort(z, arg(app, 1));
    if (Z3_get_sort_kind(z, from) != Z3_FLOATING_POINT_SORT) return false;
    const unsigned from_ebits = Z3_fpa_get_ebits(z, from), from_sbits = Z3_fpa_get_sbits(z, from);
    if (ebits >= 32 || from_ebits >= ebits) return false;
    // The smallest subnormal of the source, 2^(2 - 2^(from_ebits - 1) - (from_sbits - 1)),
    // is at least the smallest normal number here, 2^(2 - 2^(ebits - 1)).
    return (1ull << (ebits - 1)) >= (1ull << (from_ebits - 1)) + from_sbits - 1;
  }
  if (head(a, Z3_OP_ITE, 3) == nullptr || ebits >= 32 || sbits >= (1u << (ebits - 1))) return false;
  Z3_app test = head(arg(app, 0), Z3_OP_FPA_IS_SUBNORMAL, 1);
  Z3_app times = head(arg(app, 1), Z3_OP_FPA_MUL, 3);
  if (test == nullptr || times == nullptr) return false;
  Z3_ast t = arg(app, 2);
  if (arg(test, 0) != t || arg(times, 1) != t) return false;
  Z3_ast power = fp_power_of_two_ast(z, keep, static_cast<int>(sbits) - 1, s);
  return keep(Z3_simplify(z, arg(times, 2))) == keep(Z3_simplify(z, power));
}

// fp.rem. Z3 4.8.12's bit-blasted remainder by a subnormal came out wrong in every format
// tried ((2, 6), (3, 5), (4, 12), Float16, Float32), and right by a normal divisor. A
// divisor that cannot be subnormal (one widened already) needs no guard, which also keeps
// printed text reading back as the same term. keep as for fp_fma_ast.
//
// Where the format's range allows (sbits < 2^(ebits - 1), as in Float16), a subnormal
// divisor b is scaled by 2^k, k = sbits - 1, into a normal one: r1 = rem(a, b 2^k) is
// congruent to a modulo b, and as 2^k is even its quotient's parity is that of a / b, so
// rem(r1, b) = rem(a, b); and |r1| <= |b| 2^(k-1), so rem(r1, b) = rem(r1 2^k, b 2^k) 2^-k,
// every step exact. A zero takes the dividend's sign. By a divisor that is not subnormal
// the same steps give rem(rem(a, b), b) = rem(a, b).
//
// In the smaller formats both operands are widened into a format where every subnormal of
// theirs is normal, with at least as many significand bits as exponent bits (Z3 answers
// unknown to a remainder with fewer: "no support for division for representations with
// non-standard bit representations"); the remainder is exact there and converted back.
//
// Formats of more than 6 exponent bits (Float32, Float64, Float128) are left as Z3 takes
// them: Z3's remainder costs grow with the exponent range, and a Float32 check that took
// 10 s and 0.8 GB took 12 s and 2.2 GB scaled (17 of 40 sampled checks outgrew 4 GB) and
// 170 s and 4 GB widened.
template <class Keep>
Z3_ast fp_rem_ast(Z3_context z, Keep &&keep, Z3_ast a, Z3_ast b) {
  Z3_sort s = Z3_get_sort(z, a);
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  if (ebits > 6 || fp_never_subnormal(z, keep, b)) return keep(Z3_mk_fpa_rem(z, a, b));
  Z3_ast rne = keep(Z3_mk_fpa_rne(z));
  if (sbits < (1u << (ebits - 1))) {
    const int k = static_cast<int>(sbits) - 1;
    Z3_ast up = fp_power_of_two_ast(z, keep, k, s), down = fp_power_of_two_ast(z, keep, -k, s);
    Z3_ast small = keep(Z3_mk_fpa_is_subnormal(z, b));
    auto scaled = [&](Z3_ast x, Z3_ast by) {
      return keep(Z3_mk_ite(z, small, keep(Z3_mk_fpa_mul(z, rne, x, by)), x));
    };
    Z3_ast divisor = scaled(b, up);
    Z3_ast first = keep(Z3_mk_fpa_rem(z, a, divisor));
    Z3_ast rest = scaled(keep(Z3_mk_fpa_rem(z, scaled(first, up), divisor)), down);
    Z3_ast zero =
        keep(Z3_mk_ite(z, keep(Z3_mk_fpa_is_negative(z, a)), keep(Z3_mk_fpa_zero(z, s, true)),
                       keep(Z3_mk_fpa_zero(z, s, false))));
    return keep(Z3_mk_ite(z, keep(Z3_mk_fpa_is_zero(z, rest)), zero, rest));
  }
  const unsigned wide_e = wide_ebits((1ull << (ebits - 1)) + sbits, sbits),
                 wide_s = std::max(sbits, wide_e);
  Z3_ast rest = keep(Z3_mk_fpa_rem(z, fp_widened_ast(z, keep, a, wide_e, wide_s),
                                   fp_widened_ast(z, keep, b, wide_e, wide_s)));
  return fp_cast_ast(z, keep, rne, rest, s);
}

// fp.fma under a literal rounding mode. Where the exponent sum of the product can wrap, the
// whole fused sum is taken in a format wide enough to hold it exactly (the product's 2 sbits
// bits, shifted by up to the format's whole exponent range against the addend), then rounded
// once. The wide step rounds with the same mode: an exact zero sum is -0 only under
// roundTowardNegative. keep as for fp_fma_ast.
template <class Keep>
Z3_ast fp_fma_literal_ast(Z3_context z, Keep &&keep, Z3_ast mode, Z3_ast a, Z3_ast b, Z3_ast c) {
  Z3_sort s = Z3_get_sort(z, a);
  const unsigned ebits = Z3_fpa_get_ebits(z, s), sbits = Z3_fpa_get_sbits(z, s);
  if (!product_exponent_wraps(ebits, sbits)) return keep(Z3_mk_fpa_fma(z, mode, a, b, c));
  const unsigned wide_s = (2u << ebits) + 2 * sbits - 4,
                 wide_e = wide_ebits((1ull << ebits) + 2ull * sbits + 2, wide_s);
  auto wide = [&](Z3_ast x) { return fp_widened_ast(z, keep, x, wide_e, wide_s); };
  Z3_ast sum = keep(Z3_mk_fpa_fma(z, mode, wide(a), wide(b), wide(c)));
  return fp_cast_ast(z, keep, mode, sum, s);
}

// fp.fma. Z3 4.8.12 ends the process when it solves an fma whose rounding mode is not a
// literal (its bit-blaster reaches code marked unreachable), so such an fma is built as an
// if-then-else over the five modes, each branch an fma under a literal mode: the same
// meaning. keep holds a term Z3 made (throwing when the call failed) and answers it.
template <class Keep>
Z3_ast fp_fma_ast(Z3_context z, Keep &&keep, Z3_ast rm, Z3_ast a, Z3_ast b, Z3_ast c) {
  if (is_rm_literal(z, rm)) return fp_fma_literal_ast(z, keep, rm, a, b, c);
  Z3_ast (*const modes[])(Z3_context) = {Z3_mk_fpa_rne, Z3_mk_fpa_rna, Z3_mk_fpa_rtp, Z3_mk_fpa_rtn,
                                         Z3_mk_fpa_rtz};
  Z3_ast out = nullptr;
  for (auto mode_of : modes) {
    Z3_ast mode = keep(mode_of(z));
    Z3_ast branch = fp_fma_literal_ast(z, keep, mode, a, b, c);
    if (out == nullptr) {
      out = branch;  // the last mode left when the others are ruled out
      continue;
    }
    Z3_ast is_mode = keep(Z3_mk_eq(z, rm, mode));
    out = keep(Z3_mk_ite(z, is_mode, branch, out));
  }
  return out;
}

// A conversion of bit-vector a, read as signed or unsigned, to the format of sort to. Z3
// 4.8.12 keeps the exponent of the integer in two bits more than the format's exponent, so
// a vector wider than that holds wraps round (a nonzero 31-bit vector became a (3, 5) zero).
// Where the vector can exceed the format's range, the integer is first rounded, with the same
// mode, into a format of the same precision whose exponent holds any width: every value is
// normal there, so that rounding is the one of the direct conversion, and the second step
// only overflows where the direct conversion would. keep as for fp_fma_ast.
template <class Keep>
Z3_ast fp_from_bv_ast(Z3_context z, Keep &&keep, Z3_ast rm, Z3_ast a, bool is_signed, Z3_sort to) {
  auto convert = [&](Z3_sort s) {
    return keep(is_signed ? Z3_mk_fpa_to_fp_signed(z, rm, a, s)
                          : Z3_mk_fpa_to_fp_unsigned(z, rm, a, s));
  };
  const unsigned width = Z3_get_bv_sort_size(z, Z3_get_sort(z, a));
  const unsigned ebits = Z3_fpa_get_ebits(z, to);
  if (width <= (1u << (ebits - 1))) return convert(to);
  unsigned wide = ebits + 1;
  while ((1u << (wide - 1)) <= width) ++wide;
  Z3_sort mid = Z3_mk_fpa_sort(z, wide, Z3_fpa_get_sbits(z, to));
  keep(Z3_sort_to_ast(z, mid));
  return fp_cast_ast(z, keep, rm, convert(mid), to);
}

// A declaration Z3 only offers through its SMT-LIB reader (sin, asin, pi, bvcomp): the head
// of expr, read with the given declarations. The result is held by m.
Z3_func_decl builtin_decl(Maker &m, const std::string &declarations, const std::string &expr);
// The congruence t1 = t2 (mod modulus), for Int terms and a positive decimal modulus; the
// result is held by m.
Z3_ast congruence_ast(Maker &m, const std::string &modulus, Z3_ast t1, Z3_ast t2);

}  // namespace msat_engine::terms
