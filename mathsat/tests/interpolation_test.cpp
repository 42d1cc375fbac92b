// Interpolation groups and interpolants: every interpolant is checked for the three
// properties by solving (A implies it, it contradicts B, it speaks only of shared symbols).
#include "solve/interpolation.h"

#include <gtest/gtest.h>
#include <z3.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "engine_fixture.h"
#include "mathsat.h"
#include "terms/subterms.h"

namespace {

std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m ? m : "<null>";
}

// The names of the uninterpreted symbols a term mentions.
std::set<std::string> symbols_in(msat_term t) {
  Z3_context z = msat_engine::context_of(t).z;
  std::set<std::string> out;
  msat_engine::any_subterm(z, msat_engine::ast_of(t), [&](Z3_ast a) {
    if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
    Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, a));
    if (Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED)
      out.insert(Z3_get_symbol_string(z, Z3_get_decl_name(z, d)));
    return false;
  });
  return out;
}

bool has_quantifier(msat_term t) {
  Z3_context z = msat_engine::context_of(t).z;
  return msat_engine::any_subterm(z, msat_engine::ast_of(t), [&](Z3_ast a) {
    return Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST;
  });
}

class InterpolationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg = msat_create_config();
    ASSERT_EQ(msat_set_option(cfg, "interpolation", "true"), 0);
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
  }
  void TearDown() override {
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }

  msat_term formula(const std::string &decls, const std::string &body) {
    std::string script = decls + "(assert " + body + ")";
    msat_term t = msat_from_smtlib2(env, script.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << script << ": " << error_of(env);
    return t;
  }

  msat_term conjunction(const std::vector<msat_term> &parts) {
    msat_term c = msat_make_true(env);
    for (msat_term p : parts) c = msat_make_and(env, c, p);
    return c;
  }

  // Asserts A and B (parsed into a and b) under two new groups, checks them and answers the
  // interpolant of A (an error term when any step fails).
  msat_term interpolate(const char *decls, const std::vector<const char *> &a_text,
                        const std::vector<const char *> &b_text, std::vector<msat_term> &a,
                        std::vector<msat_term> &b) {
    int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
    for (const char *f : a_text) a.push_back(formula(decls, f));
    for (const char *f : b_text) b.push_back(formula(decls, f));
    EXPECT_EQ(msat_set_itp_group(env, ga), 0) << error_of(env);
    for (msat_term t : a) EXPECT_EQ(msat_assert_formula(env, t), 0);
    EXPECT_EQ(msat_set_itp_group(env, gb), 0);
    for (msat_term t : b) EXPECT_EQ(msat_assert_formula(env, t), 0);
    EXPECT_EQ(msat_solve(env), MSAT_UNSAT);
    return msat_get_interpolant(env, &ga, 1);
  }

  // The answer for the conjunction alone, from an environment of its own that shares env's
  // terms: env itself holds the unsatisfiable A and B, which would make every check
  // unsatisfiable.
  msat_result solve_alone(const std::vector<msat_term> &parts) {
    msat_config plain = msat_create_config();
    msat_env own = msat_create_shared_env(plain, env);
    EXPECT_FALSE(MSAT_ERROR_ENV(own));
    for (msat_term p : parts) EXPECT_EQ(msat_assert_formula(own, p), 0);
    msat_result r = msat_solve(own);
    msat_destroy_env(own);
    msat_destroy_config(plain);
    return r;
  }

  // I is an interpolant of (A, B): A implies I, I and B are inconsistent, and I mentions
  // only symbols of both.
  void expect_interpolant(msat_term itp, const std::vector<msat_term> &a,
                          const std::vector<msat_term> &b) {
    ASSERT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
    EXPECT_FALSE(has_quantifier(itp));
    std::set<std::string> in_a, in_b;
    for (msat_term t : a)
      for (const auto &s : symbols_in(t)) in_a.insert(s);
    for (msat_term t : b)
      for (const auto &s : symbols_in(t)) in_b.insert(s);
    for (const std::string &s : symbols_in(itp)) {
      EXPECT_TRUE(in_a.count(s) && in_b.count(s)) << "interpolant mentions " << s;
    }
    std::vector<msat_term> a_not_i = a;
    a_not_i.push_back(msat_make_not(env, itp));
    EXPECT_EQ(solve_alone(a_not_i), MSAT_UNSAT) << "A does not imply the interpolant";
    std::vector<msat_term> i_and_b = b;
    i_and_b.push_back(itp);
    EXPECT_EQ(solve_alone(i_and_b), MSAT_UNSAT) << "the interpolant is consistent with B";
  }

  // Asserts each part in a group of its own, checks, and answers the interpolant of every
  // cut (A = the first k parts), each one checked; empty when a step fails.
  std::vector<msat_term> cut_interpolants(const std::vector<msat_term> &parts) {
    std::vector<int> groups;
    for (msat_term p : parts) {
      groups.push_back(msat_create_itp_group(env));
      EXPECT_EQ(msat_set_itp_group(env, groups.back()), 0) << error_of(env);
      EXPECT_EQ(msat_assert_formula(env, p), 0);
    }
    EXPECT_EQ(msat_solve(env), MSAT_UNSAT);
    std::vector<msat_term> itps;
    for (std::size_t cut = 1; cut < parts.size(); ++cut) {
      msat_term itp = msat_get_interpolant(env, groups.data(), cut);
      EXPECT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
      if (MSAT_ERROR_TERM(itp)) return {};
      itps.push_back(itp);
    }
    // Interpolants are computed for the state of the last check; verification scopes below
    // would replace it, so they come after all were taken.
    for (std::size_t cut = 1; cut < parts.size(); ++cut) {
      SCOPED_TRACE(cut);
      expect_interpolant(itps[cut - 1], {parts.begin(), parts.begin() + cut},
                         {parts.begin() + cut, parts.end()});
    }
    return itps;
  }

  msat_config cfg{};
  msat_env env{};
};

struct PairCase {
  const char *name;
  const char *decls;
  std::vector<const char *> a, b;
};

TEST_F(InterpolationTest, PairsOfTheoriesTable) {
  const std::vector<PairCase> cases = {
      // parity: the interpolant needs a divisibility constraint
      {"lia-parity",
       "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)",
       {"(= x (* 2 y))"},
       {"(= x (+ (* 2 z) 1))"}},
      {"lia-chain",
       "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)(declare-fun w () Int)",
       {"(< x y)", "(< y z)"},
       {"(<= z (+ x 1))", "(= w z)"}},
      {"lra-bound",
       "(declare-fun x () Real)(declare-fun y () Real)(declare-fun u () Real)",
       {"(<= x y)", "(<= (* 2 y) 1.5)"},
       {"(> x (/ 3 4))", "(> u x)"}},
      {"bool",
       "(declare-fun p () Bool)(declare-fun q () Bool)(declare-fun r () Bool)",
       {"(=> p q)", "p"},
       {"(not q)", "(or r (not q))"}},
      {"bool-and-lia",
       "(declare-fun p () Bool)(declare-fun x () Int)(declare-fun y () Int)",
       {"(ite p (> x 5) (> x 7))"},
       {"(< x 3)", "(> y x)"}},
      // g occurs only in A: it must be eliminated, leaving (distinct x y)
      {"local-uf",
       "(declare-fun g (Int) Int)(declare-fun x () Int)(declare-fun y () Int)",
       {"(= (g x) 1)", "(= (g y) 2)"},
       {"(= x y)"}},
      // f is shared, its argument a is A's own but defined by shared terms
      {"shared-uf",
       "(declare-fun f (Int) Int)(declare-fun a () Int)(declare-fun x () Int)",
       {"(= (f a) 1)", "(= a (+ x 1))"},
       {"(= (f (+ x 1)) 2)"}},
      // constants of an uninterpreted sort
      {"euf-constants",
       "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)(declare-fun c () U)"
       "(declare-fun d () U)",
       {"(= a c)", "(= c b)"},
       {"(distinct a b)", "(= d a)"}},
      // everything shared
      {"shared-only", "(declare-fun x () Int)", {"(> x 3)"}, {"(< x 2)"}},
      // B's terms hold abs, which Z3 reads but MathSAT has no operator for: literals over
      // them are passed over, and the interpolant is found without them
      {"operator-without-name",
       "(declare-fun a () Int)(declare-fun b () Int)",
       {"(> a 0)", "(or (= b 1) (= b 2))"},
       {"(not (= (/ (* a b) (abs b)) a))"}},
      // A alone is inconsistent: false is the only answer
      {"a-inconsistent",
       "(declare-fun x () Int)(declare-fun y () Int)",
       {"(> x 3)", "(< x 2)"},
       {"(> y 0)"}},
  };
  for (const PairCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh environment per case: the cases reuse names with other types.
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
    ASSERT_GE(ga, 0) << error_of(env);
    ASSERT_GE(gb, 0);
    ASSERT_NE(ga, gb);
    std::vector<msat_term> a, b;
    for (const char *f : c.a) a.push_back(formula(c.decls, f));
    for (const char *f : c.b) b.push_back(formula(c.decls, f));
    ASSERT_EQ(msat_set_itp_group(env, ga), 0) << error_of(env);
    for (msat_term t : a) ASSERT_EQ(msat_assert_formula(env, t), 0);
    ASSERT_EQ(msat_set_itp_group(env, gb), 0);
    for (msat_term t : b) ASSERT_EQ(msat_assert_formula(env, t), 0);
    ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
    msat_term itp = msat_get_interpolant(env, &ga, 1);
    expect_interpolant(itp, a, b);
    if (std::string(c.name) == "a-inconsistent") {
      EXPECT_EQ(msat_term_is_false(env, itp), 1);
    }
  }
}

