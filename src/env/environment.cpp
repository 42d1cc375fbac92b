// Configurations, environments, options, version texts and the last error message.
#include "quiltbind/signatures.h"
#include "quiltbind/callbacks.h"

QB_EXPORTS_ENV(QB_DEFINE_EXPORT)
