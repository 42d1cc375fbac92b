// JNI signatures of the exports, expanded from the tables in exports.h with the JNI types the
// parameter kinds and shapes of bridge.h give themselves: one prototype per export, so that a
// definition that strays from its table line does not compile.
#pragma once

#include <cstddef>

#include "quiltbind/bridge.h"
#include "quiltbind/exports.h"

#define QB_DECLARE_EXPORT(name, mangled, shape_name, target, extra_checks, ...) \
  extern "C" JNIEXPORT QB_JNI_RESULT(shape_name)                                \
  JNICALL QB_SYMBOL(mangled)(QB_PARAMS(__VA_ARGS__));

QB_ALL_EXPORTS(QB_DECLARE_EXPORT)

namespace qb {
#define QB_COUNT_ONE(...) +1
// The native methods of the Java class, one per line of the table.
inline constexpr std::size_t export_count = 0 QB_ALL_EXPORTS(QB_COUNT_ONE);
#undef QB_COUNT_ONE
static_assert(export_count == 280, "the Java class has 280 native methods, one line each");
}  // namespace qb
