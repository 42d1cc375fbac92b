// One Z3 reference, released when its holder goes.
//
// The engine runs Z3 with reference counting: an object a Z3 call returns is only safe
// until the next call that makes another object. Everything kept across Z3 calls is held by
// a Z3Ref: an AST, sort, declaration, model, solver, vector, function interpretation, ...
// (each Z3 object type with its own inc/dec pair).
#pragma once

#include <z3.h>

#include <utility>
#include <vector>

namespace msat_engine {

namespace z3_counting {

inline void inc(Z3_context z, Z3_ast a) { Z3_inc_ref(z, a); }
inline void dec(Z3_context z, Z3_ast a) { Z3_dec_ref(z, a); }
inline void inc(Z3_context z, Z3_sort s) { Z3_inc_ref(z, Z3_sort_to_ast(z, s)); }
inline void dec(Z3_context z, Z3_sort s) { Z3_dec_ref(z, Z3_sort_to_ast(z, s)); }
inline void inc(Z3_context z, Z3_func_decl d) { Z3_inc_ref(z, Z3_func_decl_to_ast(z, d)); }
inline void dec(Z3_context z, Z3_func_decl d) { Z3_dec_ref(z, Z3_func_decl_to_ast(z, d)); }
inline void inc(Z3_context z, Z3_app a) { Z3_inc_ref(z, Z3_app_to_ast(z, a)); }
inline void dec(Z3_context z, Z3_app a) { Z3_dec_ref(z, Z3_app_to_ast(z, a)); }
inline void inc(Z3_context z, Z3_model m) { Z3_model_inc_ref(z, m); }
inline void dec(Z3_context z, Z3_model m) { Z3_model_dec_ref(z, m); }
inline void inc(Z3_context z, Z3_solver s) { Z3_solver_inc_ref(z, s); }
inline void dec(Z3_context z, Z3_solver s) { Z3_solver_dec_ref(z, s); }
inline void inc(Z3_context z, Z3_ast_vector v) { Z3_ast_vector_inc_ref(z, v); }
inline void dec(Z3_context z, Z3_ast_vector v) { Z3_ast_vector_dec_ref(z, v); }
inline void inc(Z3_context z, Z3_func_interp f) { Z3_func_interp_inc_ref(z, f); }
inline void dec(Z3_context z, Z3_func_interp f) { Z3_func_interp_dec_ref(z, f); }
inline void inc(Z3_context z, Z3_func_entry e) { Z3_func_entry_inc_ref(z, e); }
inline void dec(Z3_context z, Z3_func_entry e) { Z3_func_entry_dec_ref(z, e); }
inline void inc(Z3_context z, Z3_params p) { Z3_params_inc_ref(z, p); }
inline void dec(Z3_context z, Z3_params p) { Z3_params_dec_ref(z, p); }
inline void inc(Z3_context z, Z3_goal g) { Z3_goal_inc_ref(z, g); }
inline void dec(Z3_context z, Z3_goal g) { Z3_goal_dec_ref(z, g); }
inline void inc(Z3_context z, Z3_tactic t) { Z3_tactic_inc_ref(z, t); }
inline void dec(Z3_context z, Z3_tactic t) { Z3_tactic_dec_ref(z, t); }
inline void inc(Z3_context z, Z3_probe p) { Z3_probe_inc_ref(z, p); }
inline void dec(Z3_context z, Z3_probe p) { Z3_probe_dec_ref(z, p); }
inline void inc(Z3_context z, Z3_apply_result r) { Z3_apply_result_inc_ref(z, r); }
inline void dec(Z3_context z, Z3_apply_result r) { Z3_apply_result_dec_ref(z, r); }
inline void inc(Z3_context z, Z3_ast_map m) { Z3_ast_map_inc_ref(z, m); }
inline void dec(Z3_context z, Z3_ast_map m) { Z3_ast_map_dec_ref(z, m); }
inline void inc(Z3_context z, Z3_stats s) { Z3_stats_inc_ref(z, s); }
inline void dec(Z3_context z, Z3_stats s) { Z3_stats_dec_ref(z, s); }

}  // namespace z3_counting

// Holds one reference to a Z3 object of type T (null holds nothing). Copying takes another
// reference; moving hands the one held over.
template <class T>
class Z3Ref {
 public:
  Z3Ref() = default;
  // Takes a reference to p (a fresh result of a Z3 call, or any object still alive).
  Z3Ref(Z3_context z, T p) : z_(z), p_(p) {
    if (p_ != nullptr) z3_counting::inc(z_, p_);
  }
  Z3Ref(const Z3Ref &o) : Z3Ref(o.z_, o.p_) {}
  Z3Ref(Z3Ref &&o) noexcept : z_(o.z_), p_(std::exchange(o.p_, nullptr)) {}
  Z3Ref &operator=(Z3Ref o) noexcept {
    std::swap(z_, o.z_);
    std::swap(p_, o.p_);
    return *this;
  }
  ~Z3Ref() { reset(); }

  // Lets go of the object held, if any.
  void reset() noexcept {
    if (p_ != nullptr) z3_counting::dec(z_, std::exchange(p_, nullptr));
  }
  // Holds p instead (taking its reference before the old one goes, so p may be what it
  // replaces or something only that kept alive).
  void reset(Z3_context z, T p) { *this = Z3Ref(z, p); }

  T get() const noexcept { return p_; }
  operator T() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  Z3_context context() const noexcept { return z_; }

 private:
  Z3_context z_ = nullptr;
  T p_ = nullptr;
};

// Throws the engine's error for a Z3 call that made no term: Z3's own message when it left
// one, an internal error otherwise.
[[noreturn]] void z3_made_no_term(Z3_context z);

// Holds every object given to it until it goes: for code that makes many intermediate
// objects in one scope (term constructors, rewriting, interpolation), where each would
// otherwise live only until the next Z3 call.
class Z3Pool {
 public:
  explicit Z3Pool(Z3_context z) : z_(z) {}
  Z3Pool(const Z3Pool &) = delete;
  Z3Pool &operator=(const Z3Pool &) = delete;

  // Holds a and answers it; a null a (the Z3 call that made it failed) throws.
  Z3_ast operator()(Z3_ast a) {
    if (a == nullptr) z3_made_no_term(z_);
    return hold(a);
  }
  // Holds an object the caller already knows to exist and answers it.
  Z3_ast hold(Z3_ast a) {
    held_.emplace_back(z_, a);
    return a;
  }
  Z3_sort hold(Z3_sort s) {
    held_.emplace_back(z_, Z3_sort_to_ast(z_, s));
    return s;
  }
  Z3_func_decl hold(Z3_func_decl d) {
    held_.emplace_back(z_, Z3_func_decl_to_ast(z_, d));
    return d;
  }

 private:
  Z3_context z_;
  std::vector<Z3Ref<Z3_ast>> held_;
};

}  // namespace msat_engine
