// Term constructors of every theory: sorts, the meaning of the terms (decided by Z3 on the
// environment's own context) and the failures for wrong arguments.
#include <gtest/gtest.h>
#include <z3.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "engine_fixture.h"
#include "mathsat.h"

namespace {

// Used for widths, amounts and bit positions that must be refused. The value sits at the
// wrap-around point: added to a width of 8 it gives 7, so a bound tested on the sum would take it
// for a small width.
constexpr size_t huge = std::numeric_limits<size_t>::max();  // a Java -1

// The text is copied into a std::string, so a later call on the environment cannot change what the
// caller holds. A null message becomes a visible marker, because building a std::string from a
// null pointer is undefined.
std::string last_error(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// The returned buffer belongs to the caller and goes back through msat_free, so its text has to be
// copied into out before the release.
std::string repr(msat_term t) {
  char *s = msat_term_repr(t);
  std::string out = s != nullptr ? s : "<null>";
  msat_free(s);
  return out;
}

// A call that must fail, and a part of the error text it must leave.
struct ErrorCase {
  // Label for SCOPED_TRACE, so that a failing row of a table can be told from its neighbours.
  const char *what;
  // The call is stored, not its result. It runs inside the checking loop just before the message
  // is read; evaluated while the table is built, each row would see only the error left by the
  // last one.
  std::function<msat_term()> make;
  // Looked up with find, so a fragment is enough. Rows that spell out the constructor's name and
  // argument position pin those down too.
  const char *message;
};

// Fixture for the tests below. ok, eq, num and bv build terms and report failures with the
// environment's message, while valid and satisfiable judge meaning through Z3. Tests therefore
// compare handles (repr) when identity matters and ask Z3 when only the meaning does.
class Terms : public engine_test::TheoryTest {
 protected:
  // The base class sets up first, because rtz is a term of the inherited env and cannot be made
  // without it.
  void SetUp() override {
    TheoryTest::SetUp();
    rtz = msat_make_fp_roundingmode_zero(env);
  }
  msat_term rtz{};
  // Uses EXPECT because the fatal ASSERT macros need a function returning void. A failure is
  // recorded, but the error term is still returned and the test runs on, so code that would
  // misbehave on an error term needs its own ASSERT.
  msat_term ok(msat_term t) {
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    return t;
  }

  // Z3 on the environment's context decides the formula; the solving layer is not needed.
  Z3_lbool solve(msat_term formula) {
    // A Z3 solver can only take formulas of its own context, so it is made on the one that owns
    // the environment's terms.
    Z3_context z = msat_engine::env_of(env)->z();
    Z3_solver s = Z3_mk_solver(z);
    // Z3 hands out solvers with a reference count of zero. Without this increment the solver could
    // be reclaimed by a later call; the matching decrement releases it once the answer is stored.
    Z3_solver_inc_ref(z, s);
    Z3_solver_assert(z, s, msat_engine::ast_of(formula));
    Z3_lbool answer = Z3_solver_check(z, s);
    Z3_solver_dec_ref(z, s);
    return answer;
  }
  // Proof by refutation: a formula holds in every model exactly when its negation has none. If Z3
  // gives up with an undefined answer, both this and satisfiable return false, so a true from
  // either is a definite verdict.
  bool valid(msat_term formula) { return solve(ok(msat_make_not(env, ok(formula)))) == Z3_L_FALSE; }
  bool satisfiable(msat_term formula) { return solve(ok(formula)) == Z3_L_TRUE; }
  // Both operands pass through ok, so callers can nest raw constructor calls and still get a
  // report for the operand that failed, not just for the equality.
  msat_term eq(msat_term t1, msat_term t2) { return ok(msat_make_equal(env, ok(t1), ok(t2))); }
  msat_term num(const char *text) { return ok(msat_make_number(env, text)); }
  // The value is reduced to the width, so negative arguments are a short way to write high
  // patterns: bv(-1) and bv(255) are the same 8-bit numeral.
  msat_term bv(int value, size_t width = 8) {
    return ok(msat_make_bv_int_number(env, value, width));
  }
};

// true and false are one handle each however they are made, shared by sibling environments
// and not by unrelated ones.
TEST_F(Terms, TrueAndFalseAreOneHandleEach) {
  // Handles are compared through their repr pointers throughout: equal pointers mean the same
  // term, which is stronger than two terms with the same meaning.
  const msat_term t = msat_make_true(env), f = msat_make_false(env);
  EXPECT_EQ(t.repr, msat_from_string(env, "true").repr);
  EXPECT_EQ(f.repr, msat_from_string(env, "false").repr);
  // This also shows that the negation of a constant is kept as a term with an argument and is not
  // folded into true, since otherwise there would be no argument 0 to read.
  EXPECT_EQ(msat_term_get_arg(msat_make_not(env, f), 0).repr, f.repr);
  EXPECT_NE(t.repr, f.repr);
  EXPECT_EQ(msat_term_is_true(env, t), 1);
  EXPECT_EQ(msat_term_is_false(env, f), 1);
  // The sibling is destroyed while env lives on, and t and f are still used afterwards, so the
  // terms must not go away with one of several sharing environments.
  msat_env sibling = msat_create_shared_env(cfg, env);
  EXPECT_EQ(msat_make_true(sibling).repr, t.repr);
  msat_destroy_env(sibling);
  msat_env other = msat_create_env(cfg);
  EXPECT_NE(msat_make_false(other).repr, f.repr);
  msat_destroy_env(other);
  // The destroyed handle is used on purpose. The constructor has to notice and return an error
  // term, and the reason must still be readable through that same handle.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_true(other)));
  EXPECT_STREQ(msat_last_error_message(other), "msat_make_true: the environment was destroyed");
}

TEST_F(Terms, NumbersInMathsatNotation) {
  struct NumberCase {
    const char *text;
    bool is_int;
    const char *same_as;  // a text of the same value (same handle)
  };
  // The notation decides the sort, not the value: a point or a slash makes the number Real even
  // when it is whole. So "-6/3" is the Real -2 and shares its handle with "-2.0", while "007"
  // stays an Int and equals "7".
  const NumberCase cases[] = {
      {"42", true, "42"},      {"-7", true, "-7"},       {"007", true, "7"},
      {"1.5", false, "3/2"},   {"-0.25", false, "-1/4"}, {"2/4", false, "1/2"},
      {"-6/3", false, "-2.0"}, {"0.000", false, "0/5"},
  };
  for (const NumberCase &nc : cases) {
    SCOPED_TRACE(nc.text);
    msat_term t = num(nc.text);
    msat_type type = msat_term_get_type(t);
    EXPECT_EQ(msat_is_integer_type(env, type), nc.is_int ? 1 : 0);
    EXPECT_EQ(msat_is_rational_type(env, type), nc.is_int ? 0 : 1);
    EXPECT_EQ(num(nc.same_as).repr, t.repr);
  }
  // Exact, not floating: 0.1 * 3 is exactly 0.3.
  EXPECT_TRUE(valid(eq(msat_make_times(env, num("0.1"), num("3")), num("0.3"))));
  // The constructor from a machine integer and the one from text must meet in one handle, for
  // negative values too.
  EXPECT_EQ(msat_make_int_number(env, -12).repr, num("-12").repr);

  // The refused texts mark out the grammar: digits are needed on both sides of a point, the only
  // sign is a single leading minus, a fraction has one slash and an unsigned nonzero denominator,
  // and exponents, hexadecimal and blanks are not read.
  for (const char *bad :
       {"", "abc", "1/0", "1.", ".5", "--1", "1e5", "1/2/3", "+3", "0x10", " 1", "1/-2"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_number(env, bad)));
    // The message has to quote the offending text, so that a caller can see which input was turned
    // down.
    EXPECT_NE(last_error(env).find(std::string("\"") + bad + "\""), std::string::npos)
        << last_error(env);
  }
  // With no text there is nothing to quote, so only the failure itself is checked.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_number(env, nullptr)));
}

TEST_F(Terms, ArithmeticMixesIntAndRealByPromotion) {
  msat_term le = ok(msat_make_leq(env, x, u));
  EXPECT_EQ(msat_is_bool_type(env, msat_term_get_type(le)), 1);
  // The sort of a sum follows its operands: one Real operand makes the result Real, and only a sum
  // of Ints stays Int. The two type checks below cover both outcomes.
  msat_term sum = ok(msat_make_plus(env, x, num("1/2")));
  EXPECT_EQ(msat_is_rational_type(env, msat_term_get_type(sum)), 1);
  EXPECT_EQ(msat_is_integer_type(env, msat_term_get_type(ok(msat_make_plus(env, x, y)))), 1);
  // x + 1/2 is never an integer, so it never equals y.
  EXPECT_FALSE(satisfiable(eq(sum, y)));
  // Division is real division even of Ints: 7 / 2 = 3.5.
  EXPECT_TRUE(valid(eq(msat_make_divide(env, num("7"), num("2")), num("3.5"))));
  // Floor rounds down, also below zero; the floor of an Int is itself.
  EXPECT_TRUE(valid(eq(msat_make_floor(env, num("2.5")), num("2"))));
  // The negative case separates floor from truncation, which would give -2 here.
  EXPECT_TRUE(valid(eq(msat_make_floor(env, num("-2.5")), num("-3"))));
  EXPECT_TRUE(valid(eq(msat_make_floor(env, x), x)));
  // The result of floor is an Int even when the operand is not, so it can be used where an Int is
  // required.
  EXPECT_EQ(msat_is_integer_type(env, msat_term_get_type(ok(msat_make_floor(env, u)))), 1);
  // Equality and ite promote too.
  EXPECT_TRUE(valid(eq(msat_make_term_ite(env, p, num("1"), num("1.0")), num("1"))));
}

// The connectives and sums skip the sort check (and the promotion) of operands whose makers
// knew their sort: chains of each kind, every result an operand again, keep Z3's sorts, and an
// operand of the wrong sort is still refused by the check's own text.
TEST_F(Terms, SortsTheMakersKnewStayTrue) {
  // Each operand here is itself the result of a constructor, which is the situation under test.
  // Plain constants alone would not show whether the sort remembered for a result is right.
  msat_term isum = ok(msat_make_plus(env, ok(msat_make_plus(env, x, y)), x));
  msat_term rprod = ok(msat_make_times(env, u, ok(msat_make_times(env, u, u))));
  msat_term mixed = ok(msat_make_plus(env, isum, rprod));
  msat_term rel = ok(msat_make_leq(env, isum, y));
  msat_term conj = ok(msat_make_and(env, ok(msat_make_not(env, rel)), p));
  struct SortCase {
    const char *what;
    msat_term t;
    // Each row carries the predicate its sort must satisfy, so one loop can check Int, Real and
    // Bool results alike.
    int (*is)(msat_env, msat_type);
  };
  const SortCase sorts[] = {
      {"Int sum", isum, msat_is_integer_type},
      {"Int sum again", ok(msat_make_times(env, isum, isum)), msat_is_integer_type},
      {"Real product", rprod, msat_is_rational_type},
      {"Int and Real", mixed, msat_is_rational_type},
      {"Real and Int", ok(msat_make_plus(env, rprod, isum)), msat_is_rational_type},
      {"relation", rel, msat_is_bool_type},
      {"connective", conj, msat_is_bool_type},
  };
  for (const SortCase &sc : sorts) {
    SCOPED_TRACE(sc.what);
    EXPECT_EQ(sc.is(env, msat_term_get_type(sc.t)), 1);
  }
  // Both orders of the mixed sum must mean the same, so the promotion has to reach the Int operand
  // whether it stands first or second.
  EXPECT_TRUE(valid(eq(mixed, ok(msat_make_plus(env, rprod, isum)))));
  // A Real sum of an Int operand is still a Real operand: the next Int beside it is promoted.
  const std::string next = repr(ok(msat_make_plus(env, mixed, x)));
  // The printed term shows the conversion directly. If the Real sort of mixed had been lost, x
  // would appear beside it without to_real.
  EXPECT_NE(next.find("(to_real x)"), std::string::npos) << next;
  // The wrong operands are again constructor results, so remembering a sort must not let them slip
  // past the check. Argument positions in the messages count from 1.
  const ErrorCase refusals[] = {
      {"and of a sum", [&] { return msat_make_and(env, isum, conj); },
       "msat_make_and: argument 1 is Int, expected Bool"},
      {"not of a product", [&] { return msat_make_not(env, rprod); },
       "msat_make_not: argument 1 is Real, expected Bool"},
      {"sum of a connective", [&] { return msat_make_plus(env, x, conj); },
       "msat_make_plus: argument 2 is Bool, expected Int or Real"},
      {"relation of a relation", [&] { return msat_make_leq(env, rel, isum); },
       "msat_make_leq: argument 1 is Bool, expected Int or Real"},
  };
  for (const ErrorCase &ec : refusals) {
    SCOPED_TRACE(ec.what);
    EXPECT_TRUE(MSAT_ERROR_TERM(ec.make()));
    EXPECT_NE(last_error(env).find(ec.message), std::string::npos) << last_error(env);
  }
}

// A quotient of numerals is the rational numeral itself (as "(/ 1 3)" read from text is),
// so that its text reads back as the same term; anything else stays a division.
TEST_F(Terms, QuotientsOfNumeralsAreNumerals) {
  struct QuotientCase {
    const char *num, *den, *value;
  };
  // The expected values are in lowest terms with the sign in front: 1/2 divided by 3/4 is 4/6, so
  // 2/3, and 2.5 divided by -5 is -1/2. Whole results such as 8 / 2 are included because their
  // sort needs care below.
  const QuotientCase cases[] = {
      {"1", "3", "1/3"},     {"6", "4", "3/2"}, {"-7", "2", "-7/2"}, {"1/2", "3/4", "2/3"},
      {"2.5", "-5", "-1/2"}, {"8", "2", "4"},   {"0", "9", "0"},
  };
  for (const QuotientCase &qc : cases) {
    SCOPED_TRACE(std::string(qc.num) + " / " + qc.den);
    msat_term q = ok(msat_make_divide(env, num(qc.num), num(qc.den)));
    msat_term want = num(qc.value);
    // A whole value without a point is read as an Int, while a quotient is Real. Adding ".0" turns
    // "4" into the Real numeral "4.0"; without it the handles would differ although the values
    // agree.
    if (msat_is_integer_type(env, msat_term_get_type(want)) == 1)
      want = ok(msat_make_number(env, (std::string(qc.value) + ".0").c_str()));
    EXPECT_EQ(q.repr, want.repr) << repr(q);
    EXPECT_EQ(msat_term_is_number(env, q), 1);
    EXPECT_EQ(msat_is_rational_type(env, msat_term_get_type(q)), 1);
    std::string text = repr(q);
    // Round trip: the printed text must parse to the very same handle, not merely to an equal
    // number.
    EXPECT_EQ(msat_from_string(env, text.c_str()).repr, q.repr) << text;
  }
  // Dividing by zero has no numeral as its value, so the term has to remain a division instead of
  // being folded or refused.
  msat_term by_zero = ok(msat_make_divide(env, num("1"), num("0")));
  EXPECT_EQ(msat_term_is_divide(env, by_zero), 1);
  // One operand that is not a numeral is enough to keep the division.
  EXPECT_EQ(msat_term_is_divide(env, ok(msat_make_divide(env, u, num("2")))), 1);
}

TEST_F(Terms, ModularCongruenceOverIntegers) {
  // A GMP integer must be initialised before use and cleared at the end. The checks in this test
  // are all non-fatal, so control reaches mpz_clear even after a failure.
  mpz_t m;
  mpz_init_set_ui(m, 5);
  // The term is built while m is 5. It is only used before m is given other values further down.
  msat_term c = ok(msat_make_int_modular_congruence(env, m, x, y));
  // x = 7 and y = 2 are congruent mod 5; y = 3 is not; negative differences count too.
  EXPECT_TRUE(satisfiable(
      ok(msat_make_and(env, c, ok(msat_make_and(env, eq(x, num("7")), eq(y, num("2"))))))));
  // Congruence means that the difference is a multiple of the modulus: 7 - 2 = 5 is one, 7 - 3 = 4
  // is not, and in the next case -3 - 12 = -15 is again.
  EXPECT_FALSE(satisfiable(
      ok(msat_make_and(env, c, ok(msat_make_and(env, eq(x, num("7")), eq(y, num("3"))))))));
  EXPECT_TRUE(satisfiable(
      ok(msat_make_and(env, c, ok(msat_make_and(env, eq(x, num("-3")), eq(y, num("12"))))))));
  // Congruence mod 5 of x and x + 10 holds always.
  EXPECT_TRUE(valid(
      ok(msat_make_int_modular_congruence(env, m, x, ok(msat_make_plus(env, x, num("10")))))));
  // The modulus must be positive, so zero and a negative value are both refused, with a message
  // that names the modulus rather than an operand.
  for (long bad : {0L, -3L}) {
    mpz_set_si(m, bad);
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_int_modular_congruence(env, m, x, y)));
    EXPECT_NE(last_error(env).find("modulus"), std::string::npos) << last_error(env);
  }
  // Back to a valid modulus, so that the next failure can only come from the operand.
  mpz_set_ui(m, 5);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_int_modular_congruence(env, m, x, u)));
  mpz_clear(m);
}

