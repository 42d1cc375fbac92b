// Reading and writing SMT-LIB 2 scripts and terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "mathsat.h"

namespace {

using engine_test::take;

bool contains(const std::string &s, const std::string &part) {
  return s.find(part) != std::string::npos;
}

class Smtlib2Env : public engine_test::EnvTest {
 protected:
  using EnvTest::error;
  std::string error(msat_env e) const { return engine_test::error_of(e); }
  msat_term parse(const std::string &script) {
    msat_term t = msat_from_smtlib2(env, script.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << script << "\n" << error();
    return t;
  }
};

// Scripts whose printed form reads back as the same term, both where they were read and
// in a fresh environment that learns the declarations from the printed text.
TEST_F(Smtlib2Env, PrintedScriptsReadBackTable) {
  const char *scripts[] = {
      "(declare-fun x () Int)(declare-fun y () Int)(assert (and (< x (- 5)) (>= (+ x y) 2)))",
      "(declare-fun r () Real)(assert (= (* (/ 1 3) r) (- 2.5)))",
      "(declare-fun p () Bool)(declare-fun |q with space| () Bool)(assert (or p (not |q with "
      "space|)))",
      "(declare-fun b () (_ BitVec 8))(assert (bvult (bvadd b #x01) ((_ zero_extend 4) #xf)))",
      "(declare-fun a () (Array Int (_ BitVec 4)))(assert (= (select (store a 1 #x3) 1) #x3))",
      "(declare-sort U 0)(declare-fun f (U U) U)(declare-fun u () U)(assert (distinct (f u u) u))",
      "(declare-datatypes ((Color 0)) (((red) (green) (blue))))(declare-fun c () Color)"
      "(assert (not (= c green)))",
      "(declare-fun g (Int) Int)(assert (forall ((k Int)) (> (g k) k)))",
      "(declare-fun h () (_ FloatingPoint 8 24))"
      "(assert (fp.lt h (fp.add RNE h ((_ to_fp 8 24) RNE 1.5))))",
      "(assert true)",
  };
  for (const char *script : scripts) {
    SCOPED_TRACE(script);
    msat_term t = parse(script);
    if (MSAT_ERROR_TERM(t)) continue;
    std::string printed = take(msat_to_smtlib2(env, t));
    EXPECT_EQ(msat_from_smtlib2(env, printed.c_str()).repr, t.repr) << printed << error();

    msat_env fresh = msat_create_env(cfg);
    msat_term again = msat_from_smtlib2(fresh, printed.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(again)) << printed << error(fresh);
    EXPECT_EQ(take(msat_term_repr(again)), take(msat_term_repr(t)));
    msat_destroy_env(fresh);

    // The term alone reads back through msat_from_string.
    std::string alone = take(msat_to_smtlib2_term(env, t));
    EXPECT_EQ(msat_from_string(env, alone.c_str()).repr, t.repr) << alone << error();
  }
}

TEST_F(Smtlib2Env, ExtendedPrintingNamesTheLogicAndSharesSubterms) {
  msat_term t = parse(
      "(declare-fun x () Int)(declare-fun y () Int)"
      "(assert (let ((s (+ x y))) (and (> (* s s) 3) (< s 7) (distinct s x))))");
  std::string with = take(msat_to_smtlib2_ext(env, t, "QF_NIA", 1));
  EXPECT_TRUE(contains(with, "(set-logic QF_NIA)")) << with;
  EXPECT_TRUE(contains(with, "(define-fun ")) << with;
  // The shared sum is written once.
  EXPECT_EQ(with.find("(+ x y)"), with.rfind("(+ x y)")) << with;
  EXPECT_EQ(msat_from_smtlib2(env, with.c_str()).repr, t.repr) << with << error();

  std::string without = take(msat_to_smtlib2_ext(env, t, "", 0));
  EXPECT_FALSE(contains(without, "set-logic")) << without;
  EXPECT_FALSE(contains(without, "define-fun")) << without;
  EXPECT_EQ(msat_from_smtlib2(env, without.c_str()).repr, t.repr) << without << error();

  EXPECT_EQ(msat_to_smtlib2_ext(env, t, "QF LIA)", 0), nullptr);
  EXPECT_TRUE(contains(error(), "not a logic name")) << error();
}

TEST_F(Smtlib2Env, DefinitionsDoNotCaptureBoundVariables) {
  msat_term t = parse(
      "(declare-fun f (Int) Int)(declare-fun x () Int)"
      "(assert (and (> (f (+ x 1)) (f (+ x 1))) (forall ((k Int)) (= (f (+ k 1)) (f (+ k 1))))))");
  std::string with = take(msat_to_smtlib2_ext(env, t, "UFLIA", 1));
  EXPECT_TRUE(contains(with, "(define-fun ")) << with;
  EXPECT_EQ(msat_from_smtlib2(env, with.c_str()).repr, t.repr) << with << error();
}

TEST_F(Smtlib2Env, AssertionsBecomeOneConjunction) {
  msat_term none = parse("(set-info :status sat)");
  EXPECT_EQ(take(msat_term_repr(none)), "true");
  msat_term one = parse("(declare-fun p () Bool)(assert p)");
  EXPECT_EQ(one.repr, msat_from_string(env, "p").repr);
  msat_term two = parse("(declare-fun q () Bool)(assert p)(assert (not q))");
  ASSERT_EQ(msat_term_arity(two), 2u);
  EXPECT_EQ(msat_term_get_arg(two, 0).repr, one.repr);
  EXPECT_EQ(msat_term_get_arg(two, 1).repr, msat_from_string(env, "(not q)").repr);
}

TEST_F(Smtlib2Env, TextDeclarationsBecomeTheEnvironments) {
  parse(
      "(declare-fun used () Int)(declare-const also Bool)(declare-fun unused (Int Bool) Real)"
      "(declare-sort S 0)(declare-fun s () S)(assert (and also (> used 0)))(check-sat)(exit)");
  for (const char *name : {"used", "also", "unused"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MSAT_ERROR_DECL(msat_find_decl(env, name))) << error();
  }
  msat_decl unused = msat_find_decl(env, "unused");
  EXPECT_EQ(take(msat_decl_repr(unused)), "unused : (Int Bool) -> Real");
  EXPECT_EQ(take(msat_decl_repr(msat_find_decl(env, "s"))), "s : S");
  EXPECT_EQ(msat_decl_get_return_type(msat_find_decl(env, "s")).repr,
            msat_get_simple_type(env, "S").repr);
  // Symbols of earlier text and of msat_declare_function are known to later text.
  msat_declare_function(env, "z", msat_get_integer_type(env));
  msat_term later = parse("(assert (= (unused used also) (to_real z)))");
  EXPECT_EQ(msat_term_get_decl(msat_term_get_arg(later, 0)).repr, unused.repr);
}

TEST_F(Smtlib2Env, RedeclaringWithTheSameSignatureIsTheSameSymbol) {
  msat_decl x = msat_declare_function(env, "x", msat_get_integer_type(env));
  msat_term t = parse("(declare-fun x () Int)(assert (> x 0))");
  EXPECT_EQ(msat_term_get_decl(msat_term_get_arg(t, 0)).repr, x.repr);
  EXPECT_EQ(msat_find_decl(env, "x").repr, x.repr);
}

TEST_F(Smtlib2Env, RedeclaringWithAnotherSignatureIsRefused) {
  msat_decl x = msat_declare_function(env, "x", msat_get_integer_type(env));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(env, "(declare-fun x () Bool)(assert x)")));
  EXPECT_EQ(error(), "msat_from_smtlib2: \"x\" is already declared with another type");
  // Each reader names itself, once.
  size_t n = 0;
  char **names = nullptr;
  msat_term *terms = nullptr;
  EXPECT_NE(msat_named_list_from_smtlib2(env, "(declare-fun x () Bool)(assert (! x :named a))", &n,
                                         &names, &terms),
            0);
  EXPECT_EQ(error(), "msat_named_list_from_smtlib2: \"x\" is already declared with another type");
  EXPECT_EQ(msat_find_decl(env, "x").repr, x.repr);
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_string(env, "(+ x 1)"))) << error();
}

