// Configurations, environments, errors, versions, declarations and term structure.
#include <gtest/gtest.h>
#include <z3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "engine_fixture.h"
#include "mathsat.h"

namespace {

using engine_test::take;

// Copies the text into a std::string, so the checks below compare characters and not pointers.
// Call it straight after the failing call: a later failure on the same environment replaces the
// text.
std::string last_error(msat_env e) { return engine_test::error_of(e); }

// The tests take `env` and `cfg` from the base fixture. A test that destroys `env` has to store a
// live environment there again, as SharedEnvironmentSharesSymbolsButNotErrors does.
class CoreEnv : public engine_test::EnvTest {
 protected:
  // Parses the text in `env`; symbols in it must have been declared there first. The check is an
  // EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
  // parse the error term is therefore returned and the test runs on with it.
  msat_term term(const char *text) {
    msat_term t = msat_from_string(env, text);
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << text << ": " << last_error(env);
    return t;
  }
};

struct OptionCase {
  const char *name;
  const char *value;
  bool accepted;  // msat_set_option answers 0; a refused value is not stored
};

// Each row gets a configuration of its own, so no row depends on what an earlier one stored. The
// rows for random_seed mark the 32-bit unsigned limit: 4294967295 is 2^32 - 1 and is taken,
// 4294967296 is refused. The row "01" shows that a mode has to be written exactly: it has the
// numeric value 1 but is refused.
TEST(CoreOptions, SetOptionAndCreateEnvTable) {
  const OptionCase cases[] = {
      {"model_generation", "true", true},
      {"model_generation", "false", true},
      {"model_generation", "maybe", false},
      {"unsat_core_generation", "true", true},
      {"interpolation", "true", true},
      {"proof_generation", "true", true},
      // Switches also take 1 and 0; unsat_core_generation takes its modes 0 to 3 as well.
      {"proof_generation", "1", true},
      {"model_generation", "0", true},
      {"interpolation", "1", true},
      {"model_generation", "2", false},
      {"model_generation", "yes", false},
      {"unsat_core_generation", "0", true},
      {"unsat_core_generation", "1", true},
      {"unsat_core_generation", "3", true},
      {"unsat_core_generation", "4", false},
      {"unsat_core_generation", "-1", false},
      {"unsat_core_generation", "01", false},
      {"unsat_core_generation", "", false},
      {"random_seed", "42", true},
      {"random_seed", "4294967295", true},
      {"random_seed", "4294967296", false},
      {"random_seed", "-1", false},
      {"random_seed", "", false},
      {"random_seed", "12abc", false},
      // Unknown names are refused as well.
      {"no_such_option", "true", false},
      {"", "true", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    msat_config cfg = msat_create_config();
    ASSERT_FALSE(MSAT_ERROR_CONFIG(cfg));
    int status = msat_set_option(cfg, c.name, c.value);
    if (c.accepted)
      EXPECT_EQ(status, 0);
    else
      EXPECT_NE(status, 0);
    // Whatever was refused left nothing behind that could spoil the environment.
    msat_env env = msat_create_env(cfg);
    EXPECT_FALSE(MSAT_ERROR_ENV(env));
    if (!MSAT_ERROR_ENV(env)) msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
}

// A switch written as a number must have the effect of the word: the features behind it
// answer as they do for true and false.
TEST(CoreOptions, NumericSwitchesTurnTheFeaturesOnAndOff) {
  // `on` is the expected outcome of asking for the result behind the switch: true means that a
  // core or a model is handed out, false that the request fails.
  struct SwitchCase {
    const char *name;
    const char *value;
    bool on;
  };
  const SwitchCase cases[] = {
      {"unsat_core_generation", "1", true},  {"unsat_core_generation", "2", true},
      {"unsat_core_generation", "0", false}, {"unsat_core_generation", "true", true},
      {"model_generation", "1", true},       {"model_generation", "0", false},
      {"model_generation", "false", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    msat_config cfg = msat_create_config();
    ASSERT_EQ(msat_set_option(cfg, c.name, c.value), 0);
    msat_env env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env)) << c.value;
    // Picks the formula, the expected answer and the request together, because a core exists only
    // for an unsatisfiable problem and a model only for a satisfiable one.
    bool cores = std::string(c.name) == "unsat_core_generation";
    // Both texts use only literals, so the fresh environment needs no declarations. (and (= 1 2)
    // true) is false and gives MSAT_UNSAT; (= 1 1) is true and gives MSAT_SAT.
    msat_term t = msat_from_string(env, cores ? "(and (= 1 2) true)" : "(= 1 1)");
    ASSERT_FALSE(MSAT_ERROR_TERM(t)) << last_error(env);
    ASSERT_EQ(msat_assert_formula(env, t), 0) << last_error(env);
    ASSERT_EQ(msat_solve(env), cores ? MSAT_UNSAT : MSAT_SAT);
    bool given;
    if (cores) {
      size_t n = 0;
      msat_term *core = msat_get_unsat_core(env, &n);
      // A null array is how a refused core shows. The array is released without a check because
      // msat_free accepts null, which NullArgumentsFailWithoutCrashing covers.
      given = core != nullptr;
      msat_free(core);
    } else {
      msat_model m = msat_get_model(env);
      given = !MSAT_ERROR_MODEL(m);
      if (given) msat_destroy_model(m);
    }
    EXPECT_EQ(given, c.on) << last_error(env);
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
}

// A later value replaces an earlier one; a refused value keeps the one before it.
TEST(CoreOptions, LaterValueReplacesEarlierOneUnlessRefused) {
  // With "false" the second call is accepted and models are off; with "maybe" it is refused and
  // the earlier "true" stands. `refused` is thus also the expected answer to whether a model can
  // be had.
  for (const char *second : {"false", "maybe"}) {
    SCOPED_TRACE(second);
    msat_config cfg = msat_create_config();
    ASSERT_EQ(msat_set_option(cfg, "model_generation", "true"), 0);
    bool refused = std::string(second) == "maybe";
    EXPECT_EQ(msat_set_option(cfg, "model_generation", second) != 0, refused);
    msat_env env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
    // Nothing was asserted, so the problem is trivially satisfiable and getting a model depends on
    // the option alone.
    ASSERT_EQ(msat_solve(env), MSAT_SAT);
    msat_model m = msat_get_model(env);
    EXPECT_EQ(!MSAT_ERROR_MODEL(m), refused);
    if (!MSAT_ERROR_MODEL(m)) msat_destroy_model(m);
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
}

// Where a call takes several arguments, the others are valid, so the null one is the only possible
// reason for the failure. The destroy calls and msat_free return nothing to check; for them it is
// enough that the test gets past the call.
TEST(CoreOptions, NullArgumentsFailWithoutCrashing) {
  msat_config cfg = msat_create_config();
  EXPECT_NE(msat_set_option(msat_config{nullptr}, "model_generation", "true"), 0);
  EXPECT_NE(msat_set_option(cfg, nullptr, "true"), 0);
  EXPECT_NE(msat_set_option(cfg, "model_generation", nullptr), 0);
  EXPECT_TRUE(MSAT_ERROR_ENV(msat_create_env(msat_config{nullptr})));
  EXPECT_TRUE(MSAT_ERROR_ENV(msat_create_shared_env(cfg, msat_env{nullptr})));
  // A null environment has no text to offer, even though calls have just failed on this thread.
  // Callers must be ready for a null pointer here, not an empty string.
  EXPECT_EQ(msat_last_error_message(msat_env{nullptr}), nullptr);
  msat_destroy_env(msat_env{nullptr});
  msat_destroy_config(msat_config{nullptr});
  msat_free(nullptr);
  msat_destroy_config(cfg);
}

// The expected Z3 version is read from the linked library at run time, so the test needs no change
// when Z3 is upgraded. Only the first three numbers are compared; the revision is left out.
TEST(CoreVersion, TextsNameTheEngineAndZ3) {
  unsigned major = 0, minor = 0, build = 0, revision = 0;
  Z3_get_version(&major, &minor, &build, &revision);
  std::string z3 =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
  std::string version = take(msat_get_version());
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means that
  // the text starts with this prefix.
  EXPECT_EQ(version.rfind("MathSAT5 version ", 0), 0u) << version;
  EXPECT_NE(version.find("Z3 " + z3), std::string::npos) << version;
  // The project's version, the one the jar and its pom carry.
  EXPECT_NE(version.find("(quiltbind " QUILTBIND_VERSION " engine"), std::string::npos) << version;
  const char *id = msat_get_version_id();
  ASSERT_NE(id, nullptr);
  EXPECT_NE(std::string(id), "");
  // Compares the two pointers, not the characters: a second call must return the same address, so
  // the caller must not free it.
  EXPECT_EQ(msat_get_version_id(), id);  // the library's own, stable text
}

// A fresh environment has an empty text. The second failure, a bit-vector of width 0, must replace
// the text of the first, so the message describes the latest fault.
TEST_F(CoreEnv, LastErrorIsEmptyThenNamesTheFault) {
  EXPECT_EQ(last_error(env), "");
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "nowhere")));
  EXPECT_NE(last_error(env).find("nowhere"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_bv_type(env, 0)));
  EXPECT_NE(last_error(env).find("width"), std::string::npos) << last_error(env);
}

// Equal `repr` pointers mean the very same underlying object, a stronger check than equal names.
// `x` is declared on one side and `y` on the other, so sharing is checked in both directions.
TEST_F(CoreEnv, SharedEnvironmentSharesSymbolsButNotErrors) {
  msat_env sib = msat_create_shared_env(cfg, env);
  ASSERT_FALSE(MSAT_ERROR_ENV(sib));
  msat_decl x = msat_declare_function(env, "x", msat_get_integer_type(env));
  ASSERT_FALSE(MSAT_ERROR_DECL(x));
  EXPECT_EQ(msat_find_decl(sib, "x").repr, x.repr);
  msat_decl y = msat_declare_function(sib, "y", msat_get_bool_type(sib));
  EXPECT_EQ(msat_find_decl(env, "y").repr, y.repr);
  // The same text means the same term in both.
  msat_term in_sib = msat_from_string(sib, "(and y (> x 2))");
  ASSERT_FALSE(MSAT_ERROR_TERM(in_sib)) << last_error(sib);
  EXPECT_EQ(in_sib.repr, term("(and y (> x 2))").repr);

  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(sib, "zzz")));
  EXPECT_NE(last_error(sib).find("zzz"), std::string::npos);
  // The failed lookup went through `sib`, so only that environment may carry a text. This holds
  // only as long as the calls made on `env` before it succeed.
  EXPECT_EQ(last_error(env), "");

  // The context stays while any sibling does.
  msat_destroy_env(env);
  // Puts a live environment back into the fixture's member. It is created from `cfg` alone and
  // shares nothing with `sib`, so the checks that follow can succeed only through the context that
  // `sib` has kept alive.
  env = msat_create_env(cfg);
  char *repr = msat_term_repr(in_sib);
  EXPECT_EQ(take(repr), "(and y (> x 2))");
  EXPECT_EQ(msat_find_decl(sib, "x").repr, x.repr);
  msat_destroy_env(sib);
}

