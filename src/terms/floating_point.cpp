// Floating-point terms and rounding modes.
#include "quiltbind/signatures.h"

QB_EXPORTS_TERMS_FP(QB_DEFINE_EXPORT)