TEST_F(Terms, TranscendentalTermsKeepTheirShape) {
  // These constructors share one signature, so a single loop can hold them to the same rules: a
  // Real result, one argument, and a Real argument.
  for (auto make : {msat_make_exp, msat_make_sin, msat_make_log, msat_make_asin}) {
    msat_term t = ok(make(env, x));  // an Int operand is promoted
    EXPECT_EQ(msat_is_rational_type(env, msat_term_get_type(t)), 1);
    // Fatal, because the next line reads argument 0 and needs it to exist.
    ASSERT_EQ(msat_term_arity(t), 1u);
    EXPECT_EQ(msat_is_rational_type(env, msat_term_get_type(msat_term_get_arg(t, 0))), 1);
  }
  // Same operator and operand give the same handle, while another operator over the same operand
  // gives another one, so the operators are not confused with each other.
  EXPECT_EQ(ok(msat_make_exp(env, u)).repr, ok(msat_make_exp(env, u)).repr);
  EXPECT_NE(ok(msat_make_exp(env, u)).repr, ok(msat_make_log(env, u)).repr);
  EXPECT_EQ(msat_term_arity(ok(msat_make_pi(env))), 0u);
  // Z3 knows pi: it is not 3.
  EXPECT_FALSE(satisfiable(eq(msat_make_pi(env), num("3"))));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_sin(env, p)));
  EXPECT_NE(last_error(env).find("argument 1 is Bool"), std::string::npos) << last_error(env);
}

