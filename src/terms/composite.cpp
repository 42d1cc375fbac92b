// Arrays, function applications, quantifiers and copies between environments.
#include "quiltbind/signatures.h"

QB_EXPORTS_TERMS_GENERIC(QB_DEFINE_EXPORT)
