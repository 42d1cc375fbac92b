// Bit-vector terms.
#include "quiltbind/signatures.h"

QB_EXPORTS_TERMS_BV(QB_DEFINE_EXPORT)