// exp and log are symbols Z3 cannot reason about: a model found for a formula with them
// proves nothing, so the check answers unknown; an unsatisfiable answer stays trustworthy.
TEST_F(Terms, SolvingWithOpaqueOperatorsNeverClaimsSatisfiable) {
  // This test goes through msat_solve and not the fixture's solve, since the answer under test is
  // the one the library gives after looking at Z3's.
  msat_term e = ok(msat_make_exp(env, u));
  msat_term l = ok(msat_make_log(env, u));
  struct SolveCase {
    const char *what;
    msat_term formula;
    msat_result expected;
  };
  // The rows differ in where the opaque operator stands. The log row hides it under a sum, an
  // equality and a conjunction, so looking at the top of the formula is not enough. In the last
  // row the conjunct false settles the matter whatever exp means.
  const SolveCase cases[] = {
      {"plain arithmetic", ok(msat_make_leq(env, u, num("1"))), MSAT_SAT},
      {"exp = -1 (false, but not to Z3)", eq(e, num("-1")), MSAT_UNKNOWN},
      {"log deep inside",
       ok(msat_make_and(env, ok(msat_make_leq(env, u, num("2"))),
                        eq(ok(msat_make_plus(env, u, l)), num("1")))),
       MSAT_UNKNOWN},
      {"contradiction beside exp", ok(msat_make_and(env, eq(e, u), ok(msat_make_false(env)))),
       MSAT_UNSAT},
  };
  for (const SolveCase &sc : cases) {
    SCOPED_TRACE(sc.what);
    // Each formula gets its own backtrack point, which is popped after the check; otherwise one
    // row's assertions would take part in the next row's answer. These steps are fatal because a
    // failed push or pop would upset every later row.
    ASSERT_EQ(msat_push_backtrack_point(env), 0) << last_error(env);
    ASSERT_EQ(msat_assert_formula(env, sc.formula), 0) << last_error(env);
    EXPECT_EQ(msat_solve(env), sc.expected);
    ASSERT_EQ(msat_pop_backtrack_point(env), 0) << last_error(env);
  }
}

TEST_F(Terms, WrongArgumentsFailWithAReason) {
  // The second environment supplies a term that env must refuse. It stays alive until the loop is
  // done, because the table's calls use that term only when they run.
  msat_env other = msat_create_env(cfg);
  msat_term foreign = msat_make_true(other);
  const ErrorCase cases[] = {
      {"plus of Bool", [&] { return msat_make_plus(env, x, p); },
       "msat_make_plus: argument 2 is Bool, expected Int or Real"},
      {"and of Int", [&] { return msat_make_and(env, x, p); },
       "msat_make_and: argument 1 is Int, expected Bool"},
      {"not of bv", [&] { return msat_make_not(env, a); }, "argument 1 is (_ BitVec 8)"},
      {"equal of different sorts", [&] { return msat_make_equal(env, x, a); },
       "different sorts (Int and (_ BitVec 8))"},
      {"ite condition", [&] { return msat_make_term_ite(env, x, x, y); },
       "argument 1 is Int, expected Bool"},
      {"ite branches", [&] { return msat_make_term_ite(env, p, x, p); }, "different sorts"},
      {"null term", [&] { return msat_make_not(env, msat_term{nullptr}); }, "null term"},
      {"term of another environment", [&] { return msat_make_and(env, p, foreign); },
       "unrelated environment"},
      {"constant of a function",
       [&] {
         // The declaration takes one parameter, while msat_make_constant accepts only declarations
         // that take none. The message must state the number of arguments it found.
         msat_type ft = msat_get_function_type(env, &i, 1, i);
         return msat_make_constant(env, msat_declare_function(env, "fn1", ft));
       },
       "takes 1 arguments"},
      {"leq of fp", [&] { return msat_make_leq(env, f, f); }, "expected Int or Real"},
  };
  for (const ErrorCase &ec : cases) {
    SCOPED_TRACE(ec.what);
    EXPECT_TRUE(MSAT_ERROR_TERM(ec.make()));
    EXPECT_NE(last_error(env).find(ec.message), std::string::npos) << last_error(env);
  }
  // A null environment can hold no message, so the returned error term is the only sign of failure
  // that is checked.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_true(msat_env{nullptr})));
  msat_destroy_env(other);
}

TEST_F(Terms, BitVectorNumerals) {
  struct BvCase {
    const char *text;
    size_t width, base;
    const char *value;  // unsigned decimal value, or null for a failure
  };
  // Decimal text may be signed or unsigned: for 8 bits, values from -128 to 255 fit, and -128 is
  // stored as 256 - 128 = 128. A minus sign is refused in base 16, letter case does not matter
  // there, and base 8 is not accepted. The last two rows sit on either side of 2^64 - 1, beyond
  // which a 64-bit parse would overflow.
  const BvCase cases[] = {
      {"255", 8, 10, "255"},
      {"256", 8, 10, nullptr},
      {"-1", 8, 10, "255"},
      {"-128", 8, 10, "128"},
      {"-129", 8, 10, nullptr},
      {"ff", 8, 16, "255"},
      {"FF", 8, 16, "255"},
      {"100", 8, 16, nullptr},
      {"101", 3, 2, "5"},
      {"102", 3, 2, nullptr},
      {"-1", 8, 16, nullptr},
      {"12", 8, 8, nullptr},
      {"0", 0, 10, nullptr},
      {"1", huge, 10, nullptr},
      {"", 8, 10, nullptr},
      {"18446744073709551615", 64, 10, "18446744073709551615"},
      {"18446744073709551616", 64, 10, nullptr},
  };
  Z3_context z = msat_engine::env_of(env)->z();
  for (const BvCase &bc : cases) {
    SCOPED_TRACE(std::string(bc.text) + " width " + std::to_string(bc.width) + " base " +
                 std::to_string(bc.base));
    msat_term t = msat_make_bv_number(env, bc.text, bc.width, bc.base);
    // A null value marks a row that must fail. The loop then moves on, because an error term has
    // neither a type nor a numeral to inspect.
    if (bc.value == nullptr) {
      EXPECT_TRUE(MSAT_ERROR_TERM(t));
      EXPECT_FALSE(last_error(env).empty());
      continue;
    }
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    size_t w = 0;
    EXPECT_EQ(msat_is_bv_type(env, msat_term_get_type(t), &w), 1);
    EXPECT_EQ(w, bc.width);
    // Z3 prints bit-vector numerals as unsigned decimals, which is why the table holds 255 for
    // "-1". The returned string lives in storage that Z3 reuses, so it is compared at once and not
    // kept.
    EXPECT_STREQ(Z3_get_numeral_string(z, msat_engine::ast_of(t)), bc.value);
  }
  // msat_make_bv_int_number takes the value modulo 2^width.
  EXPECT_STREQ(Z3_get_numeral_string(z, msat_engine::ast_of(bv(-1))), "255");
  // 300 - 256 = 44.
  EXPECT_STREQ(Z3_get_numeral_string(z, msat_engine::ast_of(bv(300))), "44");
  // The width is larger than an int, so the sign must be carried into the upper bits: -1 becomes
  // 2^40 - 1. Filling them with zeros would give 4294967295 instead.
  EXPECT_STREQ(Z3_get_numeral_string(z, msat_engine::ast_of(bv(-1, 40))), "1099511627775");
  // Both ends of the width range are refused: the huge value and zero.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_bv_int_number(env, 1, huge)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_bv_int_number(env, 1, 0)));
}

