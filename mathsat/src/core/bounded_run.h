// Long operations (checks, all-SAT, interpolation, quantifier elimination, simplification)
// under the environment's termination test and an optional wall-clock limit.
//
// The work runs on a worker thread with a deep stack while the calling thread calls the
// test every few milliseconds (the test may call into a virtual machine bound to the
// calling thread, so it never runs elsewhere) and watches the clock; when either asks to
// stop, Z3 is interrupted until the work returns. Work on the environment's own context must
// be waited for; work whose Z3 steps may not look at the interrupt for long runs on a Z3
// context of its own instead (run_on_own_context), which the caller can leave behind.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/engine.h"
#include "core/z3_ref.h"

namespace msat_engine {

inline constexpr const char *interrupted_message = "interrupted by the termination callback";

// One worker thread for the long operations of one public call, made on first use and
// kept for the calls after it (all-SAT runs one check after another on it). The worker acts
// for the caller's call: the contexts the caller entered are the worker's too.
class StopWatcher {
 public:
  enum class Ended { by_itself, asked, timed_out };

  explicit StopWatcher(Env &env) : env_(env) {}
  ~StopWatcher();
  StopWatcher(const StopWatcher &) = delete;
  StopWatcher &operator=(const StopWatcher &) = delete;

  // Runs work under env's termination test and, when limit is positive, a wall-clock
  // limit. Without either the work runs on the calling thread (on a helper when levels do
  // not fit there). Answers whether something asked it to stop (a test that asks before the
  // work begins keeps it from beginning); when nothing did, an exception of the work is
  // handed back as it was thrown.
  Ended run(std::size_t levels, std::chrono::milliseconds limit, const std::function<void()> &work);

 private:
  static void *worker_main(void *self);
  void start_worker();

  Env &env_;
  bool started_ = false;
  pthread_t thread_{};
  std::mutex mu_;
  std::condition_variable cv_;
  // Set under mu_ (so a blocked waiter cannot miss them), read also while spinning: a check
  // is often far shorter than a thread wake-up, so each side spins briefly first.
  std::atomic<bool> has_job_{false}, job_done_{false}, quit_{false};
  // Raised by the caller when the test or the clock asks the job to stop; the job's work on
  // contexts of its own looks at it (see run_watched_on_own_context).
  std::atomic<bool> stop_asked_{false};
  const std::function<void()> *job_ = nullptr;
  const void *caller_ = nullptr;
  const char *api_ = nullptr;
  std::exception_ptr error_;
};

// Runs work under env's termination test and, when limit is positive, a wall-clock limit
// (see StopWatcher::run). Throws EngineError "what: interrupted by the termination
// callback" or "what: interrupted: the time limit of N ms ran out" when stopped.
MSAT_ENGINE_VISIBLE void run_bounded(Env &env, const char *what, std::chrono::milliseconds limit,
                                     std::size_t levels, const std::function<void()> &work);

// A Z3 context of its own, for work that may be left behind when a stop request comes (see
// run_on_own_context). Everything made in it must belong to this object (members of a
// derived type are released before the context is deleted), so that a thread left behind
// touches nothing but it.
class MSAT_ENGINE_VISIBLE OwnContext {
 public:
  // unsat_cores, proofs: whether the context is made for checks whose unsat cores or
  // proofs are asked for.
  explicit OwnContext(bool unsat_cores = false, bool proofs = false);
  virtual ~OwnContext();
  OwnContext(const OwnContext &) = delete;
  OwnContext &operator=(const OwnContext &) = delete;
  Z3_context z() const { return z_; }

