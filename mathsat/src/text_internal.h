// What the engine's readers and writers share besides the text layer itself (mathsat/src/text/),
// and the few text helpers other areas use.
#pragma once

#include <z3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine.h"
#include "text/sexpr.h"
#include "text/writer.h"
#include "text/z3_parse.h"
#include "z3_ref.h"

namespace msat_engine::text {

inline Z3_func_decl head_of(Z3_context z, Z3_ast a) {
  Z3_ast_kind k = Z3_get_ast_kind(z, a);
  if (k != Z3_APP_AST && k != Z3_NUMERAL_AST) return nullptr;
  return Z3_get_app_decl(z, Z3_to_app(z, a));
}
inline bool is_uninterpreted(Z3_context z, Z3_func_decl d) {
  return d != nullptr && Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED;
}

// smtlib2.cpp: the assertions of an SMT-LIB 2 script already read into doc (the symbols it
// declares become env's own), as parse_smtlib2_assertions.
std::vector<Z3_ast> script_assertions(Env &env, const std::string &script, const document &doc);
// smtlib2.cpp: the assertions of a script the engine wrote itself, read over the context's
// symbols (those in own excepted), literals folded and each pinned; nothing is registered.
std::vector<Z3_ast> translated_assertions(Context &c, const std::string &script,
                                          const own_names &own);

}  // namespace msat_engine::text
