// Well-sorted random formulas built through MathSAT's C API, and what is done with each: it
// is checked (plain, with unsat cores, under an assumption), simplified, quantifier-
// eliminated, interpolated, printed and read back, and the answers are compared. A choice
// source drives every decision, so the same bytes (libFuzzer) or the same seed (the seeded
// run) give the same formula.
//
// Byte mutation of SMT-LIB text rarely builds well-sorted floating-point or bit-vector terms;
// building them typed reaches the solver's deep paths (bit-blasting, rounding, conversions),
// where Z3's release build ends the process on code it thought unreachable.
#pragma once

#include <gmp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "mathsat.h"

namespace typed {

// Where the choices come from.
class choices {
 public:
  virtual ~choices() = default;
  virtual unsigned below(unsigned n) = 0;  // 0 .. n-1 (n > 0)
  // Zero counts as yes, so a byte source that has run dry answers every such question with yes.
  // The generator relies on this: its test for stopping early is one_in(4), so exhausted input
  // ends the recursion at the next term.
  bool one_in(unsigned n) { return below(n) == 0; }
};

class seeded_choices : public choices {
 public:
  explicit seeded_choices(std::uint64_t seed) : rng_(seed) {}
  // The plain remainder is used with an engine whose output sequence is fixed by the C++ standard,
  // so a seed repeats the same choices with any standard library; the results of
  // std::uniform_int_distribution are not fixed in that way.
  unsigned below(unsigned n) override { return static_cast<unsigned>(rng_() % n); }

 private:
  std::mt19937_64 rng_;
};

// Past the end of the bytes every choice is 0: the shallowest, simplest term.
class byte_choices : public choices {
 public:
  byte_choices(const std::uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
  // Takes only as many bytes as n needs, high byte first: none for n = 1, one up to 256, two up to
  // 65536, and three at most because range stops at 1 << 24. For n = 24 a byte of 31 gives 31 % 24
  // = 7. Changing how many bytes a choice takes shifts the meaning of every later byte, so stored
  // inputs would then decode to other formulas.
  unsigned below(unsigned n) override {
    unsigned v = 0;
    for (unsigned range = 1; range < n && range < (1u << 24); range <<= 8)
      v = v << 8 | (p_ < end_ ? *p_++ : 0u);
    return v % n;
  }

 private:
  const std::uint8_t *p_, *end_;
};

// The suffixes of the array kinds give index and element: array_ii maps Int to Int, array_bb maps
// 8-bit vectors to 8-bit vectors. Only bv and fp need the widths kept in sort.
enum class kind { boolean, integer, real, bv, fp, rm, array_ii, array_bb, enumeration };

struct sort {
  kind k = kind::boolean;
  unsigned a = 0, b = 0;  // bv: width; fp: exponent and mantissa widths
  // Widths take part in the comparison, so bit vectors of 8 and 16 bits are different sorts. Kinds
  // without widths must leave a and b at 0, or leaf would not match them with their pool or with a
  // bound variable.
  bool operator==(const sort &o) const { return k == o.k && a == o.a && b == o.b; }
};

// Widths from 1 to 64 with the edges; floating-point formats from tiny to double.
inline constexpr unsigned bv_widths[] = {1, 2, 3, 4, 7, 8, 9, 16, 31, 32, 33, 63, 64};
// The mantissa width leaves out the hidden bit, so a format takes 1 + exponent + mantissa bits: 8,
// 16, 32, 16 and 64 here. Each of these totals is also in bv_widths, which the conversions to and
// from bit patterns in bitvector and floating make use of.
inline constexpr unsigned fp_formats[][2] = {{3, 4}, {5, 10}, {8, 23}, {4, 11}, {11, 52}};

// Which theories a formula touched, for the figures of a run.
enum theory : unsigned {
  th_bool = 1,
  th_lia = 2,
  th_lra = 4,
  th_nonlinear = 8,
  th_transcendental = 16,
  th_bv = 32,
  th_fp = 64,
  th_fp_variable_rm = 128,
  th_array = 256,
  th_uf = 512,
  th_quantifier = 1024,
  th_enum = 2048,
  th_int_ops = 4096
};
// Entry i names the bit 1 << i of the enum above, for example entry 7 for 128. A new theory must
// be added at the same position in both lists.
inline const char *const theory_names[] = {
    "bool",           "lia",   "lra", "nonlinear",  "transcendental", "bv",     "fp",
    "fp_variable_rm", "array", "uf",  "quantifier", "enum",           "int_ops"};
inline constexpr unsigned theory_count = sizeof theory_names / sizeof theory_names[0];

// Builds terms top down. term picks a leaf or calls compound, which sends the sort to boolean,
// arithmetic, bitvector, floating or rounding, and these call term again for their operands with a
// smaller depth. Each function must return the sort it was asked for. A refused construction
// travels up as an error term until the nearest term call replaces it with a leaf.
class generator {
 public:
  // The choice source is held by reference and must outlive the generator. All constants and
  // functions are declared here, before the first choice is read, so their names do not depend on
  // the input.
  generator(msat_env env, choices &c, unsigned max_depth = 4)
      : env_(env), c_(c), max_depth_(max_depth) {
    declare();
  }

