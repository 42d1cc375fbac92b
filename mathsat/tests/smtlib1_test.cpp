// SMT-LIB 1.2 benchmarks: read, solved, printed and read back.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mathsat.h"

namespace {

// Checks that benchmark text survives the trip through the library: the reader turns it into a
// term, the solver gives a verdict on that term, and the printer's output is fed to the reader
// again. One table of benchmarks feeds the solving, round-trip and threading tests, while the
// other tests bring their own text. Within one environment, success means getting the same handle
// back (equal repr); between two environments the printed texts are compared instead. The fixture
// supplies only a configuration, so a test creates its environments from it and destroys them
// itself. Error messages are fetched per environment and describe its last failure, so they are
// read right after the call concerned.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m ? m : "<null>";
}

// Takes ownership of a string returned by the library: the text is copied before the original is
// freed. Null becomes an empty string, which is why callers check for a failed print with
// text.empty().
std::string take(char *text) {
  std::string s = text != nullptr ? text : "";
  msat_free(text);
  return s;
}

// A row pairs a benchmark with its verdict. The expected values can be worked out by hand: in the
// QF_IDL row, x - y <= 2 and y - z <= 3 add up to x - z <= 5, which contradicts x - z > 5. In the
// QF_LRA row, r must lie between 1/4 and 1/3, so r = 0.3 will do.
struct Bench {
  const char *label;
  const char *text;
  msat_result expected;
  bool printable;  // msat_to_smtlib1 writes it (quantifiers it does not)
};

