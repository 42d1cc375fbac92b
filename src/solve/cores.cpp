// Unsat cores, unsat assumptions, theory lemmas and search statistics.
#include "quiltbind/bridge.h"

QB_EXPORTS_SOLVE_CORES(QB_DEFINE_EXPORT)
