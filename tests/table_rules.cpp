// Lines of the export table that break its rules must not compile. Built once as written
// (the control, which must compile) and once with each QBT_MISWRITTEN_* defined, which must
// stop at the static_assert that names the rule.
#include "quiltbind/signatures.h"

#if defined(QBT_MISWRITTEN_ENVIRONMENT_FIRST)
// The last error of a term: msat_last_error_message would be handed the term.
QB_DEFINE_EXPORT(msat_term_get_decl, msat_1term_1get_1decl, handle_le, msat_term_get_decl, (), term)
#elif defined(QBT_MISWRITTEN_CHECKS_RUN)
// A check that the model iterator's own shape would never run.
QB_DEFINE_EXPORT(msat_model_iterator_next, msat_1model_1iterator_1next, model_iterator_next,
                 msat_model_iterator_next, (count_within<7, 9>), iter, out_terms, out_terms)
#else
QB_DEFINE_EXPORT(msat_term_get_decl, msat_1term_1get_1decl, handle_fixed, msat_term_get_decl, (),
                 term)
#endif
