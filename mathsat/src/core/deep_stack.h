// Deep input: work on deeply nested terms runs where the stack holds it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/context.h"
#include "mathsat.h"

namespace msat_engine {

// Deep input. Callers arrive on threads with small stacks (a virtual machine gives its
// threads 1 MiB or less), while Z3's printer, parser, simplifier, solver front end and model
// evaluator recurse once per level of a term. Work on deeply nested input therefore runs on
// a helper thread whose stack is large enough, and input nested beyond what even that stack
// holds is refused. Everyday input stays on the calling thread and pays a comparison.
namespace deep {
// Stack one level of Z3's deepest recursion may take, with a safety margin.
inline constexpr std::size_t bytes_per_level = 2048;
// Stack kept free on the calling thread for everything that is not per level.
inline constexpr std::size_t base_reserve = std::size_t{64} << 10;
// The helper thread's stack: reserved address space, of which only touched pages cost.
inline constexpr std::size_t helper_stack = std::size_t{1} << 30;
// The deepest input accepted: what the helper's stack holds.
inline constexpr std::size_t max_levels = (helper_stack - base_reserve) / bytes_per_level;

// Bytes of stack left to the calling thread below the caller's frame (its bounds are looked
// up once per thread).
std::size_t stack_left() noexcept;
inline bool fits_here(std::size_t levels) noexcept {
  return levels <= max_levels && stack_left() >= base_reserve + levels * bytes_per_level;
}
// Starts a thread that runs main(arg) with a helper_stack-sized stack (or, with smaller_ok,
// a smaller one where the system refuses that much), detached or else joinable through
// *thread. Answers whether it started.
bool start_big_stack_thread(void *(*main)(void *), void *arg, bool detached,
                            pthread_t *thread = nullptr, bool smaller_ok = false);
// Runs job(arg) on a fresh thread with a helper_stack-sized stack and waits for it. Throws
// EngineError when levels is beyond max_levels or no such thread can be started.
void run_on_helper(std::size_t levels, void (*job)(void *), void *arg);
// The text of the refusal for input nested more than max_levels deep.
std::string too_deep_message();
// How many helper threads have been started so far (tests check that small calls start none).
__attribute__((visibility("default"))) std::uint64_t helper_runs() noexcept;

// The nesting depth of terms (the longest path from a root to a leaf, counted in terms),
// stopping early once it exceeds limit (the answer is then limit + 1).
std::size_t term_depth(Z3_context z, const Z3_ast *roots, std::size_t n, std::size_t limit);
inline std::size_t term_depth(Z3_context z, Z3_ast root, std::size_t limit = max_levels) {
  return term_depth(z, &root, 1, limit);
}
// How deep the term of a handle of c nests (remembered by c, see Context::heights).
std::size_t handle_depth(Context &c, Z3_ast a);
// How deep a term handle nests (0 for a null one), and the deepest of an array of them.
inline std::size_t levels_of(msat_term t) {
  return t.repr == nullptr ? 0 : handle_depth(context_of(t), ast_of(t));
}
inline std::size_t levels_of(const msat_term *ts, std::size_t n) {
  std::size_t deepest = 0;
  for (std::size_t i = 0; ts != nullptr && i < n; ++i) {
    std::size_t l = levels_of(ts[i]);
    if (l > deepest) deepest = l;
  }
  return deepest;
}
}  // namespace deep

// Runs work (which returns a value or nothing) where levels of nesting fit on the stack: on
// the calling thread when they fit there, otherwise on a helper thread (whose result or
// exception is handed back as if the work had run here).
template <class F>
auto with_deep_stack(std::size_t levels, F &&work) -> std::invoke_result_t<F &> {
  using R = std::invoke_result_t<F &>;
  if (deep::fits_here(levels)) return work();
  struct State {
    F *work;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
  } st{&work, nullptr, std::nullopt};
  deep::run_on_helper(
      levels,
      [](void *p) {
        auto *s = static_cast<State *>(p);
        try {
          if constexpr (std::is_void_v<R>) {
            (*s->work)();
            s->result.emplace(true);
          } else {
            s->result.emplace((*s->work)());
          }
        } catch (...) {
          s->error = std::current_exception();
        }
      },
      &st);
  if (st.error) std::rethrow_exception(st.error);
  if constexpr (!std::is_void_v<R>) return std::move(*st.result);
}

}  // namespace msat_engine
