#include "core/bounded_run.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace msat_engine {

namespace {

// How often the calling thread looks at the test and the clock.
constexpr auto poll_period = std::chrono::milliseconds(3);

// Spins up to about 100 microseconds for flag; answers whether it came up.
bool spin_for(const std::atomic<bool> &flag) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  for (unsigned i = 0;; ++i) {
    if (flag.load(std::memory_order_acquire)) return true;
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

// Z3 keeps a context interrupted until a solver check begins: until then its simplifier and
// tactics fail at once with "canceled" (a stopped simplification made every later one
// fail). An empty check ends that.
void clear_interrupt(Z3_context z) {
  Z3Ref<Z3_solver> s(z, Z3_mk_simple_solver(z));
  if (s) Z3_solver_check(z, s);
  Z3_set_error(z, Z3_OK);
}

// The stop flag of the StopWatcher whose job the thread runs, if any.
thread_local const std::atomic<bool> *watched_stop = nullptr;

}  // namespace

StopWatcher::~StopWatcher() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_.store(true);
  }
  cv_.notify_all();
  pthread_join(thread_, nullptr);
}

void *StopWatcher::worker_main(void *self) {
  auto *w = static_cast<StopWatcher *>(self);
  for (;;) {
    if (!spin_for(w->has_job_) && !w->quit_.load()) {
      std::unique_lock<std::mutex> lock(w->mu_);
      w->cv_.wait(lock, [w] { return w->has_job_.load() || w->quit_.load(); });
    }
    if (w->quit_.load()) return nullptr;
    w->has_job_.store(false);
    {
      // The work belongs to the caller's public call: it may use what that call entered,
      // and lets go of what it enters itself when it is done.
      current_call.token = w->caller_;
      ApiScope scope(w->api_);
      watched_stop = &w->stop_asked_;
      try {
        (*w->job_)();
      } catch (...) {
        w->error_ = std::current_exception();
      }
      watched_stop = nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(w->mu_);
      w->job_done_.store(true, std::memory_order_release);
    }
    w->cv_.notify_all();
  }
}

void StopWatcher::start_worker() {
  // Deep formulas make Z3 recurse deeply: the worker reserves a helper's stack, or less
  // where the system refuses that much.
  if (!deep::start_big_stack_thread(&StopWatcher::worker_main, this, false, &thread_, true))
    throw EngineError{"cannot start a thread for a long operation"};
  started_ = true;
}

