// Named term lists in SMT-LIB 2: one (assert (! term :named name)) per entry.
//
// Z3's parser drops the :named annotation, so the names come from a reader of our own that
// walks the top-level commands in step with Z3: each (assert ...) that survives (push/pop
// and reset are followed, reading stops at (exit)) pairs with Z3's assertion of the same
// rank. Assertions without a name are not part of the list and are skipped.
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "text/text.h"

namespace msat_engine {
namespace {

using text::Document;
using text::Node;

// A missing argument counts as one level, so (push) and (push 1) act alike. An argument has to be
// an atom made of decimal digits alone; "-1", a list or a string is refused with its place.
std::size_t level_count(const Document &doc, const Node &cmd) {
  if (cmd.kids.size() < 2) return 1;
  const Node &arg = doc.at(cmd.kids[1]);
  if (arg.list || arg.text.empty() || arg.text.find_first_not_of("0123456789") != std::string::npos)
    throw EngineError{text::at("bad number of levels", arg.where)};
  return std::strtoull(arg.text.c_str(), nullptr, 10);
}

// The name of each assertion that the script leaves asserted (nothing for an unnamed one).
std::vector<std::optional<std::string>> assertion_names(const Document &doc) {
  // Holds one entry per assertion still in force, named or not, because the caller pairs entry i
  // with Z3's assertion i. Leaving out an unnamed one would shift the names after it onto the
  // wrong terms.
  std::vector<std::optional<std::string>> names;
  std::vector<std::size_t> frames;  // names.size() at each push
  std::unordered_set<std::string> seen;
  for (std::size_t i : doc.top) {
    const Node &cmd = doc.at(i);
    const std::string &head = doc.head(i);
    // Top-level atoms, empty lists and lists headed by a list have no command name and are passed
    // over.
    if (head.empty()) continue;
    if (head == "exit") break;
    if (head == "push") {
      // (push 2) records the same count twice, so that two single pops each find a frame of their
      // own.
      for (std::size_t n = level_count(doc, cmd); n > 0; --n) frames.push_back(names.size());
    } else if (head == "pop") {
      // Popping more levels than are open stops at the empty stack, so frames.back() is never
      // called on an empty vector.
      for (std::size_t n = level_count(doc, cmd); n > 0 && !frames.empty(); --n) {
        // Drops the assertions made since the matching push: with one assert before the push and
        // two after it, names shrinks from 3 back to 1.
        names.resize(frames.back());
        frames.pop_back();
      }
    } else if (head == "reset" || head == "reset-assertions") {
      names.clear();
      // The frames go with the names: a count left over from before the reset would make a later
      // pop grow names with empty entries.
      frames.clear();
    } else if (head == "assert") {
      std::optional<std::string> name;
      if (cmd.kids.size() == 2) {
        const Node &body = doc.at(cmd.kids[1]);
        // The tests run in this order so that kids[0] is looked at only once the body is known to
        // be a list that has one.
        if (body.list && !body.kids.empty() && !doc.at(body.kids[0]).list &&
            doc.at(body.kids[0]).text == "!") {
          // Child 0 is the "!" and child 1 the term, so attributes start at 2. The walk moves one
          // child at a time, because an attribute may stand without a value; the first :named
          // followed by an atom wins.
          for (std::size_t k = 2; k + 1 < body.kids.size(); ++k) {
            const Node &key = doc.at(body.kids[k]), &value = doc.at(body.kids[k + 1]);
            if (!key.list && key.text == ":named" && !value.list) {
              // The bars are stripped, so |x| and x give the same name.
              name = text::unquote(value.text);
              break;
            }
          }
        }
      }
      // Pushed even when no name was found, to keep the ranks aligned.
      names.push_back(std::move(name));
    }
  }
  return names;
}

// Gives back one block of the lists being built, with std::free after the probe has been told.
// Null is accepted, so the cleanup can call it for an array that was never allocated.
void release(void *p) {
  if (p == nullptr) return;
  probe::note_free(p);
  std::free(p);
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

// Fills two parallel arrays: the name at index i belongs to the term at index i, in script order.
// The outputs are written only after the last step that can throw, so a failed call leaves them
// untouched.
MSAT_API int msat_named_list_from_smtlib2(msat_env e, const char *data, size_t *num_named,
                                          char ***out_names, msat_term **out_terms) {
  MSAT_PROBE(int, e, data, num_named, out_names, out_terms);
  return guarded<int>(env_of(e), [&] {
    // The depth is measured before the null check below; paren_depth gives 0 for null, so a null
    // text still reaches that check.
    return with_deep_stack(text::paren_depth(data), [&] {
      constexpr const char *what = "msat_named_list_from_smtlib2";
      Env &env = require_env(e, what);
      if (data == nullptr) throw EngineError{std::string(what) + ": null text"};
      if (num_named == nullptr || out_names == nullptr || out_terms == nullptr)
        throw EngineError{std::string(what) + ": null output pointer"};
      std::string script = data;
      std::vector<std::optional<std::string>> names;
      std::vector<Z3_ast> assertions;
      try {
        text::Document doc = text::read(script, text::Flavour::smtlib2);
        names = assertion_names(doc);
        assertions = text::script_assertions(env, script, doc);
      } catch (const EngineError &err) {
        throw EngineError{std::string(what) + ": " + err.message};
      }
      // The loop below indexes assertions by the position of a name, so differing counts would
      // read past the end or label the wrong formula.
      if (assertions.size() != names.size())
        throw EngineError{
            std::string(what) + ": the script's assertions (" + std::to_string(assertions.size()) +
            ") do not match its assert commands (" + std::to_string(names.size()) + ")"};
      Context &c = *env.ctx;
      // These point into the strings held by names, which is not changed again before they are
      // copied out.
      std::vector<const std::string *> kept_names;
      std::vector<msat_term> kept_terms;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i]) continue;
        kept_names.push_back(&*names[i]);
        kept_terms.push_back(term_handle(c, assertions[i]));
      }
      // Nothing below can fail but an allocation; what was handed out by then goes back.
      char **name_array = nullptr;
      msat_term *term_array = nullptr;
      // Counts the names already copied. If copying name 2 throws, entries 0 and 1 are released
      // and the unset slots after them are not read.
      std::size_t given = 0;
      try {
        name_array = static_cast<char **>(give_memory(kept_names.size() * sizeof(char *)));
        for (; given < kept_names.size(); ++given)
          name_array[given] = give_text(*kept_names[given]);
        // This is the last allocation, which is why the handler has no term array to release.
        term_array = static_cast<msat_term *>(give_memory(kept_terms.size() * sizeof(msat_term)));
      } catch (...) {
        for (std::size_t i = 0; i < given; ++i) release(name_array[i]);
        release(name_array);
        throw;
      }
      for (std::size_t i = 0; i < kept_terms.size(); ++i) term_array[i] = kept_terms[i];
      *num_named = kept_names.size();
      *out_names = name_array;
      *out_terms = term_array;
      return 0;
    });
  });
}

