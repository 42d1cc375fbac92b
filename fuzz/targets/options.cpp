// Option names and values, a name line then a value line, up to eight pairs, then an
// environment from them. Whatever the options, an environment that is made must solve a
// trivial problem, and answer a model value when model generation was asked for; a shared
// sibling made from the same configuration must come and go without harm.
#include "fuzz_common.h"

namespace {

struct settings {
  std::vector<std::pair<std::string, std::string>> pairs;
  bool models = false;  // model_generation was accepted as "true" last
};

settings read_settings(fz::reader &in) {
  settings s;
  for (int i = 0; i < 8; ++i) {
    std::string name = in.line(), value = in.line();
    if (name.empty() && value.empty()) break;
    s.pairs.emplace_back(std::move(name), std::move(value));
  }
  return s;
}

void solve_trivially(msat_env env, bool models) {
  msat_decl d = msat_declare_function(env, "x", msat_get_integer_type(env));
  if (MSAT_ERROR_DECL(d)) fz::fail("declaring x failed in an environment from fuzzed options");
  msat_term x = msat_make_constant(env, d);
  msat_term f = msat_make_leq(env, msat_make_number(env, "0"), x);
  if (MSAT_ERROR_TERM(f) || msat_assert_formula(env, f) != 0) fz::fail("asserting 0 <= x failed");
  if (msat_solve(env) != MSAT_SAT) fz::fail("0 <= x is not satisfiable under fuzzed options");
  if (models && MSAT_ERROR_TERM(msat_get_model_value(env, x)))
    fz::fail("no model value although model_generation is true");
}

}  // namespace

namespace {

int one_input(const std::uint8_t *data, std::size_t size) {
  fz::reader in(data, size);
  settings s = read_settings(in);
#ifndef QB_FUZZ_JNI
  msat_config cfg = msat_create_config();
  if (MSAT_ERROR_CONFIG(cfg)) fz::fail("msat_create_config failed");
  for (auto &[name, value] : s.pairs) {
    // Lines are C strings here: a NUL ends them.
    name = name.substr(0, name.find('\0'));
    value = value.substr(0, value.find('\0'));
    if (msat_set_option(cfg, name.c_str(), value.c_str()) == 0 && name == "model_generation")
      s.models = value == "true";
  }
  msat_env env = msat_create_env(cfg);
  if (!MSAT_ERROR_ENV(env)) {
    msat_env sibling = msat_create_shared_env(cfg, env);
    solve_trivially(env, s.models);
    if (!MSAT_ERROR_ENV(sibling)) msat_destroy_env(sibling);
    msat_destroy_env(env);
  }
  msat_destroy_config(cfg);
#else
  sj::VM vm;
  int before = fz::begin_call(vm);
  jlong cfg = FZ_EXPORT(msat_1create_1config)(vm.env(), vm.api_class());
  fz::settle_call(vm, before, cfg != 0, "msat_create_config");
  for (const auto &[name, value] : s.pairs) {
    before = fz::begin_call(vm);
    jint status =
        FZ_EXPORT(msat_1set_1option)(vm.env(), vm.api_class(), cfg, vm.str(fz::as_java_utf8(name)),
                                     vm.str(fz::as_java_utf8(value)));
    // The status comes back as it is; no exception for a refused option.
    fz::settle_call(vm, before, true, "msat_set_option");
    if (status == 0 && name == "model_generation") s.models = value == "true";
  }
  before = fz::begin_call(vm);
  jlong env = FZ_EXPORT(msat_1create_1env)(vm.env(), vm.api_class(), cfg);
  if (fz::settle_call(vm, before, env != 0, "msat_create_env")) {
    msat_env e;
    e.repr = reinterpret_cast<void *>(env);
    solve_trivially(e, s.models);
    before = fz::begin_call(vm);
    FZ_EXPORT(msat_1destroy_1env)(vm.env(), vm.api_class(), env);
    fz::settle_call(vm, before, true, "msat_destroy_env");
  }
  before = fz::begin_call(vm);
  FZ_EXPORT(msat_1destroy_1config)(vm.env(), vm.api_class(), cfg);
  fz::settle_call(vm, before, true, "msat_destroy_config");
#endif
  return 0;
}

}  // namespace

FZ_ENTRY(one_input)
