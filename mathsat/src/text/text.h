// What the engine's readers and writers share besides the text layer itself (mathsat/src/text/),
// and the few text helpers other areas use.
#pragma once

#include <z3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/z3_ref.h"
#include "text/sexpr.h"
#include "text/writer.h"
#include "text/z3_parse.h"

namespace msat_engine {

// Parses an SMT-LIB 2 script over env's declared symbols; the symbols the text
// declares become env's own; returns its assertions in order. A failed parse throws
// EngineError (with Z3's message, naming the place) and leaves no trace.
std::vector<Z3_ast> parse_smtlib2_assertions(Env &env, const std::string &script);
// Registers every uninterpreted symbol that a occurs with under its name.
void adopt_symbols(Env &env, Z3_ast a);

}  // namespace msat_engine

namespace msat_engine::text {

// Z3's own text of a term (empty where Z3 gives none).
std::string z3_text(Z3_context z, Z3_ast a);

using terms::head_of;
inline bool is_uninterpreted(Z3_context z, Z3_func_decl d) {
  return d != nullptr && Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED;
}

// text/smtlib2.cpp: the assertions of an SMT-LIB 2 script already read into doc (the symbols it
// declares become env's own), as parse_smtlib2_assertions.
std::vector<Z3_ast> script_assertions(Env &env, const std::string &script, const Document &doc);
// text/smtlib2.cpp: the assertions of a script the engine wrote itself, read over the context's
// symbols (those in own excepted), literals folded and each pinned; nothing is registered.
std::vector<Z3_ast> translated_assertions(Context &c, const std::string &script,
                                          const OwnNames &own);

}  // namespace msat_engine::text
