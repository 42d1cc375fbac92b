// Model values, model objects and iterators.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mathsat.h"

namespace {

// Maps a null message to a printable text, because building a std::string from a null pointer is
// undefined behaviour.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// Gives the printed text of a term. The char buffer belongs to the caller, so it is copied into a
// std::string before msat_free. The handle field of the same name, t.repr, is something else:
// tests compare it to ask whether two terms are the same term.
std::string repr(msat_term t) {
  char *s = msat_term_repr(t);
  std::string out = s != nullptr ? s : "<null>";
  msat_free(s);
  return out;
}

// Fixture that owns the environments its tests create. Tests get them from make, build terms with
// term, and leave the destruction to TearDown.
class ModelsEnv : public ::testing::Test {
 protected:
  // Parsed into each environment by make, so that the short texts given to term can use these
  // symbols without declaring them. It holds declarations and no assertion.
  static constexpr const char *symbols =
      "(declare-fun x () Int)(declare-fun y () Int)(declare-fun r () Real)"
      "(declare-fun a () Bool)(declare-fun b () Bool)(declare-fun f (Int) Int)"
      "(declare-fun v () (_ BitVec 8))(declare-fun arr () (Array Int Int))";
  // Options are set on the configuration before the environment is created from it, and the
  // configuration can go once that is done. A failed parse is reported with EXPECT rather than
  // ASSERT, because gtest's ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  msat_env make(bool models = true, bool cores = false) {
    msat_config cfg = msat_create_config();
    if (models) msat_set_option(cfg, "model_generation", "true");
    if (cores) msat_set_option(cfg, "unsat_core_generation", "true");
    msat_env e = msat_create_env(cfg);
    msat_destroy_config(cfg);
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(e, symbols))) << error_of(e);
    // From here TearDown destroys the environment. A test that destroys one itself has to take it
    // out of this list, or it would be destroyed twice.
    envs.push_back(e);
    return e;
  }
  void TearDown() override {
    for (msat_env e : envs) msat_destroy_env(e);
  }
  // Parses a text over the declared symbols. On a parse error the failure is recorded and the
  // error term is still returned, so the caller goes on with it.
  static msat_term term(msat_env e, const char *text) {
    msat_term t = msat_from_string(e, text);
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << text << ": " << error_of(e);
    return t;
  }
  std::vector<msat_env> envs;
};

TEST_F(ModelsEnv, EveryModelSatisfiesItsFormulaTable) {
  // One formula or more for each kind of value: integers, reals, function points, bit-vectors,
  // arrays and Boolean cases. In the last one x = 0 is excluded and a or b must hold, so x ends
  // above 2 or below -2.
  const char *formulas[] = {
      "(and (> x 3) (< x 6) (= (+ x y) 10))",
      "(and (> r 0.5) (< (* 3.0 r) 2.0))",
      "(and (= (f x) 7) (= (f y) 8) (> x 100))",
      "(and (= (bvmul v #x03) #x0f) (bvugt v #x00))",
      "(and (= (select arr 4) 9) (= (select (store arr 5 x) 5) 11) (not (= y 4)))",
      "(and (or a b) (=> a (> x 2)) (=> b (< x -2)) (not (= x 0)))",
  };
  for (const char *text : formulas) {
    SCOPED_TRACE(text);
    msat_env e = make();
    msat_term f = term(e, text);
    ASSERT_EQ(msat_assert_formula(e, f), 0);
    ASSERT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
    // The formula is evaluated by two routes, the environment's current model here and a separate
    // model object below, and both must give the very term true.
    EXPECT_EQ(msat_get_model_value(e, f).repr, msat_make_true(e).repr) << error_of(e);
    msat_model m = msat_get_model(e);
    ASSERT_FALSE(MSAT_ERROR_MODEL(m)) << error_of(e);
    EXPECT_EQ(msat_model_eval(m, f).repr, msat_make_true(e).repr);
    // Values put back into the formula make it true: they are real values, not symbols.
    std::vector<msat_term> from, to;
    msat_model_iterator it = msat_model_create_iterator(m);
    ASSERT_FALSE(MSAT_ERROR_MODEL_ITERATOR(it));
    while (msat_model_iterator_has_next(it)) {
      msat_term t, val;
      ASSERT_EQ(msat_model_iterator_next(it, &t, &val), 0);
      // Only terms without arguments are collected as substitutes. Function points such as (f x)
      // are skipped, so the substituted formula can still mention f, and the model evaluates that
      // rest.
      if (msat_term_arity(t) == 0) {
        from.push_back(t);
        to.push_back(val);
      }
    }
    msat_destroy_model_iterator(it);
    // from and to run in parallel: from[i] is replaced by to[i]. With x = 4 and y = 6 the first
    // formula becomes (and (> 4 3) (< 4 6) (= (+ 4 6) 10)).
    msat_term ground = msat_apply_substitution(e, f, from.size(), from.data(), to.data());
    ASSERT_FALSE(MSAT_ERROR_TERM(ground)) << error_of(e);
    EXPECT_EQ(msat_model_eval(m, ground).repr, msat_make_true(e).repr) << repr(ground);
    msat_destroy_model(m);
  }
}