TEST_F(Smtlib2Env, FailedParseLeavesNoTrace) {
  EXPECT_TRUE(MSAT_ERROR_TERM(
      msat_from_smtlib2(env, "(declare-fun z () Int)(declare-sort T 0)\n(assert (< z w))")));
  EXPECT_TRUE(contains(error(), "line 2")) << error();
  EXPECT_TRUE(contains(error(), "w")) << error();
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "z")));
  // Had z or T been kept, these would clash.
  msat_term good =
      msat_from_smtlib2(env, "(declare-fun z () Bool)(declare-fun T () Int)(assert z)");
  ASSERT_FALSE(MSAT_ERROR_TERM(good)) << error();
  EXPECT_EQ(msat_is_bool_type(env, msat_decl_get_return_type(msat_find_decl(env, "z"))), 1);
}

struct MalformedCase {
  bool whole_script;  // msat_from_smtlib2, else msat_from_string
  const char *text;
  std::vector<const char *> message_parts;
};

// The faults every reader names at the same place are in the text layer's table; these are
// the faults of meaning that Z3 finds in SMT-LIB 2.
TEST_F(Smtlib2Env, IllFormedTextsFail) {
  parse("(declare-fun x () Int)(declare-fun arr () (Array Int Int))");
  // Faults with a place are in the table of every reader (text_test.cpp).
  const MalformedCase cases[] = {
      {false, "", {"msat_from_string", "empty text"}},
      {false, "   \n ", {"empty text"}},
      {true, "(assert 1)", {"msat_from_smtlib2", "not Boolean"}},
      // Z3 would make these numerals, at w*w/16 bytes kept for the life of the process (17 GB
      // for the first).
      {true,
       "(assert (= (_ bv25 524288) (_ bv25 524288)))",
       {"msat_from_smtlib2", "(_ bv25 524288) is wider than 65536 bits", "line 1"}},
      {true, "(declare-fun w () (_ BitVec 65537))(assert (= w w))", {"(_ BitVec 65537)"}},
      {true,
       "(declare-fun b () (_ BitVec 8))\n(assert (= ((_ zero_extend 99999999999) b) b))",
       {"(_ zero_extend 99999999999)", "line 2"}},
      {false, "((_ repeat 70000) #b1)", {"msat_from_string", "(_ repeat 70000)"}},
  };
  // Whatever the text, the engine writes nothing.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    msat_term t = c.whole_script ? msat_from_smtlib2(env, c.text) : msat_from_string(env, c.text);
    EXPECT_TRUE(MSAT_ERROR_TERM(t));
    std::string err = error();
    for (const char *part : c.message_parts) EXPECT_TRUE(contains(err, part)) << err;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_string(env, nullptr)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(env, nullptr)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(msat_env{nullptr}, "(assert true)")));
  // The widest bit-vectors read.
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(
      env, "(declare-fun w () (_ BitVec 65536))(assert (= ((_ extract 0 0) w) #b1))")))
      << error();
  // Results that reach the limit read, and a narrow name bound over a wide one is narrow.
  for (const char *fits :
       {"(declare-fun h () (_ BitVec 32768))(assert (= (concat h h) ((_ repeat 2) h)))",
        "(declare-fun w () (_ BitVec 65536))(declare-fun s () (_ BitVec 8))"
        "(assert (let ((w s)) (= (concat w w) (concat s s))))",
        "(declare-fun w () (_ BitVec 65536))(define-fun f ((w (_ BitVec 8))) (_ BitVec 16) "
        "(concat w w))(assert (= (f ((_ extract 7 0) w)) #x0000))",
        "(declare-fun w () (_ BitVec 65536))(assert (forall ((w (_ BitVec 4))) (= (concat w w) "
        "((_ zero_extend 4) w))))"}) {
    SCOPED_TRACE(fits);
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(env, fits))) << error();
  }
}