  // A Boolean formula; never an error term.
  msat_term formula() { return term({kind::boolean}, max_depth_); }
  // Filled in while formula runs, so it is 0 before that. Bits are set before a construction is
  // tried and are not taken back, so a theory may be reported whose term was refused and replaced
  // by a leaf.
  unsigned theories() const { return theories_; }
  // Constants of Int and Real sort that the formula may mention (for quantifier elimination).
  const std::vector<msat_term> &arithmetic_constants() const { return arith_consts_; }

 private:
  struct constant_pool {
    sort s;
    std::vector<msat_term> terms;
  };

  msat_env env_;
  choices &c_;
  unsigned max_depth_;
  unsigned theories_ = 0;
  std::vector<constant_pool> pools_;
  std::vector<msat_term> arith_consts_;
  // Used as a stack with the innermost variable last; quantified pushes before it builds a body
  // and pops afterwards.
  std::vector<std::pair<sort, msat_term>> bound_;  // quantified variables in scope
  msat_decl f_ii_{}, g_bi_{}, h_rr_{};             // Int->Int, (BV8 Int)->Bool, Real->Real
  msat_type enum_type_{};
  std::vector<msat_term> enum_values_;
  std::vector<msat_term> rm_vars_;
  // Never reset, so nested and neighbouring quantifiers get different variable names: q0, q1 and
  // so on.
  unsigned fresh_ = 0;

  msat_type type_of(const sort &s) {
    switch (s.k) {
      case kind::boolean:
        return msat_get_bool_type(env_);
      case kind::integer:
        return msat_get_integer_type(env_);
      case kind::real:
        return msat_get_rational_type(env_);
      case kind::bv:
        return msat_get_bv_type(env_, s.a);
      case kind::fp:
        return msat_get_fp_type(env_, s.a, s.b);
      case kind::rm:
        return msat_get_fp_roundingmode_type(env_);
      case kind::array_ii:
        return msat_get_array_type(env_, msat_get_integer_type(env_), msat_get_integer_type(env_));
      case kind::array_bb:
        return msat_get_array_type(env_, msat_get_bv_type(env_, 8), msat_get_bv_type(env_, 8));
      case kind::enumeration:
        return enum_type_;
    }
    return msat_get_bool_type(env_);
  }

  msat_term declare_constant(const std::string &name, const sort &s) {
    msat_decl d = msat_declare_function(env_, name.c_str(), type_of(s));
    return msat_make_constant(env_, d);
  }

