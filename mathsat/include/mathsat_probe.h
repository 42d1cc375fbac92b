// The engine's probe, for tests: records MathSAT calls, the texts and arrays the engine hands
// out and every msat_free, and makes chosen calls answer what a test wants. Off until a test
// turns it on; while off it costs one relaxed load per call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msat_probe {

struct event {
  std::string name;               // a MathSAT function, "msat_free", or "<alloc>"
  std::vector<std::string> args;  // as text: handles and pointers in hex ("0x0" for null),
                                  // integers in decimal, texts in double quotes
};

__attribute__((visibility("default"))) void enable(bool on);
// Forgets every event and every armed answer.
__attribute__((visibility("default"))) void reset();
__attribute__((visibility("default"))) std::vector<event> events();

// The next call of fn answers its failure: a null handle, text or array (count 0), -1 for an
// integer; when fn takes an environment first, its last error text becomes error_text
// (nullptr: no text at all, so msat_last_error_message answers null).
__attribute__((visibility("default"))) void fail_next(const std::string &fn,
                                                      const char *error_text);
// The next call of fn answers value: an integer answer, a count, or a handle's bits.
__attribute__((visibility("default"))) void answer_next(const std::string &fn, std::int64_t value);
// The next call of fn answers this text (nullptr: a null text).
__attribute__((visibility("default"))) void answer_text_next(const std::string &fn,
                                                             const char *text);
// The next call of fn answers an array of these handles, or a null array.
__attribute__((visibility("default"))) void answer_array_next(const std::string &fn,
                                                              std::vector<std::uint64_t> handles,
                                                              bool null_array = false);

}  // namespace msat_probe
