// Taking terms apart: identifier, arity, arguments, type and text.
#include "quiltbind/signatures.h"

QB_EXPORTS_INSPECT_STRUCTURE(QB_DEFINE_EXPORT)