TEST_F(Terms, BitVectorMeaning) {
  msat_term one = bv(1);
  // Unsigned overflow: x + 1 < x is possible, but only at 0xff.
  msat_term wraps = ok(msat_make_bv_ult(env, ok(msat_make_bv_plus(env, a, one)), a));
  EXPECT_TRUE(satisfiable(wraps));
  // "Not wraps, or a is 255" is the implication that wrapping happens only at 255, where 255 + 1
  // becomes 0.
  EXPECT_TRUE(valid(ok(msat_make_or(env, ok(msat_make_not(env, wraps)), eq(a, bv(255))))));
  // Signed and unsigned order differ on 0x80.
  EXPECT_TRUE(valid(ok(msat_make_bv_slt(env, bv(128), bv(1)))));
  // Read as signed, the pattern 128 is -128 and so lies below 1; read as unsigned, it is the
  // larger of the two.
  EXPECT_TRUE(valid(ok(msat_make_bv_ult(env, bv(1), bv(128)))));
  EXPECT_TRUE(valid(ok(msat_make_bv_sleq(env, bv(-3), bv(-3)))));
  EXPECT_FALSE(satisfiable(ok(msat_make_bv_uleq(env, bv(200), bv(100)))));
  // Each row is an equality that must hold in every model, so operands may be symbolic as well as
  // numerals.
  struct Fact {
    const char *what;
    msat_term lhs, rhs;
  };
  // Worked values: 16 * 17 = 272 leaves 16 after removing 256, and 129 rotated left by one carries
  // its top bit round to give 3. Signed division truncates, so -7 / 2 is -3 with remainder -1.
  // Division by zero yields all ones. Concat puts its first operand on top, 1 * 256 + 2 = 258. The
  // amount for zext and sext is the number of bits added, 8 + 8 = 16.
  const Fact facts[] = {
      {"udiv by zero", ok(msat_make_bv_udiv(env, a, bv(0))), bv(255)},
      {"urem", ok(msat_make_bv_urem(env, bv(17), bv(5))), bv(2)},
      {"sdiv", ok(msat_make_bv_sdiv(env, bv(-7), bv(2))), bv(-3)},
      {"srem", ok(msat_make_bv_srem(env, bv(-7), bv(2))), bv(-1)},
      {"minus", ok(msat_make_bv_minus(env, bv(3), bv(5))), bv(-2)},
      {"neg", ok(msat_make_bv_neg(env, bv(1))), bv(255)},
      {"times", ok(msat_make_bv_times(env, bv(16), bv(17))), bv(16)},
      {"and", ok(msat_make_bv_and(env, bv(12), bv(10))), bv(8)},
      {"or", ok(msat_make_bv_or(env, bv(12), bv(10))), bv(14)},
      {"xor", ok(msat_make_bv_xor(env, bv(12), bv(10))), bv(6)},
      {"not", ok(msat_make_bv_not(env, bv(0))), bv(255)},
      {"lshl", ok(msat_make_bv_lshl(env, bv(129), bv(1))), bv(2)},
      {"lshr", ok(msat_make_bv_lshr(env, bv(128), bv(7))), bv(1)},
      {"ashr", ok(msat_make_bv_ashr(env, bv(128), bv(7))), bv(255)},
      {"rol", ok(msat_make_bv_rol(env, 1, bv(129))), bv(3)},
      {"ror", ok(msat_make_bv_ror(env, 1, bv(3))), bv(129)},
      {"zext", ok(msat_make_bv_zext(env, 8, bv(255))), bv(255, 16)},
      {"sext", ok(msat_make_bv_sext(env, 8, bv(255))), bv(65535, 16)},
      {"concat", ok(msat_make_bv_concat(env, bv(1), bv(2))), bv(258, 16)},
      {"extract", ok(msat_make_bv_extract(env, 7, 4, bv(0xab))), bv(0xa, 4)},
      {"comp equal", ok(msat_make_bv_comp(env, a, a)), bv(1, 1)},
      {"comp different", ok(msat_make_bv_comp(env, bv(1), bv(2))), bv(0, 1)},
      {"int to bv", ok(msat_make_int_to_bv(env, 8, num("300"))), bv(44)},
      {"int from ubv", ok(msat_make_int_from_ubv(env, bv(255))), num("255")},
      {"int from sbv", ok(msat_make_int_from_sbv(env, bv(255))), num("-1")},
  };
  for (const Fact &fc : facts) {
    SCOPED_TRACE(fc.what);
    EXPECT_TRUE(valid(eq(fc.lhs, fc.rhs)));
  }
  size_t w = 0;
  // Widths add up in a concatenation: 8 + 3 = 11.
  EXPECT_EQ(msat_is_bv_type(env, msat_term_get_type(ok(msat_make_bv_concat(env, a, bv(0, 3)))), &w),
            1);
  EXPECT_EQ(w, 11u);
  // The order relations yield a Bool, unlike msat_make_bv_comp, whose result is a 1-bit vector.
  // Only the return value counts here; w is not read again.
  EXPECT_EQ(msat_is_bv_type(env, msat_term_get_type(ok(msat_make_bv_ult(env, a, a))), &w), 0);
}

TEST_F(Terms, BitVectorWidthsAndAmountsAreChecked) {
  // A second width, so that binary operators can be given operands that do not match, in both
  // orders.
  msat_term wide = constant("w16", msat_get_bv_type(env, 16));
  // For an 8-bit operand the highest bit position is 7, and lsb may not exceed msb. The rows with
  // huge check that amounts are bounded before they are added to a width, where the sum would wrap
  // to a small number and look valid.
  const ErrorCase cases[] = {
      {"plus widths", [&] { return msat_make_bv_plus(env, a, wide); },
       "msat_make_bv_plus: arguments have different widths (8 and 16)"},
      {"ult widths", [&] { return msat_make_bv_ult(env, wide, a); }, "(16 and 8)"},
      {"plus of Int", [&] { return msat_make_bv_plus(env, a, x); },
       "argument 2 is Int, expected a bit-vector"},
      {"extract msb", [&] { return msat_make_bv_extract(env, 8, 0, a); }, "msb 8"},
      {"extract order", [&] { return msat_make_bv_extract(env, 2, 3, a); }, "lsb 3"},
      {"extract huge", [&] { return msat_make_bv_extract(env, huge, 0, a); }, "msb"},
      {"zext huge", [&] { return msat_make_bv_zext(env, huge, a); }, "amount"},
      {"sext huge", [&] { return msat_make_bv_sext(env, huge, a); }, "amount"},
      {"rol huge", [&] { return msat_make_bv_rol(env, huge, a); }, "amount"},
      {"int to bv huge", [&] { return msat_make_int_to_bv(env, huge, x); }, "width"},
      {"int to bv of bv", [&] { return msat_make_int_to_bv(env, 8, a); }, "expected Int"},
      {"int from ubv of Int", [&] { return msat_make_int_from_ubv(env, x); }, "bit-vector"},
      {"comp widths", [&] { return msat_make_bv_comp(env, a, wide); }, "(8 and 16)"},
      {"bad base", [&] { return msat_make_bv_number(env, "1", 8, 8); }, "base 8"},
  };
  for (const ErrorCase &ec : cases) {
    SCOPED_TRACE(ec.what);
    EXPECT_TRUE(MSAT_ERROR_TERM(ec.make()));
    EXPECT_NE(last_error(env).find(ec.message), std::string::npos) << last_error(env);
  }
}