// Problems outside what elimination handles (nonlinear, mixed integer and real): the answer
// is a failure naming the reason or a checked interpolant, never a wrong formula.
TEST_F(InterpolationTest, HardProblemsFailCleanlyOrAnswerSoundly) {
  const std::vector<PairCase> cases = {
      {"nonlinear", "(declare-fun x () Int)(declare-fun a () Int)", {"(= x (* a a))"}, {"(= x 2)"}},
      {"mixed",
       "(declare-fun a () Int)(declare-fun r () Real)(declare-fun s () Real)",
       {"(= (to_real a) r)"},
       {"(> s 0.5)", "(< s 0.7)", "(= r s)"}},
  };
  for (const PairCase &c : cases) {
    SCOPED_TRACE(c.name);
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    std::vector<msat_term> a, b;
    msat_term itp = interpolate(c.decls, c.a, c.b, a, b);
    if (MSAT_ERROR_TERM(itp)) {
      EXPECT_NE(error_of(env).find("cannot compute an interpolant"), std::string::npos)
          << error_of(env);
    } else {
      expect_interpolant(itp, a, b);
    }
  }
}

// Over quantified formulas the answer may be quantified: A says the sort has one element, B,
// over symbols of its own, that it has two, and only a sentence about the sort separates
// them. Checked by solving like every interpolant.
TEST_F(InterpolationTest, QuantifiedFormulasGetAQuantifiedInterpolant) {
  std::vector<msat_term> a, b;
  msat_term itp = interpolate(
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun c () U)",
      {"(forall ((x U)) (= x a))"}, {"(distinct b c)"}, a, b);
  ASSERT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
  EXPECT_TRUE(symbols_in(itp).empty());
  EXPECT_TRUE(has_quantifier(itp));
  EXPECT_EQ(solve_alone({a[0], msat_make_not(env, itp)}), MSAT_UNSAT);
  EXPECT_EQ(solve_alone({b[0], itp}), MSAT_UNSAT);
}

