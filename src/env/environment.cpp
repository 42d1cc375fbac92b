// Configurations, environments, options, version texts and the last error message.
#include "quiltbind/callbacks.h"
#include "quiltbind/signatures.h"

QB_EXPORTS_ENV(QB_DEFINE_EXPORT)