// Z3 keeps every power of two up to the widest bit-vector numeral it has made, for the life of
// the process: a numeral of 2^19 bits cost 17 GB and took a minute. Every way to reach a
// width past 2^16 bits is refused before Z3 sees it, with the reason.
TEST_F(Terms, BitVectorsWiderThanZ3CanAffordAreRefused) {
  constexpr size_t limit = size_t{1} << 16;
  // 32769 bits, just over half the limit. One such vector is allowed, but two joined make 65538
  // bits, so concat can pass the limit even though each operand respects it.
  msat_type half = msat_get_bv_type(env, limit / 2 + 1);
  ASSERT_FALSE(MSAT_ERROR_TYPE(half)) << last_error(env);
  msat_term h = constant("h", half);
  struct WideCase {
    const char *what;
    std::function<msat_term()> make;
    const char *message;
  };
  // Apart from the first and the concat row, each call asks for exactly one bit too many: 65537
  // directly, or 8 + 65529 = 65537 by extension. A bound that is off by one would let these
  // through.
  const WideCase cases[] = {
      {"number", [&] { return msat_make_bv_number(env, "25", size_t{1} << 19, 10); }, "65536"},
      {"number just past", [&] { return msat_make_bv_number(env, "0", limit + 1, 2); }, "65536"},
      {"int number", [&] { return msat_make_bv_int_number(env, 1, limit + 1); }, "65536"},
      {"int to bv", [&] { return msat_make_int_to_bv(env, limit + 1, x); }, "65536"},
      {"fp to ubv", [&] { return msat_make_fp_to_ubv(env, limit + 1, rne, f); }, "65536"},
      // An 8-bit vector grows by at most 2^16 - 8 bits.
      {"zext", [&] { return msat_make_bv_zext(env, limit - 7, a); }, "0 to 65528"},
      {"sext", [&] { return msat_make_bv_sext(env, limit - 7, a); }, "0 to 65528"},
      {"concat", [&] { return msat_make_bv_concat(env, h, h); }, "more than 65536"},
  };
  for (const WideCase &wc : cases) {
    SCOPED_TRACE(wc.what);
    EXPECT_TRUE(MSAT_ERROR_TERM(wc.make()));
    EXPECT_NE(last_error(env).find(wc.message), std::string::npos) << last_error(env);
  }
  // Up to the limit, widths stay usable.
  size_t w = 0;
  ASSERT_EQ(msat_is_bv_type(env, msat_get_bv_type(env, limit), &w), 1);
  EXPECT_EQ(w, limit);
  // The largest amount accepted for 8 bits, 65528 + 8 = 65536, so the limit itself is included.
  msat_term widest = ok(msat_make_bv_zext(env, limit - 8, a));
  EXPECT_EQ(msat_is_bv_type(env, msat_term_get_type(widest), &w), 1);
  EXPECT_EQ(w, limit);
}

TEST_F(Terms, FloatingPointRoundingIsExact) {
  // The format is given as exponent width 8 and mantissa width 23, where the mantissa leaves out
  // the hidden leading bit. The two literals differ only in the rounding mode.
  msat_term near = ok(msat_make_fp_rat_number(env, "0.1", 8, 23, rne));
  msat_term zero = ok(msat_make_fp_rat_number(env, "0.1", 8, 23, rtz));
  EXPECT_NE(near.repr, zero.repr);
  // Different handles alone would not prove different values, so Z3 also has to rule out that the
  // two are equal as numbers.
  EXPECT_FALSE(satisfiable(ok(msat_make_fp_equal(env, near, zero))));
  // 0.1 in single precision is 0x3dcccccd to nearest, 0x3dcccccc toward zero.
  EXPECT_TRUE(
      valid(eq(msat_make_fp_as_ieeebv(env, near), msat_make_bv_number(env, "3dcccccd", 32, 16))));
  EXPECT_TRUE(
      valid(eq(msat_make_fp_as_ieeebv(env, zero), msat_make_bv_number(env, "3dcccccc", 32, 16))));
  // The bit pattern notation gives the same literal: 1.0 is 0x3f800000 = 1065353216.
  EXPECT_EQ(ok(msat_make_fp_bits_number(env, "1065353216", 8, 23)).repr,
            ok(msat_make_fp_rat_number(env, "1", 8, 23, rne)).repr);
  // 3204448256 is 0xbf000000: sign bit set, exponent field 126 and fraction 0, which is -1 *
  // 2^(126 - 127) = -1/2.
  EXPECT_EQ(ok(msat_make_fp_bits_number(env, "3204448256", 8, 23)).repr,
            ok(msat_make_fp_rat_number(env, "-1/2", 8, 23, rne)).repr);
  // Too large for the format: rounds to infinity to nearest, to the largest finite toward
  // zero.
  const std::string huge_value = "1" + std::string(50, '0');
  // 10^50 is far above the largest single precision number, about 3.4 * 10^38.
  msat_term big = ok(msat_make_fp_rat_number(env, huge_value.c_str(), 8, 23, rne));
  EXPECT_TRUE(valid(ok(msat_make_fp_isinf(env, big))));
  msat_term big_z = ok(msat_make_fp_rat_number(env, huge_value.c_str(), 8, 23, rtz));
  EXPECT_FALSE(satisfiable(ok(msat_make_fp_isinf(env, big_z))));
  // A NaN pattern.
  EXPECT_TRUE(
      valid(ok(msat_make_fp_isnan(env, ok(msat_make_fp_bits_number(env, "2143289344", 8, 23))))));
  // 4294967296 is 2^32 and needs 33 bits, while the format has 1 + 8 + 23 = 32. A negative pattern
  // is refused as well, unlike for decimal bit-vector numerals.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_bits_number(env, "4294967296", 8, 23)));
  EXPECT_NE(last_error(env).find("32 bits"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_bits_number(env, "-1", 8, 23)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_rat_number(env, "0.1.2", 8, 23, rne)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_rat_number(env, "1", 8, 23, x)));
  // A literal needs a known rounding mode.
  msat_term some_rm = constant("some_rm", msat_get_fp_roundingmode_type(env));
  // The mode has the right sort but no fixed value, so there is no single result to which 0.1
  // could be rounded.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_fp_rat_number(env, "0.1", 8, 23, some_rm)));
  EXPECT_NE(last_error(env).find("not a rounding-mode constant"), std::string::npos)
      << last_error(env);
}