// Local predicates under quantifiers are resolved away where each clause has one literal of
// them (a definition counts as two clauses, an existential quantifier outside the others a
// fresh constant); constants of A's own that are left stay existentially quantified. B has a
// predicate of its own too, so that B's negation is no answer. Each answer is checked like every
// interpolant, by solving.
TEST_F(InterpolationTest, LocalPredicatesUnderQuantifiersAreResolvedAway) {
  const char *decls =
      "(declare-sort U 0)(declare-fun P (U) Bool)(declare-fun R (U) Bool)"
      "(declare-fun Q (U) Bool)(declare-fun k () U)(declare-fun c () U)";
  struct Case {
    const char *name;
    std::vector<const char *> a, b;
  } cases[] = {
      {"chain",
       {"(forall ((x U)) (=> (P x) (Q x)))", "(forall ((x U)) (P x))"},
       {"(forall ((y U)) (=> (R y) (not (Q y))))", "(exists ((y U)) (R y))"}},
      {"definition",
       {"(forall ((x U)) (= (P x) (Q x)))", "(P c)"},
       {"(forall ((y U)) (=> (R y) (not (Q y))))", "(R c)"}},
      {"existential",
       {"(exists ((x U)) (and (P x) (Q x)))", "(forall ((x U)) (=> (P x) (= x c)))"},
       {"(exists ((y U)) (and (R y) (not (Q y))))", "(forall ((y U)) (=> (R y) (= y c)))"}},
      {"own constant",
       {"(forall ((x U)) (=> (P x) (Q x)))", "(P k)"},
       {"(forall ((y U)) (=> (R y) (not (Q y))))", "(forall ((y U)) (R y))"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    std::vector<msat_term> a, b;
    msat_term itp = interpolate(decls, c.a, c.b, a, b);
    EXPECT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
    if (MSAT_ERROR_TERM(itp)) continue;
    for (const std::string &s : symbols_in(itp)) EXPECT_TRUE(s == "Q" || s == "c") << s;
    std::vector<msat_term> a_not_i = a, i_and_b = b;
    a_not_i.push_back(msat_make_not(env, itp));
    i_and_b.push_back(itp);
    EXPECT_EQ(solve_alone(a_not_i), MSAT_UNSAT) << "A does not imply the interpolant";
    EXPECT_EQ(solve_alone(i_and_b), MSAT_UNSAT) << "the interpolant is consistent with B";
  }
}

// Where nothing separates the sides, the failure names the symbols and what stopped them:
// each side's own predicate occurs twice in one clause, which resolution cannot take
// apart, and the shared Q is applied to bound variables only.
TEST_F(InterpolationTest, FailureNamesTheSymbolsThatStoppedIt) {
  std::vector<msat_term> a, b;
  msat_term itp = interpolate(
      "(declare-sort U 0)(declare-fun P (U) Bool)(declare-fun R (U) Bool)"
      "(declare-fun Q (U) Bool)(declare-fun c () U)",
      {"(forall ((x U)) (or (P x) (P c)))", "(forall ((x U)) (=> (P x) (Q x)))"},
      {"(forall ((y U)) (or (R y) (R c)))", "(forall ((y U)) (=> (R y) (not (Q y))))"}, a, b);
  ASSERT_TRUE(MSAT_ERROR_TERM(itp));
  std::string text = error_of(env);
  EXPECT_NE(text.find("cannot compute an interpolant"), std::string::npos) << text;
  for (const char *stuck :
       {"P (U -> Bool) stayed under a quantifier", "R (U -> Bool) stayed under a quantifier"})
    EXPECT_NE(text.find(stuck), std::string::npos) << text;
}

// A grows one group at a time along x <= y <= z < x; each cut has its own interpolant.
TEST_F(InterpolationTest, SequenceOfThreeGroups) {
  const char *decls = "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)";
  std::vector<msat_term> itps = cut_interpolants(
      {formula(decls, "(<= x y)"), formula(decls, "(<= y z)"), formula(decls, "(< z x)")});
  ASSERT_EQ(itps.size(), 2u);
  // The first cut speaks of x and y only, the second of x and z only.
  EXPECT_FALSE(symbols_in(itps[0]).count("z"));
  EXPECT_FALSE(symbols_in(itps[1]).count("y"));
}

// The cuts of a sequence asked for in order form a sequence of interpolants: each follows
// from the one before and the group added, which is what a model checker's refinement
// relies on. Along a counter unrolled four steps, two cases per step.
TEST_F(InterpolationTest, CutsInOrderFollowFromTheOneBefore) {
  std::string decls;
  for (int i = 0; i <= 4; ++i) decls += "(declare-fun x" + std::to_string(i) + " () Int)";
  std::vector<msat_term> parts = {formula(decls, "(or (= x0 0) (= x0 1))")};
  for (int i = 0; i < 4; ++i) {
    std::string from = "x" + std::to_string(i), to = "x" + std::to_string(i + 1);
    parts.push_back(
        formula(decls, "(or (= " + to + " (+ " + from + " 1)) (= " + to + " (+ " + from + " 2)))"));
  }
  parts.push_back(formula(decls, "(> x4 20)"));
  std::vector<msat_term> itps = cut_interpolants(parts);
  ASSERT_EQ(itps.size(), parts.size() - 1);
  for (std::size_t cut = 2; cut < parts.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(solve_alone({itps[cut - 2], parts[cut - 1], msat_make_not(env, itps[cut - 1])}),
              MSAT_UNSAT)
        << "the interpolant does not follow from the one before and the step";
  }
}

// A cut whose interpolant from the last one cannot be computed in its share of the time is
// computed from all of A, and that one need not follow from the last: here the last cut
// forgets shift_by < 16, and eliminating shift_by without that bound runs past any budget
// (Z3 takes the 16 bits one by one), while from all of A it takes a fraction of a second.
// Every cut handed out must follow from the last one handed out and the groups added since;
// a cut that cannot is refused with a text that says so.
TEST_F(InterpolationTest, EveryCutHandedOutFollowsFromTheLastOne) {
  ASSERT_EQ(msat_set_option(cfg, "interpolation_timeout", "3000"), 0);
  msat_destroy_env(env);
  env = msat_create_env(cfg);
  const char *decls =
      "(declare-fun a () (_ BitVec 16))(declare-fun b () (_ BitVec 16))"
      "(declare-fun c () (_ BitVec 16))(declare-fun pow2 () (_ BitVec 16))"
      "(declare-fun mask () (_ BitVec 16))(declare-fun shift_by () (_ BitVec 16))";
  std::vector<msat_term> parts;
  for (const char *f : {"(bvult shift_by #x0010)", "(= pow2 (bvshl #x0001 shift_by))",
                        "(= mask (bvnot (bvshl (bvnot #x0000) shift_by)))", "(= c (bvurem a pow2))",
                        "(distinct c (bvand mask a))"})
    parts.push_back(formula(decls, f));
  std::vector<int> groups;
  for (msat_term p : parts) {
    groups.push_back(msat_create_itp_group(env));
    ASSERT_EQ(msat_set_itp_group(env, groups.back()), 0);
    ASSERT_EQ(msat_assert_formula(env, p), 0);
  }
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  std::vector<msat_term> itps(parts.size());
  for (std::size_t cut = 1; cut < parts.size(); ++cut) {
    itps[cut] = msat_get_interpolant(env, groups.data(), cut);
    if (MSAT_ERROR_TERM(itps[cut])) {
      std::string text = error_of(env);
      EXPECT_TRUE(text.find("follows from the last one") != std::string::npos ||
                  text.find("time limit") != std::string::npos)
          << cut << ": " << text;
    }
  }
  // On a loaded machine any cut may run out of time (and say so above); each cut handed
  // out is checked against the last one handed out before it.
  std::size_t last = 0;
  for (std::size_t cut = 1; cut < parts.size(); ++cut) {
    if (MSAT_ERROR_TERM(itps[cut])) continue;
    SCOPED_TRACE(cut);
    expect_interpolant(itps[cut], {parts.begin(), parts.begin() + cut},
                       {parts.begin() + cut, parts.end()});
    if (last != 0) {
      std::vector<msat_term> step{itps[last], msat_make_not(env, itps[cut])};
      step.insert(step.end(), parts.begin() + last, parts.begin() + cut);
      EXPECT_EQ(solve_alone(step), MSAT_UNSAT)
          << "the cut does not follow from cut " << last << " and the groups added since";
    }
    last = cut;
  }
}

// Formulas popped away are no longer part of A or B.
TEST_F(InterpolationTest, OnlyCurrentAssertionsCount) {
  const char *decls = "(declare-fun x () Int)(declare-fun y () Int)";
  int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
  ASSERT_EQ(msat_set_itp_group(env, ga), 0);
  msat_term a = formula(decls, "(> x 10)");
  ASSERT_EQ(msat_assert_formula(env, a), 0);
  ASSERT_EQ(msat_push_backtrack_point(env), 0);
  // x < 0 would make A alone inconsistent (and false the interpolant); it goes before the check.
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(< x 0)")), 0);
  ASSERT_EQ(msat_pop_backtrack_point(env), 0);
  ASSERT_EQ(msat_set_itp_group(env, gb), 0);
  msat_term b = formula(decls, "(< x 5)");
  ASSERT_EQ(msat_assert_formula(env, b), 0);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  msat_term itp = msat_get_interpolant(env, &ga, 1);
  expect_interpolant(itp, {a}, {b});
  EXPECT_EQ(msat_term_is_false(env, itp), 0) << "the popped formula was taken into A";
}

TEST_F(InterpolationTest, FailuresAreReportedClearly) {
  const char *decls = "(declare-fun x () Int)";
  int g = msat_create_itp_group(env);
  ASSERT_GE(g, 1);

  EXPECT_NE(msat_set_itp_group(env, g + 41), 0);
  EXPECT_NE(error_of(env).find("never created"), std::string::npos) << error_of(env);

  // no check yet
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &g, 1)));
  EXPECT_NE(error_of(env).find("not unsatisfiable"), std::string::npos) << error_of(env);

  // a satisfiable check
  ASSERT_EQ(msat_set_itp_group(env, g), 0);
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(> x 1)")), 0);
  ASSERT_EQ(msat_solve(env), MSAT_SAT);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &g, 1)));
  EXPECT_NE(error_of(env).find("not unsatisfiable"), std::string::npos) << error_of(env);

  // after an unsat check: unknown groups and a null array are refused
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(< x 0)")), 0);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  int unknown = 77;
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &unknown, 1)));
  EXPECT_NE(error_of(env).find("77"), std::string::npos) << error_of(env);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, nullptr, 1)));
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_get_interpolant(env, &g, 1))) << error_of(env);
}

// ---- interpolants per theory combination, checked independently ----

// Z3's answer for a conjunction, from a solver of the test's own.
Z3_lbool z3_check(Z3_context z, const std::vector<Z3_ast> &parts) {
  Z3_solver s = Z3_mk_solver(z);
  Z3_solver_inc_ref(z, s);
  for (Z3_ast p : parts) Z3_solver_assert(z, s, p);
  Z3_lbool r = Z3_solver_check(z, s);
  Z3_solver_dec_ref(z, s);
  return r;
}

// The operators Z3 uses inside its rewriters, which MathSAT's interface has no name for.
std::string internal_operator_in(msat_term t) {
  Z3_context z = msat_engine::context_of(t).z;
  std::string found;
  msat_engine::any_subterm(z, msat_engine::ast_of(t), [&](Z3_ast a) {
    if (Z3_get_ast_kind(z, a) != Z3_APP_AST) return false;
    Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, a));
    std::string name = Z3_get_symbol_string(z, Z3_get_decl_name(z, d));
    switch (Z3_get_decl_kind(z, d)) {
      case Z3_OP_BSDIV_I:
      case Z3_OP_BUDIV_I:
      case Z3_OP_BSREM_I:
      case Z3_OP_BUREM_I:
      case Z3_OP_BSMOD_I:
      case Z3_OP_BSDIV0:
      case Z3_OP_BUDIV0:
      case Z3_OP_BSREM0:
      case Z3_OP_BUREM0:
      case Z3_OP_BSMOD0:
      case Z3_OP_BIT2BOOL:
      case Z3_OP_FPA_BVWRAP:
      case Z3_OP_FPA_BV2RM:
        found = name;
        return true;
      case Z3_OP_INTERNAL:
        if (name == "pi" || name == "sin" || name == "asin") return false;
        found = name;
        return true;
      default:
        return false;
    }
  });
  return found;
}

std::size_t subterms(msat_term t) {
  Z3_context z = msat_engine::context_of(t).z;
  std::size_t n = 0;
  msat_engine::any_subterm(z, msat_engine::ast_of(t), [&](Z3_ast) {
    ++n;
    return false;
  });
  return n;
}

// A case: A and B, and a fact over shared symbols that A implies but B's refutation does
// not need. The strongest interpolant (A's projection) implies the fact, so an interpolant
// that does not is strictly weaker than it.
struct TheoryCase {
  const char *name;
  const char *decls;
  std::vector<const char *> a, b;
  const char *unneeded;  // a formula over shared symbols that A implies
  std::size_t most_subterms;
  // Whether the interpolant may keep quantifiers: only where A or B has them.
  bool quantified = false;
};

// The searches give up shrinking their answer when their share of the time limit runs out and
// hand out what they have, which is valid but larger: on a loaded machine the literals over
// floating point (each check bit-blasted anew) kept some that B's refutation does not need.
// The size bounds are those of searches that run to their end, so the limit here is far above
// what any case takes on a busy machine or under the sanitizers.
class InterpolantTable : public InterpolationTest,
                         public ::testing::WithParamInterface<TheoryCase> {
 protected:
  void SetUp() override {
    InterpolationTest::SetUp();
    ASSERT_EQ(msat_set_option(cfg, "interpolation_timeout", "600000"), 0);
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
  }
};