const std::vector<Bench> &benchmarks() {
  // Built on the first call and const afterwards. The language makes the initialization of a local
  // static thread-safe, so the threaded test may call this from several threads at once, even if
  // it is the first to run.
  static const std::vector<Bench> table = {
      {"QF_LIA sat",
       "(benchmark lia_sat\n"
       ":source { hand written; a \\} is escaped }\n"
       ":status sat\n"
       ":notes \"a \\\"quoted\\\" (note)\"\n"
       ":logic QF_LIA\n"
       ":extrafuns ((x Int) (y Int))\n"
       ":assumption (> x 0)\n"
       ":formula (and (= (+ x y) 10) (< (- x y) 2) (>= y (~ 3)) :comment { ignored ) })\n"
       ")",
       MSAT_SAT, true},
      {"QF_LIA unsat with let",
       "(benchmark lia_let :logic QF_LIA :extrafuns ((x Int) (y Int))\n"
       " :formula (let (?s (+ x (* 2 y))) (and (> ?s 5) (< ?s 3))))",
       MSAT_UNSAT, true},
      {"QF_UF unsat with flet",
       "(benchmark uf :logic QF_UF :extrasorts (U)\n"
       " :extrafuns ((f U U) (a U) (b U)) :extrapreds ((p U))\n"
       " :formula (flet ($e (= a b)) (and $e (p (f a)) (not (p (f b))))))",
       MSAT_UNSAT, true},
      {"QF_UF connectives",
       "(benchmark conn :logic QF_UF :extrapreds ((q) (r))\n"
       " :formula (and (implies q r) (xor q r) (if_then_else q r (not r)) (iff q q)))",
       MSAT_UNSAT, true},
      // Each disjunct denies an identity: unsat only if every connective means what it should.
      {"identities of the connectives",
       "(benchmark ids :logic QF_LIA :extrafuns ((x Int) (y Int)) :extrapreds ((q) (r) (s))\n"
       " :formula (or (not (iff (implies q r) (or (not q) r)))\n"
       "  (not (iff (xor q r) (not (iff q r))))\n"
       "  (not (iff (if_then_else q r s) (and (implies q r) (implies (not q) s))))\n"
       "  (not (= (+ x (~ x)) 0)) (not (= (ite q x y) (ite (not q) y x)))\n"
       "  (not (iff (distinct x y) (not (= x y)))) (not (iff (> x y) (< y x)))\n"
       "  (not (iff (>= x y) (not (< x y)))) (not (= (- x y) (+ x (* (~ 1) y))))))",
       MSAT_UNSAT, true},
      {"identities of bit-vector operators",
       "(benchmark bvids :logic QF_BV :extrafuns ((a BitVec[8]) (b BitVec[8]))\n"
       " :formula (or (not (= (extract[15:8] (concat a b)) a))\n"
       "  (not (= (zero_extend[8] a) (concat bv0[8] a)))\n"
       "  (not (= (sign_extend[8] a) (concat (ite (bvslt a bv0[8]) bv255[8] bv0[8]) a)))\n"
       "  (not (= (bvsub a b) (bvadd a (bvneg b)))) (not (= bvhexA5 bvbin10100101))\n"
       "  (not (= bvhexA5 bv165[8])) (not (iff (bvugt a b) (bvult b a)))\n"
       "  (not (= (rotate_left[4] (rotate_left[4] a)) a)) (not (= (rotate_right[3] bv1[8]) "
       "bv32[8]))\n"
       "  (not (= (bvlshr bv128[8] bv7[8]) bv1[8])) (not (= (bvashr bv128[8] bv7[8]) bv255[8]))\n"
       "  (not (= (repeat[2] bvhex3) bvhex33)) (not (= (bvurem bv7[8] bv3[8]) bv1[8]))))",
       MSAT_UNSAT, true},
      {"QF_UF distinct sat",
       "(benchmark d :logic QF_UF :extrasorts (U) :extrafuns ((a U) (b U) (c U))\n"
       " :formula (and (distinct a b c) (not (= a c))))",
       MSAT_SAT, true},
      {"QF_BV sat",
       "(benchmark bv :logic QF_BV :extrafuns ((a BitVec[8]) (b BitVec[8]))\n"
       " :formula (and (= (bvadd a b) bv3[8]) (bvult a b) (= (extract[3:0] a) bv1[4])\n"
       "  (= (concat a b) (concat bv1[8] bv2[8])) (= (bvand a bvhexFF) (bvor a bvbin00000000))))",
       MSAT_SAT, true},
      {"QF_BV unsat",
       "(benchmark bv2 :logic QF_BV :extrafuns ((a BitVec[8]))\n"
       " :formula (and (= (zero_extend[8] a) (sign_extend[8] a)) (bvslt a bv0[8])\n"
       "  (bvuge (bvmul a (bvneg a)) (bvshl bv1[8] bv0[8]))))",
       MSAT_UNSAT, true},
      {"QF_LRA sat",
       "(benchmark lra :logic QF_LRA :extrafuns ((r Real) (s Real))\n"
       " :formula (and (< (* 3 r) 1) (> r (/ 1 4)) (= s (~ (/ 7 2)))))",
       MSAT_SAT, true},
      {"QF_IDL unsat",
       "(benchmark idl :logic QF_IDL :extrafuns ((x Int) (y Int) (z Int))\n"
       " :formula (and (<= (- x y) 2) (<= (- y z) 3) (> (- x z) 5)))",
       MSAT_UNSAT, true},
      {"QF_AUFLIA unsat",
       "(benchmark arr :logic QF_AUFLIA :extrafuns ((a Array) (i Int) (e Int) (g Int Int))\n"
       " :formula (or (not (= (select (store a i e) i) e)) (not (= (g i) (g (+ i 0))))))",
       MSAT_UNSAT, true},
      {"QF_AX unsat",
       "(benchmark ax :logic QF_AX :extrafuns ((a Array) (i Index) (j Index) (e Element))\n"
       " :formula (and (not (= i j)) (not (= (select (store a i e) j) (select a j)))))",
       MSAT_UNSAT, true},
      {"AUFLIA quantified",
       "(benchmark q :logic AUFLIA :extrafuns ((f Int Int))\n"
       " :assumption (forall (?k Int) (> (f ?k) ?k) :pat { (f ?k) })\n"
       " :formula (< (f 3) 2))",
       MSAT_UNSAT, false},
  };
  return table;
}

// Holds the configuration alone, made anew for each test. Environments are left to the tests
// because several of them need more than one, and they are destroyed before TearDown releases the
// configuration.
class Smtlib1Test : public ::testing::Test {
 protected:
  void SetUp() override { cfg = msat_create_config(); }
  void TearDown() override { msat_destroy_config(cfg); }
  msat_config cfg{};
};

