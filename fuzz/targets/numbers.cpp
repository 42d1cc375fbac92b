// Numerals of every kind: the first byte picks the maker, the next ones its widths, base and
// rounding, the rest is the numeral's text. A numeral that is made must be of exactly the
// type asked for.
#include "fuzz_common.h"

namespace {

// Decodes a request from the leading input bytes, has the engine make that numeral from the
// remaining text, and compares the type of the result with the request. one_input fills the
// request and dispatches on its kind; check_type reads the same request afterwards, so it must
// hold the sizes the engine really received. A refused numeral ends the run normally once it is
// explained, by an error text or, through the bridge, by an exception.
enum maker : std::uint8_t { rational, bit_vector, fp_rational, fp_bits, maker_count };

// The pick is reduced modulo 5: 0 to 3 give real modes, while 4, 9 or 14 give the Boolean
// constant.
msat_term rounding_mode(msat_env env, std::uint8_t pick) {
  switch (pick % 5) {
    case 0:
      return msat_make_fp_roundingmode_nearest_even(env);
    case 1:
      return msat_make_fp_roundingmode_zero(env);
    case 2:
      return msat_make_fp_roundingmode_plus_inf(env);
    case 3:
      return msat_make_fp_roundingmode_minus_inf(env);
    default:
      return msat_make_true(env);  // not a rounding mode: must be refused
  }
}

struct request {
  maker kind;
  std::size_t width, base, exp_width, mant_width;
  std::uint8_t rounding;
};

// The type a made numeral must have.
void check_type(msat_env env, msat_term t, const request &q, const std::string &text) {
  msat_type type = msat_term_get_type(t);
  const std::string shown = fz::term_text(t);
  switch (q.kind) {
    case rational:
      if (msat_term_is_number(env, t) != 1)
        fz::fail("msat_make_number made a non-number", text + " -> " + shown);
      // The request names no arithmetic type for this kind, so integer and rational are both
      // accepted.
      if (msat_is_integer_type(env, type) != 1 && msat_is_rational_type(env, type) != 1)
        fz::fail("msat_make_number made a non-arithmetic term", text);
      break;
    case bit_vector: {
      std::size_t width = 0;
      if (msat_is_bv_type(env, type, &width) != 1 || width != q.width)
        fz::fail("msat_make_bv_number made a term of another width",
                 text + " width " + std::to_string(q.width) + " -> " + std::to_string(width));
      break;
    }
    case fp_rational:
    case fp_bits: {
      std::size_t e = 0, m = 0;
      if (msat_is_fp_type(env, type, &e, &m) != 1 || e != q.exp_width || m != q.mant_width)
        fz::fail("a floating-point numeral of another format",
                 text + " (" + std::to_string(q.exp_width) + "," + std::to_string(q.mant_width) +
                     ") -> (" + std::to_string(e) + "," + std::to_string(m) + ")");
      break;
    }
    default:
      break;
  }
}

}  // namespace

namespace {

int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  request q{};
  // Every field is read whatever the kind, so the text follows the same sequence of reads. Bytes
  // 01, 00 08, 00 0a, 00 00, 00 00, 00 and then "255" ask for a bit-vector of width 8, in base 10,
  // with the text 255.
  q.kind = static_cast<maker>(in.byte() % maker_count);
  q.width = in.size();
  q.base = in.size();
  q.exp_width = in.size();
  q.mant_width = in.size();
  q.rounding = in.byte();
  fz::environment e;
#ifndef QB_FUZZ_JNI
  const std::string text = in.rest_c();
  msat_term t{};
  switch (q.kind) {
    case rational:
      t = msat_make_number(e.env, text.c_str());
      break;
    case bit_vector:
      t = msat_make_bv_number(e.env, text.c_str(), q.width, q.base);
      break;
    case fp_rational:
      t = msat_make_fp_rat_number(e.env, text.c_str(), q.exp_width, q.mant_width,
                                  rounding_mode(e.env, q.rounding));
      break;
    default:
      t = msat_make_fp_bits_number(e.env, text.c_str(), q.exp_width, q.mant_width);
      break;
  }
  if (MSAT_ERROR_TERM(t)) {
    fz::require_error_text(e.env, "making a numeral");
    return 0;
  }
  check_type(e.env, t, q, text);
#else
  // Java passes ints: the bridge widens them with their sign, so -1 reaches MathSAT as the
  // largest size.
  auto java_int = [](std::size_t v) { return static_cast<jint>(static_cast<std::uint32_t>(v)); };
  // For example, 0xffffffff becomes jint -1 and widens to the largest size_t, while 0x100000000
  // loses its upper half in java_int and becomes 0.
  auto widened = [](jint v) { return static_cast<std::size_t>(static_cast<std::int64_t>(v)); };
  const jint width = java_int(q.width), base = java_int(q.base), ew = java_int(q.exp_width),
             mw = java_int(q.mant_width);
  // check_type compares against q, so the decoded sizes give way to those the bridge passes on;
  // otherwise a truncated size would be reported as a mismatch. The base stays as decoded because
  // check_type does not read it.
  q.width = widened(width);
  q.exp_width = widened(ew);
  q.mant_width = widened(mw);
  sj::VM vm;
  const jlong env = reinterpret_cast<jlong>(e.env.repr);
  const std::string raw = in.rest();
  jstring text = vm.str(fz::as_java_utf8(raw));
  const int before = fz::begin_call(vm);
  jlong t = 0;
  switch (q.kind) {
    case rational:
      t = FZ_EXPORT(msat_1make_1number)(vm.env(), vm.api_class(), env, text);
      break;
    case bit_vector:
      t = FZ_EXPORT(msat_1make_1bv_1number)(vm.env(), vm.api_class(), env, text, width, base);
      break;
    case fp_rational: {
      // The export takes the mode as a jlong holding the term's repr pointer, so the mode is made
      // in the environment that the export also receives.
      msat_term rm = rounding_mode(e.env, q.rounding);
      t = FZ_EXPORT(msat_1make_1fp_1rat_1number)(vm.env(), vm.api_class(), env, text, ew, mw,
                                                 reinterpret_cast<jlong>(rm.repr));
      break;
    }
    default:
      t = FZ_EXPORT(msat_1make_1fp_1bits_1number)(vm.env(), vm.api_class(), env, text, ew, mw);
      break;
  }
  if (!fz::settle_call(vm, before, t != 0, "making a numeral")) return 0;
  msat_term made;
  made.repr = reinterpret_cast<void *>(t);
  check_type(e.env, made, q, raw);
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