TEST_F(Smtlib2Env, LiteralsReadAsNumbers) {
  parse("(declare-fun r () Real)");
  // A division of literals is the number itself, so both spellings meet.
  EXPECT_EQ(msat_from_string(env, "(/ 1 3)").repr, msat_from_string(env, "(/ 2.0 6.0)").repr);
  EXPECT_EQ(msat_from_string(env, "(- (/ 3 2))").repr, msat_from_string(env, "(- 1.5)").repr);
  EXPECT_EQ(msat_term_arity(msat_from_string(env, "(/ 1 3)")), 0u);
  // Numbers made by the constructor print as text that reads back as the same number.
  for (const char *n : {"1/3", "-7/2", "-12", "0.25"}) {
    SCOPED_TRACE(n);
    msat_term made = msat_make_number(env, n);
    ASSERT_FALSE(MSAT_ERROR_TERM(made)) << error();
    std::string repr = take(msat_term_repr(made));
    EXPECT_EQ(msat_from_string(env, repr.c_str()).repr, made.repr) << repr;
  }
  // A division by zero or by a non-literal stays a division.
  EXPECT_EQ(msat_term_arity(msat_from_string(env, "(/ 1 0)")), 2u);
  EXPECT_EQ(msat_term_arity(msat_from_string(env, "(/ 1 r)")), 2u);
}