// Proof support has to be there in the environment being shared: asking for it on top of `base`,
// created without it, fails, while the same configuration works on top of `with_proofs`.
TEST(CoreSharedEnv, ProofsNeedASiblingWithProofs) {
  msat_config plain = msat_create_config();
  msat_config proofs = msat_create_config();
  ASSERT_EQ(msat_set_option(proofs, "proof_generation", "true"), 0);
  msat_env base = msat_create_env(plain);
  EXPECT_TRUE(MSAT_ERROR_ENV(msat_create_shared_env(proofs, base)));
  msat_env with_proofs = msat_create_env(proofs);
  msat_env sib = msat_create_shared_env(proofs, with_proofs);
  EXPECT_FALSE(MSAT_ERROR_ENV(sib));
  msat_config bad = msat_create_config();
  EXPECT_NE(msat_set_option(bad, "random_seed", "x"), 0);
  msat_destroy_env(sib);
  msat_destroy_env(with_proofs);
  msat_destroy_env(base);
  msat_destroy_config(bad);
  msat_destroy_config(proofs);
  msat_destroy_config(plain);
}

// `foreign` is an integer type, but of another context. msat_is_integer_type therefore must answer
// neither 1 nor 0 but -1, its failure value, which callers have to tell apart from a plain no.
TEST_F(CoreEnv, ObjectsOfAnUnrelatedEnvironmentAreRefused) {
  msat_env other = msat_create_env(cfg);
  msat_type foreign = msat_get_integer_type(other);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "x", foreign)));
  EXPECT_NE(last_error(env).find("unrelated"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_array_type(env, foreign, msat_get_bool_type(env))));
  EXPECT_EQ(msat_is_integer_type(env, foreign), -1);
  msat_destroy_env(other);
}

