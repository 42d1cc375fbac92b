/*
 * Turns text into a flat table of nodes and provides the helpers that name, find and shift places
 * in messages. The reader scans once from left to right: a '(' opens a list, a ')' closes the
 * innermost open one, and other text becomes an atom. A stack of node indices stands in for
 * recursion, and each new node is attached to the list on its top or to the top level. The text
 * position and the line and column move together, so a node or a fault can be placed without
 * scanning again.
 */
#include "text/sexpr.h"

#include <cctype>

#include "core/engine.h"

namespace msat_engine::text {

std::string describe(Place p) {
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

std::string at(const std::string &what, Place p) { return what + " at " + describe(p); }

Place place_of(const std::string &text, std::size_t offset) {
  Place p;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

// The reference points into the table or at a shared empty string, so it must not outlive the
// document.
const std::string &Document::head(std::size_t i) const {
  static const std::string none;
  const Node &n = nodes[i];
  if (!n.list || n.kids.empty() || nodes[n.kids[0]].list) return none;
  return nodes[n.kids[0]].text;
}

// The size test keeps a lone "|" as it is, since one bar cannot be both the opening and the
// closing one.
std::string unquote(const std::string &atom) {
  if (atom.size() >= 2 && atom.front() == '|' && atom.back() == '|')
    return atom.substr(1, atom.size() - 2);
  return atom;
}

std::string shift_lines(const std::string &message, long delta) {
  static const std::string key = "line ";
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = message.find(key, from);
    if (at == std::string::npos) break;
    std::size_t digits = at + key.size(), end = digits;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    out.append(message, from, digits - from);
    if (end > digits && message.compare(end, 9, ", column ") == 0) {
      long line = std::stol(message.substr(digits, end - digits)) + delta;
      out += std::to_string(line < 1 ? 1 : line);
    } else {
      out.append(message, digits, end - digits);
    }
    from = end;
  }
  return out + message.substr(from);
}

// An unmatched ')' is ignored instead of taking the depth below zero; "(a (b) (c))" gives 2.
std::size_t paren_depth(const char *text) noexcept {
  std::size_t depth = 0, deepest = 0;
  if (text == nullptr) return 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == '(') {
      if (++depth > deepest) deepest = depth;
    } else if (*p == ')' && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

namespace {

class Reader {
 public:
  Reader(const std::string &s, Flavour f) : s_(s), smtlib1_(f == Flavour::smtlib1) {}

  Document run() {
    while (pos_ < s_.size()) {
      char ch = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(ch))) {
        step(1);
      } else if (ch == ';') {
        while (pos_ < s_.size() && s_[pos_] != '\n') step(1);
      } else if (ch == '(') {
        // The node is added before its index goes on the stack, so it becomes a child of the
        // enclosing list and not of itself.
        open_.push_back(add(true, pos_));
        step(1);
      } else if (ch == ')') {
        if (open_.empty()) fail("unexpected ')'", here_);
        doc_.nodes[open_.back()].end = pos_ + 1;
        open_.pop_back();
        step(1);
      } else {
        atom();
      }
    }
    if (!open_.empty())
      fail("missing ')': the '(' is never closed", doc_.nodes[open_.back()].where);
    return std::move(doc_);
  }

 private:
  [[noreturn]] void fail(const std::string &what, Place p) { throw EngineError{at(what, p)}; }

  void step(std::size_t n) {
    for (; n > 0 && pos_ < s_.size(); --n, ++pos_) {
      if (s_[pos_] == '\n') {
        ++here_.line;
        here_.column = 1;
      } else {
        ++here_.column;
      }
    }
  }

  std::size_t add(bool list, std::size_t begin) {
    Node n;
    n.list = list;
    n.where = here_;
    n.begin = begin;
    doc_.nodes.push_back(std::move(n));
    std::size_t i = doc_.nodes.size() - 1;
    if (open_.empty())
      doc_.top.push_back(i);
    else
      doc_.nodes[open_.back()].kids.push_back(i);
    return i;
  }

  // Where the delimited atom that opens at pos_ ends (one past its closing char).
  std::size_t delimited(char close, bool backslash_escapes, bool doubled_quotes, const char *what) {
    std::size_t end = pos_ + 1;
    for (;;) {
      if (end >= s_.size()) fail(std::string("unterminated ") + what, here_);
      char ch = s_[end];
      if (backslash_escapes && ch == '\\') {
        // This can jump past the end of the text, which the size test at the top of the loop then
        // reports as unterminated.
        end += 2;
        continue;
      }
      if (ch == close) {
        if (doubled_quotes && end + 1 < s_.size() && s_[end + 1] == close) {
          end += 2;
          continue;
        }
        return end + 1;
      }
      ++end;
    }
  }

  void atom() {
    char ch = s_[pos_];
    std::size_t end;
    if (ch == '|') {
      end = delimited('|', false, false, "quoted symbol");
    } else if (ch == '"') {
      end = delimited('"', smtlib1_, !smtlib1_, "string");
    } else if (smtlib1_ && ch == '{') {
      end = delimited('}', true, false, "'{'");
    } else {
      // Takes at least one character, because the characters that stop this scan were handled
      // before it was reached; run() therefore advances.
      end = pos_;
      while (end < s_.size() && !std::isspace(static_cast<unsigned char>(s_[end])) &&
             s_[end] != '(' && s_[end] != ')' && s_[end] != ';' && s_[end] != '"' &&
             s_[end] != '|' && !(smtlib1_ && s_[end] == '{'))
        ++end;
    }
    if (end > s_.size()) end = s_.size();
    // Added before step(), while here_ still names the atom's first character.
    std::size_t i = add(false, pos_);
    doc_.nodes[i].text = s_.substr(pos_, end - pos_);
    doc_.nodes[i].end = end;
    step(end - pos_);
  }

  const std::string &s_;
  bool smtlib1_;
  std::size_t pos_ = 0;
  Place here_;
  Document doc_;
  std::vector<std::size_t> open_;  // the lists being read
};

}  // namespace

Document read(const std::string &s, Flavour f) { return Reader(s, f).run(); }

}  // namespace msat_engine::text
