// Configurations, options and environments.
#include <cerrno>
#include <cstdlib>

#include "engine.h"

namespace msat_engine {
namespace {

enum class option_kind { boolean, unsigned32 };

// The options the engine can honour. Anything else is refused rather than silently
// ignored, so a caller never believes a setting took effect when it did not.
const std::map<std::string, option_kind> &known_options() {
  static const std::map<std::string, option_kind> known = {
      {"model_generation", option_kind::boolean},
      {"unsat_core_generation", option_kind::boolean},
      {"interpolation", option_kind::boolean},
      {"proof_generation", option_kind::boolean},
      {"random_seed", option_kind::unsigned32},
  };
  return known;
}

// Checks every stored value; throws engine_error naming the first one that cannot apply.
void validate(const std::map<std::string, std::string> &options) {
  for (const auto &[name, value] : options) {
    auto kind = known_options().at(name);
    if (kind == option_kind::boolean) {
      if (value != "true" && value != "false")
        throw engine_error{"option " + name + ": \"" + value + "\" is not true or false"};
    } else {
      bool ok = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      if (ok) {
        errno = 0;
        unsigned long long v = std::strtoull(value.c_str(), nullptr, 10);
        ok = errno == 0 && v <= 0xffffffffULL;
      }
      if (!ok)
        throw engine_error{"option " + name + ": \"" + value +
                           "\" is not a decimal number from 0 to 4294967295"};
    }
  }
}

bool flag(const std::map<std::string, std::string> &options, const char *name) {
  auto it = options.find(name);
  return it != options.end() && it->second == "true";
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_config msat_create_config(void) {
  MSAT_PROBE0(msat_config);
  return guarded<msat_config>(nullptr, [&] { return msat_config{new Config}; });
}

MSAT_API void msat_destroy_config(msat_config cfg) {
  MSAT_PROBE(void, cfg);
  delete config_of(cfg);
}

MSAT_API int msat_set_option(msat_config cfg, const char *option, const char *value) {
  MSAT_PROBE(int, cfg, option, value);
  return guarded<int>(nullptr, [&] {
    Config *c = config_of(cfg);
    if (c == nullptr || option == nullptr || value == nullptr) return 1;
    if (known_options().count(option) == 0) return 1;
    c->options[option] = value;
    return 0;
  });
}

MSAT_API msat_env msat_create_env(msat_config cfg) {
  MSAT_PROBE(msat_env, cfg);
  return guarded<msat_env>(nullptr, [&] {
    Config *c = config_of(cfg);
    if (c == nullptr) throw engine_error{"msat_create_env: null configuration"};
    validate(c->options);
    auto env = std::make_unique<Env>();
    env->ctx = make_context(flag(c->options, "proof_generation"),
                            flag(c->options, "unsat_core_generation"));
    env->options = c->options;
    return msat_env{env.release()};
  });
}

MSAT_API msat_env msat_create_shared_env(msat_config cfg, msat_env sibling) {
  MSAT_PROBE(msat_env, cfg, sibling);
  return guarded<msat_env>(nullptr, [&] {
    Config *c = config_of(cfg);
    Env *s = env_of(sibling);
    if (c == nullptr) throw engine_error{"msat_create_shared_env: null configuration"};
    if (s == nullptr) throw engine_error{"msat_create_shared_env: null sibling environment"};
    validate(c->options);
    // Proofs are a property of the Z3 context, which the siblings share.
    if (flag(c->options, "proof_generation") && !s->ctx->proof_generation)
      throw engine_error{
          "msat_create_shared_env: proof_generation needs a sibling made with proofs"};
    auto env = std::make_unique<Env>();
    env->ctx = s->ctx;
    env->options = c->options;
    return msat_env{env.release()};
  });
}

MSAT_API void msat_destroy_env(msat_env e) {
  MSAT_PROBE(void, e);
  delete env_of(e);
}

}  // extern "C"