// Builds one function and one constant and reads back their parts. A constant is a declaration of
// arity 0 whose return type is its own type. Declaring a name again with the same type hands back
// the existing declaration; with another type it fails.
TEST_F(CoreEnv, DeclarationsRoundTripThroughFindDecl) {
  msat_type i = msat_get_integer_type(env), b = msat_get_bool_type(env),
            r = msat_get_rational_type(env);
  msat_type params[] = {i, b};
  msat_type ft = msat_get_function_type(env, params, 2, r);
  msat_decl f = msat_declare_function(env, "f", ft);
  ASSERT_FALSE(MSAT_ERROR_DECL(f)) << last_error(env);
  msat_decl c = msat_declare_function(env, "c", i);
  ASSERT_FALSE(MSAT_ERROR_DECL(c));

  EXPECT_EQ(msat_find_decl(env, "f").repr, f.repr);
  EXPECT_EQ(msat_find_decl(env, "c").repr, c.repr);
  EXPECT_EQ(msat_declare_function(env, "f", ft).repr, f.repr);  // the same again
  EXPECT_EQ(msat_decl_get_arity(f), 2u);
  EXPECT_EQ(msat_decl_get_arity(c), 0u);
  EXPECT_EQ(msat_decl_get_arg_type(f, 0).repr, i.repr);
  EXPECT_EQ(msat_decl_get_arg_type(f, 1).repr, b.repr);
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_decl_get_arg_type(f, 2)));
  // The largest index catches a bounds check written with an addition: SIZE_MAX + 1 wraps round to
  // 0 and would slip through as a small index.
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_decl_get_arg_type(f, SIZE_MAX)));
  EXPECT_EQ(msat_decl_get_return_type(f).repr, r.repr);
  EXPECT_EQ(msat_decl_get_return_type(c).repr, i.repr);
  EXPECT_EQ(take(msat_decl_get_name(f)), "f");
  EXPECT_EQ(take(msat_decl_repr(f)), "f : (Int Bool) -> Real");
  EXPECT_EQ(take(msat_decl_repr(c)), "c : Int");
  EXPECT_NE(msat_decl_id(f), msat_decl_id(c));
  EXPECT_EQ(msat_decl_id(f), msat_decl_id(msat_find_decl(env, "f")));

  // The name is taken: another type is a clash that names both.
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "f", i)));
  std::string err = last_error(env);
  EXPECT_NE(err.find("\"f\""), std::string::npos) << err;
  EXPECT_NE(err.find("(Int Bool) -> Real"), std::string::npos) << err;
  // The refused declaration must not have disturbed the first one: the name still leads to the
  // same object.
  EXPECT_EQ(msat_find_decl(env, "f").repr, f.repr);

  // The declared function applies to arguments in text.
  msat_term app = term("(f c true)");
  EXPECT_EQ(msat_term_get_decl(app).repr, f.repr);
}

// Enough names to make the name table grow many times: every one is still found (in the
// API and in parsed text), a clash is still seen, and a name never declared stays unknown.
TEST_F(CoreEnv, ManyDeclarationsStayFoundByName) {
  // Names with an even number become Int and those with an odd one Bool. The checks after the
  // loops rely on this: v4998 is Int and v4999 is Bool.
  msat_type i = msat_get_integer_type(env), b = msat_get_bool_type(env);
  constexpr int count = 5000;
  std::vector<msat_decl> decls;
  for (int k = 0; k < count; ++k) {
    const std::string name = "v" + std::to_string(k);
    decls.push_back(msat_declare_function(env, name.c_str(), k % 2 ? b : i));
    ASSERT_FALSE(MSAT_ERROR_DECL(decls.back())) << name << ": " << last_error(env);
  }
  // This second pass starts only after the last name was added, so it also finds entries that were
  // stored while the table was still small. Declaring a name again must return the stored
  // declaration and not a new one.
  for (int k = 0; k < count; ++k) {
    const std::string name = "v" + std::to_string(k);
    ASSERT_EQ(msat_find_decl(env, name.c_str()).repr, decls[k].repr) << name;
    ASSERT_EQ(msat_declare_function(env, name.c_str(), k % 2 ? b : i).repr, decls[k].repr);
  }
  // 4998 is even, so the name is held as Int and asking for Bool is a clash. The names run from v0
  // to v4999, which makes v5000 the first one that was never declared.
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "v4998", b)));
  EXPECT_NE(last_error(env).find("already declared as Int"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "v5000")));
  msat_term parsed = term("(and v4999 (< v0 v4998))");
  EXPECT_EQ(take(msat_term_repr(parsed)), "(and v4999 (< v0 v4998))");
}