TEST_F(Smtlib1Test, BenchmarksReadAndSolveTable) {
  for (const Bench &b : benchmarks()) {
    SCOPED_TRACE(b.label);
    // A new environment per row is required, because symbols outlive the read that declared them
    // and the rows reuse names with different sorts: a is a U, a BitVec[8] and an Array in turn.
    // In a shared environment the later declarations would be refused, and earlier assertions
    // would affect later verdicts.
    msat_env env = msat_create_env(cfg);
    // Reading asserts nothing; it returns one term that includes the :assumption parts. The
    // quantified row depends on that: (f 3) < 2 is satisfiable alone, and only the assumption,
    // which gives (f 3) > 3, makes it unsat.
    msat_term t = msat_from_smtlib1(env, b.text);
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    ASSERT_EQ(msat_assert_formula(env, t), 0) << error_of(env);
    EXPECT_EQ(msat_solve(env), b.expected);
    msat_destroy_env(env);
  }
}

// The symbols a benchmark declares become the environment's own.
TEST_F(Smtlib1Test, DeclaredSymbolsBelongToTheEnvironment) {
  msat_env env = msat_create_env(cfg);
  msat_term t =
      msat_from_smtlib1(env,
                        "(benchmark b :logic QF_LIA :extrafuns ((x Int)) :extrapreds ((p Int)) "
                        ":formula (p x))");
  ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
  msat_decl x = msat_find_decl(env, "x"), p = msat_find_decl(env, "p");
  ASSERT_FALSE(MSAT_ERROR_DECL(x));
  ASSERT_FALSE(MSAT_ERROR_DECL(p));
  msat_term xt = msat_make_constant(env, x);
  msat_term args[] = {xt};
  // Compares handles, not structure: p applied to x through the constructors must be the very term
  // the reader returned.
  EXPECT_EQ(msat_make_uf(env, p, args).repr, t.repr);

  // Declared but unused symbols are declared all the same.
  ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib1(
      env,
      "(benchmark b :logic QF_UF :extrasorts (S) :extrafuns ((unused S) (g S S Int))"
      " :formula true)")))
      << error_of(env);
  EXPECT_FALSE(MSAT_ERROR_DECL(msat_find_decl(env, "unused")));
  // The last sort in (g S S Int) is the result, so g takes two arguments of sort S.
  EXPECT_FALSE(MSAT_ERROR_DECL(msat_find_decl(env, "g")));
  EXPECT_FALSE(MSAT_ERROR_TYPE(msat_get_simple_type(env, "S")));

  // Redeclaring x with another sort fails and declares nothing else of that benchmark.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib1(
      env, "(benchmark b :logic QF_LRA :extrafuns ((x Real) (fresh Real)) :formula (> fresh x))")));
  EXPECT_NE(error_of(env).find("\"x\""), std::string::npos) << error_of(env);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "fresh")));
  // The same declaration again is no clash.
  EXPECT_EQ(
      msat_from_smtlib1(env,
                        "(benchmark b :logic QF_LIA :extrafuns ((x Int)) :extrapreds ((p Int)) "
                        ":formula (p x))")
          .repr,
      t.repr)
      << error_of(env);
  msat_destroy_env(env);
}

TEST_F(Smtlib1Test, PrintedBenchmarksReadBackTable) {
  for (const Bench &b : benchmarks()) {
    // For these rows the printer has no text to give, so there is nothing to read back.
    if (!b.printable) continue;
    SCOPED_TRACE(b.label);
    msat_env env = msat_create_env(cfg);
    msat_term t = msat_from_smtlib1(env, b.text);
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    std::string text = take(msat_to_smtlib1(env, t));
    ASSERT_FALSE(text.empty()) << error_of(env);
    // The printed text declares its symbols again in an environment that already has them. That
    // works because repeating a declaration with the same sort is no clash.
    msat_term back = msat_from_smtlib1(env, text.c_str());
    EXPECT_EQ(back.repr, t.repr) << text << "\n" << error_of(env);

    // A fresh environment learns the symbols from the text and prints the same benchmark.
    msat_env fresh = msat_create_env(cfg);
    msat_term there = msat_from_smtlib1(fresh, text.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(there)) << text << "\n" << error_of(fresh);
    // Handles of two environments cannot be compared, so the texts are. They match only if the
    // printer's choices, such as the names of bound variables, do not depend on which environment
    // holds the term.
    EXPECT_EQ(take(msat_to_smtlib1(fresh, there)), text);
    msat_destroy_env(fresh);
    msat_destroy_env(env);
  }
}

