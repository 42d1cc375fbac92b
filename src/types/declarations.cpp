// Function declarations: declaring, finding and reading symbols.
#include "quiltbind/signatures.h"

QB_EXPORTS_DECLS(QB_DEFINE_EXPORT)
