// What most engine tests share: a fresh environment of a default configuration per test, and
// the engine's texts turned into strings.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

}  // namespace engine_test