// Z3 answers these rightly sat but, with unsat cores on (the first) or off (the others),
// with a model that makes the formula false; the model the caller gets must hold, whether
// the formula is asserted or assumed.
TEST_F(ModelsEnv, ModelsThatZ3GetsWrongStillSatisfyTheFormulaTable) {
  struct Case {
    const char *symbols, *formula;
  } cases[] = {
      {"(declare-fun k () (_ FloatingPoint 4 12))",
       "(fp.leq (fp #b0 #xd #b10010000000) (fp.sqrt RNE (fp.min k (fp.abs k))))"},
      {"(declare-fun m () RoundingMode)(declare-fun h (Real) Real)",
       "(= m (ite (<= (h r) 0.0) roundTowardPositive roundTowardZero))"},
      // Wrong in every solver of Z3's, the second check's too: the product of two small
      // subnormals of (4, 12) wraps round there; only the way the engine builds it helps.
      {"(declare-fun m () RoundingMode)(declare-fun p () (_ FloatingPoint 8 24))"
       "(declare-fun q () (_ FloatingPoint 4 12))",
       "(fp.isNormal (fp.mul RTZ ((_ to_fp 4 12) m ((_ to_fp 5 11) RTP p)) q))"},
  };
  for (const Case &c : cases) {
    for (bool cores : {false, true}) {
      for (bool assumed : {false, true}) {
        SCOPED_TRACE(std::string(c.formula) + (cores ? " with cores" : " without cores") +
                     (assumed ? ", assumed" : ", asserted"));
        msat_env e = make(true, cores);
        ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(e, c.symbols))) << error_of(e);
        msat_term f = term(e, c.formula);
        msat_result answer = MSAT_UNKNOWN;
        if (assumed) {
          answer = msat_solve_with_assumptions(e, &f, 1);
        } else {
          ASSERT_EQ(msat_assert_formula(e, f), 0);
          answer = msat_solve(e);
        }
        ASSERT_EQ(answer, MSAT_SAT) << error_of(e);
        EXPECT_EQ(repr(msat_get_model_value(e, f)), "true");
        msat_model m = msat_get_model(e);
        ASSERT_FALSE(MSAT_ERROR_MODEL(m)) << error_of(e);
        EXPECT_EQ(repr(msat_model_eval(m, f)), "true");
        msat_destroy_model(m);
      }
    }
  }
}

