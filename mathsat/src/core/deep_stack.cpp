// Deep input: where recursive work runs, and how deep input is.
#include <pthread.h>

#include <algorithm>
#include <unordered_map>

#include "core/engine.h"

namespace msat_engine::deep {

namespace {

std::atomic<std::uint64_t> helpers_started{0};

// The lowest usable address of the calling thread's stack (stacks grow down here), or 0
// when it cannot be told (every deep job then goes to a helper).
std::uintptr_t find_stack_low() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void *addr = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr) return 0;
  return reinterpret_cast<std::uintptr_t>(addr) + guard;
}

struct HelperJob {
  void (*job)(void *);
  void *arg;
  const void *caller;  // the caller's call identity, which the helper acts under
  const char *api;
};

void *helper_main(void *p) {
  auto *h = static_cast<HelperJob *>(p);
  // The helper works for the caller's call: the contexts that call entered are its own.
  current_call.token = h->caller;
  ApiScope scope(h->api);
  h->job(h->arg);  // never throws: with_deep_stack catches everything
  return nullptr;
}

}  // namespace

std::size_t stack_left() noexcept {
  // Found once per thread: pthread_getattr_np reads /proc for the main thread.
  thread_local std::uintptr_t low = find_stack_low();
  char here;
  auto at = reinterpret_cast<std::uintptr_t>(&here);
  return low != 0 && at > low ? at - low : 0;
}

std::string too_deep_message() {
  return "formula nested too deeply (more than " + std::to_string(max_levels) + " levels)";
}

bool start_big_stack_thread(void *(*main)(void *), void *arg, bool detached, pthread_t *thread,
                            bool smaller_ok) {
  // Only touched pages of a stack cost; a system may still refuse to reserve that much.
  const std::size_t sizes[] = {helper_stack, std::size_t{256} << 20, 0};
  for (std::size_t size : sizes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t started{};
    bool ok = (!detached || pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0) &&
              (size == 0 || pthread_attr_setstacksize(&attr, size) == 0) &&
              pthread_create(&started, &attr, main, arg) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
      if (thread != nullptr) *thread = started;
      return true;
    }
    if (!smaller_ok) return false;
  }
  return false;
}

void run_on_helper(std::size_t levels, void (*job)(void *), void *arg) {
  if (levels > max_levels) throw EngineError{too_deep_message()};
  HelperJob h{job, arg, current_call.me(), current_call.api};
  pthread_t thread{};
  if (!start_big_stack_thread(&helper_main, &h, false, &thread))
    throw EngineError{"cannot start a thread for deep input"};
  helpers_started.fetch_add(1, std::memory_order_relaxed);
  pthread_join(thread, nullptr);
}

std::uint64_t helper_runs() noexcept { return helpers_started.load(std::memory_order_relaxed); }

namespace {

// Post-order walk with the path on a heap stack; a subterm whose height is known (known(a)
// answers it, 0 for unknown) is not entered again, and each height found is told to learn.
template <class Known, class Learn>
std::size_t walk_depth(Z3_context z, const Z3_ast *roots, std::size_t n, std::size_t limit,
                       Known known, Learn learn) {
  struct Frame {
    Z3_ast a;
    unsigned next;  // the child to visit next
    unsigned count;
    std::size_t tallest;  // the tallest child so far
  };
  std::vector<Frame> path;
  std::size_t deepest = 0;
  auto children = [z](Z3_ast a) -> unsigned {
    switch (Z3_get_ast_kind(z, a)) {
      case Z3_APP_AST:
        return Z3_get_app_num_args(z, Z3_to_app(z, a));
      case Z3_QUANTIFIER_AST:
        return 1;
      default:
        return 0;
    }
  };
  auto child = [z](Z3_ast a, unsigned i) {
    if (Z3_get_ast_kind(z, a) == Z3_QUANTIFIER_AST) return Z3_get_quantifier_body(z, a);
    return Z3_get_app_arg(z, Z3_to_app(z, a), i);
  };
  for (std::size_t r = 0; r < n; ++r) {
    if (roots[r] == nullptr) continue;
    if (std::size_t h = known(roots[r])) {
      if (h > limit) return limit + 1;
      if (h > deepest) deepest = h;
      continue;
    }
    path.push_back({roots[r], 0, children(roots[r]), 0});
    while (!path.empty()) {
      if (path.size() > limit) return limit + 1;
      Frame &f = path.back();
      if (f.next < f.count) {
        Z3_ast k = child(f.a, f.next++);
        if (std::size_t h = known(k)) {
          if (h > f.tallest) f.tallest = h;
          if (path.size() + h > limit) return limit + 1;
          continue;
        }
        path.push_back({k, 0, children(k), 0});
        continue;
      }
      std::size_t h = f.tallest + 1;
      learn(f.a, h);
      path.pop_back();
      if (path.empty()) {
        if (h > deepest) deepest = h;
      } else if (h > path.back().tallest) {
        path.back().tallest = h;
      }
    }
  }
  return deepest;
}

}  // namespace

std::size_t term_depth(Z3_context z, const Z3_ast *roots, std::size_t n, std::size_t limit) {
  std::unordered_map<Z3_ast, std::size_t> height;  // levels from a term down to its leaves
  return walk_depth(
      z, roots, n, limit,
      [&](Z3_ast a) -> std::size_t {
        auto it = height.find(a);
        return it == height.end() ? 0 : it->second;
      },
      [&](Z3_ast a, std::size_t h) { height.emplace(a, h); });
}

std::size_t handle_depth(Context &c, Z3_ast root) {
  // Everything below a handle's term lives as long as the context (which holds the term), so
  // a height learnt by Z3 id stays true: building one level on a known term costs one level.
  std::vector<std::uint32_t> &heights = c.heights;
  return walk_depth(
      c.z, &root, 1, max_levels,
      [&](Z3_ast a) -> std::size_t {
        unsigned id = Z3_get_ast_id(c.z, a);
        return id < heights.size() ? heights[id] : 0;
      },
      [&](Z3_ast a, std::size_t h) {
        unsigned id = Z3_get_ast_id(c.z, a);
        if (id >= heights.size())
          heights.resize(std::max<std::size_t>(id + 1, heights.size() * 2), 0);
        heights[id] = static_cast<std::uint32_t>(h);
      });
}

}  // namespace msat_engine::deep