// Builds a script that declares the symbols of the terms and then asserts each term under its
// name. With n of 0 both arrays may be null, and the script carries no assertions.
MSAT_API char *msat_named_list_to_smtlib2(msat_env e, size_t n, char **names, msat_term *terms) {
  MSAT_PROBE(char *, e, n, names, terms);
  return guarded<char *>(env_of(e), [&] {
    {
      constexpr const char *what = "msat_named_list_to_smtlib2";
      Env &env = require_env(e, what);
      if (n != 0 && (names == nullptr || terms == nullptr))
        throw EngineError{std::string(what) + ": null array of names or terms"};
      Context &c = *env.ctx;
      Z3_context z = c.z;
      // Symbols are gathered over the whole list before anything is printed, since the
      // declarations stand ahead of the assertions that use them.
      text::SymbolUse used(z);
      std::unordered_set<std::string> seen_names;
      for (std::size_t i = 0; i < n; ++i) {
        if (names[i] == nullptr)
          throw EngineError{std::string(what) + ": name " + std::to_string(i) + " is null"};
        if (terms[i].repr == nullptr)
          throw EngineError{std::string(what) + ": term " + std::to_string(i) + " is null"};
        // Checked before the term's handle is passed to Z3 together with this environment's
        // context.
        require_same_context(env, terms[i], what);
        if (Z3_get_sort_kind(z, Z3_get_sort(z, ast_of(terms[i]))) != Z3_BOOL_SORT)
          throw EngineError{std::string(what) + ": term " + std::to_string(i) + " (\"" + names[i] +
                            "\") is not a formula"};
        // insert reports false in second when the name is already in the set, which catches a
        // repeated name at its second use.
        if (!seen_names.insert(names[i]).second)
          throw EngineError{std::string(what) + ": the name \"" + std::string(names[i]) +
                            "\" is given twice"};
        used.term(ast_of(terms[i]));
      }
      // A name is a definition in SMT-LIB: a symbol of the same name would read as the formula.
      for (Z3_func_decl d : used.functions) {
        std::string symbol = text::decl_name(z, d);
        if (seen_names.count(symbol))
          throw EngineError{std::string(what) + ": the name \"" + symbol +
                            "\" is also a symbol of the terms"};
      }
      text::Writer w(c, what);
      std::string out = "(set-info :source |named terms printed by the quiltbind engine|)\n";
      // Sorts come first because the function declarations below can mention them.
      out += w.sort_declarations(used.sorts);
      for (Z3_func_decl d : used.functions) out += w.function_declaration(d);
      for (std::size_t i = 0; i < n; ++i)
        out += "(assert (! " + w.term(ast_of(terms[i])) + " :named " + w.name(names[i]) + "))\n";
      return give_text(out);
    }
  });
}

}  // extern "C"
