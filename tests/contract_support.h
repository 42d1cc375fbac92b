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

// The engine is written alongside the bridge: what it does not define yet is null here, and
// the tests that need it are skipped with its name instead of failing to link.
namespace msat_probe {
__attribute__((weak)) void enable(bool on);
__attribute__((weak)) void reset();
__attribute__((weak)) std::vector<event> events();
__attribute__((weak)) void fail_next(const std::string &fn, const char *error_text);
__attribute__((weak)) void answer_next(const std::string &fn, std::int64_t value);
__attribute__((weak)) void answer_text_next(const std::string &fn, const char *text);
__attribute__((weak)) void answer_array_next(const std::string &fn,
                                             std::vector<std::uint64_t> handles, bool null_array);
}  // namespace msat_probe

#define QBT_STRINGIZE(x) #x
#define QBT_WEAK(f) _Pragma(QBT_STRINGIZE(weak f))
QBT_WEAK(msat_create_config)
QBT_WEAK(msat_destroy_config)
QBT_WEAK(msat_create_env)
QBT_WEAK(msat_destroy_env)
QBT_WEAK(msat_last_error_message)
QBT_WEAK(msat_free)
QBT_WEAK(msat_get_bool_type)
QBT_WEAK(msat_get_integer_type)
QBT_WEAK(msat_get_bv_type)
QBT_WEAK(msat_get_fp_type)
QBT_WEAK(msat_get_array_type)
QBT_WEAK(msat_get_function_type)
QBT_WEAK(msat_get_enum_type)
QBT_WEAK(msat_is_enum_type)
QBT_WEAK(msat_declare_function)
QBT_WEAK(msat_make_constant)
QBT_WEAK(msat_make_true)
QBT_WEAK(msat_make_or)
QBT_WEAK(msat_term_repr)
QBT_WEAK(msat_term_id)
QBT_WEAK(msat_decl_get_arity)
QBT_WEAK(msat_from_smtlib2)
QBT_WEAK(msat_assert_formula)
QBT_WEAK(msat_solve)
QBT_WEAK(msat_get_model)
QBT_WEAK(msat_create_model_iterator)
QBT_WEAK(msat_destroy_model_iterator)
QBT_WEAK(msat_destroy_model)

#define QBT_REQUIRE_ENGINE(fn)                                                   \
  do {                                                                           \
    if (&fn == nullptr) GTEST_SKIP() << "the engine does not define " #fn " yet"; \
  } while (0)

namespace qbt {

// Real objects of one environment, made once for the whole run through MathSAT's C API.
struct World {
  msat_config cfg{};
  msat_env env{};
  msat_type int_type{}, bool_type{}, bv8_type{};
  msat_decl f2{};           // (Int Int) Int, for the arity checks
  msat_term x{}, y{}, b{};  // Int, Int, Bool constants
  std::string missing;      // the first engine function missing, "" when all were there
};
const World &world();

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