StopWatcher::Ended StopWatcher::run(std::size_t levels, std::chrono::milliseconds limit,
                                    const std::function<void()> &work) {
  msat_termination_test test = env_.solving.stop_test;
  void *data = env_.solving.stop_data;
  const bool timed = limit.count() > 0;
  if (test == nullptr && !timed) {
    with_deep_stack(levels, [&] { work(); });
    return Ended::by_itself;
  }
  // The worker's stack is as large as a helper's: the same depths fit on it.
  if (levels > deep::max_levels) throw EngineError{deep::too_deep_message()};
  if (test != nullptr && test(data) != 0) return Ended::asked;
  if (!started_) start_worker();

  job_ = &work;
  caller_ = current_call.me();
  api_ = current_call.api;
  error_ = nullptr;
  job_done_.store(false);
  stop_asked_.store(false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    has_job_.store(true, std::memory_order_release);
  }
  cv_.notify_all();

  const auto end = std::chrono::steady_clock::now() + limit;
  Ended how = Ended::by_itself;
  if (!spin_for(job_done_)) {
    std::unique_lock<std::mutex> lock(mu_);
    while (!cv_.wait_for(lock, poll_period, [this] { return job_done_.load(); })) {
      lock.unlock();
      if (how == Ended::by_itself) {
        if (test != nullptr && test(data) != 0)
          how = Ended::asked;
        else if (timed && std::chrono::steady_clock::now() >= end)
          how = Ended::timed_out;
      }
      // An interrupt that lands between two Z3 calls of the work is lost, so it is sent
      // again until the work gives up.
      if (how != Ended::by_itself) {
        stop_asked_.store(true, std::memory_order_release);
        Z3_interrupt(env_.z());
      }
      lock.lock();
    }
  }
  // Work that watches the same clock may give up on its own just before the poll sees the
  // limit pass: it failed because the time ran out.
  if (how == Ended::by_itself && error_ && timed && std::chrono::steady_clock::now() >= end)
    how = Ended::timed_out;
  if (how != Ended::by_itself) {
    clear_interrupt(env_.z());
    error_ = nullptr;
    return how;
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return Ended::by_itself;
}

void run_bounded(Env &env, const char *what, std::chrono::milliseconds limit, std::size_t levels,
                 const std::function<void()> &work) {
  StopWatcher watcher(env);
  switch (watcher.run(levels, limit, work)) {
    case StopWatcher::Ended::by_itself:
      return;
    case StopWatcher::Ended::asked:
      throw EngineError{std::string(what) + ": " + interrupted_message};
    case StopWatcher::Ended::timed_out:
      throw EngineError{std::string(what) + ": interrupted: the time limit of " +
                        std::to_string(limit.count()) + " ms ran out"};
  }
}

namespace {

// What the caller waits for after asking Z3 to stop before it leaves the work behind: Z3
// often gives up within it, and work that ended needs no thread to watch it.
constexpr auto grace = std::chrono::milliseconds(20);
// How often works left behind are interrupted again: an interrupt that comes while the work
// is between two Z3 steps is lost.
constexpr auto reinterrupt_period = std::chrono::milliseconds(20);

// Whether the work this thread of its own runs (see run_work) met Z3 running out of memory.
thread_local bool work_met_memory_out = false;

// Failures are read where they matter, but running out of memory also fails the call that met
// it: the work's own call, or the caller still waiting for a work on a thread of its own (a
// work left behind has no call to fail).
void note_z3_error(Z3_context, Z3_error_code code) {
  if (code != Z3_MEMOUT_FAIL) return;
  if (current_call.api != nullptr)
    note_memory_out();
  else
    work_met_memory_out = true;
}

// Shared by the caller, the thread that runs the work and (once left behind) the reaper;
// freed by whichever lets go last. work is released before own (members go in reverse).
struct OwnRun {
  std::shared_ptr<OwnContext> own;
  std::function<void()> work;
  std::exception_ptr error;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool left = false;        // handed to the reaper
  bool abandoned = false;   // left running uninterrupted (see run_uninterrupted)
  bool memory_out = false;  // Z3 ran out of memory in the work (see note_z3_error)
};

// How many works run_uninterrupted abandoned that still run. Never freed, like LeftBehind.
struct Abandoned {
  std::mutex mu;
  std::size_t running = 0;
};

Abandoned &abandoned_works() {
  static Abandoned *const all = new Abandoned;
  return *all;
}

// The works left behind, and the thread that interrupts them until they return. Made once
// and never freed: threads still inside Z3 while the process exits use it, so no exit-time
// destructor may take it away.
struct LeftBehind {
  std::mutex mu;
  std::condition_variable cv;                 // a work was left, or one of them ended
  std::vector<std::shared_ptr<OwnRun>> runs;  // left behind, not yet seen to end
  bool reaper_started = false;
};

LeftBehind &left_behind() {
  static LeftBehind *const all = new LeftBehind;
  return *all;
}

bool is_done(OwnRun &run) {
  std::lock_guard<std::mutex> lock(run.mu);
  return run.done;
}

// A work left behind can have grown its thread's heap by a gigabyte (a floating-point
// elimination does in seconds); the allocator keeps that after the work frees it.
// One trim at a time: the C library sets its allocator up on the first trim where nothing
// allocated through it before (under the address sanitizer, which allocates for itself), and
// that set-up is not safe against a second trim at once. Works released together crashed
// there, reading the bins while the first trim was still filling them in.
void give_memory_back() {
  static std::mutex *const one_at_a_time = new std::mutex;
  std::lock_guard<std::mutex> lock(*one_at_a_time);
  malloc_trim(0);
}

void *reaper_main(void *) {
  LeftBehind &all = left_behind();
  std::vector<std::shared_ptr<OwnRun>> runs, finished;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(all.mu);
      all.cv.wait(lock, [&] { return !all.runs.empty(); });
      runs = all.runs;
    }
    for (const auto &run : runs)
      if (!is_done(*run)) Z3_interrupt(run->own->z());
    {
      std::lock_guard<std::mutex> lock(all.mu);
      for (auto it = all.runs.begin(); it != all.runs.end();) {
        if (is_done(**it)) {
          finished.push_back(std::move(*it));
          it = all.runs.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Frees the contexts of finished works (unless their threads still hold them), outside
    // the lock: a context can take a while to go.
    runs.clear();
    if (!finished.empty()) {
      finished.clear();
      give_memory_back();
      all.cv.notify_all();
    }
    std::this_thread::sleep_for(reinterrupt_period);
  }
}

// Starts a detached thread with a helper's stack; answers whether it started.
bool start_detached(void *(*main)(void *), void *arg) {
  return deep::start_big_stack_thread(main, arg, true);
}

// Hands run to the reaper.
void leave_behind(const std::shared_ptr<OwnRun> &run) {
  {
    std::lock_guard<std::mutex> lock(run->mu);
    run->left = true;
  }
  LeftBehind &all = left_behind();
  std::lock_guard<std::mutex> lock(all.mu);
  // Without a reaper the work is still interrupted once; it only may run longer.
  if (!all.reaper_started) all.reaper_started = start_detached(&reaper_main, nullptr);
  all.runs.push_back(run);
  all.cv.notify_all();
}

// Waits while max_left_behind works are left running; answers false when the test asks to
// stop meanwhile.
bool wait_for_room(const std::function<bool()> &asked_to_stop) {
  LeftBehind &all = left_behind();
  std::unique_lock<std::mutex> lock(all.mu);
  while (all.runs.size() >= max_left_behind) {
    all.cv.wait_for(lock, poll_period);
    if (all.runs.size() < max_left_behind) break;
    lock.unlock();
    const bool asked = asked_to_stop();
    lock.lock();
    if (asked) return false;
  }
  return true;
}

// A thread that ran a work waits a while for the next one: a fresh thread's stack and heap
// are fresh pages, and faulting them in cost a small floating-point check about 2 ms, more
// than half of the check. The idle ones are listed here (made once and never freed, like
// the works left behind: a waiting thread still uses it while the process exits).
struct Spare {
  std::mutex mu;
  std::condition_variable cv;
  std::shared_ptr<OwnRun> run;  // handed over by run_own
};
struct Spares {
  std::mutex mu;
  std::vector<Spare *> idle;
};
constexpr std::size_t max_spares = 4;
constexpr auto spare_linger = std::chrono::seconds(2);

Spares &spares() {
  static Spares *const all = new Spares;
  return *all;
}

// Gives run to an idle thread; answers whether there was one.
bool hand_to_spare(const std::shared_ptr<OwnRun> &run) {
  Spares &all = spares();
  std::lock_guard<std::mutex> lock(all.mu);
  if (all.idle.empty()) return false;
  Spare *spare = all.idle.back();
  all.idle.pop_back();
  {
    // Set while all.mu is held: a spare whose wait runs out meanwhile finds itself taken
    // and its work already there.
    std::lock_guard<std::mutex> hold(spare->mu);
    spare->run = run;
  }
  spare->cv.notify_one();
  return true;
}

// The next work of a thread that finished one, or null when none came in time (or enough
// threads wait already): the thread then ends.
std::shared_ptr<OwnRun> next_work(Spare &me) {
  Spares &all = spares();
  {
    std::lock_guard<std::mutex> lock(all.mu);
    if (all.idle.size() >= max_spares) return nullptr;
    all.idle.push_back(&me);
  }
  std::unique_lock<std::mutex> lock(me.mu);
  if (!me.cv.wait_for(lock, spare_linger, [&] { return me.run != nullptr; })) {
    lock.unlock();
    {
      std::lock_guard<std::mutex> listed(all.mu);
      auto it = std::find(all.idle.begin(), all.idle.end(), &me);
      if (it != all.idle.end()) {
        all.idle.erase(it);
        return nullptr;
      }
    }
    lock.lock();  // taken just as the wait ran out
  }
  me.cv.wait(lock, [&] { return me.run != nullptr; });
  return std::move(me.run);
}

void run_work(std::shared_ptr<OwnRun> run) {
  std::exception_ptr error;
  work_met_memory_out = false;
  try {
    run->work();
  } catch (...) {
    error = std::current_exception();
  }
  bool left = false, abandoned = false;
  {
    std::lock_guard<std::mutex> lock(run->mu);
    run->error = error;
    run->memory_out = std::exchange(work_met_memory_out, false);
    run->done = true;
    left = run->left;
    abandoned = run->abandoned;
  }
  run->cv.notify_all();
  run.reset();
  if (abandoned) {
    // Counted down once this thread let go of the work (and so of its context, unless the
    // caller still holds that).
    Abandoned &all = abandoned_works();
    std::lock_guard<std::mutex> lock(all.mu);
    --all.running;
  }
  if (left || abandoned) give_memory_back();
}

void *own_run_main(void *p) {
  std::shared_ptr<OwnRun> run = std::move(*static_cast<std::shared_ptr<OwnRun> *>(p));
  delete static_cast<std::shared_ptr<OwnRun> *>(p);
  Spare me;
  while (run) {
    run_work(std::move(run));
    run = next_work(me);
  }
  return nullptr;
}

}  // namespace

OwnContext::OwnContext(bool unsat_cores, bool proofs) {
  z_ = new_z3_context(proofs, unsat_cores);
  Z3_set_error_handler(z_, note_z3_error);
}

OwnContext::~OwnContext() { Z3_del_context(z_); }

std::size_t left_behind_count() {
  LeftBehind &all = left_behind();
  std::lock_guard<std::mutex> lock(all.mu);
  return all.runs.size();
}

namespace {

// Hands run to a spare thread or to a new one.
void start_run(const std::shared_ptr<OwnRun> &run) {
  if (hand_to_spare(run)) return;
  auto *handed = new std::shared_ptr<OwnRun>(run);
  if (!start_detached(&own_run_main, handed)) {
    delete handed;
    throw EngineError{"cannot start a thread for a long operation"};
  }
}

// run_on_own_context's work once it is known to run apart: asked_to_stop is called only on
// the calling thread.
bool run_own(std::size_t levels, const std::shared_ptr<OwnContext> &own, std::function<void()> work,
             const std::function<bool()> &asked_to_stop) {
  if (levels > deep::max_levels) throw EngineError{deep::too_deep_message()};
  if (asked_to_stop()) return false;

  auto run = std::make_shared<OwnRun>();
  run->own = own;
  run->work = std::move(work);
  if (!wait_for_room(asked_to_stop)) return false;
  start_run(run);

  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(run->mu);
  std::optional<Clock::time_point> asked;
  while (!run->cv.wait_for(lock, poll_period, [&] { return run->done; })) {
    lock.unlock();
    if (!asked && asked_to_stop()) asked = Clock::now();
    if (asked) {
      // The context is the work's own: interrupting it from here is what Z3 allows.
      Z3_interrupt(own->z());
      if (Clock::now() - *asked >= grace) {
        leave_behind(run);
        return false;
      }
    }
    lock.lock();
  }
  lock.unlock();
  if (asked) return false;
  if (run->memory_out) note_memory_out();
  if (run->error) std::rethrow_exception(run->error);
  return true;
}

}  // namespace

bool run_on_own_context(Env &env, std::size_t levels, const std::shared_ptr<OwnContext> &own,
                        std::function<void()> work) {
  msat_termination_test test = env.solving.stop_test;
  void *data = env.solving.stop_data;
  if (test == nullptr) {
    with_deep_stack(levels, [&] { work(); });
    return true;
  }
  return run_own(levels, own, std::move(work), [test, data] { return test(data) != 0; });
}

bool under_stop_watcher() { return watched_stop != nullptr; }

bool stop_was_asked() {
  return watched_stop != nullptr && watched_stop->load(std::memory_order_acquire);
}

namespace {

// Whether the work of a caller watched through stop (null: none) is to be given up.
bool stop_or_passed(const std::atomic<bool> *stop, const Deadline &d) {
  return (stop != nullptr && stop->load(std::memory_order_acquire)) || d.passed();
}

}  // namespace

bool run_watched_on_own_context(std::size_t levels, const std::shared_ptr<OwnContext> &own,
                                std::function<void()> work) {
  return run_watched_on_own_context(levels, own, std::move(work), Deadline());
}

bool run_watched_on_own_context(std::size_t levels, const std::shared_ptr<OwnContext> &own,
                                std::function<void()> work, const Deadline &d) {
  const std::atomic<bool> *stop = watched_stop;
  if (stop == nullptr && !d.bounded()) {
    with_deep_stack(levels, [&] { work(); });
    return true;
  }
  return run_own(levels, own, std::move(work), [stop, d] { return stop_or_passed(stop, d); });
}

Uninterrupted run_uninterrupted(std::size_t levels, const std::shared_ptr<OwnContext> &own,
                                std::function<void()> work, const Deadline &d) {
  if (levels > deep::max_levels) throw EngineError{deep::too_deep_message()};
  const std::atomic<bool> *stop = watched_stop;
  auto asked_to_stop = [stop, &d] { return stop_or_passed(stop, d); };
  if (asked_to_stop()) return Uninterrupted::abandoned;
  {
    Abandoned &all = abandoned_works();
    std::lock_guard<std::mutex> lock(all.mu);
    if (all.running >= max_abandoned) return Uninterrupted::no_room;
  }
  auto run = std::make_shared<OwnRun>();
  run->own = own;
  run->work = std::move(work);
  start_run(run);
  std::unique_lock<std::mutex> lock(run->mu);
  while (!run->cv.wait_for(lock, poll_period, [&] { return run->done; })) {
    lock.unlock();
    if (asked_to_stop()) {
      // Counted before the work can see itself abandoned: it counts itself down when done.
      Abandoned &all = abandoned_works();
      std::lock_guard<std::mutex> counted(all.mu);
      std::lock_guard<std::mutex> marked(run->mu);
      if (!run->done) {
        run->abandoned = true;
        ++all.running;
        return Uninterrupted::abandoned;
      }
    }
    lock.lock();
  }
  lock.unlock();
  if (run->memory_out) note_memory_out();
  if (run->error) std::rethrow_exception(run->error);
  return Uninterrupted::finished;
}

std::size_t abandoned_count() {
  Abandoned &all = abandoned_works();
  std::lock_guard<std::mutex> lock(all.mu);
  return all.running;
}

struct BoundedCall::Entry {
  Z3_context z;
  Deadline::Clock::time_point end;
  bool interrupted = false;  // set under CallClock::mu
};

namespace {

// How often a call whose deadline passed is interrupted again: an interrupt that comes just
// before Z3 begins the call is lost.
constexpr auto call_reinterrupt_period = std::chrono::milliseconds(10);

// The calls being held to a deadline, and the thread that interrupts them. Made once and
// never freed: a call left behind may still unlist itself while the process exits.
struct CallClock {
  std::mutex mu;
  std::condition_variable cv;  // a call was listed
  std::vector<BoundedCall::Entry *> calls;
  bool started = false;
};

CallClock &call_clock() {
  static CallClock *const clock = new CallClock;
  return *clock;
}

// Interrupts under the list's lock, so that an entry is never touched after its call has
// unlisted it. Z3_interrupt takes only Z3's own locks, which no listed call holds while
// it waits for this one.
void call_clock_main() {
  CallClock &clock = call_clock();
  std::unique_lock<std::mutex> lock(clock.mu);
  for (;;) {
    const auto now = Deadline::Clock::now();
    std::optional<Deadline::Clock::time_point> next;
    for (BoundedCall::Entry *e : clock.calls) {
      Deadline::Clock::time_point wake = e->end;
      if (now >= e->end) {
        Z3_interrupt(e->z);
        e->interrupted = true;
        wake = now + call_reinterrupt_period;
      }
      if (!next || wake < *next) next = wake;
    }
    if (next)
      clock.cv.wait_until(lock, *next);
    else
      clock.cv.wait(lock);
  }
}

}  // namespace

BoundedCall::BoundedCall(Z3_context z, const Deadline &d) {
  if (!d.bounded()) return;
  entry_ = std::make_unique<Entry>(Entry{z, d.end()});
  CallClock &clock = call_clock();
  {
    std::lock_guard<std::mutex> lock(clock.mu);
    if (!clock.started) {
      try {
        std::thread(call_clock_main).detach();
      } catch (const std::system_error &) {
        throw EngineError{"cannot start a thread for a long operation"};
      }
      clock.started = true;
    }
    clock.calls.push_back(entry_.get());
  }
  clock.cv.notify_all();
}

BoundedCall::~BoundedCall() {
  if (!entry_) return;
  bool was_interrupted = false;
  {
    CallClock &clock = call_clock();
    std::lock_guard<std::mutex> lock(clock.mu);
    clock.calls.erase(std::find(clock.calls.begin(), clock.calls.end(), entry_.get()));
    was_interrupted = entry_->interrupted;
  }
  // The last interrupt may have come after the call returned, and would fail the next step.
  if (was_interrupted) clear_interrupt(entry_->z);
}

bool BoundedCall::interrupted() const {
  if (!entry_) return false;
  std::lock_guard<std::mutex> lock(call_clock().mu);
  return entry_->interrupted;
}

Deadline Deadline::share(double fraction) const {
  if (!bounded_) return {};
  Deadline d;
  d.bounded_ = true;
  auto now = Clock::now();
  auto rest = end_ > now ? end_ - now : Clock::duration::zero();
  d.end_ = now + std::chrono::duration_cast<Clock::duration>(rest * fraction);
  return d;
}

unsigned Deadline::left_ms() const {
  if (!bounded_) return 0;
  auto now = Clock::now();
  if (now >= end_) return 1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now).count();
  return static_cast<unsigned>(std::clamp<long long>(ms, 1, 1LL << 30));
}

}  // namespace msat_engine
