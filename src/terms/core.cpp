// Boolean, arithmetic and transcendental terms.
#include "quiltbind/bridge.h"

QB_EXPORTS_TERMS_CORE(QB_DEFINE_EXPORT)
