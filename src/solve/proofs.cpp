// Proofs of unsatisfiability, walked node by node.
#include "quiltbind/signatures.h"

QB_EXPORTS_SOLVE_PROOFS(QB_DEFINE_EXPORT)