// Each refused declaration must leave nothing behind. `x` was refused for its null type, so
// looking it up afterwards has to report that there is no such name.
TEST_F(CoreEnv, DeclarationFailuresHaveClearTexts) {
  msat_type i = msat_get_integer_type(env);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "", i)));
  EXPECT_NE(last_error(env).find("empty name"), std::string::npos);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, nullptr, i)));
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "quiltbind.var.x", i)));
  EXPECT_NE(last_error(env).find("reserved"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_declare_function(env, "x", msat_type{nullptr})));
  EXPECT_NE(last_error(env).find("null type"), std::string::npos) << last_error(env);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "x")));
  EXPECT_NE(last_error(env).find("no declaration named \"x\""), std::string::npos);
  // The failure value for an arity is SIZE_MAX, since 0 is a genuine answer: that of a constant.
  EXPECT_EQ(msat_decl_get_arity(msat_decl{nullptr}), SIZE_MAX);
  EXPECT_EQ(msat_decl_get_name(msat_decl{nullptr}), nullptr);
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_decl_get_return_type(msat_decl{nullptr})));
}

// Takes (+ (g a 3) a) apart: argument 0 is (g a 3), argument 1 is a, and index 2 is past the end.
// Parts are compared by `repr` with separately parsed terms, which works because equal text in one
// environment gives the same term.
TEST_F(CoreEnv, TermStructureOfApplications) {
  // The result is not checked here; if a declaration failed, the parse in the next line would
  // report it.
  msat_from_smtlib2(env, "(declare-fun g (Int Int) Int)(declare-fun a () Int)");
  msat_term t = term("(+ (g a 3) a)");
  ASSERT_EQ(msat_term_arity(t), 2u);
  msat_term first = msat_term_get_arg(t, 0);
  EXPECT_EQ(first.repr, term("(g a 3)").repr);
  EXPECT_EQ(msat_term_get_arg(t, 1).repr, term("a").repr);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_term_get_arg(t, 2)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_term_get_arg(t, SIZE_MAX)));  // a Java -1
  EXPECT_EQ(msat_term_arity(first), 2u);
  EXPECT_EQ(msat_term_get_arg(first, 1).repr, term("3").repr);
  EXPECT_EQ(msat_term_arity(term("a")), 0u);
  EXPECT_EQ(msat_term_get_decl(first).repr, msat_find_decl(env, "g").repr);
  EXPECT_EQ(msat_term_get_type(t).repr, msat_get_integer_type(env).repr);
  EXPECT_EQ(msat_term_get_type(term("(> a 1)")).repr, msat_get_bool_type(env).repr);

  // Ids: equal for the same term, distinct for different ones.
  EXPECT_EQ(msat_term_id(t), msat_term_id(term("(+ (g a 3) a)")));
  EXPECT_NE(msat_term_id(t), msat_term_id(first));
  // The same function and the same arguments in another order make a different term, so the ids
  // must differ.
  EXPECT_NE(msat_term_id(first), msat_term_id(term("(g 3 a)")));
}

// The failure value follows the return type: SIZE_MAX for numbers, an error handle for terms,
// types and declarations, and a null pointer for text. None of these calls has an environment
// argument.
TEST_F(CoreEnv, TermFunctionsRefuseNullTerms) {
  EXPECT_EQ(msat_term_arity(msat_term{nullptr}), SIZE_MAX);
  EXPECT_EQ(msat_term_id(msat_term{nullptr}), SIZE_MAX);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_term_get_arg(msat_term{nullptr}, 0)));
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_term_get_type(msat_term{nullptr})));
  EXPECT_EQ(msat_term_repr(msat_term{nullptr}), nullptr);
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_term_get_decl(msat_term{nullptr})));
}

// A quantifier is read like an application with two arguments, the bound variable at index 0 and
// the body at index 1. The variable found inside the body must be the same term as argument 0, so
// that a caller can match or replace it.
TEST_F(CoreEnv, QuantifierHasVariableAndBody) {
  msat_from_smtlib2(env, "(declare-fun p (Int) Bool)");
  msat_term q = term("(forall ((v Int)) (p v))");
  // The head is the engine's forall, which only names the kind.
  msat_decl head = msat_term_get_decl(q);
  ASSERT_FALSE(MSAT_ERROR_DECL(head)) << last_error(env);
  EXPECT_EQ(msat_decl_get_tag(env, head), MSAT_TAG_FORALL);
  EXPECT_EQ(take(msat_decl_get_name(head)), "forall");
  ASSERT_EQ(msat_term_arity(q), 2u);
  msat_term var = msat_term_get_arg(q, 0), body = msat_term_get_arg(q, 1);
  ASSERT_FALSE(MSAT_ERROR_TERM(var));
  ASSERT_FALSE(MSAT_ERROR_TERM(body));
  EXPECT_EQ(msat_term_get_type(var).repr, msat_get_integer_type(env).repr);
  EXPECT_EQ(msat_term_get_decl(body).repr, msat_find_decl(env, "p").repr);
  EXPECT_EQ(msat_term_get_arg(body, 0).repr, var.repr);
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_term_get_arg(q, 2)));
}

