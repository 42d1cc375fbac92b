// Long transformations (interpolation, quantifier elimination, simplification) under the
// environment's termination test and an optional wall-clock limit.
//
// The work runs on a worker thread with a deep stack while the calling thread calls the
// test every few milliseconds (the test may call into a virtual machine bound to the
// calling thread, so it never runs elsewhere) and watches the clock; when either asks to
// stop, Z3 is interrupted until the work returns, and the caller gets an engine_error that
// says it was interrupted.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine.h"

namespace msat_engine {

// Runs work under env's termination test and, when limit is positive, a wall-clock limit.
// Without either the work runs on the calling thread. Throws engine_error "what: interrupted
// by the termination callback" or "what: interrupted: the time limit of N ms ran out" when
// stopped; an exception of the work itself is handed back as it was thrown.
void run_bounded(Env &env, const char *what, std::chrono::milliseconds limit, std::size_t levels,
                 const std::function<void()> &work);

// A point in time that work checks itself against, so that a part of it can give up early
// and leave time to the next (a budget that never ends when made without a limit).
class Deadline {
 public:
  using clock = std::chrono::steady_clock;
  Deadline() = default;
  explicit Deadline(std::chrono::milliseconds limit) : end_(clock::now() + limit), bounded_(true) {}
  // A deadline that ends at the given share of what is left of this one.
  Deadline share(double fraction) const;
  bool passed() const { return bounded_ && clock::now() >= end_; }
  // Milliseconds left (at least 1), or 0 for a deadline that never ends.
  unsigned left_ms() const;

 private:
  clock::time_point end_{};
  bool bounded_ = false;
};

}  // namespace msat_engine
