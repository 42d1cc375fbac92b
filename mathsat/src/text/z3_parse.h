// The one way the engine hands SMT-LIB 2 text to Z3's reader: over the context's sorts,
// symbols and variables, with Z3's error state reset first, Z3's places turned into places
// of the caller's text, and the names Z3 keeps for its own sorts (bv, List, Set, String, ...)
// free for the user's sorts.
#pragma once

#include <z3.h>

#include <set>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/z3_ref.h"
#include "text/sexpr.h"

namespace msat_engine::text {

// A change to the text before Z3 reads it: bytes [begin, end) of the caller's text become
// `with` (begin == end inserts). Places inside a change are named as its start.
struct Edit {
  std::size_t begin, end;
  std::string with;
};

// What a script declares itself: the context's sorts and symbols of these names are not
// given to Z3 (the script's own declarations are read instead).
struct OwnNames {
  std::set<std::string> sorts, symbols;
};

// The assertions Z3 read, held until the end of the scope.
class Assertions {
 public:
  Assertions(Z3_context z, Z3_ast_vector v) : v_(z, v) {}
  unsigned size() const { return Z3_ast_vector_size(v_.context(), v_); }
  Z3_ast operator[](unsigned i) const { return Z3_ast_vector_get(v_.context(), v_, i); }

 private:
  Z3Ref<Z3_ast_vector> v_;
};

// Reads text (whose expressions are doc), changed by edits, with Z3. Nothing is registered in
// the context. A failure throws EngineError with Z3's message, each place in it a place of
// text ("... at line L, column C").
Assertions z3_read(Context &c, const std::string &text, const Document &doc, const OwnNames &own,
                   std::vector<Edit> edits = {});

// Z3's message with every "line L column C" of the read text (see z3_parse.cpp) turned
// into "at <place>" of the caller's text (whose expressions are doc). Z3 names an application
// it finds ill-formed by its closing parenthesis; the place given is where it opens.
std::string z3_message(const std::string &message, const std::string &text, const Document &doc,
                       const std::vector<Edit> &edits, const std::string &read);

}  // namespace msat_engine::text
