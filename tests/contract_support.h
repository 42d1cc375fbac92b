// What every contract test shares: the scripted JVM, the engine's probe, a few real MathSAT
// objects to pass as valid arguments, and the checks that hold after every export call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export_table.h"
#include "mathsat.h"
#include "mathsat_probe.h"
#include "scripted_jni.h"

namespace qbt {

// Real objects of one environment, made once for the whole run through MathSAT's C API.
struct World {
  msat_config cfg{};
  msat_env env{};
  msat_type int_type{}, bool_type{}, bv8_type{};
  msat_decl f2{};           // (Int Int) Int, for the arity checks
  msat_term x{}, y{}, b{};  // Int, Int, Bool constants
  std::string failed;       // the first of them MathSAT did not make, "" when all were made
};
const World &world();

// An argument of this kind that passes every check of an export: real handles of the world,
// short strings and arrays, callbacks that do nothing.
jvalue plain_arg(sj::VM &vm, const World &world, Kind kind);

jlong ptr_bits(const void *repr);
template <class H>
jlong bits(H h) {
  return ptr_bits(h.repr);
}
template <class H>
H handle(jlong v) {
  return H{reinterpret_cast<void *>(static_cast<std::uintptr_t>(v))};
}
std::string hex(std::uint64_t v);  // as the probe writes a handle or pointer

// The probe's record of one run.
struct Probe {
  std::vector<msat_probe::event> all;
  std::vector<msat_probe::event> named(const std::string &fn) const;
  std::size_t count(const std::string &fn) const { return named(fn).size(); }
  std::vector<std::string> allocs() const;  // pointers handed out, in order
  std::vector<std::string> frees() const;   // msat_free arguments, in order
  std::string text() const;                 // every event, for failure messages
};
Probe probe();

class ContractTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The arguments that pass every check of the export: real handles, short strings and
  // arrays, callbacks that do nothing.
  std::vector<jvalue> valid_args(const Export &e);
  jvalue valid_arg(const Export &e, std::size_t position);
  // Calls the export; false (with a failure recorded) when libquiltbind.so lacks it.
  bool call(const Export &e, const std::vector<jvalue> &args, Result *out);
  // After the call: the JNI rules held and everything taken from the JVM was given back.
  void expect_clean(const std::string &context);
  // Exactly one exception was raised, it is pending, of this class and text.
  void expect_exception(const std::string &cls, const std::string &message,
                        const std::string &context);
  void expect_no_exception(const std::string &context);
  void expect_failure_value(const Export &e, const Result &r, const std::string &context);
  std::string trace() const;  // JNI log and probe events, for failure messages

  sj::VM vm;
  const World *w = nullptr;
};

}  // namespace qbt