TEST_F(Smtlib2Env, ScriptCommandsAroundAssertionsAreIgnoredQuietly) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  msat_term t =
      msat_from_smtlib2(env,
                        "(set-logic NO_SUCH_LOGIC)(set-option :verbose 10)(set-info :source |x|)"
                        "(declare-fun p () Bool)(define-fun np () Bool (not p))(push 1)(pop 1)"
                        "(assert np)(check-sat)(get-info :name)(exit)");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error();
  EXPECT_EQ(t.repr, msat_from_string(env, "(not p)").repr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "np")));  // a definition, not a symbol
}

TEST_F(Smtlib2Env, PrintingRefusesWhatIsNotAFormula) {
  msat_term x = msat_from_smtlib2(env, "(declare-fun x () Int)");
  ASSERT_FALSE(MSAT_ERROR_TERM(x));
  msat_term sum = msat_from_string(env, "(+ x 1)");
  EXPECT_EQ(msat_to_smtlib2(env, sum), nullptr);
  EXPECT_TRUE(contains(error(), "not a formula")) << error();
  EXPECT_EQ(take(msat_to_smtlib2_term(env, sum)), "(+ x 1)");
  EXPECT_EQ(msat_to_smtlib2(env, msat_term{nullptr}), nullptr);
  EXPECT_TRUE(contains(error(), "null term")) << error();
  msat_env other = msat_create_env(cfg);
  EXPECT_EQ(msat_to_smtlib2_term(other, sum), nullptr);
  EXPECT_TRUE(contains(error(other), "unrelated")) << error(other);
  msat_destroy_env(other);
}

// Rebuilds t bottom-up from what msat_term_get_decl / msat_term_arity / msat_term_get_arg
// show, as a client walking a parsed formula does; records every subterm that came back
// different.
msat_term rebuild(msat_env env, msat_term t, std::vector<std::string> &changed) {
  size_t n = msat_term_arity(t);
  if (n == 0) return t;
  std::vector<msat_term> args(n);
  for (size_t k = 0; k < n; ++k) args[k] = rebuild(env, msat_term_get_arg(t, k), changed);
  msat_term again = msat_make_term(env, msat_term_get_decl(t), args.data());
  if (again.repr != t.repr) {
    const char *m = msat_last_error_message(env);
    changed.push_back(take(msat_term_repr(t)) + " -> " +
                      (MSAT_ERROR_TERM(again) ? std::string("error: ") + (m ? m : "")
                                              : take(msat_term_repr(again))));
  }
  return again;
}

