// What most engine tests share: a fresh environment of a default configuration per test, and
// the engine's texts turned into strings.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "mathsat.h"

namespace engine_test {

// A text the engine handed to the caller, as a string; the text goes back to the engine.
inline std::string take(char *text) {
  std::string s = text != nullptr ? text : "<null>";
  msat_free(text);
  return s;
}

inline std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m != nullptr ? m : "<null>";
}

// A fresh environment of a configuration with the given options set (name, value).
inline msat_env env_with(std::initializer_list<std::pair<const char *, const char *>> options) {
  msat_config cfg = msat_create_config();
  for (const auto &[name, value] : options) EXPECT_EQ(msat_set_option(cfg, name, value), 0) << name;
  msat_env env = msat_create_env(cfg);
  msat_destroy_config(cfg);
  EXPECT_FALSE(MSAT_ERROR_ENV(env));
  return env;
}

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg = msat_create_config();
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
  }
  void TearDown() override {
    msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
  std::string error() const { return error_of(env); }
  msat_config cfg{};
  msat_env env{};
};

// An environment with a sort and a few constants of every theory.
class TheoryTest : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    b = msat_get_bool_type(env);
    i = msat_get_integer_type(env);
    r = msat_get_rational_type(env);
    bv8 = msat_get_bv_type(env, 8);
    f32 = msat_get_fp_type(env, 8, 23);
    p = constant("p", b);
    x = constant("x", i);
    y = constant("y", i);
    u = constant("u", r);
    a = constant("a", bv8);
    f = constant("f", f32);
    rne = msat_make_fp_roundingmode_nearest_even(env);
  }
  msat_term constant(const char *name, msat_type t) {
    msat_decl d = msat_declare_function(env, name, t);
    EXPECT_FALSE(MSAT_ERROR_DECL(d)) << name << ": " << error();
    return msat_make_constant(env, d);
  }
  msat_type b{}, i{}, r{}, bv8{}, f32{};
  msat_term p{}, x{}, y{}, u{}, a{}, f{}, rne{};
};

}  // namespace engine_test