  void declare() {
    const char *enum_names[] = {"red", "green", "blue"};
    // The enumeration type has to exist before the loop over the sorts, because type_of hands back
    // enum_type_ as it is. Its values are then looked up by name as ordinary declarations.
    enum_type_ = msat_get_enum_type(env_, "colour", 3, enum_names);
    for (const char *n : enum_names)
      enum_values_.push_back(msat_make_constant(env_, msat_find_decl(env_, n)));
    // The order fixes the constants' names, since the pool index is part of them. Boolean must
    // stay first: exercise looks up k0_0 and k0_1 and uses them as the Boolean constants for
    // all-SAT.
    std::vector<sort> sorts = {{kind::boolean},  {kind::integer},  {kind::real},       {kind::rm},
                               {kind::array_ii}, {kind::array_bb}, {kind::enumeration}};
    for (unsigned w : bv_widths) sorts.push_back({kind::bv, w});
    for (const auto &f : fp_formats) sorts.push_back({kind::fp, f[0], f[1]});
    for (const sort &s : sorts) {
      constant_pool pool{s, {}};
      for (int i = 0; i < 2; ++i) {
        // pools_ has not grown yet for this sort, so its size is the index of the pool being
        // filled. Integers become k1_0 and k1_1, and the 8-bit vectors, sixth in bv_widths after
        // seven other sorts, become k12_0 and k12_1.
        msat_term t =
            declare_constant("k" + std::to_string(pools_.size()) + "_" + std::to_string(i), s);
        pool.terms.push_back(t);
        // Two Int and two Real constants end up here. exercise eliminates exactly these from the
        // formula, while constants of other sorts stay free.
        if (s.k == kind::integer || s.k == kind::real) arith_consts_.push_back(t);
        if (s.k == kind::rm) rm_vars_.push_back(t);
      }
      pools_.push_back(pool);
    }
    msat_type int_t = msat_get_integer_type(env_), real_t = msat_get_rational_type(env_);
    msat_type bv8 = msat_get_bv_type(env_, 8), bool_t = msat_get_bool_type(env_);
    msat_type p1[] = {int_t}, p2[] = {bv8, int_t}, p3[] = {real_t};
    f_ii_ = msat_declare_function(env_, "uf_f", msat_get_function_type(env_, p1, 1, int_t));
    g_bi_ = msat_declare_function(env_, "uf_g", msat_get_function_type(env_, p2, 2, bool_t));
    h_rr_ = msat_declare_function(env_, "uf_h", msat_get_function_type(env_, p3, 1, real_t));
  }

