// Boolean, arithmetic and transcendental terms.
#include "quiltbind/signatures.h"

QB_EXPORTS_TERMS_CORE(QB_DEFINE_EXPORT)
