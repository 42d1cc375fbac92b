// Simplification, quantifier elimination and substitution.
#include "quiltbind/signatures.h"

QB_EXPORTS_SOLVE_TRANSFORM(QB_DEFINE_EXPORT)