// Z3's reader keeps chains as applications of many arguments; read terms are the nested
// pairs the constructors make, so walking and rebuilding them gives the same handles.
TEST_F(Smtlib2Env, ChainsReadAsTheConstructorsPairs) {
  parse(
      "(declare-fun p () Bool)(declare-fun q () Bool)(declare-fun s () Bool)"
      "(declare-fun x () Int)(declare-fun y () Int)(declare-fun r () Real)"
      "(declare-fun u () (_ BitVec 8))(declare-fun v () (_ BitVec 8))");
  msat_term p = msat_from_string(env, "p"), q = msat_from_string(env, "q"),
            s = msat_from_string(env, "s"), x = msat_from_string(env, "x"),
            y = msat_from_string(env, "y"), u = msat_from_string(env, "u"),
            v = msat_from_string(env, "v");
  struct ChainCase {
    const char *text;
    msat_term made;  // the same term from the constructors
  };
  const ChainCase cases[] = {
      {"(and p q s p)", msat_make_and(env, msat_make_and(env, msat_make_and(env, p, q), s), p)},
      {"(or p q s)", msat_make_or(env, msat_make_or(env, p, q), s)},
      {"(+ x y x)", msat_make_plus(env, msat_make_plus(env, x, y), x)},
      {"(* x y x)", msat_make_times(env, msat_make_times(env, x, y), x)},
      {"(bvadd u v u)", msat_make_bv_plus(env, msat_make_bv_plus(env, u, v), u)},
      {"(bvmul u v u)", msat_make_bv_times(env, msat_make_bv_times(env, u, v), u)},
      {"(bvand u v u)", msat_make_bv_and(env, msat_make_bv_and(env, u, v), u)},
      {"(bvor u v u)", msat_make_bv_or(env, msat_make_bv_or(env, u, v), u)},
      {"(bvxor u v u)", msat_make_bv_xor(env, msat_make_bv_xor(env, u, v), u)},
      {"(concat u v u)", msat_make_bv_concat(env, msat_make_bv_concat(env, u, v), u)},
      {"(and p)", p},
      {"(and (and p q) s)", msat_make_and(env, msat_make_and(env, p, q), s)},
      {"(and p (and q s))", msat_make_and(env, p, msat_make_and(env, q, s))},
  };
  for (const ChainCase &cc : cases) {
    SCOPED_TRACE(cc.text);
    ASSERT_FALSE(MSAT_ERROR_TERM(cc.made)) << error();
    EXPECT_EQ(msat_from_string(env, cc.text).repr, cc.made.repr)
        << take(msat_term_repr(msat_from_string(env, cc.text)));
  }
  // Whatever else the reader makes (chains it nests itself, distinct, subtraction, let,
  // quantifiers over such chains) walks and rebuilds as well.
  const char *formula =
      "(let ((t (+ x y 1))) (and (=> p q s) (xor p q s) (distinct x y t) (= x y t)"
      " (< (- x y t) (* 2.5 r) 3) (bvult (bvadd u v #x01) (concat ((_ extract 3 0) u) #x1))"
      " (or p (not q) s) (= (- x) (* x y t))))";
  msat_term t = parse("(assert " + std::string(formula) + ")");
  std::vector<std::string> changed;
  msat_term again = rebuild(env, t, changed);
  EXPECT_EQ(again.repr, t.repr);
  EXPECT_EQ(changed, std::vector<std::string>{});
  // The nested form is also what the text prints as, and that reads back as itself.
  std::string repr = take(msat_term_repr(t));
  EXPECT_EQ(msat_from_string(env, repr.c_str()).repr, t.repr) << repr;
}

