#include "bounded_run.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "solving_internal.h"

namespace msat_engine {

namespace {

struct bounded_job {
  const std::function<void()> *work;
  std::exception_ptr error;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

void *bounded_main(void *p) {
  auto *job = static_cast<bounded_job *>(p);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(job->mu);
    job->done = true;
  }
  job->cv.notify_all();
  return nullptr;
}

// How often the calling thread looks at the test and the clock.
constexpr auto poll_period = std::chrono::milliseconds(3);

}  // namespace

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

void run_bounded(Env &env, const char *what, std::chrono::milliseconds limit, std::size_t levels,
                 const std::function<void()> &work) {
  msat_termination_test test = env.solving.stop_test;
  void *data = env.solving.stop_data;
  bool timed = limit.count() > 0;
  if (test == nullptr && !timed) return with_deep_stack(levels, [&] { work(); });
  if (levels > deep::max_levels) throw engine_error{deep::too_deep_message()};
  if (test != nullptr && test(data) != 0)
    throw engine_error{std::string(what) + ": " + interrupted_message};

  bounded_job job;
  job.work = &work;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    throw engine_error{std::string(what) + ": cannot start a thread"};
  pthread_t thread{};
  bool started = pthread_attr_setstacksize(&attr, deep::helper_stack) == 0 &&
                 pthread_create(&thread, &attr, &bounded_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) throw engine_error{std::string(what) + ": cannot start a thread"};

  auto end = std::chrono::steady_clock::now() + limit;
  enum class stop { no, asked, timed_out } stopped = stop::no;
  {
    std::unique_lock<std::mutex> lock(job.mu);
    while (!job.cv.wait_for(lock, poll_period, [&] { return job.done; })) {
      lock.unlock();
      if (stopped == stop::no) {
        if (test != nullptr && test(data) != 0)
          stopped = stop::asked;
        else if (timed && std::chrono::steady_clock::now() >= end)
          stopped = stop::timed_out;
      }
      // An interrupt that lands between two Z3 calls is lost, so it is sent again until the
      // work gives up.
      if (stopped != stop::no) Z3_interrupt(env.z());
      lock.lock();
    }
  }
  pthread_join(thread, nullptr);
  if (stopped != stop::no) {
    Z3_set_error(env.z(), Z3_OK);
    if (stopped == stop::asked) throw engine_error{std::string(what) + ": " + interrupted_message};
    throw engine_error{std::string(what) + ": interrupted: the time limit of " +
                       std::to_string(limit.count()) + " ms ran out"};
  }
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace msat_engine