TEST_F(Terms, FloatingPointMeaning) {
  // Builds single precision literals rounded to nearest. Apart from 0.1, the values used in this
  // test are exactly representable, so the expected results carry no rounding error.
  auto lit = [&](const char *text) { return ok(msat_make_fp_rat_number(env, text, 8, 23, rne)); };
  // This is IEEE equality, under which both zeros are equal and NaN differs from everything,
  // itself included. Facts that must also cover NaN use eq, the equality of terms.
  auto fp_eq = [&](msat_term t1, msat_term t2) {
    return ok(msat_make_fp_equal(env, ok(t1), ok(t2)));
  };
  msat_term nan = ok(msat_make_fp_nan(env, 8, 23));
  msat_term inf = ok(msat_make_fp_plus_inf(env, 8, 23));
  msat_term minf = ok(msat_make_fp_minus_inf(env, 8, 23));
  struct Fact {
    const char *what;
    msat_term formula;
  };
  // Some rows turn on details: 2.5 is a tie and goes to the even 2, while -2.5 toward zero becomes
  // -2. The pattern 1 is the smallest positive subnormal. bv(-3) and bv(253) are the same bits, so
  // the two "from" rows show that the signed and unsigned readings differ. Widening to double is
  // exact, which is why narrowing brings back the starting value.
  const Fact facts[] = {
      {"plus", fp_eq(msat_make_fp_plus(env, rne, lit("1.5"), lit("2.25")), lit("3.75"))},
      {"minus", fp_eq(msat_make_fp_minus(env, rne, lit("1"), lit("3")), lit("-2"))},
      {"times", fp_eq(msat_make_fp_times(env, rne, lit("1.5"), lit("-2")), lit("-3"))},
      {"div", fp_eq(msat_make_fp_div(env, rne, lit("1"), lit("4")), lit("0.25"))},
      {"div by zero", fp_eq(msat_make_fp_div(env, rne, lit("1"), lit("0")), inf)},
      {"sqrt", fp_eq(msat_make_fp_sqrt(env, rne, lit("6.25")), lit("2.5"))},
      {"round to int even", fp_eq(msat_make_fp_round_to_int(env, rne, lit("2.5")), lit("2"))},
      {"round to int zero", fp_eq(msat_make_fp_round_to_int(env, rtz, lit("-2.5")), lit("-2"))},
      {"neg", fp_eq(msat_make_fp_neg(env, lit("2")), lit("-2"))},
      {"abs", fp_eq(msat_make_fp_abs(env, lit("-2")), lit("2"))},
      {"min", fp_eq(msat_make_fp_min(env, lit("-2"), lit("3")), lit("-2"))},
      {"max", fp_eq(msat_make_fp_max(env, lit("-2"), lit("3")), lit("3"))},
      {"lt", ok(msat_make_fp_lt(env, minf, lit("-1000")))},
      {"leq", ok(msat_make_fp_leq(env, lit("1"), lit("1")))},
      {"nan is not equal to itself", ok(msat_make_not(env, fp_eq(nan, nan)))},
      {"isnan", ok(msat_make_fp_isnan(env, nan))},
      {"isinf", ok(msat_make_fp_isinf(env, minf))},
      {"iszero", ok(msat_make_fp_iszero(env, lit("-0.0")))},
      {"isnormal", ok(msat_make_fp_isnormal(env, lit("1")))},
      {"issubnormal",
       ok(msat_make_fp_issubnormal(env, ok(msat_make_fp_bits_number(env, "1", 8, 23))))},
      {"isneg", ok(msat_make_fp_isneg(env, lit("-3")))},
      {"ispos", ok(msat_make_fp_ispos(env, inf))},
      {"to sbv toward zero", eq(msat_make_fp_to_sbv(env, 8, rtz, lit("-2.75")), bv(-2))},
      {"to ubv to nearest", eq(msat_make_fp_to_ubv(env, 8, rne, lit("2.75")), bv(3))},
      {"from sbv", fp_eq(msat_make_fp_from_sbv(env, 8, 23, rne, bv(-3)), lit("-3"))},
      {"from ubv", fp_eq(msat_make_fp_from_ubv(env, 8, 23, rne, bv(253)), lit("253"))},
      {"as ieeebv",
       eq(msat_make_fp_as_ieeebv(env, lit("-2")), msat_make_bv_number(env, "c0000000", 32, 16))},
      {"from ieeebv",
       fp_eq(msat_make_fp_from_ieeebv(env, 8, 23, msat_make_bv_number(env, "40400000", 32, 16)),
             lit("3"))},
      // = rather than fp.eq: NaN comes back as NaN too.
      {"cast to double and back",
       eq(msat_make_fp_cast(env, 8, 23, rne, ok(msat_make_fp_cast(env, 11, 52, rne, f))), f)},
  };
  for (const Fact &fc : facts) {
    SCOPED_TRACE(fc.what);
    EXPECT_TRUE(valid(fc.formula));
  }
  // The cast really changes the format: single 0.1 is not double 0.1.
  msat_term d01 = ok(msat_make_fp_rat_number(env, "0.1", 11, 52, rne));
  // Casting keeps the value that single precision had already rounded, 0x3dcccccd. The double
  // literal is rounded from 0.1 itself and lies closer to it, so the two cannot be equal.
  EXPECT_FALSE(satisfiable(fp_eq(msat_make_fp_cast(env, 11, 52, rne, lit("0.1")), d01)));
  size_t ew = 0, mw = 0;
  // The widths read back follow the convention of the constructor, without the hidden bit: 52 for
  // a double, not 53.
  EXPECT_EQ(msat_is_fp_type(env, msat_term_get_type(d01), &ew, &mw), 1);
  EXPECT_EQ(ew, 11u);
  EXPECT_EQ(mw, 52u);
  EXPECT_EQ(msat_type_equals(msat_term_get_type(lit("1")), f32), 1);
}

TEST_F(Terms, FloatingPointArgumentsAreChecked) {
  // A double precision operand, to be mixed with the single precision one.
  msat_term d = constant("d", msat_get_fp_type(env, 11, 52));
  // Sort names in the messages are Z3's, whose significand counts the hidden bit: the format made
  // with 8 and 23 prints as 8 24. Exponent and mantissa widths of 1 are refused along with the
  // huge ones, and a bit pattern must have exactly 1 + 8 + 23 = 32 bits.
  const ErrorCase cases[] = {
      {"formats", [&] { return msat_make_fp_plus(env, rne, f, d); }, "different formats"},
      {"rounding mode", [&] { return msat_make_fp_plus(env, f, f, f); },
       "argument 1 is (_ FloatingPoint 8 24), expected RoundingMode"},
      {"not fp", [&] { return msat_make_fp_neg(env, u); }, "expected a floating-point number"},
      {"exp width huge", [&] { return msat_make_fp_nan(env, huge, 23); }, "exponent width"},
      {"mant width 1", [&] { return msat_make_fp_plus_inf(env, 8, 1); }, "mantissa width"},
      {"exp width 1", [&] { return msat_make_fp_minus_inf(env, 1, 23); }, "exponent width"},
      {"to sbv width 0", [&] { return msat_make_fp_to_sbv(env, 0, rne, f); }, "width"},
      {"to ubv huge", [&] { return msat_make_fp_to_ubv(env, huge, rne, f); }, "width"},
      {"from sbv of fp", [&] { return msat_make_fp_from_sbv(env, 8, 23, rne, f); }, "bit-vector"},
      {"from ieeebv width", [&] { return msat_make_fp_from_ieeebv(env, 8, 23, a); },
       "8 bits, the format needs 32"},
      {"cast huge", [&] { return msat_make_fp_cast(env, 8, huge, rne, f); }, "mantissa width"},
  };
  for (const ErrorCase &ec : cases) {
    SCOPED_TRACE(ec.what);
    EXPECT_TRUE(MSAT_ERROR_TERM(ec.make()));
    EXPECT_NE(last_error(env).find(ec.message), std::string::npos) << last_error(env);
  }
}

TEST_F(Terms, ArraysReadWhatWasWritten) {
  msat_type arr_t = msat_get_array_type(env, i, r);
  msat_term arr = constant("arr", arr_t);
  // A write returns a new array term and leaves arr as it was, which is why arr can still be read
  // below as the old content.
  msat_term w = ok(msat_make_array_write(env, arr, x, u));
  EXPECT_TRUE(valid(eq(msat_make_array_read(env, w, x), u)));
  // Elsewhere the old content shows through.
  msat_term other = ok(msat_make_array_read(env, w, y));
  // An implication written as a disjunction: unless the two indices are equal, reading the written
  // array gives what arr holds there.
  EXPECT_TRUE(valid(ok(msat_make_or(env, eq(x, y), eq(other, msat_make_array_read(env, arr, y))))));
  // The indices may differ, so a read at y is not bound to the value that was written.
  EXPECT_TRUE(satisfiable(ok(msat_make_not(env, eq(other, u)))));
  // A constant array holds its element everywhere; an Int element is promoted to Real.
  msat_term k = ok(msat_make_array_const(env, arr_t, num("3")));
  EXPECT_TRUE(valid(eq(msat_make_array_read(env, k, y), num("3"))));
  // The promoted element must not change the sort of the array: the result has exactly the type
  // that was asked for.
  EXPECT_EQ(msat_type_equals(msat_term_get_type(k), arr_t), 1);

  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_array_read(env, x, x)));
  EXPECT_NE(last_error(env).find("expected an array"), std::string::npos) << last_error(env);
  // Index, element and array type are checked separately. This call has a wrong index, the write
  // below a wrong element, and the constant arrays a type that is not an array and then an element
  // that does not fit.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_array_read(env, arr, p)));
  EXPECT_NE(last_error(env).find("argument 2 (the index) is Bool, expected Int"), std::string::npos)
      << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_array_write(env, arr, x, a)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_array_const(env, i, x)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_array_const(env, arr_t, a)));
}