TEST_P(InterpolantTable, ValidWeakAndInTheApi) {
  const TheoryCase &c = GetParam();
  std::vector<msat_term> a, b;
  msat_term itp = interpolate(c.decls, c.a, c.b, a, b);
  ASSERT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
  char *text = msat_to_smtlib2_term(env, itp);
  SCOPED_TRACE(text);
  msat_free(text);

  Z3_context z = msat_engine::context_of(itp).z;
  auto ast = [](msat_term t) { return msat_engine::ast_of(t); };
  Z3_ast i = ast(itp);
  std::vector<Z3_ast> a_not_i, i_and_b{i};
  for (msat_term t : a) a_not_i.push_back(ast(t));
  a_not_i.push_back(Z3_mk_not(z, i));
  for (msat_term t : b) i_and_b.push_back(ast(t));
  EXPECT_EQ(z3_check(z, a_not_i), Z3_L_FALSE) << "A does not imply the interpolant";
  EXPECT_EQ(z3_check(z, i_and_b), Z3_L_FALSE) << "the interpolant is consistent with B";

  std::set<std::string> in_a, in_b;
  for (msat_term t : a)
    for (const auto &s : symbols_in(t)) in_a.insert(s);
  for (msat_term t : b)
    for (const auto &s : symbols_in(t)) in_b.insert(s);
  for (const std::string &s : symbols_in(itp))
    EXPECT_TRUE(in_a.count(s) && in_b.count(s)) << "the interpolant mentions " << s;
  if (!c.quantified) {
    EXPECT_FALSE(has_quantifier(itp));
  }

  msat_term unneeded = formula(c.decls, c.unneeded);
  EXPECT_EQ(z3_check(z, {i, Z3_mk_not(z, ast(unneeded))}), Z3_L_TRUE)
      << "the interpolant implies what B's refutation does not need";
  EXPECT_EQ(internal_operator_in(itp), "");
  EXPECT_LE(subterms(itp), c.most_subterms);
}

const char *const bv_chain_decls =
    "(declare-fun x () (_ BitVec 32))(declare-fun y () (_ BitVec 32))"
    "(declare-fun z () (_ BitVec 32))(declare-fun w () (_ BitVec 32))";