// Floating-point literals print as (fp sign exponent significand) or as the special
// values; each reads back as the numeral the constructor made, in every format.
TEST_F(Smtlib2Env, FloatingPointLiteralsReadBackAsTheirNumerals) {
  msat_term rne = msat_make_fp_roundingmode_nearest_even(env);
  struct FpCase {
    const char *what;
    msat_term made;
  };
  const FpCase cases[] = {
      {"1/3 single", msat_make_fp_rat_number(env, "1/3", 8, 23, rne)},
      {"-2.5 double", msat_make_fp_rat_number(env, "-2.5", 11, 52, rne)},
      {"1/10 quadruple", msat_make_fp_rat_number(env, "1/10", 15, 112, rne)},
      {"subnormal half", msat_make_fp_bits_number(env, "1", 5, 10)},
      {"one from bits", msat_make_fp_bits_number(env, "1065353216", 8, 23)},
      {"negative zero from bits", msat_make_fp_bits_number(env, "32768", 5, 10)},
      {"positive zero", msat_make_fp_rat_number(env, "0", 8, 23, rne)},
      {"NaN from bits", msat_make_fp_bits_number(env, "32767", 5, 10)},
      {"plus infinity", msat_make_fp_plus_inf(env, 8, 23)},
      {"minus infinity", msat_make_fp_minus_inf(env, 11, 52)},
      {"NaN", msat_make_fp_nan(env, 8, 23)},
  };
  for (const FpCase &fc : cases) {
    SCOPED_TRACE(fc.what);
    ASSERT_FALSE(MSAT_ERROR_TERM(fc.made)) << error();
    std::string repr = take(msat_term_repr(fc.made));
    msat_term back = msat_from_string(env, repr.c_str());
    EXPECT_EQ(back.repr, fc.made.repr) << repr << " read back as " << take(msat_term_repr(back));
    EXPECT_EQ(msat_term_is_number(env, back), 1) << repr;
    EXPECT_EQ(msat_term_arity(back), 0u) << repr;
  }
  // Every NaN pattern is the one NaN; an fp over non-literals stays an application.
  EXPECT_EQ(msat_from_string(env, "(fp #b1 #b11111 #b0000000001)").repr,
            msat_make_fp_nan(env, 5, 10).repr);
  parse("(declare-fun e () (_ BitVec 5))");
  EXPECT_EQ(msat_term_arity(msat_from_string(env, "(fp #b0 e #b0000000001)")), 3u);
}

