// Configurations, options and environments.
#include <cerrno>
#include <cstdlib>

#include "core/engine.h"

namespace msat_engine {
namespace {

enum class OptionKind { boolean, unsigned32 };

// The options the engine can honour. Anything else is refused rather than silently
// ignored, so a caller never believes a setting took effect when it did not.
const std::map<std::string, OptionKind> &known_options() {
  static const std::map<std::string, OptionKind> known = {
      {"model_generation", OptionKind::boolean},
      {"unsat_core_generation", OptionKind::boolean},
      {"interpolation", OptionKind::boolean},
      {"proof_generation", OptionKind::boolean},
      {"random_seed", OptionKind::unsigned32},
      {"interpolation_timeout", OptionKind::unsigned32},  // milliseconds
  };
  return known;
}

// The switch a Boolean option's value sets, or nothing for a value it cannot take. MathSAT
// users write switches as true/false or as 1/0; unsat_core_generation is a mode there (0 off,
// 1 to 3 the ways of computing a core), and every mode the engine can serve is simply on.
std::optional<bool> switch_value(const std::string &name, const std::string &value) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  if (name == "unsat_core_generation" && (value == "2" || value == "3")) return true;
  return std::nullopt;
}

// An option's value as the rest of the engine reads it (switches spelled true or false);
// throws EngineError naming the value when the option cannot take it.
std::string normalised(const std::string &name, const std::string &value) {
  if (known_options().at(name) == OptionKind::boolean) {
    auto on = switch_value(name, value);
    if (!on)
      throw EngineError{
          "option " + name + ": \"" + value + "\" is not " +
          (name == "unsat_core_generation" ? "true, false or 0 to 3" : "true, false, 1 or 0")};
    return *on ? "true" : "false";
  }
  bool ok = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (ok) {
    errno = 0;
    unsigned long long v = std::strtoull(value.c_str(), nullptr, 10);
    ok = errno == 0 && v <= 0xffffffffULL;
  }
  if (!ok)
    throw EngineError{"option " + name + ": \"" + value +
                      "\" is not a decimal number from 0 to 4294967295"};
  return value;
}

// Every stored value was checked by msat_set_option; checked again here so that an
// environment never starts from a value it cannot apply.
std::map<std::string, std::string> validate(const std::map<std::string, std::string> &options) {
  std::map<std::string, std::string> out;
  for (const auto &[name, value] : options) out[name] = normalised(name, value);
  return out;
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
  return guarded<msat_config>(nullptr, [&] {
    return publish<msat_config>(std::make_unique<Config>(), ObjectKind::config);
  });
}

MSAT_API void msat_destroy_config(msat_config cfg) {
  MSAT_PROBE(void, cfg);
  guarded<void>(nullptr, [&] {
    destroy_object<Config>(cfg.repr, ObjectKind::config, "msat_destroy_config");
  });
}

MSAT_API int msat_set_option(msat_config cfg, const char *option, const char *value) {
  MSAT_PROBE(int, cfg, option, value);
  return guarded<int>(nullptr, [&] {
    Config *c = config_of(cfg);
    if (c == nullptr || option == nullptr || value == nullptr) return 1;
    if (known_options().count(option) == 0) return 1;
    // A bad value is refused here, where the caller looks at the status, and leaves the
    // configuration as it was.
    try {
      c->options[option] = normalised(option, value);
    } catch (const EngineError &) {
      return 1;
    }
    return 0;
  });
}

MSAT_API msat_env msat_create_env(msat_config cfg) {
  MSAT_PROBE(msat_env, cfg);
  return guarded<msat_env>(nullptr, [&] {
    Config &cfg_ = require_object<Config>(cfg.repr, ObjectKind::config, "msat_create_env");
    Config *c = &cfg_;
    auto options = validate(c->options);
    auto env = std::make_unique<Env>();
    env->ctx =
        make_context(flag(options, "proof_generation"), flag(options, "unsat_core_generation"));
    env->options = std::move(options);
    return publish<msat_env>(std::move(env), ObjectKind::env);
  });
}

MSAT_API msat_env msat_create_shared_env(msat_config cfg, msat_env sibling) {
  MSAT_PROBE(msat_env, cfg, sibling);
  return guarded<msat_env>(nullptr, [&] {
    Config *c = &require_object<Config>(cfg.repr, ObjectKind::config, "msat_create_shared_env");
    if (sibling.repr == nullptr)
      throw EngineError{"msat_create_shared_env: null sibling environment"};
    Env *s = &require_env(sibling, "msat_create_shared_env: sibling");
    auto options = validate(c->options);
    // Proofs are a property of the Z3 context, which the siblings share.
    if (flag(options, "proof_generation") && !s->ctx->proof_generation)
      throw EngineError{
          "msat_create_shared_env: proof_generation needs a sibling made with proofs"};
    auto env = std::make_unique<Env>();
    env->ctx = s->ctx;
    env->options = std::move(options);
    return publish<msat_env>(std::move(env), ObjectKind::env);
  });
}

MSAT_API void msat_destroy_env(msat_env e) {
  MSAT_PROBE(void, e);
  guarded<void>(nullptr, [&] { destroy_object<Env>(e.repr, ObjectKind::env, "msat_destroy_env"); });
}

}  // extern "C"