INSTANTIATE_TEST_SUITE_P(
    PerTheory, InterpolantTable,
    ::testing::Values(
        // f is shared, its argument l is A's own
        TheoryCase{"euf_local_argument",
                   "(declare-sort U 0)(declare-fun f (U) U)(declare-fun g (U) U)"
                   "(declare-fun a () U)(declare-fun b () U)(declare-fun c () U)"
                   "(declare-fun l () U)",
                   {"(= l a)", "(= (f l) b)", "(= (g l) c)", "(= (f c) c)"},
                   {"(distinct (f a) b)", "(distinct c a)"},
                   "(= (f c) c)",
                   8},
        // f is shared and applied only to x (A's own) and y (B's own), each chosen by p, so
        // no term of either side names f(a) or f(b): elimination has to build them
        TheoryCase{"euf_local_argument_cases",
                   "(declare-sort U 0)(declare-fun f (U) U)(declare-fun p () Bool)"
                   "(declare-fun a () U)(declare-fun b () U)(declare-fun c () U)"
                   "(declare-fun d () U)(declare-fun x () U)(declare-fun y () U)",
                   {"(=> p (= x a))", "(=> (not p) (= x b))", "(= (f x) c)", "(distinct d c)"},
                   {"(=> p (= y a))", "(=> (not p) (= y b))", "(distinct (f y) c)", "(= d a)"},
                   "(distinct d c)",
                   48},
        TheoryCase{"uf_lia_local_argument",
                   "(declare-fun f (Int) Int)(declare-fun p () Bool)(declare-fun a () Int)"
                   "(declare-fun w () Int)(declare-fun x () Int)(declare-fun y () Int)",
                   {"(=> p (= x a))", "(=> (not p) (= x (+ a 1)))", "(> (f x) 3)", "(> w 0)"},
                   {"(=> p (= y a))", "(=> (not p) (= y (+ a 1)))", "(< (f y) 2)", "(< w 9)"},
                   "(> w 0)",
                   40},
        TheoryCase{
            "uf_bv_local_argument",
            "(declare-fun g ((_ BitVec 8)) (_ BitVec 8))(declare-fun p () Bool)"
            "(declare-fun a () (_ BitVec 8))(declare-fun b () (_ BitVec 8))"
            "(declare-fun x () (_ BitVec 8))(declare-fun y () (_ BitVec 8))"
            "(declare-fun w () (_ BitVec 8))",
            {"(=> p (= x a))", "(=> (not p) (= x b))", "(bvugt (g x) #x10)", "(bvugt w #x01)"},
            {"(=> p (= y a))", "(=> (not p) (= y b))", "(bvult (g y) #x05)", "(bvult w #xf0)"},
            "(bvugt w #x01)",
            64},
        // a shared function of two arguments applied to A's own u and to B's own v, both
        // equal to the shared t: the interpolant needs add(s, t), which neither side writes
        TheoryCase{"uf_bv_two_arguments_local",
                   "(declare-fun add ((_ BitVec 32) (_ BitVec 32)) (_ BitVec 32))"
                   "(declare-fun s () (_ BitVec 32))(declare-fun t () (_ BitVec 32))"
                   "(declare-fun u () (_ BitVec 32))(declare-fun v () (_ BitVec 32))"
                   "(declare-fun z () (_ BitVec 32))(declare-fun w () (_ BitVec 32))",
                   {"(= z (add s u))", "(= u t)", "(bvugt w #x00000001)"},
                   {"(= v t)", "(distinct z (add s v))", "(bvult w #x000000f0)"},
                   "(bvugt w #x00000001)",
                   40},
        // UF, arithmetic and arrays with local arguments: f is applied to a read of A's
        // own array at A's own index
        TheoryCase{"uf_lia_arrays_local_arguments",
                   "(declare-fun f (Int) Int)(declare-fun M () (Array Int Int))"
                   "(declare-fun N () (Array Int Int))(declare-fun p () Bool)"
                   "(declare-fun i () Int)(declare-fun j () Int)(declare-fun k () Int)"
                   "(declare-fun m () Int)(declare-fun w () Int)",
                   {"(= M (store N i 3))", "(=> p (= k i))", "(=> (not p) (= k j))",
                    "(> (f (select M k)) 0)", "(> w 0)"},
                   {"(=> p (= m 3))", "(=> (not p) (= m (select N j)))", "(< (f m) 0)",
                    "(distinct i j)", "(< w 9)"},
                   "(> w 0)",
                   160},
        // a list of writes on both sides (rotating a window of an array): A writes to its
        // own a and reads it, each side writes values of its own into shared arrays
        TheoryCase{
            "array_local_array_written",
            "(declare-fun a () (Array Int Int))(declare-fun P () (Array Int Int))(declare-fun Q () "
            "(Array Int Int))(declare-fun R () (Array Int Int))(declare-fun S () (Array Int "
            "Int))(declare-fun T () (Array Int Int))(declare-fun V () (Array Int Int))(declare-fun "
            "i () Int)(declare-fun e0 () Int)(declare-fun e1 () Int)(declare-fun e2 () "
            "Int)(declare-fun e4 () Int)(declare-fun e5 () Int)(declare-fun e7 () Int)(declare-fun "
            "e8 () Int)(declare-fun e10 () Int)(declare-fun e11 () Int)(declare-fun e13 () "
            "Int)(declare-fun e15 () Int)",
            {"(= P (store a e4 e11))", "(= T (store Q i e15))", "(= S (store R e4 e5))",
             "(= e0 (+ i 1))", "(= e10 (select a e7))", "(= e13 (- e11 1))", "(= e2 (+ e1 1))",
             "(= e5 (+ e2 1))", "(= e8 (+ e5 1))", "(distinct e8 e10)"},
            {"(= Q (store P e0 e13))", "(= R (store a e0 e2))", "(= V (store S e7 e8))",
             "(= e1 (select a i))", "(= e11 (- e10 1))", "(= e15 (- e13 1))", "(= e4 (+ e0 1))",
             "(= e7 (+ e4 1))", "(= V T)"},
            "(= e0 (+ i 1))",
            60},
        // M is A's own array, read through a write
        TheoryCase{"array_local_array",
                   "(declare-fun M () (Array Int Int))(declare-fun N () (Array Int Int))"
                   "(declare-fun i () Int)(declare-fun j () Int)(declare-fun x () Int)",
                   {"(= M (store N i 5))", "(= x (select M i))", "(> j 0)"},
                   {"(< x 5)", "(> j (- 10))"},
                   "(> j 0)",
                   8},
        TheoryCase{"lia",
                   "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)"
                   "(declare-fun w () Int)",
                   {"(< x y)", "(< y z)", "(> w 3)"},
                   {"(<= z (+ x 1))", "(< w 100)"},
                   "(> w 3)",
                   10},
        TheoryCase{"lra",
                   "(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)"
                   "(declare-fun w () Real)",
                   {"(<= x y)", "(<= y z)", "(> w 0.5)"},
                   {"(> x z)", "(< w 7.0)"},
                   "(> w 0.5)",
                   8},
        TheoryCase{"mixed_int_real",
                   "(declare-fun n () Int)(declare-fun r () Real)(declare-fun q () Real)",
                   {"(= r (to_real n))", "(> n 2)", "(> q 0.0)"},
                   {"(< r 3.0)", "(< q 10.0)"},
                   "(> q 0.0)",
                   8},
        TheoryCase{"bv_chain_32",
                   bv_chain_decls,
                   {"(bvult x y)", "(bvult y z)", "(bvugt w #x00000001)"},
                   {"(bvule z x)", "(bvult w #x000000f0)"},
                   "(bvugt w #x00000001)",
                   8},
        // Z3 rewrites the division by a constant into its internal bvudiv_i
        TheoryCase{"bv_division",
                   "(declare-fun x () (_ BitVec 8))(declare-fun y () (_ BitVec 8))"
                   "(declare-fun w () (_ BitVec 8))",
                   {"(= y (bvudiv x #x03))", "(bvugt y #x10)", "(bvugt w #x01)"},
                   {"(bvule (bvudiv x #x03) #x10)", "(bvult w #xf0)"},
                   "(bvugt w #x01)",
                   10},
        TheoryCase{"fp",
                   "(declare-fun x () Float32)(declare-fun y () Float32)"
                   "(declare-fun z () Float32)(declare-fun w () Float32)",
                   {"(fp.lt x y)", "(fp.lt y z)", "(fp.gt w ((_ to_fp 8 24) RNE 1.0))"},
                   {"(fp.leq z x)", "(fp.lt w ((_ to_fp 8 24) RNE 8.0))"},
                   "(fp.gt w ((_ to_fp 8 24) RNE 1.0))",
                   10},
        // y and t are each side's own: Z3 eliminates neither, and no atom of A or B
        // compares x with a number
        TheoryCase{"fp_local_variables",
                   "(declare-fun x () Float32)(declare-fun y () Float32)"
                   "(declare-fun t () Float32)(declare-fun w () Float32)",
                   {"(fp.eq (fp.mul RNE y y) x)", "(fp.gt w ((_ to_fp 8 24) RNE 1.0))"},
                   {"(fp.eq (fp.add RNE t ((_ to_fp 8 24) RNE 1.0)) x)",
                    "(fp.lt t ((_ to_fp 8 24) RNE (- 5.0)))", "(fp.lt w ((_ to_fp 8 24) RNE 8.0))"},
                   "(fp.gt w ((_ to_fp 8 24) RNE 1.0))",
                   10},
        TheoryCase{"uf_lia",
                   "(declare-fun f (Int) Int)(declare-fun x () Int)(declare-fun y () Int)"
                   "(declare-fun w () Int)",
                   {"(= y (f x))", "(> y 3)", "(> w 0)"},
                   {"(< (f x) 2)", "(< w 9)"},
                   "(> w 0)",
                   10},
        TheoryCase{"uf_bv",
                   "(declare-fun g ((_ BitVec 8)) (_ BitVec 8))(declare-fun a () (_ BitVec 8))"
                   "(declare-fun y () (_ BitVec 8))(declare-fun w () (_ BitVec 8))",
                   {"(= y (g a))", "(bvult y #x10)", "(bvugt w #x01)"},
                   {"(bvuge (g a) #x20)", "(bvult w #xf0)"},
                   "(bvugt w #x01)",
                   10},
        // B speaks of x only through its own w, so no atom of B gives the bound: the
        // bound A's value pins is moved as far as B allows (x <= 10, not x <= 5)
        TheoryCase{"lia_bound_moved",
                   "(declare-fun x () Int)(declare-fun y () Int)(declare-fun w () Int)",
                   {"(= y 5)", "(= x y)"},
                   {"(= w (+ x 3))", "(> w 13)"},
                   "(<= x 9)",
                   6},
        // the same over bit-vectors, where x + 3 wraps above 252
        TheoryCase{"bv_bound_moved",
                   "(declare-fun x () (_ BitVec 8))(declare-fun y () (_ BitVec 8))"
                   "(declare-fun w () (_ BitVec 8))",
                   {"(= y #x05)", "(= x y)"},
                   {"(= w (bvadd x #x03))", "(bvugt w #x0d)"},
                   "(bvule x #x09)",
                   6},
        // A has two cases and B lies between them: one bound per case, not A's two points
        TheoryCase{"lia_two_cases",
                   "(declare-fun x () Int)(declare-fun y () Int)(declare-fun w () Int)",
                   {"(or (= y 1) (= y 20))", "(= x y)"},
                   {"(= w x)", "(> w 5)", "(< w 15)"},
                   "(or (= x 1) (= x 20))",
                   12},
        // A's projection (x divisible by 4) is what elimination gives, and no literal of
        // either side separates; the weaker interpolant lets x be odd
        TheoryCase{"lia_residues",
                   "(declare-fun x () Int)(declare-fun k () Int)(declare-fun j () Int)",
                   {"(= x (* 4 k))"},
                   {"(= x (+ (* 4 j) 2))"},
                   "(= (mod x 4) 0)",
                   12},
        // B's refutation needs every literal A implies, so their conjunction says what A
        // says; the weaker interpolant is the negation of B (p and q agree)
        TheoryCase{"bool_all_literals_needed",
                   "(declare-fun p () Bool)(declare-fun q () Bool)",
                   {"p", "q"},
                   {"(xor p q)"},
                   "p",
                   6},
        TheoryCase{"euf_all_literals_needed",
                   "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
                   "(declare-fun c () U)",
                   {"(= a b)", "(= b c)"},
                   {"(xor (= a b) (= b c))"},
                   "(= a c)",
                   8},
        // the same with a constant of A's own: the literals are as strong as A's projection
        TheoryCase{"lia_local_all_literals_needed",
                   "(declare-fun x () Int)(declare-fun y () Int)(declare-fun k () Int)"
                   "(declare-fun p () Bool)",
                   {"(= x k)", "(= y k)", "p"},
                   {"(xor (= x y) p)"},
                   "p",
                   8},
        // the same where B reaches p and q through a symbol of its own: only B's projection
        // (r eliminated) gives the weaker interpolant
        TheoryCase{"bool_b_local_all_literals_needed",
                   "(declare-fun p () Bool)(declare-fun q () Bool)(declare-fun r () Bool)",
                   {"p", "q"},
                   {"(= r (xor p q))", "r"},
                   "p",
                   8},
        // constants of their own on both sides: k of A's, w of B's
        TheoryCase{"lia_both_local_all_literals_needed",
                   "(declare-fun x () Int)(declare-fun y () Int)(declare-fun k () Int)"
                   "(declare-fun w () Int)(declare-fun p () Bool)",
                   {"(= x k)", "(= y k)", "p"},
                   {"(= w (ite (= x y) 1 0))", "(xor (= w 1) p)"},
                   "p",
                   16},
        // B's own t2 is a name for the shared t1: with it put in, B's negation (s1 is not
        // h(i(t1)), or the two applications of f agree) is weaker than A's equality
        TheoryCase{
            "uf_bv_b_defines_its_own",
            "(declare-sort S 0)(declare-sort T 0)(declare-fun s1 () S)"
            "(declare-fun s2 () S)(declare-fun t1 () T)(declare-fun t2 () T)"
            "(declare-fun a () (_ BitVec 4))(declare-fun b () (_ BitVec 4))"
            "(declare-fun f (S) (_ BitVec 4))(declare-fun g (S) S)"
            "(declare-fun h (T) S)(declare-fun i (T) T)",
            {"(= (f s1) (bvand a b))", "(= (f s2) (bvand a b))", "(= (f (g s1)) (f (h (i t1))))"},
            {"(not (= (f (g (h (i t2)))) (f (h (i t2)))))", "(= t1 t2)", "(= s1 (h (i t2)))"},
            "(= (f (g s1)) (f (h (i t1))))",
            14},
        // quantified A, and B's own c is a constant: B's negation with c universally
        // quantified (f is at least 0 everywhere) is weaker than A (more than 5)
        TheoryCase{"uf_lia_quantified_b_local_constant",
                   "(declare-fun f (Int) Int)(declare-fun c () Int)",
                   {"(forall ((x Int)) (> (f x) 5))"},
                   {"(< (f c) 0)"},
                   "(forall ((x Int)) (> (f x) 5))",
                   10,
                   true},
        TheoryCase{"euf_quantified_b_local_constant",
                   "(declare-sort I 0)(declare-fun m (I I) Bool)(declare-fun s (I) I)"
                   "(declare-fun k () I)",
                   {"(forall ((x I)) (= (s x) x))", "(forall ((x I)) (m x x))"},
                   {"(not (m k (s k)))"},
                   "(forall ((x I)) (m x x))",
                   10,
                   true},
        // UF, integers and arrays at once; v is A's own
        TheoryCase{"uf_lia_arrays",
                   "(declare-fun f (Int) Int)(declare-fun M () (Array Int Int))"
                   "(declare-fun N () (Array Int Int))(declare-fun i () Int)"
                   "(declare-fun v () Int)(declare-fun w () Int)",
                   {"(= v (+ (f i) 1))", "(= M (store N i v))", "(> w 0)"},
                   {"(<= (select M i) (f i))", "(< w 9)"},
                   "(> w 0)",
                   12},
        // bit-vectors, UF and arrays at once
        TheoryCase{"bv_uf_arrays",
                   "(declare-fun h ((_ BitVec 8)) (_ BitVec 8))"
                   "(declare-fun M () (Array (_ BitVec 8) (_ BitVec 8)))"
                   "(declare-fun k () (_ BitVec 8))(declare-fun v () (_ BitVec 8))"
                   "(declare-fun w () (_ BitVec 8))",
                   {"(= v (h k))", "(= (select M k) (bvadd v #x01))", "(bvugt w #x01)"},
                   {"(= (select M k) (h k))", "(bvult w #xf0)"},
                   "(bvugt w #x01)",
                   12}),
    [](const ::testing::TestParamInfo<TheoryCase> &info) { return std::string(info.param.name); });