 private:
  Z3_context z_ = nullptr;
};

// Runs work, which uses own and nothing else (it must own or point into own whatever it
// touches), under env's termination test. Without a test it runs on the calling thread.
// With one it runs on a thread of its own: when the test asks, own is interrupted, and
// work that has not given up a short grace later is left behind (it keeps own alive, is
// interrupted again and again until it returns, and frees own when done) while the caller
// is answered at once. Answers whether the work finished without being asked to stop; an
// exception of finished work is handed back as thrown. While max_left_behind works are left
// running, a new work waits until one of them ends (answering a stop request meanwhile at
// once): what stopped works hold stays bounded (each can take a gigabyte), beyond the bound
// by at most the works of other threads that were running when the bound was reached.
MSAT_ENGINE_VISIBLE bool run_on_own_context(Env &env, std::size_t levels,
                                            const std::shared_ptr<OwnContext> &own,
                                            std::function<void()> work);
inline constexpr std::size_t max_left_behind = 4;

// Whether the calling thread runs the work of run_bounded (or of a StopWatcher) under a
// termination test or a time limit.
bool under_stop_watcher();
// Whether the termination test or the time limit of that run asked its work to stop: for
// steps that build terms for long without a Z3 call that would see the interrupt.
bool stop_was_asked();
// Like run_on_own_context, for work inside run_bounded's work: the termination test may
// only be called on the thread that called run_bounded, so the work is stopped when that
// thread sees the test (or the time limit) ask. Elsewhere work runs on the calling thread.
bool run_watched_on_own_context(std::size_t levels, const std::shared_ptr<OwnContext> &own,
                                std::function<void()> work);
// How many works are left running now (their callers were stopped and have left).
MSAT_ENGINE_VISIBLE std::size_t left_behind_count();

class Deadline;

// Like run_watched_on_own_context, with d as a limit too: the work runs apart whenever a
// stop watcher or a bounded d can ask it to stop, and is stopped (left behind) when either
// does; elsewhere it runs on the calling thread.
MSAT_ENGINE_VISIBLE bool run_watched_on_own_context(std::size_t levels,
                                                    const std::shared_ptr<OwnContext> &own,
                                                    std::function<void()> work, const Deadline &d);

// For Z3 steps that must never be interrupted part-way (Z3 4.8.12's older quantifier
// elimination crashes the process when stopped inside): runs work, which uses own and
// nothing else, on a thread of its own that nobody interrupts, while the calling thread
// waits until it is done, d passes or the stop watcher of the calling thread (if any) is
// asked to stop. Then the caller leaves at once and the work is abandoned: it runs on until
// it ends by itself and frees own. While max_abandoned works are abandoned and still
// running no new one starts (each may hold a thread and its memory for as long as Z3 takes,
// without end in the worst case).
enum class Uninterrupted { finished, abandoned, no_room };
MSAT_ENGINE_VISIBLE Uninterrupted run_uninterrupted(std::size_t levels,
                                                    const std::shared_ptr<OwnContext> &own,
                                                    std::function<void()> work, const Deadline &d);
inline constexpr std::size_t max_abandoned = 2;
// How many abandoned works still run.
MSAT_ENGINE_VISIBLE std::size_t abandoned_count();

// A point in time that work checks itself against, so that a part of it can give up early
// and leave time to the next (a budget that never ends when made without a limit).
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline() = default;
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit), bounded_(true) {}
  // A deadline that ends at the given share of what is left of this one.
  Deadline share(double fraction) const;
  bool passed() const { return bounded_ && Clock::now() >= end_; }
  // Milliseconds left (at least 1), or 0 for a deadline that never ends.
  unsigned left_ms() const;
  bool bounded() const { return bounded_; }
  Clock::time_point end() const { return end_; }

 private:
  Clock::time_point end_{};
  bool bounded_ = false;
};

// Holds one Z3 call on z (a solver check) to d: when d passes while the call runs, z is
// interrupted, again and again until the call returns, by a watcher thread of the engine.
// Z3's own `timeout` parameter is not used for this: Z3 4.8.12 hands its timer threads from
// call to call, and a check on one thread was seen to block for good taking one of them
// while a check that had been left behind ran on another. Make it right before the call and
// let it go right after; an interrupt that came after the call returned is cleared then.
// That clearing makes Z3 objects on z: take a reference to an object the call returned
// before letting go, or Z3 frees it (it holds a fresh result only as the last one made).
// A deadline that never ends watches nothing.
class MSAT_ENGINE_VISIBLE BoundedCall {
 public:
  BoundedCall(Z3_context z, const Deadline &d);
  ~BoundedCall();
  BoundedCall(const BoundedCall &) = delete;
  BoundedCall &operator=(const BoundedCall &) = delete;
  // Whether the deadline passed while the call ran (the call was interrupted).
  bool interrupted() const;

  struct Entry;

 private:
  std::unique_ptr<Entry> entry_;
};

}  // namespace msat_engine
