// The assertion stack and satisfiability checks.
#include "quiltbind/signatures.h"

QB_EXPORTS_SOLVE_STACK(QB_DEFINE_EXPORT)