// Text forms that must read back as the very term they print.
TEST_F(CoreEnv, TermReprReadsBackAsTheSameTerm) {
  // Declares the symbols that the texts below use; these have to exist before the first text is
  // parsed. The name with a space checks that the printer puts the bars back around it.
  ASSERT_FALSE(MSAT_ERROR_TERM(msat_from_smtlib2(
      env,
      "(declare-fun x () Int)(declare-fun r () Real)(declare-fun |odd name| () Bool)"
      "(declare-fun bv () (_ BitVec 8))(declare-fun arr () (Array Int Int))"
      "(declare-fun fp () (_ FloatingPoint 8 24))(declare-sort U 0)(declare-fun u () U)")))
      << last_error(env);
  const char *texts[] = {
      "(+ x (- 5))",
      "(- x)",
      "(* (/ 1 3) r)",
      "(< r (- 1.5))",
      "(and |odd name| (= u u))",
      "(and (and |odd name| (> x 0)) (or (< x 3) (or |odd name| (= x 7))))",
      "(bvadd bv #x0f)",
      "((_ extract 3 1) bv)",
      "(concat bv ((_ zero_extend 2) bv))",
      "(select (store arr x 7) 0)",
      "((as const (Array Int Int)) 3)",
      "(ite |odd name| x (div x 2))",
      "(fp.add roundNearestTiesToEven fp fp)",
      "(exists ((k Int)) (and (> k x) (< k 9)))",
      "(let ((s (+ x 1))) (and (> (* s s) 4) (< s 100)))",
      "(to_real x)",
  };
  // Compares terms and not strings: the printed form may differ from the input as long as it
  // parses to the same term.
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    msat_term t = term(text);
    std::string repr = take(msat_term_repr(t));
    msat_term back = msat_from_string(env, repr.c_str());
    EXPECT_EQ(back.repr, t.repr) << repr << " / " << last_error(env);
  }
}

// A quantifier's body has its variable free; its text names the variable, and reads back
// as the same body. The variable stays a variable, not a symbol of the environment.
TEST_F(CoreEnv, TextWithAFreeVariableReadsBack) {
  ASSERT_FALSE(
      MSAT_ERROR_TERM(msat_from_smtlib2(env, "(declare-fun x () Int)(declare-fun g (Real) Bool)")));
  // This variable comes from msat_make_variable and is not declared in the environment; the second
  // body gets its variable from a parsed quantifier. Both origins have to survive the round trip.
  msat_term v = msat_make_variable(env, "v", msat_get_integer_type(env));
  msat_term made = msat_make_leq(env, v, term("x"));
  msat_term parsed_q = term("(exists ((w Real)) (and (g w) (> w 1.5)))");
  msat_term parsed_body = msat_term_get_arg(parsed_q, 1);
  // Each body goes through two text forms, the bare term and the SMT-LIB script, and each must
  // give back the identical term.
  for (msat_term body : {made, parsed_body}) {
    ASSERT_FALSE(MSAT_ERROR_TERM(body)) << last_error(env);
    std::string repr = take(msat_term_repr(body));
    SCOPED_TRACE(repr);
    EXPECT_EQ(msat_from_string(env, repr.c_str()).repr, body.repr) << last_error(env);
    std::string script = take(msat_to_smtlib2(env, body));
    EXPECT_EQ(msat_from_smtlib2(env, script.c_str()).repr, body.repr) << last_error(env);
  }
  // These lookups come after the texts were read back, so they would also notice a reader that
  // turned the variables into declarations. DeclarationFailuresHaveClearTexts shows that users
  // cannot declare names with this prefix either.
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "quiltbind.var.v")));
  EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "quiltbind.var.w")));
  // Binding it again gives the quantifier back.
  EXPECT_EQ(msat_make_exists(env, msat_term_get_arg(parsed_q, 0), parsed_body).repr, parsed_q.repr);
}

// Each thread has its own configuration and environment, so no call may be refused here. Threads
// only record their result, and the checks run on the main thread after the joins.
TEST(CoreThreads, EnvironmentsWorkInParallel) {
  constexpr int threads = 16;
  // Elements are int because vector<bool> packs several flags into one unit, so threads writing
  // neighbouring flags would race. Separate int elements may be written at the same time.
  std::vector<int> ok(threads, 0);
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    // `k` is captured by value, since the loop changes it while the thread is already running.
    // `ok` can be a reference because it outlives the joined threads.
    pool.emplace_back([k, &ok] {
      msat_config cfg = msat_create_config();
      msat_env env = msat_create_env(cfg);
      bool good = !MSAT_ERROR_ENV(env);
      for (int round = 0; good && round < 20; ++round) {
        std::string name = "v" + std::to_string(k) + "_" + std::to_string(round);
        // The width runs from 8 in round 0 to 27 in round 19, so each round works with a
        // bit-vector type that is new to this environment.
        msat_decl d = msat_declare_function(env, name.c_str(), msat_get_bv_type(env, 8 + round));
        std::string text = "(bvadd " + name + " " + name + ")";
        msat_term t = msat_from_string(env, text.c_str());
        char *repr = msat_term_repr(t);
        // The order of the conditions matters: `repr` is tested for null before a string is built
        // from it. A false result also ends the loop through its condition.
        good = !MSAT_ERROR_DECL(d) && !MSAT_ERROR_TERM(t) && repr != nullptr &&
               std::string(repr) == text &&
               msat_term_get_decl(msat_term_get_arg(t, 0)).repr == d.repr;
        msat_free(repr);
      }
      msat_destroy_env(env);
      msat_destroy_config(cfg);
      ok[k] = good ? 1 : 0;
    });
  }
  for (auto &t : pool) t.join();
  for (int k = 0; k < threads; ++k) EXPECT_EQ(ok[k], 1) << "thread " << k;
}

}  // namespace

