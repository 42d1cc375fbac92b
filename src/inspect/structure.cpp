// Taking terms apart: identifier, arity, arguments, type and text.
#include "quiltbind/bridge.h"

QB_EXPORTS_INSPECT_STRUCTURE(QB_DEFINE_EXPORT)