// A chain of unsigned comparisons through A's own y1..y3 and B's own t: the interpolant is
// word-level (x <u z or its like), the same size at every width; eliminating the chain bit
// by bit would grow with the width.
TEST_F(InterpolationTest, BitVectorChainIsWordLevelAtEveryWidth) {
  std::vector<std::size_t> sizes;
  for (int width : {8, 16, 32, 64}) {
    SCOPED_TRACE(width);
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    std::string bv = "(_ BitVec " + std::to_string(width) + ")", decls;
    for (const char *name : {"x", "y1", "y2", "y3", "z", "t"})
      decls += std::string("(declare-fun ") + name + " () " + bv + ")";
    std::vector<msat_term> a, b;
    msat_term itp = interpolate(decls.c_str(),
                                {"(bvult x y1)", "(bvult y1 y2)", "(bvult y2 y3)", "(bvult y3 z)"},
                                {"(bvule z t)", "(bvule t x)"}, a, b);
    expect_interpolant(itp, a, b);
    if (MSAT_ERROR_TERM(itp)) return;
    sizes.push_back(subterms(itp));
    EXPECT_LE(sizes.back(), 8u);
  }
  for (std::size_t n : sizes) EXPECT_EQ(n, sizes.front());
}

// The trivial cases: one side alone inconsistent.
TEST_F(InterpolationTest, OneSideAloneInconsistent) {
  const char *decls = "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)";
  struct Case {
    std::vector<const char *> a, b;
    bool answer;  // true or false
  } cases[] = {
      {{"(> x 3)", "(< x 2)", "(> y z)"}, {"(< y z)", "(> z x)"}, false},
      {{"(> x 3)", "(< y z)"}, {"(> y 5)", "(< y 2)", "(= x z)"}, true},
  };
  for (const Case &c : cases) {
    msat_destroy_env(env);
    env = msat_create_env(cfg);
    int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
    ASSERT_EQ(msat_set_itp_group(env, ga), 0);
    for (const char *f : c.a) ASSERT_EQ(msat_assert_formula(env, formula(decls, f)), 0);
    ASSERT_EQ(msat_set_itp_group(env, gb), 0);
    for (const char *f : c.b) ASSERT_EQ(msat_assert_formula(env, formula(decls, f)), 0);
    ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
    msat_term itp = msat_get_interpolant(env, &ga, 1);
    ASSERT_FALSE(MSAT_ERROR_TERM(itp)) << error_of(env);
    EXPECT_EQ(msat_term_is_true(env, itp), c.answer ? 1 : 0);
    EXPECT_EQ(msat_term_is_false(env, itp), c.answer ? 0 : 1);
  }
}

// A termination test that asks to stop ends the interpolation with MathSAT's failure.
TEST_F(InterpolationTest, TerminationTestStopsInterpolation) {
  const char *decls = "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)";
  int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
  ASSERT_EQ(msat_set_itp_group(env, ga), 0);
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(< x y)")), 0);
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(< y z)")), 0);
  ASSERT_EQ(msat_set_itp_group(env, gb), 0);
  ASSERT_EQ(msat_assert_formula(env, formula(decls, "(<= z x)")), 0);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  int calls = 0;
  auto stop = [](void *data) -> int {
    ++*static_cast<int *>(data);
    return 1;
  };
  ASSERT_EQ(msat_set_termination_callback(env, stop, &calls), 0);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &ga, 1)));
  EXPECT_EQ(error_of(env), "msat_get_interpolant: interrupted by the termination callback");
  EXPECT_GE(calls, 1);
  // Without the test the same interpolant is computed.
  ASSERT_EQ(msat_set_termination_callback(env, nullptr, nullptr), 0);
  EXPECT_FALSE(MSAT_ERROR_TERM(msat_get_interpolant(env, &ga, 1))) << error_of(env);
}

// The time limit ends an interpolation that needs longer: a chain of 40 orderings takes far
// more than the one millisecond allowed.
TEST(InterpolationTimeLimit, EndsWithMathSatsFailure) {
  msat_config cfg = msat_create_config();
  ASSERT_EQ(msat_set_option(cfg, "interpolation", "true"), 0);
  ASSERT_EQ(msat_set_option(cfg, "interpolation_timeout", "1"), 0);
  msat_env env = msat_create_env(cfg);
  std::string decls, chain;
  constexpr int n = 40;
  for (int i = 0; i <= n; ++i) decls += "(declare-fun x" + std::to_string(i) + " () Int)";
  int ga = msat_create_itp_group(env), gb = msat_create_itp_group(env);
  ASSERT_EQ(msat_set_itp_group(env, ga), 0);
  for (int i = 0; i < n; ++i) {
    std::string f =
        decls + "(assert (< x" + std::to_string(i) + " x" + std::to_string(i + 1) + "))";
    ASSERT_EQ(msat_assert_formula(env, msat_from_smtlib2(env, f.c_str())), 0);
  }
  ASSERT_EQ(msat_set_itp_group(env, gb), 0);
  std::string last = decls + "(assert (<= x" + std::to_string(n) + " x0))";
  ASSERT_EQ(msat_assert_formula(env, msat_from_smtlib2(env, last.c_str())), 0);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &ga, 1)));
  EXPECT_EQ(error_of(env), "msat_get_interpolant: interrupted: the time limit of 1 ms ran out");
  msat_destroy_env(env);
  msat_destroy_config(cfg);
}

