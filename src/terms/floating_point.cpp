// Floating-point terms and rounding modes.
#include "quiltbind/bridge.h"

QB_EXPORTS_TERMS_FP(QB_DEFINE_EXPORT)
