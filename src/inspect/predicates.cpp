// The term kind predicates: MathSAT's answer for each kind, unchanged.
#include "quiltbind/signatures.h"

QB_EXPORTS_INSPECT_PREDICATES(QB_DEFINE_EXPORT)
