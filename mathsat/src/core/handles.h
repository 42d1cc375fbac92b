// Handles. A handle is 64 bits that the engine reads without trusting them: the kind of
// object, a slot of the engine's object table with the generation of that slot, and for
// terms, types and declarations Z3's id of the object. An entry point checks kind and
// liveness with a load and a compare, so that a destroyed object, a handle of another kind
// or of another environment is refused with a clear text rather than followed into freed
// memory. Environments, configurations, models, iterators and proof managers each own a
// slot; a term, type or declaration names its context's slot, and the context keeps the Z3
// object of every id it handed out in a vector (holding one Z3 reference to it until the
// context goes): equal terms are equal handles, and a handle stays valid as long as its
// environment.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace msat_engine {

// Internals that the engine's own tests reach through the inline accessors below.
#define MSAT_ENGINE_VISIBLE __attribute__((visibility("default")))

enum class ObjectKind : std::uint32_t {
  none,
  term,
  type,
  decl,
  env,
  config,
  model,
  iterator,
  proof_manager,
  proof,
  context,  // the owner of the slot of terms, types and declarations
};
// "term", "type", "environment", ...
const char *kind_name(ObjectKind k);

namespace handle_bits {
inline constexpr unsigned index_bits = 31;  // Z3's id of a term (or a sort's, declaration's)
inline constexpr unsigned kind_shift = index_bits;
inline constexpr unsigned kind_bits = 4;
inline constexpr unsigned slot_shift = kind_shift + kind_bits;
inline constexpr unsigned slot_bits = 16;
inline constexpr unsigned generation_shift = slot_shift + slot_bits;
inline constexpr unsigned generation_bits = 64 - generation_shift;
inline constexpr std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
inline constexpr std::uint64_t kind_mask = (std::uint64_t{1} << kind_bits) - 1;
inline constexpr std::uint64_t slot_mask = (std::uint64_t{1} << slot_bits) - 1;
inline constexpr std::size_t slots = std::size_t{1} << slot_bits;
inline constexpr std::uint32_t generation_mask = (std::uint32_t{1} << generation_bits) - 1;
}  // namespace handle_bits

inline std::uint64_t bits_of(const void *repr) { return reinterpret_cast<std::uintptr_t>(repr); }
inline void *repr_of(std::uint64_t bits) { return reinterpret_cast<void *>(bits); }
inline ObjectKind kind_bits_of(std::uint64_t h) {
  return static_cast<ObjectKind>((h >> handle_bits::kind_shift) & handle_bits::kind_mask);
}

// The object table. A live slot's stamp is its generation and the kind of its owner; a slot
// set free gets the next generation, so every handle naming the old one fails the compare.
struct ObjectSlot {
  std::atomic<std::uint32_t> stamp{0};
  std::atomic<void *> object{nullptr};
};
extern MSAT_ENGINE_VISIBLE ObjectSlot object_table[handle_bits::slots];

inline std::uint32_t stamp_of(std::uint32_t generation, ObjectKind owner) {
  return (generation << handle_bits::kind_bits) | static_cast<std::uint32_t>(owner);
}
// The handle bits of a slot (kind and index still to be or'ed in) and the stamp they need.
inline std::uint64_t slot_bits_of(std::uint32_t slot, std::uint32_t generation) {
  return (std::uint64_t{slot} << handle_bits::slot_shift) |
         (std::uint64_t{generation} << handle_bits::generation_shift);
}
inline std::uint64_t make_handle_bits(ObjectKind k, std::uint64_t slot_part, std::uint64_t index) {
  return slot_part | (static_cast<std::uint64_t>(k) << handle_bits::kind_shift) | index;
}
// The object of the slot a handle names when that slot is live and owned by owner, else null.
inline void *slot_object(std::uint64_t h, ObjectKind owner) {
  const ObjectSlot &s = object_table[(h >> handle_bits::slot_shift) & handle_bits::slot_mask];
  const auto want = stamp_of(static_cast<std::uint32_t>(h >> handle_bits::generation_shift), owner);
  if (s.stamp.load(std::memory_order_acquire) != want) return nullptr;
  return s.object.load(std::memory_order_relaxed);
}
// Takes a free slot for object (throws EngineError when every slot is taken); answers the
// slot's handle bits. release_slot frees it: its handles become stale.
std::uint64_t claim_slot(void *object, ObjectKind owner);
void release_slot(std::uint64_t handle);

// Why a handle of the expected kind was refused ("null term", "the environment was
// destroyed", "a term was passed where a type is expected").
std::string refusal(std::uint64_t h, ObjectKind expected);
// Throws EngineError with refusal(h, expected) (prefixed by what, when given).
[[noreturn]] MSAT_ENGINE_VISIBLE void refuse(std::uint64_t h, ObjectKind expected,
                                             const char *what = nullptr);

// An engine object behind a handle of its own (environment, configuration, model, ...),
// or null for any handle that does not name a live object of that kind.
template <class T>
T *object_of(const void *repr, ObjectKind k) {
  const std::uint64_t h = bits_of(repr);
  if (kind_bits_of(h) != k) return nullptr;
  return static_cast<T *>(slot_object(h, k));
}
template <class T>
T &require_object(const void *repr, ObjectKind k, const char *what) {
  T *p = object_of<T>(repr, k);
  if (p == nullptr) refuse(bits_of(repr), k, what);
  return *p;
}

}  // namespace msat_engine