namespace handles {

// Wraps the same pointer in another handle type. The compiler would reject passing a term where a
// type is expected, so this is how the tests get a handle of the wrong kind to the engine's own
// checks.
template <class To, class From>
To as(From h) {
  return To{h.repr};
}

// Misuse of handles the engine handed out ends in MathSAT's failure value with a text that
// names the API function and the fault.
TEST_F(CoreEnv, MisusedHandlesFailWithAClearText) {
  msat_type i = msat_get_integer_type(env);
  msat_term x = msat_make_constant(env, msat_declare_function(env, "x", i));
  msat_term p = msat_make_constant(env, msat_declare_function(env, "p", msat_get_bool_type(env)));
  msat_env other = msat_create_env(cfg);
  msat_term q =
      msat_make_constant(other, msat_declare_function(other, "q", msat_get_bool_type(other)));
  // `fails` makes the wrong call and tells whether it returned its failure value; `text` is the
  // exact message expected afterwards. The lambdas hold references to the test's locals, so they
  // must run before it ends.
  struct Case {
    const char *what;
    std::function<bool()> fails;
    const char *text;
  };
  const Case cases[] = {
      {"a type given as a term",
       [&] { return MSAT_ERROR_TERM(msat_make_not(env, as<msat_term>(i))); },
       "msat_make_not: argument 1: a type was passed where a term is expected"},
      {"a term given as a type",
       [&] { return MSAT_ERROR_DECL(msat_declare_function(env, "y", as<msat_type>(x))); },
       "msat_declare_function: type: a term was passed where a type is expected"},
      {"a term given as the environment",
       [&] { return MSAT_ERROR_TERM(msat_make_true(as<msat_env>(x))); },
       "msat_make_true: a term was passed where an environment is expected"},
      {"a term of an unrelated environment",
       [&] { return MSAT_ERROR_TERM(msat_make_and(env, p, q)); },
       "msat_make_and: argument 2: the term belongs to an unrelated environment"},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(c.fails()) << c.what;
    // A call whose environment is no environment keeps its text for the thread.
    const char *text = msat_last_error_message(c.text == cases[2].text ? as<msat_env>(x) : env);
    EXPECT_STREQ(text, c.text) << c.what;
  }
  msat_destroy_env(other);
  // Handles of a destroyed environment: the term-only calls answer their failure values.
  EXPECT_EQ(msat_term_arity(q), static_cast<size_t>(-1));
  EXPECT_TRUE(MSAT_ERROR_TYPE(msat_term_get_type(q)));
  // msat_term_get_type takes no environment, and the one the term came from is gone. Its message
  // is still available through the dead handle, and it is that of the latest failure, not of the
  // arity call before it.
  EXPECT_STREQ(msat_last_error_message(other),
               "msat_term_get_type: the environment of the term was destroyed");
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_make_not(other, q)));
  EXPECT_STREQ(msat_last_error_message(other), "msat_make_not: the environment was destroyed");
}

// Destroying anything twice, or using it afterwards, is refused rather than freed again.
TEST(CoreHandles, DoubleDestroyAndUseAfterDestroyAreRefused) {
  msat_config cfg = msat_create_config();
  ASSERT_EQ(msat_set_option(cfg, "model_generation", "true"), 0);
  ASSERT_EQ(msat_set_option(cfg, "proof_generation", "true"), 0);
  msat_env env = msat_create_env(cfg);
  msat_term p = msat_make_constant(env, msat_declare_function(env, "p", msat_get_bool_type(env)));
  msat_assert_formula(env, p);
  ASSERT_EQ(msat_solve(env), MSAT_SAT);
  msat_model model = msat_get_model(env);
  msat_model_iterator iter = msat_model_create_iterator(model);
  ASSERT_FALSE(MSAT_ERROR_MODEL(model));
  msat_destroy_model_iterator(iter);
  msat_destroy_model(model);
  msat_assert_formula(env, msat_make_not(env, p));
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  msat_proof_manager pm = msat_get_proof_manager(env);
  msat_proof proof = msat_get_proof(pm);
  ASSERT_FALSE(MSAT_ERROR_PROOF(proof)) << msat_last_error_message(env);
  msat_destroy_proof_manager(pm);
  // Created only to be destroyed. Several calls in the table take no environment, and this dead
  // handle is what their messages are read through.
  msat_env gone = msat_create_env(cfg);
  msat_destroy_env(gone);

  struct Case {
    std::function<void()> misuse;
    const char *text;
  };
  msat_term v{}, t{};
  // Row order matters at the end: the configuration is destroyed once properly, then again, then
  // used to create an environment. `env` was made from it and is still alive, so an environment
  // does not need its configuration after creation.
  const Case cases[] = {
      {[&] { msat_destroy_model_iterator(iter); },
       "msat_destroy_model_iterator: the model iterator was destroyed"},
      {[&] { EXPECT_EQ(msat_model_iterator_next(iter, &t, &v), 1); },
       "msat_model_iterator_next: the model iterator was destroyed"},
      {[&] { msat_destroy_model(model); }, "msat_destroy_model: the model was destroyed"},
      {[&] { EXPECT_TRUE(MSAT_ERROR_TERM(msat_model_eval(model, p))); },
       "msat_model_eval: the model was destroyed"},
      {[&] { msat_destroy_proof_manager(pm); },
       "msat_destroy_proof_manager: the proof manager was destroyed"},
      {[&] { EXPECT_EQ(msat_proof_is_term(proof), -1); },
       "msat_proof_is_term: the proof manager of the proof was destroyed"},
      {[&] { msat_destroy_env(gone); }, "msat_destroy_env: the environment was destroyed"},
      {[&] { msat_destroy_config(cfg); }, nullptr},  // the first time: fine
      {[&] { msat_destroy_config(cfg); }, "msat_destroy_config: the configuration was destroyed"},
      {[&] { EXPECT_TRUE(MSAT_ERROR_ENV(msat_create_env(cfg))); },
       "msat_create_env: the configuration was destroyed"},
  };
  for (const Case &c : cases) {
    c.misuse();
    // A null text marks the row that is expected to succeed. Its message is not looked at, since
    // the text of an earlier row may still be there.
    if (c.text != nullptr) {
      EXPECT_STREQ(msat_last_error_message(gone), c.text);
    }
  }
  // Destroyed last so that the misuse rows run while the environment behind the model and the
  // proof still lives; the messages then name the destroyed object itself and not its environment.
  msat_destroy_env(env);
}

