// Function declarations: declaring, finding and reading symbols.
#include "quiltbind/bridge.h"

QB_EXPORTS_DECLS(QB_DEFINE_EXPORT)