// An environment that goes at the end of the scope that makes it. Made before anything that
// holds Z3 objects of its context (a Z3Pool, a Z3Ref), it goes after them: a reference let
// go once the context is deleted writes into freed memory (run one after another in a process,
// such tests corrupted the heap and the next test's allocation aborted).
struct ScopedEnv {
  ScopedEnv() : cfg(msat_create_config()), env(msat_create_env(cfg)) {}
  ~ScopedEnv() {
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;
  msat_config cfg;
  msat_env env;
};

// The preparation of an elimination (Ackermann's pairs among a local function's
// applications, quadratic in them, and the case splits) builds terms without a Z3 call that
// would see an interrupt or a budget: it looks at the time itself and gives up before
// elimination once the time is gone. With time, the same projection is computed.
TEST(InterpolationProjection, PreparationGivesUpWhenTheTimeIsGone) {
  ScopedEnv scoped;
  msat_env env = scoped.env;
  std::string decls = "(declare-fun g (Int) Int)(declare-fun k () Int)", body = "(and";
  for (int i = 1; i <= 40; ++i) body += " (> (g (+ k " + std::to_string(i) + ")) 0)";
  msat_term a = msat_from_smtlib2(env, (decls + "(assert " + body + "))").c_str());
  ASSERT_FALSE(MSAT_ERROR_TERM(a)) << error_of(env);
  Z3_context z = msat_engine::context_of(a).z;
  Z3_ast ast = msat_engine::ast_of(a);
  Z3_func_decl g = nullptr;
  msat_engine::any_subterm(z, ast, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return false;
    Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, t));
    if (Z3_get_symbol_string(z, Z3_get_decl_name(z, d)) == std::string("g")) g = d;
    return g != nullptr;
  });
  ASSERT_NE(g, nullptr);
  msat_engine::itp::SymbolSet local{g};
  {
    msat_engine::Z3Pool keep(z);
    std::string why;
    msat_engine::Deadline gone{std::chrono::milliseconds(0)};
    EXPECT_EQ(msat_engine::itp::project(z, keep, {ast}, local, {}, gone, why), nullptr);
    EXPECT_EQ(why, "the time ran out before the elimination");
    msat_engine::Deadline ample{std::chrono::minutes(10)};
    Z3_ast projected = msat_engine::itp::project(z, keep, {ast}, local, {}, ample, why);
    ASSERT_NE(projected, nullptr) << why;
    EXPECT_TRUE(Z3_is_eq_ast(z, projected, Z3_mk_true(z))) << Z3_ast_to_string(z, projected);
  }
}

// The declarations of a formula's symbols that have one of the names.
msat_engine::itp::SymbolSet decls_named(Z3_context z, Z3_ast f,
                                        const std::set<std::string> &names) {
  msat_engine::itp::SymbolSet out;
  msat_engine::any_subterm(z, f, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return false;
    Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, t));
    if (names.count(Z3_get_symbol_string(z, Z3_get_decl_name(z, d))) != 0) out.insert(d);
    return false;
  });
  return out;
}

// Elimination cut short by its time budget, hundreds of times at every point from the
// start to past the end: Z3 4.8.12's older elimination procedure crashed the process when
// stopped part-way on this goal (a bit-vector quotient against a shift) about once in two
// hundred stops. Every projection that comes out follows from the formula, and with time one
// does.
TEST(InterpolationProjection, EliminationStoppedAtAnyPointLeavesTheProcessAlive) {
  ScopedEnv scoped;
  msat_env env = scoped.env;
  msat_term f = msat_from_smtlib2(
      env,
      "(declare-fun a () (_ BitVec 16))(declare-fun p () (_ BitVec 16))"
      "(declare-fun s () (_ BitVec 16))(assert (not (= (bvudiv a p) (bvlshr a s))))");
  ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
  Z3_context z = msat_engine::context_of(f).z;
  Z3_ast ast = msat_engine::ast_of(f);
  msat_engine::itp::SymbolSet local = decls_named(z, ast, {"a"});
  ASSERT_EQ(local.size(), 1u);
  for (int round = 0; round < 400; ++round) {
    msat_engine::Z3Pool keep(z);
    std::string why;
    msat_engine::Deadline budget{std::chrono::milliseconds(1 + round % 40)};
    Z3_ast projected = msat_engine::itp::project(z, keep, {ast}, local, {}, budget, why);
    if (projected == nullptr) continue;
    EXPECT_EQ(z3_check(z, {ast, Z3_mk_not(z, projected)}), Z3_L_FALSE)
        << Z3_ast_to_string(z, projected);
  }
  msat_engine::Z3Pool keep(z);
  std::string why;
  msat_engine::Deadline ample{std::chrono::minutes(10)};
  Z3_ast projected = msat_engine::itp::project(z, keep, {ast}, local, {}, ample, why);
  ASSERT_NE(projected, nullptr) << why;
  EXPECT_EQ(z3_check(z, {ast, Z3_mk_not(z, projected)}), Z3_L_FALSE);
}

// Z3's model-based elimination of a value written into a shared array searched until it
// was stopped, even for a lone write; with the read the write implies it substitutes the
// value. Each projection follows from A, keeps what A says about the shared array, and
// mentions none of A's own symbols.
TEST(InterpolationProjection, ValueWrittenIntoASharedArrayIsEliminated) {
  struct Case {
    const char *a;
    std::set<std::string> local;
    const char *implied;  // over the shared symbols
  };
  const std::string decls =
      "(declare-fun Q () (Array Int Int))(declare-fun T () (Array Int Int))"
      "(declare-fun k () Int)(declare-fun w () Int)(declare-fun e () Int)"
      "(declare-fun v () Int)(declare-fun i () Int)";
  const Case cases[] = {
      {"(= T (store Q k v))", {"v"}, "(= T (store Q k (select T k)))"},
      {"(and (= T (store Q k v)) (> v w))", {"v"}, "(> (select T k) w)"},
      {"(and (= T (store Q i v)) (= e (+ i 1)) (or (not (= i w)) (= v k)))",
       {"v", "i"},
       "(and (= T (store Q (- e 1) (select T (- e 1)))) (or (not (= w (- e 1))) (= (select T w) "
       "k)))"},
  };
  ScopedEnv scoped;
  msat_env env = scoped.env;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    msat_term a = msat_from_smtlib2(env, (decls + "(assert " + c.a + ")").c_str());
    msat_term implied = msat_from_smtlib2(env, (decls + "(assert " + c.implied + ")").c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(a) || MSAT_ERROR_TERM(implied)) << error_of(env);
    Z3_context z = msat_engine::context_of(a).z;
    Z3_ast ast = msat_engine::ast_of(a);
    msat_engine::itp::SymbolSet local = decls_named(z, ast, c.local);
    ASSERT_EQ(local.size(), c.local.size());
    msat_engine::Z3Pool keep(z);
    std::string why;
    msat_engine::Deadline ample{std::chrono::minutes(10)};
    Z3_ast projected = msat_engine::itp::project(z, keep, {ast}, local, {}, ample, why);
    ASSERT_NE(projected, nullptr) << why;
    SCOPED_TRACE(Z3_ast_to_string(z, projected));
    EXPECT_EQ(z3_check(z, {ast, Z3_mk_not(z, projected)}), Z3_L_FALSE) << "A does not imply it";
    EXPECT_EQ(z3_check(z, {projected, Z3_mk_not(z, msat_engine::ast_of(implied))}), Z3_L_FALSE)
        << "it lost what A says about the shared symbols";
    EXPECT_FALSE(msat_engine::any_subterm(z, projected, [&](Z3_ast t) {
      if (Z3_get_ast_kind(z, t) == Z3_QUANTIFIER_AST) return true;
      if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return false;
      Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, t));
      if (local.count(d) != 0) return true;
      std::string name = Z3_get_symbol_string(z, Z3_get_decl_name(z, d));
      return Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED && name.rfind("itp.", 0) == 0;
    })) << "it keeps a quantifier, A's own symbols or a stand-in";
  }
}

TEST(InterpolationDisabled, EveryCallFails) {
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  EXPECT_EQ(msat_create_itp_group(env), -1);
  EXPECT_NE(error_of(env).find("interpolation is not enabled"), std::string::npos) << error_of(env);
  EXPECT_NE(msat_set_itp_group(env, 1), 0);
  int g = 1;
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_interpolant(env, &g, 1)));
  EXPECT_NE(error_of(env).find("interpolation is not enabled"), std::string::npos);
  EXPECT_EQ(msat_create_itp_group(msat_env{nullptr}), -1);
  msat_destroy_env(env);
  msat_destroy_config(cfg);
}