// One thread at a time inside a call on a context: a second thread is refused (shared
// environments share the context) while the first is inside; between calls an environment
// may move to another thread.
TEST(CoreThreads, ASecondThreadInsideACallIsRefused) {
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  msat_env sibling = msat_create_shared_env(cfg, env);
  msat_term p = msat_make_constant(env, msat_declare_function(env, "p", msat_get_bool_type(env)));
  // Carries the handles in and the results out. The callback is passed as a plain function pointer
  // and so cannot capture anything; it reaches all of this through its `user` pointer.
  struct Seen {
    msat_env env, sibling;
    msat_term p;
    bool refused_env = false, refused_sibling = false, arity_refused = false;
    std::string text;
  } seen{env, sibling, p, false, false, false, {}};
  // The all-SAT callback runs inside msat_all_sat, on its thread.
  auto callback = [](msat_term *, int, void *user) -> int {
    auto *s = static_cast<Seen *>(user);
    // The second thread is started and joined within the callback, so its calls fall inside
    // msat_all_sat on the first thread. They have to be refused at once: if they waited for the
    // context instead, the callback would wait for them and the test would hang.
    std::thread other([s] {
      s->refused_env = MSAT_ERROR_TERM(msat_make_not(s->env, s->p));
      // Read on the refused thread and copied into a string there, because the message belongs to
      // that thread. The main thread later sees an empty text for the same environment.
      s->text = msat_last_error_message(s->env);
      s->refused_sibling = MSAT_ERROR_TERM(msat_make_not(s->sibling, s->p));
      s->arity_refused = msat_term_arity(s->p) == static_cast<size_t>(-1);
    });
    other.join();
    return 0;
  };
  msat_term atoms[] = {p};
  // `p` is unconstrained, so both of its values would be models. The expected count is 1 because
  // the callback returns 0, which ends the enumeration after the first one.
  EXPECT_EQ(msat_all_sat(env, atoms, 1, callback, &seen), 1) << msat_last_error_message(env);
  EXPECT_TRUE(seen.refused_env);
  EXPECT_TRUE(seen.refused_sibling);
  EXPECT_TRUE(seen.arity_refused);
  EXPECT_NE(seen.text.find("msat_make_not: another thread is inside a call on this environment"),
            std::string::npos)
      << seen.text;
  // The refused call left the environment's own text alone.
  EXPECT_STREQ(msat_last_error_message(env), "");
  // Between calls, another thread may use the environment.
  bool made = false;
  std::thread([&] { made = !MSAT_ERROR_TERM(msat_make_not(env, p)); }).join();
  EXPECT_TRUE(made);
  msat_destroy_env(sibling);
  msat_destroy_env(env);
  msat_destroy_config(cfg);
}

// Threads entering one context as fast as they can, each staying inside a little: never two
// inside at once, whichever way the context lets them in (biased to one of them, its bias taken
// over, or no longer biased after it moved too often). A fresh context per round, so that the
// take-overs of a young context are raced again and again.
TEST(CoreThreads, EntryIsExclusiveUnderContention) {
  // Makes 60 * 4 * 300 = 72000 attempts in all. Each ends either as an entry or as a refusal, and
  // the sum at the end checks that none was lost.
  constexpr int rounds = 60, threads = 4, tries = 300;
  msat_config cfg = msat_create_config();
  long overlaps = 0, entries = 0, refusals = 0;
  for (int round = 0; round < rounds; ++round) {
    msat_env env = msat_create_env(cfg);
    // Goes past the public API to the context itself, so that entering can be tested without the
    // work of a real call. The reference is valid until msat_destroy_env, which runs after all
    // threads were joined.
    msat_engine::Context &c = *msat_engine::env_of(env)->ctx;
    std::atomic<int> inside{0}, ready{0};
    std::atomic<long> overlap{0}, entered{0}, refused{0};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
      pool.emplace_back([&, k] {
        // A simple starting gate: each thread reports in and then yields until all four are there,
        // so that they reach the fresh context at nearly the same moment.
        ready++;
        while (ready.load() < threads) std::this_thread::yield();
        for (int i = 0; i < tries; ++i) {
          // One scope per attempt. It closes at the end of the loop body or at `continue`, which
          // ends the entry before the next attempt.
          msat_engine::ApiScope scope("entry probe");
          try {
            msat_engine::enter(c);
            msat_engine::enter(c);  // entering again within the call changes nothing
          } catch (const msat_engine::EngineError &) {
            refused++;
            continue;
          }
          // fetch_add returns the count before the addition, so anything but 0 means that another
          // thread was inside already. The count is lowered again before the scope closes;
          // otherwise the next thread could enter legitimately and be reported as an overlap.
          if (inside.fetch_add(1) != 0) overlap++;
          // Inside for a while, now and then long enough to be preempted.
          if ((i + k) % 8 == 0) std::this_thread::yield();
          // Stays inside for up to 3000 checks and stops early if the count shows a second thread.
          // This widens the window in which a faulty entry would be noticed.
          for (int spin = 0; spin < 3000 && inside.load() == 1; ++spin) {
          }
          inside.fetch_sub(1);
          entered++;
        }
      });
    }
    for (auto &t : pool) t.join();
    overlaps += overlap;
    entries += entered;
    refusals += refused;
    // Once everyone is out, the context takes the next caller whatever state it is in.
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_make_true(env))) << "round " << round;
    msat_destroy_env(env);
  }
  msat_destroy_config(cfg);
  EXPECT_EQ(overlaps, 0);
  EXPECT_GT(entries, 0);
  // Without a single refusal the threads never met, and finding no overlap would prove nothing.
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(entries + refusals, long{rounds} * threads * tries);
}