// Terms made through the API, with shared subterms, odd names and negative and fractional
// constants, print and read back.
TEST_F(Smtlib1Test, ApiTermsRoundTrip) {
  msat_env env = msat_create_env(cfg);
  // The sum s is used four times, which gives the printer something to share. The assertion is
  // never solved and could not hold: s > 0 conflicts with (to_real s) < r when r is -1/3.
  msat_term base = msat_from_smtlib2(
      env,
      "(declare-fun |x y| () Int)(declare-fun r () Real)(declare-fun and.1 () Bool)"
      "(declare-fun h (Int Bool) Int)"
      "(assert (let ((s (+ |x y| (h |x y| and.1) -7))) (and (> s 0) (< s 9) (distinct s 4)"
      " (= r (/ (- 1.0) 3.0)) (< (to_real s) r) (= and.1 (> |x y| 0)))))");
  ASSERT_FALSE(MSAT_ERROR_TERM(base)) << error_of(env);
  std::string text = take(msat_to_smtlib1(env, base));
  ASSERT_FALSE(text.empty()) << error_of(env);
  // Variables bound by let start with ? in SMT-LIB 1.2, while flet, which binds formulas, uses $.
  // The shared sum is an Int, so it has to appear under a let.
  EXPECT_NE(text.find("(let (?"), std::string::npos) << "shared subterm not bound:\n" << text;
  msat_term back = msat_from_smtlib1(env, text.c_str());
  // Equal handles also show that |x y|, whose name contains a space, came back as the same symbol
  // and not as a renamed one.
  EXPECT_EQ(back.repr, base.repr) << text << "\n" << error_of(env);
  msat_destroy_env(env);
}

// Covers three kinds of refusal: a formula over floating-point terms, a term that is not Boolean,
// and a null term. Each gives a null result, so there is no string to free.
TEST_F(Smtlib1Test, UnprintableTermsFailClearly) {
  msat_env env = msat_create_env(cfg);
  msat_term fp =
      msat_from_smtlib2(env, "(declare-fun f () (_ FloatingPoint 8 24))(assert (fp.isNaN f))");
  ASSERT_FALSE(MSAT_ERROR_TERM(fp)) << error_of(env);
  EXPECT_EQ(msat_to_smtlib1(env, fp), nullptr);
  EXPECT_NE(error_of(env).find("msat_to_smtlib1"), std::string::npos) << error_of(env);
  msat_term x = msat_from_smtlib2(env, "(declare-fun x () Int)(assert (> x 0))");
  // Argument 1 of (> x 0) is the numeral 0.
  msat_term num = msat_term_get_arg(x, 1);
  EXPECT_EQ(msat_to_smtlib1(env, num), nullptr);  // not a formula
  EXPECT_EQ(msat_to_smtlib1(env, msat_term{nullptr}), nullptr);
  msat_destroy_env(env);
}

// Faults of the text itself, which every reader names alike, are in the text layer's table.
TEST_F(Smtlib1Test, MalformedBenchmarksNameThePlaceTable) {
  // in_error is a fragment that may stand anywhere in the message, so a row fixes only the part
  // that matters to it.
  struct Case {
    const char *text;
    const char *in_error;
  };
  const Case cases[] = {
      {"(benchmark b :logic QF_LIA :extrafuns ((x Integer)) :formula (> x 0))",
       "unknown sort Integer"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)))", "no :formula"},
      {"(assert true)", "(benchmark"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)) :formula (> x 0)) (extra)",
       "after the benchmark at line 1"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)) :extrapreds ((p))\n"
       " :formula (and p (+ x p)))",
       "at line 2, column 18"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)) :formula (> ?v x))", "unbound variable ?v"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)) :formula (let (?v x) (> ?v ?w)))",
       "unbound variable ?w"},
      {"(benchmark b :logic QF_BV :extrafuns ((a BitVec[0])) :formula (= a a))",
       "bad bit-vector width"},
      {"(benchmark b :logic QF_BV :extrafuns ((a BitVec[65537])) :formula (= a a))",
       "bad bit-vector width 65537"},
      {"(benchmark b :logic QF_BV :extrafuns ((a BitVec[8]))\n"
       " :formula (= (zero_extend[18446744073709551615] a) (zero_extend[1] a)))",
       "too large in zero_extend[18446744073709551615] at line 2"},
      {"(benchmark b :logic QF_LIA :extrafuns ((x Int)) :formula (frob x))",
       "unknown function symbol frob"},
      {"(benchmark b :source { never closed :formula true)", "unterminated '{'"},
      {"", "no benchmark"},
  };
  // One environment serves the whole table, so a failed read must also leave it able to read the
  // next text and to replace the previous message.
  msat_env env = msat_create_env(cfg);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib1(env, c.text)));
    EXPECT_NE(error_of(env).find(c.in_error), std::string::npos) << error_of(env);
    EXPECT_NE(error_of(env).find("msat_from_smtlib1"), std::string::npos) << error_of(env);
  }
  // For a null text or a null environment only the error term is checked, not a message.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib1(env, nullptr)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib1(msat_env{nullptr}, "(benchmark b :formula true)")));
  msat_destroy_env(env);
}