  // Bit vectors and floating point get two of the nine cases each, which makes them more frequent
  // than the others; arrays, enumerations and rounding modes share the last two. A width or format
  // costs a further choice.
  sort any_sort() {
    switch (c_.below(9)) {
      case 0:
        return {kind::boolean};
      case 1:
        return {kind::integer};
      case 2:
        return {kind::real};
      case 3:
      case 4:
        return {kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
      case 5:
      case 6: {
        const auto &f = fp_formats[c_.below(std::size(fp_formats))];
        return {kind::fp, f[0], f[1]};
      }
      case 7:
        return c_.one_in(2) ? sort{kind::array_ii} : sort{kind::array_bb};
      default:
        return c_.one_in(2) ? sort{kind::enumeration} : sort{kind::rm};
    }
  }
  sort fp_sort() {
    const auto &f = fp_formats[c_.below(std::size(fp_formats))];
    return {kind::fp, f[0], f[1]};
  }

  // Called by leaf and compound, so a sort is recorded wherever a term of it is made. Rounding
  // modes count as floating point. Theories that a sort does not reveal, such as uf or nonlinear,
  // are set where the operation is chosen.
  void touch(const sort &s) {
    switch (s.k) {
      case kind::boolean:
        theories_ |= th_bool;
        break;
      case kind::integer:
        theories_ |= th_lia;
        break;
      case kind::real:
        theories_ |= th_lra;
        break;
      case kind::bv:
        theories_ |= th_bv;
        break;
      case kind::fp:
      case kind::rm:
        theories_ |= th_fp;
        break;
      case kind::array_ii:
      case kind::array_bb:
        theories_ |= th_array;
        break;
      case kind::enumeration:
        theories_ |= th_enum;
        break;
    }
  }

  msat_term number(const char *text) { return msat_make_number(env_, text); }

  // fp.rem and fp.fma have no constructor of their own, and in formats where the engine
  // routes them around a fault of Z3 what it reads is no application of them whose
  // declaration could be applied again: they are read as text over their operands' text.
  msat_term through_text(const char *head, std::initializer_list<msat_term> args) {
    std::string text = std::string("(") + head;
    for (msat_term a : args) {
      // The first error operand is returned unchanged, so term sees a refused construction and
      // takes a leaf instead.
      if (MSAT_ERROR_TERM(a)) return a;
      char *printed = msat_to_smtlib2_term(env_, a);
      if (printed == nullptr) return msat_term{nullptr};
      text += " ";
      text += printed;
      // The text came from the C API and goes back through msat_free, once for each operand; by
      // then it has been copied into the string.
      msat_free(printed);
    }
    return msat_from_string(env_, (text + ")").c_str());
  }

  // Can return an error term, so leaf tests the result. Callers that use a literal directly as an
  // operand leave that test to the term call around them.
  msat_term literal(const sort &s) {
    switch (s.k) {
      case kind::boolean:
        return c_.one_in(2) ? msat_make_true(env_) : msat_make_false(env_);
      case kind::integer: {
        static const char *const v[] = {"0", "1",   "-1",         "2",
                                        "7", "-13", "1000000007", "4294967296"};
        return number(v[c_.below(std::size(v))]);
      }
      case kind::real: {
        static const char *const v[] = {"0", "1/2", "-3/7", "5", "1/1000", "-2"};
        return number(v[c_.below(std::size(v))]);
      }
      case kind::bv: {
        static const char *const v[] = {
            "0", "1", "2", "5", "127", "128", "255", "65535", "4294967295", "18446744073709551615"};
        // A value wider than the width is refused; the caller then takes a constant.
        return msat_make_bv_number(env_, v[c_.below(std::size(v))], s.a, 10);
      }
      case kind::fp:
        switch (c_.below(6)) {
          case 0:
            return msat_make_fp_plus_inf(env_, s.a, s.b);
          case 1:
            return msat_make_fp_minus_inf(env_, s.a, s.b);
          case 2:
            return msat_make_fp_nan(env_, s.a, s.b);
          case 3: {
            // One digit each for sign, exponent and mantissa, and every digit is its own choice:
            // the format {8, 23} gives 32 digits and uses up 32 input bytes.
            std::string bits(1 + s.a + s.b, '0');
            for (char &ch : bits) ch = c_.one_in(2) ? '1' : '0';
            return msat_make_fp_bits_number(env_, bits.c_str(), s.a, s.b);
          }
          default: {
            // Some of these do not fit a format exactly, which is why a rounding mode is needed:
            // -1/3 has no finite binary form, and 100 is beyond the largest finite value of {3,
            // 4}, which is 15.5.
            static const char *const v[] = {"0", "1", "-1/3", "1/2", "100", "-7/2"};
            return msat_make_fp_rat_number(env_, v[c_.below(std::size(v))], s.a, s.b,
                                           msat_make_fp_roundingmode_nearest_even(env_));
          }
        }
      case kind::rm:
        return rm_literal();
      case kind::array_ii:
        return msat_make_array_const(env_, type_of(s), literal({kind::integer}));
      case kind::array_bb:
        return msat_make_array_const(env_, type_of(s), literal({kind::bv, 8}));
      case kind::enumeration:
        return enum_values_[c_.below(3)];
    }
    return msat_make_true(env_);
  }

  msat_term rm_literal() {
    switch (c_.below(4)) {
      case 0:
        return msat_make_fp_roundingmode_nearest_even(env_);
      case 1:
        return msat_make_fp_roundingmode_zero(env_);
      case 2:
        return msat_make_fp_roundingmode_plus_inf(env_);
      default:
        return msat_make_fp_roundingmode_minus_inf(env_);
    }
  }

  // Bound variables are offered first, innermost outwards, each taken with a chance of one in two,
  // so that quantifier bodies often mention their variables. With two matching variables the inner
  // one is taken half the time, the outer a quarter, and otherwise the choice goes on to a literal
  // or a declared constant.
  msat_term leaf(const sort &s) {
    touch(s);
    for (auto it = bound_.rbegin(); it != bound_.rend(); ++it)
      if (it->first == s && c_.one_in(2)) return it->second;
    if (c_.one_in(3)) {
      msat_term l = literal(s);
      if (!MSAT_ERROR_TERM(l)) return l;
    }
    for (const constant_pool &p : pools_)
      if (p.s == s) return p.terms[c_.below(static_cast<unsigned>(p.terms.size()))];
    return msat_make_true(env_);  // not reached: every sort has a pool
  }

  // A rounding mode: mostly a literal, sometimes a variable or a choice between modes.
  msat_term rounding(unsigned depth) {
    switch (c_.below(5)) {
      case 0:
        theories_ |= th_fp_variable_rm;
        return rm_vars_[c_.below(static_cast<unsigned>(rm_vars_.size()))];
      case 1:
        theories_ |= th_fp_variable_rm;
        // The guard matters because depth is unsigned: 0 - 1 would wrap to 4294967295 and
        // practically remove the limit on recursion.
        return msat_make_term_ite(env_, term({kind::boolean}, depth > 0 ? depth - 1 : 0),
                                  rm_literal(), rm_literal());
      default:
        return rm_literal();
    }
  }

  // The one place where depth falls and where errors are caught. A depth of 4 allows compound
  // terms at 4, 3, 2 and 1, with leaves forced at 0. Catching a refusal here loses only that
  // operation and not the whole formula.
  msat_term term(const sort &s, unsigned depth) {
    if (depth == 0 || c_.one_in(4)) return leaf(s);
    msat_term t = compound(s, depth - 1);
    // A refused construction (a width out of range and the like) is not a finding.
    return MSAT_ERROR_TERM(t) ? leaf(s) : t;
  }

  // d is already the operands' depth, reduced by term. Repeated case labels raise the weight of an
  // operation, and the three values from 21 to 23 end in a leaf.
  msat_term boolean(unsigned d) {
    auto sub = [&](const sort &s) { return term(s, d); };
    auto B = [&] { return sub({kind::boolean}); };
    switch (c_.below(24)) {
      case 0:
        return msat_make_not(env_, B());
      case 1:
        return msat_make_and(env_, B(), B());
      case 2:
        return msat_make_or(env_, B(), B());
      case 3:
        return msat_make_iff(env_, B(), B());
      case 4:
      case 5: {
        // The sort is drawn once and used for both sides; drawing it for each side would give
        // equations that are not well-sorted.
        sort s = any_sort();
        return msat_make_eq(env_, sub(s), sub(s));
      }
      case 6: {
        sort s = c_.one_in(2) ? sort{kind::integer} : sort{kind::real};
        return msat_make_leq(env_, sub(s), sub(s));
      }
      case 7:
      case 8: {
        sort s{kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
        msat_term x = sub(s), y = sub(s);
        switch (c_.below(4)) {
          case 0:
            return msat_make_bv_ult(env_, x, y);
          case 1:
            return msat_make_bv_uleq(env_, x, y);
          case 2:
            return msat_make_bv_slt(env_, x, y);
          default:
            return msat_make_bv_sleq(env_, x, y);
        }
      }
      case 9:
      case 10: {
        sort s = fp_sort();
        msat_term x = sub(s), y = sub(s);
        switch (c_.below(3)) {
          case 0:
            return msat_make_fp_lt(env_, x, y);
          case 1:
            return msat_make_fp_leq(env_, x, y);
          default:
            // This is IEEE equality, where NaN differs from itself and the two zeros are equal,
            // unlike msat_make_eq in cases 4 and 5.
            return msat_make_fp_equal(env_, x, y);
        }
      }
      case 11:
      case 12: {
        msat_term x = sub(fp_sort());
        switch (c_.below(7)) {
          case 0:
            return msat_make_fp_isnan(env_, x);
          case 1:
            return msat_make_fp_isinf(env_, x);
          case 2:
            return msat_make_fp_iszero(env_, x);
          case 3:
            return msat_make_fp_issubnormal(env_, x);
          case 4:
            return msat_make_fp_isnormal(env_, x);
          case 5:
            return msat_make_fp_isneg(env_, x);
          default:
            return msat_make_fp_ispos(env_, x);
        }
      }
      case 13:
        return msat_make_term_ite(env_, B(), B(), B());
      case 14: {
        theories_ |= th_uf;
        // The order must follow the signature of uf_g in declare: the 8-bit vector first, then the
        // integer.
        msat_term args[] = {sub({kind::bv, 8}), sub({kind::integer})};
        return msat_make_uf(env_, g_bi_, args);
      }
      case 15:
      case 16:
        return quantified(d);
      case 17: {
        theories_ |= th_int_ops;
        mpz_t m;
        // The modulus lies between 2 and 10. The result is kept in t so that the GMP number can be
        // cleared before returning.
        mpz_init_set_ui(m, 2 + c_.below(9));
        msat_term t =
            msat_make_int_modular_congruence(env_, m, sub({kind::integer}), sub({kind::integer}));
        mpz_clear(m);
        return t;
      }
      case 18: {
        sort s{kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
        return msat_make_equal(env_, sub(s), sub(s));
      }
      case 19: {
        sort e{kind::enumeration};
        return msat_make_eq(env_, sub(e), sub(e));
      }
      case 20: {
        sort r{kind::real};
        // Calling compound directly rules out an immediate leaf on the left, so arithmetic is
        // always attempted there. The depth is not reduced at this step, but arithmetic goes back
        // through term, so the recursion still ends. An error from compound is not replaced here;
        // the term call that asked for this formula deals with it.
        return msat_make_leq(env_, compound(r, d), sub(r));
      }
      default:
        return leaf({kind::boolean});
    }
  }

  msat_term quantified(unsigned d) {
    theories_ |= th_quantifier;
    sort s =
        c_.one_in(2) ? sort{kind::integer} : (c_.one_in(2) ? sort{kind::real} : sort{kind::bv, 8});
    msat_term v = msat_make_variable(env_, ("q" + std::to_string(fresh_++)).c_str(), type_of(s));
    if (MSAT_ERROR_TERM(v)) return v;
    // The variable is in scope only while the body is built. Without the pop, later leaves outside
    // the quantifier could pick it and leave it unbound. The error return above comes before the
    // push, so the stack stays balanced.
    bound_.push_back({s, v});
    msat_term body = term({kind::boolean}, d);
    bound_.pop_back();
    return c_.one_in(2) ? msat_make_forall(env_, v, body) : msat_make_exists(env_, v, body);
  }

  // Serves both Int and Real: several cases branch on is_int, because floor and the bit-vector
  // conversions yield integers while division and the transcendental functions are built for
  // reals.
  msat_term arithmetic(const sort &s, unsigned d) {
    auto sub = [&](const sort &x) { return term(x, d); };
    const bool is_int = s.k == kind::integer;
    switch (c_.below(14)) {
      case 0:
      case 1:
        return msat_make_plus(env_, sub(s), sub(s));
      case 2:
        // One factor is a literal, so the product stays linear and, unlike the next case, sets no
        // nonlinear bit.
        return msat_make_times(env_, literal(s), sub(s));
      case 3:
        theories_ |= th_nonlinear;
        return msat_make_times(env_, sub(s), sub(s));
      case 4:
        return msat_make_term_ite(env_, sub({kind::boolean}), sub(s), sub(s));
      case 5:
        theories_ |= th_uf;
        if (is_int) {
          msat_term a[] = {sub(s)};
          return msat_make_uf(env_, f_ii_, a);
        } else {
          msat_term a[] = {sub(s)};
          return msat_make_uf(env_, h_rr_, a);
        }
      case 6:
        if (is_int) {
          theories_ |= th_int_ops;
          return msat_make_floor(env_, sub({kind::real}));
        }
        theories_ |= th_nonlinear;
        // The literals include 0, so division by zero is among the terms built.
        return msat_make_divide(env_, sub(s), c_.one_in(2) ? literal(s) : sub(s));
      case 7:
        if (is_int) {
          theories_ |= th_int_ops | th_bv;
          sort b{kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
          // The two readings differ once the top bit is set: eight one bits are 255 unsigned and
          // -1 signed.
          return c_.one_in(2) ? msat_make_int_from_ubv(env_, sub(b))
                              : msat_make_int_from_sbv(env_, sub(b));
        }
        theories_ |= th_transcendental;
        switch (c_.below(5)) {
          case 0:
            return msat_make_exp(env_, sub(s));
          case 1:
            return msat_make_sin(env_, sub(s));
          case 2:
            return msat_make_log(env_, sub(s));
          case 3:
            return msat_make_asin(env_, sub(s));
          default:
            return msat_make_pi(env_);
        }
      case 8:
        theories_ |= th_array;
        if (is_int) return msat_make_array_read(env_, sub({kind::array_ii}), sub(s));
        return msat_make_plus(env_, sub(s), literal(s));
      case 9:
        theories_ |= th_nonlinear;
        // The exponent comes from the integer literals, so it can be zero, negative or as large as
        // 4294967296.
        return msat_make_pow(env_, sub(s), literal({kind::integer}));
      default:
        return leaf(s);
    }
  }

  msat_term bitvector(const sort &s, unsigned d) {
    auto sub = [&](const sort &x) { return term(x, d); };
    const unsigned w = s.a;
    auto X = [&] { return sub(s); };
    switch (c_.below(30)) {
      case 0:
        return msat_make_bv_and(env_, X(), X());
      case 1:
        return msat_make_bv_or(env_, X(), X());
      case 2:
        return msat_make_bv_xor(env_, X(), X());
      case 3:
        return msat_make_bv_not(env_, X());
      case 4:
        return msat_make_bv_lshl(env_, X(), X());
      case 5:
        return msat_make_bv_lshr(env_, X(), X());
      case 6:
        return msat_make_bv_ashr(env_, X(), X());
      case 7:
        return msat_make_bv_plus(env_, X(), X());
      case 8:
        return msat_make_bv_minus(env_, X(), X());
      case 9:
        return msat_make_bv_neg(env_, X());
      case 10:
        return msat_make_bv_times(env_, X(), X());
      case 11:
        return msat_make_bv_udiv(env_, X(), X());
      case 12:
        return msat_make_bv_urem(env_, X(), X());
      case 13:
        return msat_make_bv_sdiv(env_, X(), X());
      case 14:
        return msat_make_bv_srem(env_, X(), X());
      case 15:
        // Amounts run from 0 to 2 * w, for 8 bits from 0 to 16, which covers no rotation, a full
        // turn and amounts beyond the width.
        return msat_make_bv_rol(env_, c_.below(2 * w + 1), X());
      case 16:
        return msat_make_bv_ror(env_, c_.below(2 * w + 1), X());
      case 17:
        if (w == 1) return msat_make_bv_comp(env_, sub({kind::bv, 8}), sub({kind::bv, 8}));
        if (w >= 2) {
          // left is between 1 and w - 1, so neither part is empty and the widths add up to w. For
          // w = 8 a choice of 3 gives 4 and 4.
          unsigned left = 1 + c_.below(w - 1);
          return msat_make_bv_concat(env_, sub({kind::bv, left}), sub({kind::bv, w - left}));
        }
        return X();
      case 18: {
        sort wider{kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
        if (wider.a < w) return X();
        // The check above keeps this unsigned subtraction from wrapping. Cutting 8 bits out of 32
        // allows lsb from 0 to 24, and 24 selects bits 31 down to 24. With equal widths lsb can
        // only be 0.
        unsigned lsb = c_.below(wider.a - w + 1);
        return msat_make_bv_extract(env_, lsb + w - 1, lsb, sub(wider));
      }
      case 19:
      case 20: {
        // from is between 1 and w, and the extension adds the other w - from bits: none when from
        // equals w, 5 when 3 bits grow to 8.
        unsigned from = 1 + c_.below(w);
        msat_term narrow = sub({kind::bv, from});
        return c_.one_in(2) ? msat_make_bv_zext(env_, w - from, narrow)
                            : msat_make_bv_sext(env_, w - from, narrow);
      }
      case 21:
        theories_ |= th_lia;
        return msat_make_int_to_bv(env_, w, sub({kind::integer}));
      case 22:
      case 23: {
        sort f = fp_sort();
        msat_term rm = rounding(d);
        return c_.one_in(2) ? msat_make_fp_to_sbv(env_, w, rm, sub(f))
                            : msat_make_fp_to_ubv(env_, w, rm, sub(f));
      }
      case 24:
        // The first format whose total size is w is taken, so 16 bits always mean {5, 10}. A width
        // that matches no format gives a plain operand of the same sort.
        for (const auto &f : fp_formats)
          if (1 + f[0] + f[1] == w)
            return msat_make_fp_as_ieeebv(env_, sub({kind::fp, f[0], f[1]}));
        return X();
      case 25:
        return msat_make_term_ite(env_, sub({kind::boolean}), X(), X());
      case 26:
        // Only array_bb has bit-vector elements, and they are 8 bits wide. Its index has the same
        // width, so X() can serve as the index.
        if (w == 8) {
          theories_ |= th_array;
          return msat_make_array_read(env_, sub({kind::array_bb}), X());
        }
        return X();
      default:
        return leaf(s);
    }
  }

  msat_term floating(const sort &s, unsigned d) {
    auto sub = [&](const sort &x) { return term(x, d); };
    auto X = [&] { return sub(s); };
    const unsigned e = s.a, m = s.b;
    switch (c_.below(22)) {
      case 0:
        return msat_make_fp_neg(env_, X());
      case 1:
        return msat_make_fp_abs(env_, X());
      case 2:
        return msat_make_fp_max(env_, X(), X());
      case 3:
        return msat_make_fp_min(env_, X(), X());
      case 4:
        return msat_make_fp_plus(env_, rounding(d), X(), X());
      case 5:
        return msat_make_fp_minus(env_, rounding(d), X(), X());
      case 6:
        return msat_make_fp_times(env_, rounding(d), X(), X());
      case 7:
        return msat_make_fp_div(env_, rounding(d), X(), X());
      case 8:
        return msat_make_fp_sqrt(env_, rounding(d), X());
      case 9:
        return msat_make_fp_round_to_int(env_, rounding(d), X());
      case 10:
        return msat_make_fp_cast(env_, e, m, rounding(d), sub(fp_sort()));
      case 11: {
        sort b{kind::bv, bv_widths[c_.below(std::size(bv_widths))]};
        msat_term rm = rounding(d);
        return c_.one_in(2) ? msat_make_fp_from_sbv(env_, e, m, rm, sub(b))
                            : msat_make_fp_from_ubv(env_, e, m, rm, sub(b));
      }
      case 12:
        // The operand must have exactly the format's size, for example 1 + 5 + 10 = 16 bits.
        if (1 + e + m <= 64)
          return msat_make_fp_from_ieeebv(env_, e, m, sub({kind::bv, 1 + e + m}));
        return X();
      case 13:
        return msat_make_term_ite(env_, sub({kind::boolean}), X(), X());
      case 14:
        return through_text("fp.rem", {X(), X()});
      case 15:
        // The operands are printed in the order given, so the rounding mode has to come first, as
        // SMT-LIB expects for fp.fma.
        return through_text("fp.fma", {rounding(d), X(), X(), X()});
      default:
        return leaf(s);
    }
  }

  // May return an error term, and term is the caller that replaces it. d is the depth for the
  // operands and is passed on unchanged.
  msat_term compound(const sort &s, unsigned d) {
    touch(s);
    switch (s.k) {
      case kind::boolean:
        return boolean(d);
      case kind::integer:
      case kind::real:
        return arithmetic(s, d);
      case kind::bv:
        return bitvector(s, d);
      case kind::fp:
        return floating(s, d);
      case kind::rm:
        return rounding(d);
      case kind::array_ii:
      case kind::array_bb: {
        // Both array sorts use one sort for index and element, so idx describes the index as well
        // as the stored value in the write below.
        sort idx = s.k == kind::array_ii ? sort{kind::integer} : sort{kind::bv, 8};
        if (c_.one_in(3))
          return msat_make_term_ite(env_, term({kind::boolean}, d), term(s, d), term(s, d));
        return msat_make_array_write(env_, term(s, d), term(idx, d), term(idx, d));
      }
      case kind::enumeration:
        return msat_make_term_ite(env_, term({kind::boolean}, d), term(s, d), term(s, d));
    }
    return leaf(s);
  }
};

}  // namespace typed