// An environment handed from thread to thread between calls, far more often than a context
// stays biased: every call works, the error text is the caller's, and the calls left behind
// by one thread are seen by the next.
TEST(CoreThreads, HandingAnEnvironmentOnBetweenCallsIsNeverRefused) {
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  // Turns alternate between the two environments: even turns use `env`, odd ones `sibling`. With
  // three threads each one switches every time; thread 0 has turns 0, 3 and 6 and so uses `env`,
  // `sibling`, `env`.
  msat_env sibling = msat_create_shared_env(cfg, env);
  msat_term acc = msat_make_true(env);
  std::mutex m;
  std::condition_variable turn_changed;
  int turn = 0;
  constexpr int threads = 3, turns = 60;
  std::vector<std::string> failures;
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    pool.emplace_back([&, k] {
      for (;;) {
        // Held for the whole turn, so calls on the context never overlap and a refusal would be an
        // error. The same lock guards `acc`, `turn` and `failures`.
        std::unique_lock<std::mutex> lock(m);
        // The first condition lets waiting threads out once all 60 turns are done; without it
        // those whose number never comes up again would wait for ever.
        turn_changed.wait(lock, [&] { return turn >= turns || turn % threads == k; });
        if (turn >= turns) return;
        msat_env e = turn % 2 == 0 ? env : sibling;
        msat_term next = msat_make_not(e, acc);
        // The new term must have the previous thread's term as its argument, which shows that the
        // negations pile up unsimplified and that work done on one thread is visible on the next.
        if (MSAT_ERROR_TERM(next) || msat_term_get_arg(next, 0).repr != acc.repr)
          failures.push_back("turn " + std::to_string(turn) + ": " + last_error(e));
        // A failed call's text goes to the environment, for the thread that made it.
        const bool failed = MSAT_ERROR_TERM(msat_make_not(e, msat_term{nullptr}));
        if (!failed || last_error(e) != "msat_make_not: argument 1: null term")
          failures.push_back("turn " + std::to_string(turn) + ": text " + last_error(e));
        acc = next;
        ++turn;
        turn_changed.notify_all();
      }
    });
  }
  for (auto &t : pool) t.join();
  // front() is evaluated only if the check fails, because gtest reads the streamed message in the
  // failing branch alone. On an empty vector the call would be undefined.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(turn, turns);
  EXPECT_EQ(msat_term_arity(acc), 1u);
  msat_destroy_env(sibling);
  msat_destroy_env(env);
  msat_destroy_config(cfg);
}

// Four threads building terms in environments sharing one context: some calls are refused,
// none crashes. Exits 0 when terms were made.
[[noreturn]] void four_threads_building() {
  msat_config cfg = msat_create_config();
  msat_env base = msat_create_env(cfg);
  msat_term p =
      msat_make_constant(base, msat_declare_function(base, "p", msat_get_bool_type(base)));
  // One environment per thread, the base and three siblings. They share one context, so the
  // threads compete for it although no two use the same environment.
  std::vector<msat_env> envs{base};
  for (int k = 1; k < 4; ++k) envs.push_back(msat_create_shared_env(cfg, base));
  std::atomic<long> made{0};
  std::vector<std::thread> threads;
  for (msat_env env : envs) {
    threads.emplace_back([&made, env, p] {
      msat_term acc = p;
      for (int i = 0; i < 20000; ++i) {
        // Either call can be refused. If msat_make_not is, its error term makes msat_make_or fail
        // too. `acc` moves on only to a real term, so a refusal costs one step and the next
        // attempt starts from a valid term.
        msat_term next = msat_make_or(env, acc, msat_make_not(env, acc));
        if (!MSAT_ERROR_TERM(next)) {
          made++;
          acc = next;
        }
      }
    });
  }
  for (auto &t : threads) t.join();
  std::exit(made > 0 ? 0 : 2);
}

// In a process of its own: without the check this ends the process.
TEST(CoreThreadsDeathTest, FourThreadsOnOneContextNeverCrash) {
  // In this style gtest starts the test program afresh for the child instead of only forking,
  // which is the dependable way when threads are involved. The exit check demands a normal end
  // with status 0, so a child killed by a signal fails the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(four_threads_building(), ::testing::ExitedWithCode(0), "");
}

}  // namespace handles
