// The one s-expression reader of the engine's text formats. It never recurses (texts nest as
// deep as callers like), keeps every node in one flat table, and names the place of every node
// and of every fault with the same position type.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace msat_engine::text {

// A place in a text: line and column both count from 1 (a tab is one column).
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// "line L, column C": how every reader names a place.
std::string describe(Place p);
// "<what> at line L, column C".
std::string at(const std::string &what, Place p);
// The place of a byte offset of text.
Place place_of(const std::string &text, std::size_t offset);

enum class Flavour {
  smtlib2,  // strings double their quotes
  smtlib1,  // strings escape with a backslash; {...} is one atom (a user value)
};

struct Node {
  bool list = false;
  std::string text;  // an atom as written: a |quoted| symbol keeps its bars
  Place where;
  std::size_t begin = 0, end = 0;  // its bytes in the text
  std::vector<std::size_t> kids;   // indices into Document::nodes
};

struct Document {
  std::vector<Node> nodes;
  std::vector<std::size_t> top;  // the top-level expressions, in order
  const Node &at(std::size_t i) const { return nodes[i]; }
  const Node &kid(std::size_t i, std::size_t k) const { return nodes[nodes[i].kids[k]]; }
  // The head atom of a list (empty for an atom, an empty list or a list headed by a list).
  const std::string &head(std::size_t i) const;
};

// Reads every expression of s. A malformed text throws EngineError "<fault> at <place>": a
// ')' without its '(', a '(' never closed (the innermost one is named), a quoted symbol,
// string or user value that the text ends in.
Document read(const std::string &s, Flavour f);

// The message with every "line L, ..." moved by delta lines (never before line 1): for texts
// read inside a wrapping of their own.
std::string shift_lines(const std::string &message, long delta);

// The deepest nesting of parentheses in text (an upper bound of the depth of any term it
// spells; brackets inside strings and quoted symbols count too).
std::size_t paren_depth(const char *text) noexcept;

// The symbol an atom spells: a |quoted| symbol without its bars.
std::string unquote(const std::string &atom);

}  // namespace msat_engine::text
