// Interpolation groups and interpolants.
#include "quiltbind/signatures.h"

QB_EXPORTS_SOLVE_INTERPOLATION(QB_DEFINE_EXPORT)
