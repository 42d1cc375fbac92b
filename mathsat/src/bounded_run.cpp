#include "bounded_run.h"

#include <algorithm>
#include <memory>

#include "solving_internal.h"

namespace msat_engine {

namespace {

// How often the calling thread looks at the test and the clock.
constexpr auto poll_period = std::chrono::milliseconds(3);

// Deep formulas make Z3 recurse deeply: the worker reserves a helper's stack (only touched
// pages cost), or less where the system refuses that much.
constexpr std::size_t worker_stack_sizes[] = {deep::helper_stack, std::size_t{256} << 20, 0};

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
      api_scope scope(w->api_);
      try {
        (*w->job_)();
      } catch (...) {
        w->error_ = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(w->mu_);
      w->job_done_.store(true, std::memory_order_release);
    }
    w->cv_.notify_all();
  }
}

void StopWatcher::start_worker() {
  for (std::size_t size : worker_stack_sizes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) continue;
    bool ok = size == 0 || pthread_attr_setstacksize(&attr, size) == 0;
    if (ok) ok = pthread_create(&thread_, &attr, &StopWatcher::worker_main, this) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
      started_ = true;
      return;
    }
  }
  throw engine_error{"cannot start a thread for a long operation"};
}

StopWatcher::ended StopWatcher::run(std::size_t levels, std::chrono::milliseconds limit,
                                    const std::function<void()> &work) {
  msat_termination_test test = env_.solving.stop_test;
  void *data = env_.solving.stop_data;
  const bool timed = limit.count() > 0;
  if (test == nullptr && !timed) {
    with_deep_stack(levels, [&] { work(); });
    return ended::by_itself;
  }
  // The worker's stack is as large as a helper's: the same depths fit on it.
  if (levels > deep::max_levels) throw engine_error{deep::too_deep_message()};
  if (test != nullptr && test(data) != 0) return ended::asked;
  if (!started_) start_worker();

  job_ = &work;
  caller_ = current_call.me();
  api_ = current_call.api;
  error_ = nullptr;
  job_done_.store(false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    has_job_.store(true, std::memory_order_release);
  }
  cv_.notify_all();

  const auto end = std::chrono::steady_clock::now() + limit;
  ended how = ended::by_itself;
  if (!spin_for(job_done_)) {
    std::unique_lock<std::mutex> lock(mu_);
    while (!cv_.wait_for(lock, poll_period, [this] { return job_done_.load(); })) {
      lock.unlock();
      if (how == ended::by_itself) {
        if (test != nullptr && test(data) != 0)
          how = ended::asked;
        else if (timed && std::chrono::steady_clock::now() >= end)
          how = ended::timed_out;
      }
      // An interrupt that lands between two Z3 calls of the work is lost, so it is sent
      // again until the work gives up.
      if (how != ended::by_itself) Z3_interrupt(env_.z());
      lock.lock();
    }
  }
  // Work that watches the same clock may give up on its own just before the poll sees the
  // limit pass: it failed because the time ran out.
  if (how == ended::by_itself && error_ && timed && std::chrono::steady_clock::now() >= end)
    how = ended::timed_out;
  if (how != ended::by_itself) {
    Z3_set_error(env_.z(), Z3_OK);
    error_ = nullptr;
    return how;
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return ended::by_itself;
}

void run_bounded(Env &env, const char *what, std::chrono::milliseconds limit, std::size_t levels,
                 const std::function<void()> &work) {
  StopWatcher watcher(env);
  switch (watcher.run(levels, limit, work)) {
    case StopWatcher::ended::by_itself:
      return;
    case StopWatcher::ended::asked:
      throw engine_error{std::string(what) + ": " + interrupted_message};
    case StopWatcher::ended::timed_out:
      throw engine_error{std::string(what) + ": interrupted: the time limit of " +
                         std::to_string(limit.count()) + " ms ran out"};
  }
}

namespace {

// What the caller waits for after asking Z3 to stop before it leaves the work behind.
constexpr auto grace = std::chrono::milliseconds(40);

void ignore_z3_error(Z3_context, Z3_error_code) {}

// Shared by the caller and the thread of run_apart; freed by whichever lets go last.
struct apart_job {
  Z3_context z = nullptr;
  z3_ref<Z3_ast> input, result;
  std::function<z3_ref<Z3_ast>(Z3_context, Z3_ast)> work;
  std::exception_ptr error;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;

  apart_job() {
    Z3_config cfg = Z3_mk_config();
    if (cfg == nullptr) throw engine_error{"cannot create a Z3 configuration"};
    z = Z3_mk_context_rc(cfg);
    Z3_del_config(cfg);
    if (z == nullptr) throw engine_error{"cannot create a Z3 context"};
    Z3_set_error_handler(z, ignore_z3_error);
  }
  ~apart_job() {
    input.reset();
    result.reset();
    work = nullptr;  // what it captured may hold references of z
    Z3_del_context(z);
  }
  apart_job(const apart_job &) = delete;
  apart_job &operator=(const apart_job &) = delete;
};

void *apart_main(void *p) {
  std::shared_ptr<apart_job> job = std::move(*static_cast<std::shared_ptr<apart_job> *>(p));
  delete static_cast<std::shared_ptr<apart_job> *>(p);
  z3_ref<Z3_ast> result;
  std::exception_ptr error;
  try {
    result = job->work(job->z, job->input);
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(job->mu);
  job->result = std::move(result);
  job->error = error;
  job->done = true;
  job->cv.notify_all();
  return nullptr;
}

}  // namespace

z3_ref<Z3_ast> run_apart(Env &env, const char *what, std::size_t levels, Z3_ast input,
                         std::function<z3_ref<Z3_ast>(Z3_context, Z3_ast)> work) {
  msat_termination_test test = env.solving.stop_test;
  void *data = env.solving.stop_data;
  Z3_context z = env.z();
  if (test == nullptr) return with_deep_stack(levels, [&] { return work(z, input); });
  if (levels > deep::max_levels) throw engine_error{deep::too_deep_message()};
  const std::string interrupted = std::string(what) + ": " + interrupted_message;
  if (test(data) != 0) throw engine_error{interrupted};

  auto job = std::make_shared<apart_job>();
  job->work = std::move(work);
  with_deep_stack(levels, [&] { job->input.reset(job->z, Z3_translate(z, input, job->z)); });
  check_z3(job->z);
  if (!job->input) throw engine_error{std::string(what) + ": cannot copy the formula"};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    throw engine_error{"cannot start a thread for a long operation"};
  auto *handed = new std::shared_ptr<apart_job>(job);
  pthread_t thread{};
  bool ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
            pthread_attr_setstacksize(&attr, deep::helper_stack) == 0 &&
            pthread_create(&thread, &attr, &apart_main, handed) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) {
    delete handed;
    throw engine_error{"cannot start a thread for a long operation"};
  }

  std::unique_lock<std::mutex> lock(job->mu);
  std::chrono::steady_clock::time_point asked{};
  while (!job->cv.wait_for(lock, poll_period, [&] { return job->done; })) {
    lock.unlock();
    if (asked == std::chrono::steady_clock::time_point{} && test(data) != 0)
      asked = std::chrono::steady_clock::now();
    if (asked != std::chrono::steady_clock::time_point{}) {
      // The job's context is its own: interrupting it from here is what Z3 allows.
      Z3_interrupt(job->z);
      if (std::chrono::steady_clock::now() - asked >= grace) throw engine_error{interrupted};
    }
    lock.lock();
  }
  lock.unlock();
  if (asked != std::chrono::steady_clock::time_point{}) throw engine_error{interrupted};
  if (job->error) std::rethrow_exception(job->error);
  z3_ref<Z3_ast> out;
  with_deep_stack(levels, [&] {
    if (job->result) out.reset(z, Z3_translate(job->z, job->result, z));
  });
  check_z3(z);
  if (!out) throw engine_error{std::string(what) + ": cannot copy the result back"};
  return out;
}

Deadline Deadline::share(double fraction) const {
  if (!bounded_) return {};
  Deadline d;
  d.bounded_ = true;
  auto now = clock::now();
  auto rest = end_ > now ? end_ - now : clock::duration::zero();
  d.end_ = now + std::chrono::duration_cast<clock::duration>(rest * fraction);
  return d;
}

unsigned Deadline::left_ms() const {
  if (!bounded_) return 0;
  auto now = clock::now();
  if (now >= end_) return 1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now).count();
  return static_cast<unsigned>(std::clamp<long long>(ms, 1, 1LL << 30));
}

}  // namespace msat_engine