TEST_F(Terms, FunctionApplications) {
  msat_type params[] = {i, r};
  msat_decl g = msat_declare_function(env, "g", msat_get_function_type(env, params, 2, b));
  ASSERT_FALSE(MSAT_ERROR_DECL(g)) << last_error(env);
  msat_term args[] = {x, x};  // the second is promoted to Real
  msat_term app = ok(msat_make_uf(env, g, args));
  EXPECT_EQ(msat_is_bool_type(env, msat_term_get_type(app)), 1);
  // For a declared function both constructors build the same term, so callers may use either one.
  EXPECT_EQ(ok(msat_make_term(env, g, args)).repr, app.repr);
  // Congruence: equal arguments, equal results.
  msat_term args2[] = {y, u};
  msat_term app2 = ok(msat_make_uf(env, g, args2));
  // Written as "not (arguments equal) or (results equal)". The second argument of app is x
  // promoted to Real, so it is compared with u through the promoting equality.
  EXPECT_TRUE(
      valid(ok(msat_make_or(env, ok(msat_make_not(env, ok(msat_make_and(env, eq(x, y), eq(u, x))))),
                            ok(msat_make_iff(env, app, app2))))));
  msat_term bad[] = {x, p};
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_uf(env, g, bad)));
  EXPECT_NE(last_error(env).find("argument 2"), std::string::npos) << last_error(env);
  // The declaration takes two arguments, so a null array must be refused and not read.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_uf(env, g, nullptr)));
  // msat_make_uf is for declared functions; msat_make_term takes any head.
  msat_term sum = ok(msat_make_plus(env, x, y));
  // The head is taken from an existing sum. It is a built-in operator and not a declared function,
  // which is what separates the two constructors here.
  msat_decl plus = msat_term_get_decl(sum);
  msat_term yx[] = {y, x};
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_uf(env, plus, yx)));
  msat_term swapped = ok(msat_make_term(env, plus, yx));
  // Swapping the operands keeps the meaning but not the term: the result equals the sum of y and x
  // by handle, and the sum of x and y only by value.
  EXPECT_TRUE(valid(eq(swapped, sum)));
  EXPECT_EQ(ok(msat_make_term(env, plus, yx)).repr, ok(msat_make_plus(env, y, x)).repr);
}

// A wide application reads every argument, whichever of them the context has seen before
// and in whatever order: fresh terms among known ones, an Int promoted where a Real is
// wanted, and the first refusal names the same argument as when nothing was known.
TEST_F(Terms, WideApplicationsReadEveryArgument) {
  constexpr unsigned width = 40;
  std::vector<msat_type> params(width, i);
  // Positions 1, 4, 7 and so on up to 37 are Real, the rest Int, so conversions are needed all
  // along the list and not just at one end.
  for (unsigned k = 1; k < width; k += 3) params[k] = r;
  msat_decl g = msat_declare_function(env, "wide",
                                      msat_get_function_type(env, params.data(), params.size(), b));
  ASSERT_FALSE(MSAT_ERROR_DECL(g)) << last_error(env);
  // Builds an argument list in which even positions from fresh_from on hold the numerals 1000 + k
  // and the others hold x or y. Position 4, for example, is a Real parameter that gets y as long
  // as fresh_from is above 4.
  auto args_from = [&](unsigned fresh_from) {
    std::vector<msat_term> args;
    for (unsigned k = 0; k < width; ++k) {
      if (k >= fresh_from && k % 2 == 0)
        args.push_back(num(std::to_string(1000 + k).c_str()));  // not given before
      else
        args.push_back(k % 3 == 1 && k % 2 == 0 ? y : x);  // Int where Real is wanted: promoted
    }
    return args;
  };
  // The three starts put new numerals at all even positions, only at those in the second half, or
  // nowhere.
  for (unsigned fresh_from : {0u, width / 2, width}) {
    SCOPED_TRACE("fresh from " + std::to_string(fresh_from));
    // On the second call every argument has already been seen by the first, so the same list is
    // read once with new terms and once with known ones.
    for (int call = 0; call < 2; ++call) {
      std::vector<msat_term> args = args_from(fresh_from);
      msat_term app = ok(msat_make_term(env, g, args.data()));
      ASSERT_EQ(msat_term_arity(app), width);
      for (unsigned k = 0; k < width; ++k) {
        msat_term arg = msat_term_get_arg(app, k);
        // At a Real position the stored argument is a converted term with a handle of its own, so
        // only its value can be compared. At an Int position nothing is converted and the handle
        // must be the one passed in.
        if (params[k].repr == r.repr) {
          EXPECT_EQ(msat_is_rational_type(env, msat_term_get_type(arg)), 1) << k;
          EXPECT_TRUE(valid(eq(arg, args[k]))) << k;
        } else {
          EXPECT_EQ(arg.repr, args[k].repr) << k;
        }
      }
      EXPECT_EQ(ok(msat_make_uf(env, g, args.data())).repr, app.repr);
    }
  }
  msat_env other = msat_create_env(cfg);
  msat_term foreign =
      msat_make_constant(other, msat_declare_function(other, "z", msat_get_integer_type(other)));
  struct Refusal {
    // Positions here count from 0 while messages count from 1, so a replacement at 5 is reported
    // as argument 6.
    std::vector<std::pair<unsigned, msat_term>> put;  // arguments replaced
    const char *names;
  };
  // The second row fixes the order of the checks: position 7 has a wrong sort, yet the foreign
  // term at 30 is reported, so the environment of every argument is checked before the first sort.
  // The last row uses a constant that no earlier call has seen.
  const Refusal refusals[] = {
      {{{5, p}}, "argument 6 (a parameter) is Bool, expected Int"},
      {{{7, p}, {30, foreign}}, "argument 31"},
      {{{4, foreign}, {30, p}}, "argument 5"},
      {{{0, msat_term{nullptr}}, {9, p}}, "argument 1"},
      {{{11, msat_make_constant(env, msat_declare_function(env, "q", b))}}, "argument 12"},
  };
  for (const Refusal &c : refusals) {
    std::vector<msat_term> args = args_from(width / 2);
    // The replaced terms go into a list that is otherwise valid and mixes known and new arguments,
    // so the refusal can only be due to them.
    for (const auto &[at, t] : c.put) args[at] = t;
    SCOPED_TRACE(c.names);
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_term(env, g, args.data())));
    EXPECT_NE(last_error(env).find(c.names), std::string::npos) << last_error(env);
  }
  // Destroyed only after the refusals have run, because they pass the foreign term to the
  // constructor.
  msat_destroy_env(other);
}

TEST_F(Terms, QuantifiersBindTheirVariable) {
  msat_term v = ok(msat_make_variable(env, "v", i));
  EXPECT_EQ(msat_is_integer_type(env, msat_term_get_type(v)), 1);
  // forall v. v < v + 1 is valid; exists v. v + v = 3 is not satisfiable over Int.
  msat_term lt =
      ok(msat_make_not(env, ok(msat_make_leq(env, ok(msat_make_plus(env, v, num("1"))), v))));
  msat_term all = ok(msat_make_forall(env, v, lt));
  EXPECT_TRUE(valid(all));
  // v + v is even for every integer v and so never 3. Over the reals 1.5 would be a witness, so
  // this also shows that the variable keeps its sort.
  EXPECT_FALSE(satisfiable(ok(msat_make_exists(env, v, eq(msat_make_plus(env, v, v), num("3"))))));
  // The bound variable is not the free constant of the same name.
  msat_term vx = ok(msat_make_variable(env, "x", i));
  // Were the two mixed up, this would read x = x and be valid. With a separate bound variable it
  // claims that every integer equals x, which is false.
  msat_term bound_only = ok(msat_make_forall(env, vx, eq(vx, x)));
  EXPECT_FALSE(satisfiable(bound_only));
  // Here the free constant itself is the witness, so the same body becomes satisfiable under
  // exists.
  EXPECT_TRUE(satisfiable(ok(msat_make_exists(env, vx, eq(vx, x)))));
  // What the quantifier takes apart is what it was made of.
  ASSERT_EQ(msat_term_arity(all), 2u);
  // A quantifier shows its variable as argument 0 and its body as argument 1. Both must come back
  // as the original handles, with the variable in the body restored to the one it was built from.
  EXPECT_EQ(msat_term_get_arg(all, 0).repr, v.repr);
  EXPECT_EQ(msat_term_get_arg(all, 1).repr, lt.repr);
  EXPECT_EQ(ok(msat_make_forall(env, v, lt)).repr, all.repr);
  // The same quantifier read from text is the same term.
  msat_term parsed = msat_from_smtlib2(env, "(assert (forall ((v Int)) (not (<= (+ v 1) v))))");
  ASSERT_FALSE(MSAT_ERROR_TERM(parsed)) << last_error(env);
  EXPECT_EQ(parsed.repr, all.repr) << repr(parsed) << " vs " << repr(all);
  EXPECT_NE(repr(all).find("v"), std::string::npos) << repr(all);

  // Only a term from msat_make_variable can be bound; a declared constant is refused even though
  // its sort would fit.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_forall(env, x, lt)));
  EXPECT_NE(last_error(env).find("not a variable"), std::string::npos) << last_error(env);
  // The body must be Bool, and here it is the Int variable itself.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_exists(env, v, v)));
  EXPECT_NE(last_error(env).find("argument 2 is Int, expected Bool"), std::string::npos)
      << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_variable(env, "", i)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_variable(env, nullptr, i)));
}