TEST_F(ModelsEnv, ValuesOfUnconstrainedTermsAreCompleted) {
  msat_env e = make();
  ASSERT_EQ(msat_assert_formula(e, term(e, "(> x 0)")), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  // None of these terms occurs in the assertion, which speaks of x alone, so the model has to
  // choose a value for each.
  for (const char *t : {"y", "(f 3)", "r", "b", "v"}) {
    SCOPED_TRACE(t);
    msat_term val = msat_get_model_value(e, term(e, t));
    ASSERT_FALSE(MSAT_ERROR_TERM(val)) << error_of(e);
    // A value may be a leaf, a number or a Boolean constant. The symbol y is a leaf too and would
    // pass this test, which is why the next check also rejects a term that came back unchanged.
    EXPECT_EQ(msat_term_arity(val) == 0 || msat_term_is_number(e, val) ||
                  msat_term_is_true(e, val) || msat_term_is_false(e, val),
              true);
    EXPECT_NE(repr(val), t);
  }
}

TEST_F(ModelsEnv, AModelOutlivesLaterChecksAndItsEnvironment) {
  msat_env e = make();
  msat_term x = term(e, "x");
  // Leaves exactly two values for x, 1 and 2, so that excluding the first one below still leaves a
  // satisfiable problem with a forced second answer.
  ASSERT_EQ(msat_assert_formula(e, term(e, "(and (> x 0) (< x 3))")), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  msat_model m = msat_get_model(e);
  ASSERT_FALSE(MSAT_ERROR_MODEL(m));
  msat_term first = msat_model_eval(m, x);
  ASSERT_FALSE(MSAT_ERROR_TERM(first));
  // Force another value, then contradict.
  msat_term other = msat_make_not(e, msat_make_equal(e, x, first));
  ASSERT_EQ(msat_assert_formula(e, other), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  // The environment now answers with its new model while m must keep the old one. If first is 1,
  // the environment gives 2 and m still gives 1.
  EXPECT_NE(msat_get_model_value(e, x).repr, first.repr);
  EXPECT_EQ(msat_model_eval(m, x).repr, first.repr);
  ASSERT_EQ(msat_assert_formula(e, term(e, "false")), 0);
  ASSERT_EQ(msat_solve(e), MSAT_UNSAT);
  EXPECT_EQ(msat_model_eval(m, x).repr, first.repr);
  // The environment has asserted the negation of this equality, yet in the older model it is true.
  EXPECT_EQ(msat_model_eval(m, msat_make_equal(e, x, first)).repr, msat_make_true(e).repr);

  // Built while the environment still exists, since parsing needs it. The term is then evaluated
  // after the environment is gone.
  msat_term sum = term(e, "(+ x 10)");
  msat_destroy_env(e);
  // e is the sole entry of the list, and clearing it keeps TearDown from destroying the
  // environment a second time.
  envs.clear();
  msat_term later = msat_model_eval(m, sum);
  ASSERT_FALSE(MSAT_ERROR_TERM(later));
  msat_model_iterator it = msat_model_create_iterator(m);
  EXPECT_TRUE(msat_model_iterator_has_next(it));
  msat_destroy_model_iterator(it);
  msat_destroy_model(m);
}

TEST_F(ModelsEnv, IteratorsYieldEveryConstantAndFunctionPoint) {
  // The same checks run with and without unsat core generation, as the listing must not depend on
  // that option.
  for (bool cores : {false, true}) {
    SCOPED_TRACE(cores ? "with unsat cores" : "plain");
    msat_env e = make(true, cores);
    ASSERT_EQ(msat_assert_formula(e, term(e, "(and (= (f 1) x) (> x 4) (< y x) a (bvult v #x10))")),
              0);
    // Passed as an assumption instead of being asserted, so the model must also reflect formulas
    // that hold for this one check.
    msat_term assumption = term(e, "(> (f 2) 50)");
    ASSERT_EQ(msat_solve_with_assumptions(e, &assumption, 1), MSAT_SAT) << error_of(e);
    std::map<std::string, msat_term> seen;
    msat_model_iterator it = msat_create_model_iterator(e);
    ASSERT_FALSE(MSAT_ERROR_MODEL_ITERATOR(it)) << error_of(e);
    while (msat_model_iterator_has_next(it)) {
      msat_term t, val;
      ASSERT_EQ(msat_model_iterator_next(it, &t, &val), 0);
      std::string name = repr(t);
      // No symbol declared in this fixture contains this text or an exclamation mark, so a name
      // with either would be one the test did not introduce.
      EXPECT_EQ(name.find("quiltbind"), std::string::npos) << name;
      EXPECT_EQ(name.find('!'), std::string::npos) << name;
      // The printed term is the key, so a term yielded twice is caught here before its entry is
      // overwritten.
      EXPECT_EQ(seen.count(name), 0u) << name;
      seen[name] = val;
      // Each assignment agrees with the model.
      EXPECT_EQ(msat_get_model_value(e, t).repr, val.repr) << name;
    }
    // Once has_next has answered no, a further next must report failure with a nonzero result.
    msat_term t, val;
    EXPECT_NE(msat_model_iterator_next(it, &t, &val), 0);
    msat_destroy_model_iterator(it);
    for (const char *name : {"x", "y", "a", "v"}) EXPECT_EQ(seen.count(name), 1u) << name;
    // A function shows as the points of its interpretation (its default value is no point);
    // the points not listed still evaluate as the formula needs.
    bool f_point = false;
    // rfind with position 0 is a prefix test: it accepts (f 1) but not a term that merely contains
    // an application of f.
    for (const auto &[name, val] : seen) f_point = f_point || name.rfind("(f ", 0) == 0;
    EXPECT_TRUE(f_point);
    EXPECT_EQ(msat_get_model_value(e, term(e, "(f 1)")).repr, seen["x"].repr);
  }
}

// Z3 often gives a bit-vector function's default as an expression over its argument (an ite
// chain or a Boolean term); the iterator must still describe the function: its points, and
// one value shared by every point it does not list.
TEST_F(ModelsEnv, IteratorPointsAndOneDefaultDescribeEachFunction) {
  // In the first script w cannot be #xff: w + 1 would wrap to #x00, where t is required to be
  // true, while the last assertion wants it false. Both scripts use t at points that depend on w,
  // not just at literals.
  const char *scripts[] = {
      "(declare-fun t ((_ BitVec 8)) Bool)(declare-fun w () (_ BitVec 8))"
      "(assert (t #x00))(assert (not (t #x01)))(assert (t #x02))(assert (t w))"
      "(assert (bvugt w #x03))(assert (not (t (bvadd w #x01))))",
      "(declare-fun t ((_ BitVec 8)) (_ BitVec 8))(declare-fun w () (_ BitVec 8))"
      "(assert (= (t #x00) #x05))(assert (= (t #x01) #x07))(assert (= (t (t w)) #x09))"
      "(assert (bvugt w #x10))(assert (= (t (bvadd w #x01)) (bvadd (t w) #x01)))",
  };
  for (const char *script : scripts) {
    SCOPED_TRACE(script);
    msat_env e = make();
    msat_term formula = msat_from_smtlib2(e, script);
    ASSERT_FALSE(MSAT_ERROR_TERM(formula)) << error_of(e);
    ASSERT_EQ(msat_assert_formula(e, formula), 0);
    ASSERT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
    std::map<std::string, std::string> points;  // (t k) -> value
    msat_model_iterator it = msat_create_model_iterator(e);
    ASSERT_FALSE(MSAT_ERROR_MODEL_ITERATOR(it)) << error_of(e);
    while (msat_model_iterator_has_next(it)) {
      msat_term t, val;
      ASSERT_EQ(msat_model_iterator_next(it, &t, &val), 0);
      // Applications of t have one argument, while the constant w has none and is left out.
      // emplace reports false for a key already present, so a point listed twice fails.
      if (msat_term_arity(t) == 1) {
        EXPECT_TRUE(points.emplace(repr(t), repr(val)).second) << repr(t);
      }
    }
    msat_destroy_model_iterator(it);
    std::set<std::string> defaults;
    // The argument has 8 bits, so these 256 literals cover the whole domain.
    for (int k = 0; k < 256; ++k) {
      std::string app = "(t (_ bv" + std::to_string(k) + " 8))";
      msat_term point = term(e, app.c_str());
      std::string value = repr(msat_get_model_value(e, point));
      // Looked up by the printed form of the parsed term and not by app, because the keys were
      // made with repr and a literal may print differently from the way it was written here.
      auto listed = points.find(repr(point));
      if (listed != points.end()) {
        EXPECT_EQ(listed->second, value) << app;
      } else {
        defaults.insert(value);
      }
    }
    // The set is empty when the iterator lists all 256 points, hence at most one rather than
    // exactly one.
    EXPECT_LE(defaults.size(), 1u) << "points the iterator leaves out have different values";
  }
}

// Whether every symbol in t is one of the variables: no constant, no function of the
// caller's or the engine's own.
bool only_over(msat_env e, msat_term t, const std::vector<msat_term> &vars) {
  // Walks the term with a worklist and stops at the first offending symbol. It asks for model
  // values on the way, so e must have a model from a satisfiable check. Shared subterms are
  // visited again, which costs time but does not change the answer.
  std::vector<msat_term> todo{t};
  while (!todo.empty()) {
    msat_term a = todo.back();
    todo.pop_back();
    if (msat_term_is_uf(e, a)) return false;
    // An element of an uninterpreted sort is a constant that is its own value.
    if (msat_term_is_constant(e, a) && msat_get_model_value(e, a).repr != a.repr) {
      bool var = false;
      // Variables are matched by handle, so another symbol that prints alike does not pass.
      for (msat_term v : vars) var = var || v.repr == a.repr;
      if (!var) return false;
    }
    for (std::size_t i = 0; i < msat_term_arity(a); ++i) todo.push_back(msat_term_get_arg(a, i));
  }
  return true;
}

// A function applied to variables of msat_make_variable evaluates to its interpretation as a
// term over them: put argument values in for the variables and it agrees with the model at
// every point, those of its table and those of its default alike, including a default that
// depends on the arguments (as quantifier instantiation leaves it).
TEST_F(ModelsEnv, AFunctionOfVariablesEvaluatesToItsWholeInterpretation) {
  struct Case {
    const char *script;
    const char *function;
    std::vector<std::pair<const char *, const char *>> forced;  // application, value
  };
  // In the first case g holds at 0 and each step below 6 carries it on, so it holds from 0 to 6;
  // it fails above 10, and 7 to 10 are left to the solver. That is why the forced points are 0, 6,
  // 11 and 12. The second case fixes h everywhere: 3 - 1 is 2 and 1 - 3 is -2.
  const Case cases[] = {
      {"(declare-fun g (Int) Bool)(assert (forall ((k Int)) (=> (= k 0) (g k))))"
       "(assert (forall ((k Int)) (=> (and (g k) (< k 6)) (g (+ k 1)))))"
       "(assert (forall ((k Int)) (=> (g k) (<= k 10))))",
       "g",
       {{"(g 0)", "true"}, {"(g 6)", "true"}, {"(g 11)", "false"}, {"(g 12)", "false"}}},
      {"(declare-fun h (Int Int) Int)(assert (forall ((a Int) (b Int)) (= (h a b) (- a b))))",
       "h",
       {{"(h 3 1)", "2"}, {"(h 1 3)", "(- 2)"}}},
      {"(assert (= (f 1) 7))(assert (= (f 2) 8))", "f", {{"(f 1)", "7"}, {"(f 2)", "8"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    msat_env e = make();
    msat_term formula = msat_from_smtlib2(e, c.script);
    ASSERT_FALSE(MSAT_ERROR_TERM(formula)) << error_of(e);
    ASSERT_EQ(msat_assert_formula(e, formula), 0);
    ASSERT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
    msat_decl d = msat_find_decl(e, c.function);
    ASSERT_FALSE(MSAT_ERROR_DECL(d));
    std::size_t arity = msat_decl_get_arity(d);
    std::vector<msat_term> vars;
    for (std::size_t i = 0; i < arity; ++i) {
      std::string name = "p" + std::to_string(i);
      vars.push_back(msat_make_variable(e, name.c_str(), msat_decl_get_arg_type(d, i)));
    }
    msat_term app = msat_make_uf(e, d, vars.data());
    msat_model m = msat_get_model(e);
    ASSERT_FALSE(MSAT_ERROR_MODEL(m));
    // The same application is evaluated through the environment and through the model object, and
    // all checks below apply to both results.
    const msat_term bodies[] = {msat_get_model_value(e, app), msat_model_eval(m, app)};
    for (msat_term body : bodies) {
      ASSERT_FALSE(MSAT_ERROR_TERM(body)) << error_of(e);
      EXPECT_TRUE(only_over(e, body, vars)) << repr(body);
    }
    // The expected text is parsed and printed like the result, so both sides have the same
    // notation, for instance for the negative value (- 2).
    for (const auto &[point, value] : c.forced)
      EXPECT_EQ(repr(msat_get_model_value(e, term(e, point))), repr(term(e, value))) << point;
    // Every point of a grid, through the body and straight from the model.
    const int low = arity == 1 ? -3 : -2, high = arity == 1 ? 13 : 5;
    // high is exclusive. One argument runs from -3 to 12, which is 16 points; two arguments run
    // from -2 to 4 each, which is 49. The first range reaches past both 6 and 10, where g can
    // change.
    std::vector<int> at(arity, low);
    for (bool more = true; more;) {
      std::vector<msat_term> args;
      // A negative literal is written as an application of minus, so -3 becomes (- 3).
      for (int k : at)
        args.push_back(
            term(e, (k < 0 ? "(- " + std::to_string(-k) + ")" : std::to_string(k)).c_str()));
      msat_term point = msat_make_uf(e, d, args.data());
      msat_term expected = msat_get_model_value(e, point);
      for (msat_term body : bodies) {
        // The result can still be an unevaluated expression such as a difference of two numbers,
        // so it is evaluated once more before the comparison.
        msat_term put = msat_apply_substitution(e, body, arity, vars.data(), args.data());
        ASSERT_FALSE(MSAT_ERROR_TERM(put)) << error_of(e);
        EXPECT_EQ(msat_get_model_value(e, put).repr, expected.repr) << repr(point);
        EXPECT_EQ(msat_model_eval(m, put).repr, expected.repr) << repr(point);
      }
      // Counts like an odometer with the first argument fastest: (4, -2) wraps to (-2, -1). When
      // the last position wraps too, i equals arity and the loop ends.
      std::size_t i = 0;
      while (i < arity && ++at[i] == high) at[i++] = low;
      more = i < arity;
    }
    msat_destroy_model(m);
  }
}

// Over an uninterpreted sort the interpretation is one over the model's elements: at each of
// them it gives the model's value, though no value is the same at all of them.
TEST_F(ModelsEnv, AFunctionOverElementsEvaluatesToItsInterpretation) {
  msat_env e = make();
  // No constant function fits: if s gave the same element c everywhere, s at c would be c, which
  // the quantified assertion forbids. The body therefore has to depend on its variable.
  msat_term formula = msat_from_smtlib2(
      e,
      "(declare-sort U 0)(declare-fun u1 () U)(declare-fun u2 () U)(declare-fun u3 () U)"
      "(declare-fun s (U) U)(assert (distinct u1 u2 u3))(assert (= (s u1) u2))"
      "(assert (forall ((k U)) (not (= (s k) k))))");
  ASSERT_FALSE(MSAT_ERROR_TERM(formula)) << error_of(e);
  ASSERT_EQ(msat_assert_formula(e, formula), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT) << error_of(e);
  msat_decl s = msat_find_decl(e, "s");
  msat_term p = msat_make_variable(e, "p", msat_decl_get_arg_type(s, 0));
  msat_term body = msat_get_model_value(e, msat_make_uf(e, s, &p));
  ASSERT_FALSE(MSAT_ERROR_TERM(body)) << error_of(e);
  EXPECT_TRUE(only_over(e, body, {p})) << repr(body);
  for (const char *u : {"u1", "u2", "u3"}) {
    // The model's element for the constant is substituted, not the symbol itself.
    msat_term element = msat_get_model_value(e, term(e, u));
    msat_term put = msat_apply_substitution(e, body, 1, &p, &element);
    std::string app = std::string("(s ") + u + ")";
    EXPECT_EQ(msat_get_model_value(e, put).repr, msat_get_model_value(e, term(e, app.c_str())).repr)
        << app << " from " << repr(body);
    // Checks the quantified assertion at this element, which a body that just returned its
    // variable would violate.
    EXPECT_NE(msat_get_model_value(e, put).repr, element.repr) << app;
  }
}

// Only the variables stay open: a constant or function the model leaves open is completed as
// in a ground term, and keeps the value it was given.
TEST_F(ModelsEnv, OnlyVariablesStayOpenInAValue) {
  msat_env e = make();
  ASSERT_EQ(msat_assert_formula(e, term(e, "(> x 0)")), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  msat_term v = msat_make_variable(e, "p", msat_get_integer_type(e));
  msat_decl f = msat_find_decl(e, "f");  // in no assertion
  msat_term sum = msat_make_plus(e, msat_make_uf(e, f, &v), term(e, "(+ x y)"));
  msat_term value = msat_get_model_value(e, sum);
  ASSERT_FALSE(MSAT_ERROR_TERM(value)) << error_of(e);
  EXPECT_TRUE(only_over(e, value, {v})) << repr(value);
  // Asked again, a term over variables still keeps them open (the engine remembers which
  // terms mention variables), and a ground one still gets its value.
  for (msat_term t : {v, sum, term(e, "(+ x y)")}) {
    msat_term first = msat_get_model_value(e, t);
    EXPECT_EQ(msat_get_model_value(e, t).repr, first.repr) << repr(t);
  }
  EXPECT_EQ(msat_get_model_value(e, v).repr, v.repr);
  EXPECT_TRUE(msat_term_is_number(e, msat_get_model_value(e, term(e, "(+ x y)"))));
  for (const char *k : {"0", "5"}) {
    msat_term at = term(e, k);
    msat_term put = msat_apply_substitution(e, value, 1, &v, &at);
    std::string ground = std::string("(+ (f ") + k + ") (+ x y))";
    EXPECT_EQ(msat_get_model_value(e, put).repr,
              msat_get_model_value(e, term(e, ground.c_str())).repr)
        << ground;
  }
  // A function over a sort the model has no element of.
  msat_type sort = msat_get_simple_type(e, "V");
  msat_type args[] = {sort};
  msat_decl k =
      msat_declare_function(e, "k", msat_get_function_type(e, args, 1, msat_get_integer_type(e)));
  msat_term w = msat_make_variable(e, "w", sort);
  msat_term at_w = msat_get_model_value(e, msat_make_uf(e, k, &w));
  ASSERT_FALSE(MSAT_ERROR_TERM(at_w)) << error_of(e);
  EXPECT_TRUE(msat_term_is_number(e, at_w)) << repr(at_w);
}

TEST_F(ModelsEnv, ModelsNeedTheOptionAndASatisfiableCheck) {
  // The check itself succeeds without the option; it is the access to values, models and iterators
  // that has to fail.
  msat_env off = make(false);
  ASSERT_EQ(msat_assert_formula(off, term(off, "(> x 0)")), 0);
  ASSERT_EQ(msat_solve(off), MSAT_SAT);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_model_value(off, term(off, "x"))));
  EXPECT_NE(error_of(off).find("model generation is not enabled"), std::string::npos)
      << error_of(off);
  EXPECT_TRUE(MSAT_ERROR_MODEL(msat_get_model(off)));
  EXPECT_TRUE(MSAT_ERROR_MODEL_ITERATOR(msat_create_model_iterator(off)));

  msat_env on = make();
  EXPECT_TRUE(MSAT_ERROR_MODEL(msat_get_model(on)));  // no check yet
  ASSERT_EQ(msat_assert_formula(on, term(on, "(and (> x 0) (< x 0))")), 0);
  ASSERT_EQ(msat_solve(on), MSAT_UNSAT);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_model_value(on, term(on, "x"))));
  EXPECT_NE(error_of(on).find("last check was not satisfiable"), std::string::npos) << error_of(on);
  EXPECT_TRUE(MSAT_ERROR_MODEL(msat_get_model(on)));

  // Null handles must give an error result, and has_next gives 0, so a loop over a null iterator
  // ends at once.
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_model_eval(msat_model{nullptr}, term(on, "x"))));
  EXPECT_TRUE(MSAT_ERROR_MODEL_ITERATOR(msat_model_create_iterator(msat_model{nullptr})));
  EXPECT_EQ(msat_model_iterator_has_next(msat_model_iterator{nullptr}), 0);
}

TEST_F(ModelsEnv, ModelEvalRefusesTermsOfAnotherContext) {
  // make declares an x in both environments, so the foreign term has a familiar name and must be
  // refused for its context, not looked up by name.
  msat_env e = make(), other = make();
  ASSERT_EQ(msat_assert_formula(e, term(e, "(> x 0)")), 0);
  ASSERT_EQ(msat_solve(e), MSAT_SAT);
  msat_model m = msat_get_model(e);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_model_eval(m, term(other, "x"))));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_model_eval(m, msat_term{nullptr})));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_get_model_value(e, term(other, "x"))));
  msat_destroy_model(m);
}

}  // namespace
