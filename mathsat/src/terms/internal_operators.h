// Z3's rewriters produce operators of their own (bvudiv_i, bvurem0, bit2bool, div0, ...)
// that MathSAT's interface has no name or tag for; no term the engine hands out may
// contain one.
#pragma once

#include <z3.h>

#include "text/text.h"

namespace msat_engine {

// The term with every Z3-internal operator replaced by the standard operators that mean the
// same there; throws EngineError ("what: ...") naming an internal operator that has no
// such replacement.
Z3_ast standard_operators(Z3_context z, Z3Pool &keep, Z3_ast root, const char *what);

}  // namespace msat_engine