// A second script of the environment that declares a datatype of a known name. The same
// definition keeps the earlier sort; another definition is another sort of the name, so that
// the earlier terms keep their constructors (Z3 alone would put the new definition under
// them, and crashed on solving over a datatype with parameters), while a script printing a
// datatype of each definition is refused.
TEST(DatatypeRedefinition, EarlierTermsKeepTheirDefinition) {
  struct Redefinition {
    const char *what;
    // first declares the datatype N and a constant u of it, asserting what its definition
    // makes unsatisfiable; second declares N again and a constant w of it, satisfiably.
    const char *first, *second;
    bool same;                      // second defines N as first does
    bool parametric;                // N has parameters (no writer declares it)
    const char *between = nullptr;  // a script read after first
  };
  const char *plain =
      "(declare-datatypes ((N 0)) (((a) (b))))(declare-fun u () N)"
      "(assert (and (not (= u a)) (not (= u b))))";
  const char *boxed =
      "(declare-datatypes ((N 1)) ((par (X) ((mk (fst X))))))"
      "(declare-fun u () (N Int))(assert (not ((_ is mk) u)))";
  const Redefinition cases[] = {
      {"plain, same", plain, "(declare-datatype N ((a) (b)))(declare-fun w () N)(assert (= w a))",
       true, false},
      {"plain, another", plain,
       "(declare-datatypes ((N 0)) (((c (f Int)))))(declare-fun w () N)(assert (= (f w) 1))", false,
       false},
      {"plain, another with the old constructors and more", plain,
       "(declare-datatypes ((N 0)) (((a) (b) (z))))(declare-fun w () N)(assert (= w z))", false,
       false},
      // E's text is the same both times, but its field's datatype is not.
      {"plain, another under a datatype of the same text",
       "(declare-datatypes ((N 0)) (((a) (b))))(declare-datatypes ((E 0)) (((box (open N)))))"
       "(declare-fun u () E)(assert (and (not (= (open u) a)) (not (= (open u) b))))",
       "(declare-datatypes ((N 0)) (((c (f Int)))))(declare-datatypes ((E 0)) (((box (open "
       "N)))))(declare-fun w () E)(assert (= (f (open w)) 1))",
       false, false},
      {"plain, another under a datatype of the same text, in a later script",
       "(declare-datatypes ((N 0)) (((a) (b))))(declare-datatypes ((E 0)) (((box (open N)))))"
       "(declare-fun u () E)(assert (and (not (= (open u) a)) (not (= (open u) b))))",
       "(declare-datatypes ((E 0)) (((box (open N)))))(declare-fun w () E)"
       "(assert (= (f (open w)) 1))",
       false, false,
       "(declare-datatypes ((N 0)) (((c (f Int)))))(declare-fun k () N)(assert (= (f k) 1))"},
      {"parametric, same", boxed,
       "(declare-datatypes ((N 1)) ((par (Y) ((mk (fst Y))))))(declare-fun w () (N Int))"
       "(assert (> (fst w) 0))",
       true, true},
      {"parametric, another", boxed,
       "(declare-datatypes ((N 1)) ((par (X) ((nil) (cons (hd X) (tl (N X)))))))"
       "(declare-fun w () (N Int))(assert ((_ is cons) w))",
       false, true},
  };
  for (const char *name : {"Dt", "List"}) {
    for (const Redefinition &r : cases) {
      auto named = [&](std::string text) {
        for (std::size_t at; (at = text.find('N')) != std::string::npos;) text.replace(at, 1, name);
        return text;
      };
      const std::string first = named(r.first), second = named(r.second);
      SCOPED_TRACE(std::string(r.what) + ": " + first + "\n" + second);
      msat_config cfg = msat_create_config();
      msat_env e = msat_create_env(cfg);
      // Each case runs to its end or its first fatal failure, then the next one.
      [&] {
        auto error = [&] { return engine_test::error_of(e); };
        msat_term f = msat_from_smtlib2(e, first.c_str());
        ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error();
        const std::string printed = take(msat_to_smtlib2(e, f));
        msat_type u_type = msat_decl_get_return_type(msat_find_decl(e, "u"));
        if (r.between != nullptr) {
          ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(e, named(r.between).c_str()))) << error();
        }
        msat_term g = msat_from_smtlib2(e, second.c_str());
        ASSERT_FALSE(MSAT_ERROR_TERM(g)) << error();
        msat_type w_type = msat_decl_get_return_type(msat_find_decl(e, "w"));
        EXPECT_EQ(msat_type_equals(u_type, w_type) != 0, r.same);
        // The earlier term is printed (or refused) as before the second script.
        EXPECT_EQ(take(msat_to_smtlib2(e, f)), printed);
        if (!r.parametric) {
          EXPECT_TRUE(contains(printed, "((a) (b))")) << printed;
          msat_term back = msat_from_smtlib2(e, printed.c_str());
          EXPECT_EQ(back.repr, f.repr) << printed << "\n" << error();
        }
        // Both definitions in one text: only a single one can be declared.
        msat_term both = msat_make_and(e, f, g);
        ASSERT_FALSE(MSAT_ERROR_TERM(both)) << error();
        for (bool script : {true, false}) {
          SCOPED_TRACE(script ? "msat_to_smtlib2" : "msat_to_smtlib2_term");
          char *text = script ? msat_to_smtlib2(e, both) : msat_to_smtlib2_term(e, both);
          if (!r.same) {
            EXPECT_EQ(text, nullptr) << text;
            EXPECT_TRUE(contains(error(), "declared again with another definition")) << error();
          } else if (script && r.parametric) {
            EXPECT_EQ(text, nullptr) << text;
            EXPECT_TRUE(contains(error(), "it has parameters")) << error();
          } else {
            EXPECT_NE(text, nullptr) << error();
          }
          msat_free(text);
        }
        // Each term means what its own script said.
        for (auto [t, sat] : {std::pair{f, false}, std::pair{g, true}}) {
          msat_push_backtrack_point(e);
          msat_assert_formula(e, t);
          EXPECT_EQ(msat_solve(e), sat ? MSAT_SAT : MSAT_UNSAT) << take(msat_term_repr(t));
          msat_pop_backtrack_point(e);
        }
      }();
      msat_destroy_env(e);
      msat_destroy_config(cfg);
    }
  }
}

}  // namespace