// Environments of different threads read, solve and print at the same time.
TEST_F(Smtlib1Test, ThreadsWithTheirOwnEnvironments) {
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own element and the vector is never
  // resized while they run, so no lock is needed.
  std::vector<int> wrong(16, 0);
  // The lambda copies k, which changes as the loop goes on, and refers to everything else, which
  // is valid because the threads are joined before the function returns.
  for (int k = 0; k < 16; ++k)
    threads.emplace_back([&, k] {
      for (const Bench &b : benchmarks()) {
        // The threads share just the configuration and the constant table; the environment, and so
        // its terms and messages, belongs to one thread.
        msat_env env = msat_create_env(cfg);
        msat_term t = msat_from_smtlib1(env, b.text);
        // The order matters: a term is asserted only if it was read, and solved only if the
        // assertion succeeded. A row adds at most one to the count, so a final 3 means that three
        // rows failed.
        if (MSAT_ERROR_TERM(t) || msat_assert_formula(env, t) != 0 ||
            msat_solve(env) != b.expected) {
          ++wrong[k];
        } else if (b.printable) {
          char *text = msat_to_smtlib1(env, t);
          // The null check comes first, so a failed print is counted and never handed to the
          // reader.
          if (text == nullptr || msat_from_smtlib1(env, text).repr != t.repr) ++wrong[k];
          msat_free(text);
        }
        msat_destroy_env(env);
      }
    });
  // Joining makes the threads' writes to wrong visible here, so the counters may be read only
  // after this loop.
  for (std::thread &t : threads) t.join();
  for (int k = 0; k < 16; ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

// Deep nesting costs heap, not stack.
TEST_F(Smtlib1Test, DeeplyNestedFormula) {
  // Must stay even. With an odd depth, say 3, the chain would amount to (not p), agree with the
  // first conjunct and make the formula satisfiable.
  const int depth = 100000;
  std::string text = "(benchmark deep :logic QF_UF :extrapreds ((p))\n:formula (and (not p) ";
  // At five characters for each opening and one for each closing parenthesis, the chain alone is
  // about 600,000 characters long.
  for (int i = 0; i < depth; ++i) text += "(not ";
  text += "p";
  text += std::string(depth, ')');
  // Closes the conjunction and then the benchmark; the chain's own parentheses are closed on the
  // line before.
  text += "))";
  msat_env env = msat_create_env(cfg);
  msat_term t = msat_from_smtlib1(env, text.c_str());
  ASSERT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
  ASSERT_EQ(msat_assert_formula(env, t), 0);
  // an even number of negations: p and (not p)
  EXPECT_EQ(msat_solve(env), MSAT_UNSAT);
  // and back through the printer
  std::string printed = take(msat_to_smtlib1(env, t));
  ASSERT_FALSE(printed.empty()) << error_of(env);
  // The handle must match after a second pass at this depth, so both printer and reader have to
  // keep the whole chain.
  EXPECT_EQ(msat_from_smtlib1(env, printed.c_str()).repr, t.repr) << error_of(env);
  msat_destroy_env(env);
}

}  // namespace
