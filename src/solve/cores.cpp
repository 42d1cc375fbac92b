// Unsat cores, unsat assumptions, theory lemmas and search statistics.
#include "quiltbind/signatures.h"

QB_EXPORTS_SOLVE_CORES(QB_DEFINE_EXPORT)
