// SMT-LIB and term text: parsing into terms and printing terms.
#include "quiltbind/signatures.h"

QB_EXPORTS_TEXT_SMTLIB(QB_DEFINE_EXPORT)
