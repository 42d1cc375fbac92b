// Types: the predefined and composite types, kind tests, the type-kind queries.
#include "quiltbind/signatures.h"

QB_EXPORTS_TYPES(QB_DEFINE_EXPORT)