// The existential closure of a formula's text over the constants named, held from the call
// that made it (Z3 keeps a fresh term only until its next call on the context).
msat_engine::Z3Ref<Z3_ast> exists_over(msat_env env, const std::string &script,
                                       const std::set<std::string> &names) {
  msat_term f = msat_from_smtlib2(env, script.c_str());
  EXPECT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
  if (MSAT_ERROR_TERM(f)) return {};
  Z3_context z = msat_engine::context_of(f).z;
  std::vector<Z3_app> bound;
  for (Z3_func_decl d : decls_named(z, msat_engine::ast_of(f), names))
    bound.push_back(Z3_to_app(z, Z3_mk_app(z, d, 0, nullptr)));
  EXPECT_EQ(bound.size(), names.size());
  return msat_engine::Z3Ref<Z3_ast>(
      z, Z3_mk_exists_const(z, 0, static_cast<unsigned>(bound.size()), bound.data(), 0, nullptr,
                            msat_engine::ast_of(f)));
}

// A goal that Z3's model-based elimination refuses (it has an uninterpreted function) goes to
// the older procedure, which crashes the process when stopped part-way on the bit-vector
// part of it: it runs where nothing interrupts it, and a budget that runs out leaves it
// behind. Stopped at every point from the start to past the end, the process lives, every
// answer that comes out follows from the formula, and with time one that is equivalent does.
TEST(InterpolationProjection, EliminationOnlyTheOlderProcedureTakesIsNeverCutShort) {
  ScopedEnv scoped;
  msat_env env = scoped.env;
  msat_engine::Z3Ref<Z3_ast> q =
      exists_over(env,
                  "(declare-fun a () (_ BitVec 16))(declare-fun p () (_ BitVec 16))"
                  "(declare-fun s () (_ BitVec 16))(declare-fun t () (_ BitVec 16))"
                  "(declare-fun g ((_ BitVec 16)) (_ BitVec 16))"
                  "(assert (and (not (= (bvudiv a p) (bvlshr a s))) (= (g p) t)))",
                  {"a"});
  ASSERT_TRUE(q);
  Z3_context z = q.context();
  int answered = 0, abandoned = 0;
  for (int round = 0; round < 300; ++round) {
    msat_engine::Z3Pool keep(z);
    std::string why;
    msat_engine::Deadline budget{std::chrono::milliseconds(1 + round % 40)};
    Z3_ast out = msat_engine::itp::eliminate(z, keep, q, {}, {}, budget, why);
    if (out == nullptr) {
      // left to run on rather than cut short (which would say it was canceled)
      abandoned += why.find("ran out during the elimination") != std::string::npos ? 1 : 0;
      continue;
    }
    ++answered;
    EXPECT_EQ(z3_check(z, {q, Z3_mk_not(z, out)}), Z3_L_FALSE) << Z3_ast_to_string(z, out);
  }
  // Budgets long enough for it: the older procedure answers this goal within milliseconds.
  EXPECT_GT(answered, 0);
  EXPECT_GT(abandoned, 0);
  // Room for one more uninterrupted run comes once the abandoned ones end by themselves.
  while (msat_engine::abandoned_count() >= msat_engine::max_abandoned)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  msat_engine::Z3Pool keep(z);
  std::string why;
  Z3_ast out = msat_engine::itp::eliminate(z, keep, q, {}, {},
                                           msat_engine::Deadline{std::chrono::minutes(10)}, why);
  ASSERT_NE(out, nullptr) << why;
  EXPECT_EQ(z3_check(z, {q, Z3_mk_not(z, out)}), Z3_L_FALSE);
  EXPECT_EQ(z3_check(z, {out, Z3_mk_not(z, q)}), Z3_L_FALSE) << Z3_ast_to_string(z, out);
}

// Non-linear arithmetic is eliminated on a context of its own; the shared term standing in
// for an application (g b) is put back there, so the projection speaks of the shared
// symbols alone, not of a copy of the stand-in.
TEST(InterpolationProjection, ProjectionApartPutsItsStandInsBack) {
  const std::string decls =
      "(declare-fun v () Real)(declare-fun b () Real)(declare-fun c () Real)"
      "(declare-fun g (Real) Real)";
  ScopedEnv scoped;
  msat_env env = scoped.env;
  msat_term a = msat_from_smtlib2(env, (decls + "(assert (and (> v (g b)) (< v c) "
                                                "(= (* b b) c)))")
                                           .c_str());
  msat_term expected =
      msat_from_smtlib2(env, (decls + "(assert (and (< (g b) c) (= (* b b) c)))").c_str());
  ASSERT_FALSE(MSAT_ERROR_TERM(a) || MSAT_ERROR_TERM(expected)) << error_of(env);
  Z3_context z = msat_engine::context_of(a).z;
  Z3_ast ast = msat_engine::ast_of(a);
  msat_engine::Z3Pool keep(z);
  std::string why;
  Z3_ast projected =
      msat_engine::itp::project(z, keep, {ast}, decls_named(z, ast, {"v"}), {},
                                msat_engine::Deadline{std::chrono::minutes(10)}, why);
  ASSERT_NE(projected, nullptr) << why;
  SCOPED_TRACE(Z3_ast_to_string(z, projected));
  const auto shared = decls_named(z, ast, {"b", "c", "g"});
  msat_engine::any_subterm(z, projected, [&](Z3_ast t) {
    if (Z3_get_ast_kind(z, t) != Z3_APP_AST) return false;
    Z3_func_decl d = Z3_get_app_decl(z, Z3_to_app(z, t));
    if (Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED) {
      EXPECT_EQ(shared.count(d), 1u) << Z3_get_symbol_string(z, Z3_get_decl_name(z, d));
    }
    return false;
  });
  Z3_ast e = msat_engine::ast_of(expected);
  EXPECT_EQ(z3_check(z, {projected, Z3_mk_not(z, e)}), Z3_L_FALSE);
  EXPECT_EQ(z3_check(z, {e, Z3_mk_not(z, projected)}), Z3_L_FALSE);
}

namespace stopped_apart {

struct AskFrom {
  int calls = 0;
  int from = 0;
};

int ask_from(void *data) {
  auto *a = static_cast<AskFrom *>(data);
  return ++a->calls >= a->from ? 1 : 0;
}

// Z3 does not look at a stop while it eliminates over floating point: a projection stopped
// by the termination test or by its budget fails with the usual text at once, its
// elimination left behind on a context of its own (still running: Z3 searches this one for
// far longer than the test takes). On a loaded machine the steps before the elimination can
// outlast a stop or a budget, which then finds nothing to leave behind: later ones are tried
// until one lands in the elimination.
void stop_floating_point_projections() {
  msat_env env = engine_test::env_with({});
  msat_term f = msat_from_smtlib2(
      env,
      "(declare-fun v () (_ FloatingPoint 8 24))(declare-fun b () (_ FloatingPoint 8 24))"
      "(declare-fun c () (_ FloatingPoint 8 24))(assert (fp.eq (fp.rem v b) c))");
  if (MSAT_ERROR_TERM(f)) std::_Exit(3);
  Z3_context z = msat_engine::context_of(f).z;
  Z3_ast ast = msat_engine::ast_of(f);
  const auto local = decls_named(z, ast, {"v"});
  for (int from = 10; msat_engine::left_behind_count() == 0; from *= 4) {
    if (from > 10 * 4 * 4 * 4 * 4) std::_Exit(5);
    AskFrom ask{0, from};
    msat_set_termination_callback(env, ask_from, &ask);
    std::string text;
    try {
      msat_engine::run_bounded(
          *msat_engine::env_of(env), "projection", std::chrono::milliseconds(0), 0, [&] {
            msat_engine::Z3Pool keep(z);
            std::string why;
            msat_engine::itp::project(z, keep, {ast}, local, {}, msat_engine::Deadline(), why);
          });
    } catch (const msat_engine::EngineError &e) {
      text = e.message;
    }
    msat_set_termination_callback(env, nullptr, nullptr);
    if (text.find("interrupted by the termination callback") == std::string::npos) std::_Exit(4);
  }
  if (msat_engine::left_behind_count() != 1) std::_Exit(5);
  for (int ms = 200; msat_engine::left_behind_count() == 1; ms *= 2) {
    if (ms > 200 * 2 * 2 * 2 * 2) std::_Exit(8);
    msat_engine::Z3Pool keep(z);
    std::string why;
    if (msat_engine::itp::project(z, keep, {ast}, local, {},
                                  msat_engine::Deadline(std::chrono::milliseconds(ms)),
                                  why) != nullptr)
      std::_Exit(6);
    if (why.find("time ran out") == std::string::npos) std::_Exit(7);
  }
  if (msat_engine::left_behind_count() != 2) std::_Exit(8);
  std::exit(0);
}

}  // namespace stopped_apart

TEST(InterpolationProjection, StoppedFloatingPointEliminationIsLeftBehind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stopped_apart::stop_floating_point_projections(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