TEST_F(Terms, NestedAndMultiVariableQuantifiersComeApartOneVariableAtATime) {
  // forall v. exists w. w = v + 1: the inner binder keeps its own variable.
  msat_term v = ok(msat_make_variable(env, "v", i));
  msat_term w = ok(msat_make_variable(env, "w", i));
  // While this is built, v is still free in it and only w is bound. The outer quantifier then
  // binds v, and taking it apart must give back this exact term.
  msat_term inner = ok(msat_make_exists(env, w, eq(w, msat_make_plus(env, v, num("1")))));
  msat_term outer = ok(msat_make_forall(env, v, inner));
  // v + 1 is a witness for every v.
  EXPECT_TRUE(valid(outer));
  EXPECT_EQ(msat_term_get_arg(outer, 0).repr, v.repr);
  EXPECT_EQ(msat_term_get_arg(outer, 1).repr, inner.repr);

  // A binder of two variables from text reads as two nested binders.
  msat_term parsed =
      msat_from_smtlib2(env, "(assert (forall ((s Int) (t Real)) (<= (to_real s) t)))");
  ASSERT_FALSE(MSAT_ERROR_TERM(parsed)) << "SMT-LIB reading failed: " << last_error(env);
  ASSERT_EQ(msat_term_arity(parsed), 2u);
  // Making a variable again with the same name and sort gives the same handle, so the test can
  // name the parsed variable without having kept it.
  EXPECT_EQ(msat_term_get_arg(parsed, 0).repr, ok(msat_make_variable(env, "s", i)).repr);
  // The text contains no inner quantifier of its own. This one arises when the first variable is
  // split off, and it must behave like any other forall.
  msat_term rest = msat_term_get_arg(parsed, 1);
  ASSERT_EQ(msat_term_is_forall(env, rest), 1);
  msat_term t = ok(msat_make_variable(env, "t", r));
  EXPECT_EQ(msat_term_get_arg(rest, 0).repr, t.repr);
  // The constructor inserts the conversion of s to Real by itself, so the term matches the text,
  // where to_real is written out.
  msat_term expected = ok(msat_make_leq(env, ok(msat_make_variable(env, "s", i)), t));
  EXPECT_EQ(msat_term_get_arg(rest, 1).repr, expected.repr);
}

TEST_F(Terms, CopyBetweenEnvironments) {
  msat_term f1 = ok(msat_make_leq(env, ok(msat_make_plus(env, x, num("1"))), y));
  // Copying within one environment, or to a sibling that shares its terms, has nothing to
  // translate and returns the same handle.
  EXPECT_EQ(ok(msat_make_copy_from(env, f1, env)).repr, f1.repr);
  msat_env sibling = msat_create_shared_env(cfg, env);
  EXPECT_EQ(msat_make_copy_from(sibling, f1, env).repr, f1.repr);

  msat_env other = msat_create_env(cfg);
  msat_term copy = msat_make_copy_from(other, f1, env);
  ASSERT_FALSE(MSAT_ERROR_TERM(copy)) << last_error(other);
  // An unrelated environment gets a term of its own, so the handle differs while the printed text
  // stays the same.
  EXPECT_NE(copy.repr, f1.repr);
  EXPECT_EQ(repr(copy), repr(f1));
  // The constants came along as the other environment's declarations.
  msat_decl dx = msat_find_decl(other, "x");
  ASSERT_FALSE(MSAT_ERROR_DECL(dx)) << last_error(other);
  msat_term x2 = msat_make_constant(other, dx);
  // Combining the copy with a term made in other proves that it belongs there; a term still owned
  // by env would be refused as foreign.
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_make_and(other, copy, ok(msat_make_leq(other, x2, x2)))));
  // The source must own the term.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_copy_from(other, f1, other)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_copy_from(other, f1, msat_env{nullptr})));
  msat_destroy_env(other);
  msat_destroy_env(sibling);
}

TEST_F(Terms, SameTermSameHandle) {
  EXPECT_EQ(ok(msat_make_plus(env, x, y)).repr, ok(msat_make_plus(env, x, y)).repr);
  EXPECT_EQ(ok(msat_make_bv_comp(env, a, a)).repr, ok(msat_make_bv_comp(env, a, a)).repr);
  EXPECT_EQ(ok(msat_make_sin(env, u)).repr, ok(msat_make_sin(env, u)).repr);
  // The same numeral reached by two routes: hexadecimal text and a negative machine integer.
  EXPECT_EQ(ok(msat_make_bv_number(env, "ff", 8, 16)).repr, bv(-1).repr);
  // Between Bool operands equality and iff are one operator, so both constructors give one term.
  EXPECT_EQ(ok(msat_make_equal(env, p, p)).repr, ok(msat_make_iff(env, p, p)).repr);
  // Operands keep the order in which they were given; sums equal only by commutativity remain
  // separate terms.
  EXPECT_NE(ok(msat_make_plus(env, x, y)).repr, ok(msat_make_plus(env, y, x)).repr);
}

// Environments of their own on 16 threads at once: the constructors share nothing.
TEST(TermsThreads, IndependentEnvironmentsBuildTermsInParallel) {
  constexpr int threads = 16;
  // One slot for each thread, sized before any of them starts. Every thread writes only its own
  // element and nothing resizes the vector, so no lock is needed.
  std::vector<int> good(threads, 0);
  std::vector<std::thread> workers;
  for (int n = 0; n < threads; ++n) {
    // n is captured by value because the loop goes on changing it while threads run. good is
    // captured by reference and outlives them, since they are all joined below.
    workers.emplace_back([n, &good] {
      msat_config cfg = msat_create_config();
      msat_env e = msat_create_env(cfg);
      // Successes are counted here and compared on the main thread after the joins, which keeps
      // test assertions out of the workers.
      int ok = 0;
      for (int round = 0; round < 20; ++round) {
        // The width depends on the thread, from 8 to 23 bits, so the threads work on different
        // sorts. The values 0 to 19 fit even the narrowest.
        msat_type bv = msat_get_bv_type(e, 8 + static_cast<size_t>(n));
        msat_term k = msat_make_bv_int_number(e, round, 8 + static_cast<size_t>(n));
        msat_term comp = msat_make_bv_comp(e, k, k);
        msat_term s = msat_make_sin(e, msat_make_int_number(e, round));
        msat_term v = msat_make_variable(e, "v", bv);
        msat_term q = msat_make_forall(e, v, msat_make_bv_uleq(e, v, v));
        // The checks look at structure only, with no solver call: each term must still be of its
        // own kind, and the quantifier must give back the variable it was made with.
        if (msat_term_is_bv_comp(e, comp) == 1 && msat_term_is_sin(e, s) == 1 &&
            msat_term_is_forall(e, q) == 1 && msat_term_get_arg(q, 0).repr == v.repr)
          ++ok;
      }
      good[static_cast<size_t>(n)] = ok;
      msat_destroy_env(e);
      msat_destroy_config(cfg);
    });
  }
  // Every thread must be joined before its result is read, and before the std::thread objects are
  // destroyed, which would end the program if one were still joinable.
  for (std::thread &t : workers) t.join();
  for (int n = 0; n < threads; ++n) EXPECT_EQ(good[static_cast<size_t>(n)], 20) << "thread " << n;
}

}  // namespace
