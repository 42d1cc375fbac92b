// Memory handed to the caller, which gives it back through msat_free.
#pragma once

#include <z3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/context.h"
#include "mathsat.h"

namespace msat_engine {

// Texts and arrays for the caller, released by msat_free (the probe sees each one).
char *give_text(const std::string &s);
msat_term *give_terms(Context &c, const std::vector<Z3_ast> &terms);
void *give_memory(std::size_t bytes);

}  // namespace msat_engine
