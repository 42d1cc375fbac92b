// Bit-vector terms.
#include "quiltbind/bridge.h"

QB_EXPORTS_TERMS_BV(QB_DEFINE_EXPORT)
