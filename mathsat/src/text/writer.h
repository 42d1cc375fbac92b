// The one writer of the engine's SMT-LIB text: the rule by which a name becomes a symbol, and
// the printing of sorts, terms and declarations. Terms are printed without recursion, so any
// depth prints; Z3 is asked only for the shape of one operator at a time.
#pragma once

#include <z3.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "core/z3_ref.h"
#include "terms/terms.h"

namespace msat_engine::text {

// Whether SMT-LIB can spell the name as a symbol at all (as itself or between bars): not with
// '|' or '\', control characters other than white space, or as one of the words that no
// declaration may take ("_", "as").
bool writable(const std::string &name);
// Whether the name is written as itself (a simple symbol that is no reserved word).
bool simple_symbol(const std::string &name);
// The name as an SMT-LIB 2 symbol; throws EngineError "<what>: the name ... cannot be
// written" for a name that is not writable.
std::string symbol(const std::string &name, const char *what);

// The text of a Z3 symbol (an integer symbol reads "k!N"), of a declaration's, of a sort's.
using terms::decl_name;
using terms::symbol_text;
// Z3's reader makes a script's datatype whose name Z3 keeps for a sort of its own under this
// prefix; the sort's name is the rest. A datatype declared again with another definition is
// made under the prefix, a count and a colon (no name Z3 keeps starts with a digit).
inline constexpr const char *sort_alias_prefix = "quiltbind.sort.";
inline std::string user_sort_name(std::string n) {
  const std::size_t len = std::char_traits<char>::length(sort_alias_prefix);
  if (n.rfind(sort_alias_prefix, 0) != 0) return n;
  n.erase(0, len);
  std::size_t digits = 0;
  while (digits < n.size() && n[digits] >= '0' && n[digits] <= '9') ++digits;
  if (digits > 0 && digits < n.size() && n[digits] == ':') n.erase(0, digits + 1);
  return n;
}
inline std::string sort_name(Z3_context z, Z3_sort s) {
  return user_sort_name(symbol_text(z, Z3_get_sort_name(z, s)));
}

// Whether s is an enumeration: a datatype whose constructors all take no argument.
bool is_enum_sort(Z3_context z, Z3_sort s);

// Z3 names an instance of a sort declared with parameters, such as (Foo Int), by the name
// alone everywhere but in its benchmark printer: that printer's spelling of such a sort, with
// the user's sorts it mentions (their names as the user gave them). Nothing for any other sort.
struct ParametricSpelling {
  std::string text;                             // as Z3 spells it
  std::set<std::string> nullary;                // uninterpreted sorts without parameters
  std::map<std::string, std::size_t> families;  // sorts with parameters, with their number
  std::set<std::string> datatypes;
};
std::optional<ParametricSpelling> parametric(Z3_context z, Z3_sort s);
// Reading calls this on a text that declares a sort with parameters; until then no sort has
// any, and parametric answers at once.
void note_parametric_sorts() noexcept;

// Every uninterpreted function and every uninterpreted or enumeration sort that terms mention,
// first seen first, each shared subterm visited once.
class SymbolUse {
 public:
  explicit SymbolUse(Z3_context z) : z_(z) {}
  void term(Z3_ast root);
  void function(Z3_func_decl d);
  void sort(Z3_sort root);
  std::vector<Z3_func_decl> functions;
  std::vector<Z3_sort> sorts;

 private:
  Z3_context z_;
  std::unordered_set<Z3_ast> seen_;  // terms, sorts and declarations, by their AST
};

// How often each subterm occurs in root, and the subterms children first. Quantifiers are not
// entered (their bodies may mention bound variables), nor are the subterms in `named`.
struct Occurrences {
  std::unordered_map<Z3_ast, unsigned> uses;
  std::vector<Z3_ast> order;
  // Whether a is a compound subterm other than root met more than once.
  bool shared(Z3_context z, Z3_ast a, Z3_ast root) const;
};
Occurrences count_occurrences(Z3_context z, Z3_ast root,
                              const std::unordered_map<Z3_ast, std::string> *named = nullptr);

class Writer {
 public:
  // what names the caller in errors; lenient writes a name that SMT-LIB cannot spell between
  // bars as it is instead of refusing it (for texts meant to be read by people).
  Writer(Context &c, const char *what, bool lenient = false);

  std::string name(const std::string &n) const;
  std::string sort(Z3_sort s);
  // The term, its shared compound subterms bound by let; a subterm found in `named` is
  // written as that text instead.
  std::string term(Z3_ast root, const std::unordered_map<Z3_ast, std::string> *named = nullptr);
  std::string sort_declaration(Z3_sort s);  // uninterpreted or enumeration sort
  // The declarations of sorts (each collected by SymbolUse), those with parameters by their
  // families, once each, before the datatypes that may use them; throws EngineError "... cannot
  // be written" for a sort that is mentioned only as another's parameter and is a datatype,
  // or a name that would declare sorts of two arities.
  std::string sort_declarations(const std::vector<Z3_sort> &sorts);
  // Throws EngineError "... cannot be written" when two of the datatypes among sorts have one
  // name (a name declared again with another definition): no text declares both.
  void refuse_datatypes_of_one_name(const std::vector<Z3_sort> &sorts);
  std::string function_declaration(Z3_func_decl d);

 private:
  struct Shape {
    std::vector<std::string> pieces;  // text between the arguments
    std::vector<unsigned> order;      // which argument follows each piece but the last
  };
  std::string plain(Z3_ast root, const std::unordered_map<Z3_ast, std::string> *named);
  const Shape &shape_of(Z3_app app, Z3_func_decl d, unsigned n);
  // The text of s when it has parameters, written with the writer's names.
  std::optional<std::string> with_parameters(Z3_sort s);
  std::string datatype_declarations(const std::vector<Z3_sort> &datatypes);
  void family(const std::string &n, std::size_t arity, const std::string &shown);

  Context &c_;
  Z3_context z_;
  const char *what_;
  bool lenient_;
  std::vector<Z3Ref<Z3_ast>> kept_;  // the placeholders the shapes were printed with
  std::unordered_map<Z3_func_decl, std::vector<std::pair<unsigned, Shape>>> shapes_;
  std::unordered_map<Z3_sort, std::optional<std::string>> spelled_;
  // What the sorts with parameters printed so far mention: their families, and the sorts met
  // among their parameters, which must be declared too.
  std::map<std::string, std::size_t> families_;
  std::set<std::string> parameter_sorts_, parameter_datatypes_;
};

}  // namespace msat_engine::text
