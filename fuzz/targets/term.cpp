// Arbitrary bytes as a single term over a few declared symbols. A term that reads must
// print both ways; a Boolean one also as a whole script that reads back.
#include "fuzz_common.h"

namespace {

// Declares a fixed set of integer, rational, Boolean and 8-bit symbols, then parses the input as
// one term that may use them. The declarations must come before parsing, since they are made in
// the environment the parser looks names up in. An accepted term must print; the direct build also
// sends Boolean terms through a whole-script round trip, while the bridge build checks the printed
// term as a Java string.
void declare_symbols(msat_env env) {
  msat_type int_t = msat_get_integer_type(env), real_t = msat_get_rational_type(env),
            bool_t = msat_get_bool_type(env), bv8 = msat_get_bv_type(env, 8);
  const std::pair<const char *, msat_type> symbols[] = {{"x", int_t},  {"y", int_t},  {"r", real_t},
                                                        {"p", bool_t}, {"q", bool_t}, {"a", bv8},
                                                        {"b", bv8}};
  for (const auto &[name, type] : symbols)
    if (MSAT_ERROR_DECL(msat_declare_function(env, name, type)))
      fz::fail("declaring a symbol failed", name);
}

}  // namespace

namespace {

int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  fz::environment e;
  declare_symbols(e.env);
#ifndef QB_FUZZ_JNI
  const std::string text = in.rest_c();
  msat_term t = msat_from_string(e.env, text.c_str());
  if (MSAT_ERROR_TERM(t)) {
    fz::require_error_text(e.env, "msat_from_string");
    return 0;
  }
  fz::term_text(t);
  // The text is discarded: the call matters because take_text aborts when printing fails.
  fz::take_text(msat_to_smtlib2_term(e.env, t), e.env, "msat_to_smtlib2_term");
  // A script asserts formulas, so a term such as x + y has no whole-script form to test and stops
  // here.
  if (fz::is_bool(e.env, t)) {
    const std::string printed = fz::take_text(msat_to_smtlib2(e.env, t), e.env, "msat_to_smtlib2");
    // declare_symbols is not called on this environment, so the printed script has to declare each
    // symbol it uses, such as x in x <= y.
    fz::environment again;
    if (MSAT_ERROR_TERM(msat_from_smtlib2(again.env, printed.c_str())))
      fz::fail("a term printed as a script does not read back",
               text + "\n--- printed ---\n" + printed);
  }
#else
  sj::VM vm;
  const jlong env = reinterpret_cast<jlong>(e.env.repr);
  int before = fz::begin_call(vm);
  jlong t = FZ_EXPORT(msat_1from_1string)(vm.env(), vm.api_class(), env,
                                          vm.str(fz::as_java_utf8(in.rest())));
  if (!fz::settle_call(vm, before, t != 0, "msat_from_string")) return 0;
  before = fz::begin_call(vm);
  jstring printed = FZ_EXPORT(msat_1to_1smtlib2_1term)(vm.env(), vm.api_class(), env, t);
  fz::settle_call(vm, before, printed != nullptr, "msat_to_smtlib2_term");
  fz::java_text(vm, printed, "msat_to_smtlib2_term");
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
