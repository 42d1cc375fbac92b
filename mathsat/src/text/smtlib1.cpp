// SMT-LIB 1.2 benchmarks. Reading translates the benchmark into an SMT-LIB 2 script (one
// declaration per extra sort, function and predicate, one assertion per :assumption and
// :formula) that the environment's SMT-LIB 2 reader turns into terms; the answer is their
// conjunction. Writing prints a term back as a benchmark, sharing repeated subterms through
// let/flet, in a form this reader takes back to the same term.
//
// Beyond SMT-LIB 1.2 the reader accepts what the writer needs for terms the standard cannot
// spell: |quoted| symbols, the sort Bool for arguments, and to_real, to_int, is_int, div, mod,
// rem and abs. Everything is done with explicit stacks: nesting depth costs heap, not stack.
#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "text/text.h"

namespace msat_engine {
namespace {

using text::Document;
using text::Node;

constexpr const char *reader = "msat_from_smtlib1";
constexpr const char *writer = "msat_to_smtlib1";

// Reports a fault at the place of a benchmark node, prefixed with the reading function's name.
[[noreturn]] void fail_at(const Node &n, const std::string &message) {
  throw EngineError{std::string(reader) + ": " + text::at(message, n.where)};
}

bool is_keyword(const Node &n) { return !n.list && !n.text.empty() && n.text[0] == ':'; }
bool is_user_value(const Node &n) { return !n.list && !n.text.empty() && n.text[0] == '{'; }
// Accepts digits with at most one dot inside: "12" and "1.5" pass, while ".5", "1." and "1.2.3" do
// not. A sign is not part of a numeral here.
bool is_numeral(const std::string &s) {
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  std::size_t dots = 0;
  for (char ch : s) {
    if (ch == '.')
      ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(ch)))
      return false;
  }
  return dots <= 1 && s.back() != '.';
}
bool all_digits(const std::string &s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "name[a]" or "name[a:b]" split into the name and its numbers.
// Matched by hand: std::regex recurses once per character, and a symbol may be long.
bool indexed(const std::string &s, std::string &name, std::vector<std::string> &numbers) {
  auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  std::size_t open = s.find('[');
  // An empty string has no '[' and returns here before s.back() is evaluated, as the conditions
  // are tested from left to right.
  if (open == 0 || open == std::string::npos || s.back() != ']') return false;
  if (std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  // isalnum depends on the locale, so bytes from 0x80 up are refused explicitly.
  for (std::size_t i = 0; i < open; ++i)
    if (!word(s[i]) || static_cast<unsigned char>(s[i]) >= 0x80) return false;
  // Cuts out what lies between the brackets: "extract[7:4]" has 12 characters and its '[' at 7, so
  // 12 - 7 - 2 = 3 characters, "7:4", remain.
  std::string inside = s.substr(open + 1, s.size() - open - 2);
  std::size_t colon = inside.find(':');
  // Without a colon this takes the whole inside. With two colons the second stays in the last
  // part, which then fails the digit test, so "a[1:2:3]" is refused.
  std::vector<std::string> parts{inside.substr(0, colon)};
  if (colon != std::string::npos) parts.push_back(inside.substr(colon + 1));
  for (const std::string &p : parts)
    if (!all_digits(p)) return false;
  // The output arguments are set only on success.
  name = s.substr(0, open);
  numbers = std::move(parts);
  return true;
}

// Maps operator names of SMT-LIB 1 to their SMT-LIB 2 spelling. The writer consults the same table
// to find names that a user symbol can't take without bars, so an entry added here affects both
// directions.
const std::unordered_map<std::string, std::string> &builtin_functions() {
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    for (const char *same :
         {"and",     "or",     "not",    "xor",    "=",      "distinct", "ite",     "+",
          "-",       "*",      "/",      "<",      "<=",     ">",        ">=",      "select",
          "store",   "concat", "bvadd",  "bvsub",  "bvmul",  "bvneg",    "bvudiv",  "bvurem",
          "bvsdiv",  "bvsrem", "bvsmod", "bvand",  "bvor",   "bvxor",    "bvnot",   "bvnand",
          "bvnor",   "bvxnor", "bvshl",  "bvlshr", "bvashr", "bvult",    "bvule",   "bvugt",
          "bvuge",   "bvslt",  "bvsle",  "bvsgt",  "bvsge",  "bvcomp",   "bvredor", "bvredand",
          "to_real", "to_int", "is_int", "div",    "mod",    "rem",      "abs"})
      t.emplace(same, same);
    // From here on come the operators whose spelling differs between the two languages.
    t["implies"] = "=>";
    t["iff"] = "=";
    t["if_then_else"] = "ite";
    t["~"] = "-";
    return t;
  }();
  return table;
}

// Operators that carry numbers in brackets in SMT-LIB 1 and become (_ name numbers) in SMT-LIB 2.
const std::set<std::string> &indexed_functions() {
  static const std::set<std::string> names{"extract", "zero_extend", "sign_extend",
                                           "repeat",  "rotate_left", "rotate_right"};
  return names;
}

// ---------------------------------------------------------------------------------------
// Reading.

class Translator {
 public:
  // The logic decides how bare numerals and the sort Array are read. QF_LRA and QF_RDL have an R
  // and no integer marker, so numerals there are real; QF_LIRA also has the R, but "LIRA" rules it
  // out. A logic containing AX makes Array range over Index and Element.
  Translator(const Document &doc, const std::string &logic) : doc_(doc) {
    reals_only_ = logic.find('R') != std::string::npos && logic.find("LIRA") == std::string::npos &&
                  logic.find("IA") == std::string::npos && logic.find("IRA") == std::string::npos &&
                  logic.find("IDL") == std::string::npos;
    ax_logic_ = logic.find("AX") != std::string::npos;
  }

  void declare_sort(const Node &n) {
    if (n.list) fail_at(n, "a sort name was expected");
    // Stored without bars, so that later uses match whether they are quoted or not.
    std::string name = text::unquote(n.text);
    sorts_.insert(name);
    decls_ += "(declare-sort " + text::symbol(name, reader) + " 0)\n";
  }

  // (f S1 ... Sn S) for functions, (p S1 ... Sn) for predicates.
  void declare_function(const Node &n, bool predicate) {
    if (!n.list || n.kids.empty() || doc_.at(n.kids[0]).list)
      fail_at(n, predicate ? "a predicate declaration (p Sort ...) was expected"
                           : "a function declaration (f Sort ... Sort) was expected");
    if (!predicate && n.kids.size() < 2) fail_at(n, "the function declaration has no sort");
    std::string name = text::unquote(doc_.at(n.kids[0]).text);
    // For a function the last child is the range: (f Int Int Real) has 4 children, so children 1
    // and 2 form the domain. A predicate has no range child, and all children after its name are
    // arguments.
    std::size_t last = predicate ? n.kids.size() : n.kids.size() - 1;
    std::vector<std::string> domain;
    for (std::size_t i = 1; i < last; ++i) {
      const Node &s = doc_.at(n.kids[i]);
      if (is_keyword(s) || is_user_value(s)) break;
      // sort() fails on a name it doesn't know, so a sort has to be declared before the functions
      // that use it.
      domain.push_back(sort(s));
    }
    std::string range = predicate ? "Bool" : sort(doc_.at(n.kids.back()));
    functions_.insert(name);
    decls_ += "(declare-fun " + text::symbol(name, reader) + " (";
    for (std::size_t i = 0; i < domain.size(); ++i) decls_ += (i ? " " : "") + domain[i];
    decls_ += ") " + range + ")\n";
    // Kept for mention_all(). The domain can be moved because the declaration text is already
    // finished.
    signatures_.push_back({name, std::move(domain)});
  }

  // Gives the SMT-LIB 2 text of a sort. Int, Real and Bool come first, then the bracketed forms,
  // then the array names of the theories, and last the sorts the benchmark declared.
  std::string sort(const Node &n) {
    if (n.list) fail_at(n, "a sort name was expected");
    const std::string &s = n.text;
    std::string name;
    std::vector<std::string> numbers;
    if (s == "Int" || s == "Real" || s == "Bool") return s;
    // BitVec[8] becomes (_ BitVec 8), and Array[32:8] becomes an array from 32-bit to 8-bit
    // vectors.
    if (indexed(s, name, numbers)) {
      if (name == "BitVec" && numbers.size() == 1) return bv_sort(n, numbers[0]);
      if (name == "Array" && numbers.size() == 2)
        return "(Array " + bv_sort(n, numbers[0]) + " " + bv_sort(n, numbers[1]) + ")";
      fail_at(n, "unknown sort " + s);
    }
    std::string plain = text::unquote(s);
    // A sort the benchmark declared, or a name in bars, is not taken for one of the theory names
    // below.
    if (s[0] != '|' && !sorts_.count(plain)) {
      // need_ax() runs first for its effect, the declarations of Index and Element; the comma
      // operator then yields the sort text.
      if (s == "Array") return ax_logic_ ? (need_ax(), "(Array Index Element)") : "(Array Int Int)";
      if (s == "Array1") return "(Array Int Real)";
      if (s == "Array2") return "(Array Int (Array Int Real))";
      if (ax_logic_ && (s == "Index" || s == "Element")) return need_ax(), s;
    }
    if (!sorts_.count(plain)) fail_at(n, "unknown sort " + s);
    return text::symbol(plain, reader);
  }

  // The theory sorts lead, since the benchmark's own declarations may mention them even when they
  // were first needed later on.
  std::string declarations() const { return ax_decls_ + decls_; }

  // Every name the benchmark declares (theory sorts it needs included).
  std::set<std::string> declared_sorts() const {
    std::set<std::string> out = sorts_;
    // Index and Element count as declared once need_ax() has written their declarations.
    if (!ax_decls_.empty()) out.insert({"Index", "Element"});
    return out;
  }
  const std::set<std::string> &declared_functions() const { return functions_; }

  // A formula that mentions every declared sort and function, so that those the formulas
  // do not use still become the environment's.
  std::string mention_all() const {
    // Each conjunct equates a term with itself, so the formula is valid whatever the symbols mean.
    // The leading true gives "and" an argument even when nothing is declared.
    std::string out = "(and true";
    std::size_t k = 0;
    for (const std::string &sort : declared_sorts()) {
      std::string v = "|quiltbind.s" + std::to_string(k++) + "|";
      out += " (forall ((" + v + " " + text::symbol(sort, reader) + ")) (= " + v + " " + v + "))";
    }
    for (const Signature &f : signatures_) {
      std::string app = text::symbol(f.name, reader), binders;
      // For f with domain U the result is a formula forall x of U, f(x) = f(x), with one binder
      // for each argument.
      for (std::size_t i = 0; i < f.domain.size(); ++i) {
        std::string v = "|quiltbind.a" + std::to_string(i) + "|";
        binders += "(" + v + " " + f.domain[i] + ")";
        app += " " + v;
      }
      // A constant gets a plain equation, because SMT-LIB 2 has no quantifier with an empty
      // variable list.
      if (binders.empty()) {
        out += " (= " + app + " " + app + ")";
      } else {
        out += " (forall (" + binders + ") (= (" + app + ") (" + app + ")))";
      }
    }
    return out + ")";
  }

  // Where each expression of the benchmark starts in a translation: an offset in the text and
  // the node, in the order of the text.
  using Origins = std::vector<std::pair<std::size_t, std::size_t>>;

  // The SMT-LIB 2 text of a formula or term.
  std::string translate(std::size_t root, Origins &from) {
    // Text is appended strictly from left to right, driven by a stack of pending items. A node is
    // translated when popped, a literal is copied out, and bind and unbind change the scope at the
    // point where the text enters or leaves it. Items are therefore pushed in the reverse of the
    // order they take effect.
    std::string out;
    struct Item {
      enum { node, literal, bind, unbind } kind;
      std::size_t index;
      std::string text;
    };
    std::vector<Item> todo{{Item::node, root, {}}};
    while (!todo.empty()) {
      // Moved out before the pop, because the pushes further down may reallocate the stack.
      Item item = std::move(todo.back());
      todo.pop_back();
      if (item.kind == Item::literal) {
        out += item.text;
        continue;
      }
      if (item.kind == Item::bind) {
        // A count and not a flag: when an inner binder reuses the name of an outer one, leaving
        // the inner scope must keep the outer one visible.
        ++bound_[item.text];
        continue;
      }
      if (item.kind == Item::unbind) {
        auto it = bound_.find(item.text);
        // The entry is removed at zero because atom() tests scope by the presence of the key.
        if (--it->second == 0) bound_.erase(it);
        continue;
      }
      const Node &n = doc_.at(item.index);
      // Recorded before the node writes anything. Since out only grows, the offsets are in
      // ascending order, which the binary search in read_benchmark relies on.
      from.emplace_back(out.size(), item.index);
      if (!n.list) {
        out += atom(n);
        continue;
      }
      // Annotations (:attribute and its {value}) carry no meaning for the formula.
      std::vector<std::size_t> kids;
      // Builds the list of children that matter, from which the rest of this pass works. A keyword
      // is dropped along with a {value} right after it; a keyword without one is dropped alone.
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        const Node &k = doc_.at(n.kids[i]);
        if (is_keyword(k)) {
          if (i + 1 < n.kids.size() && is_user_value(doc_.at(n.kids[i + 1]))) ++i;
          continue;
        }
        kids.push_back(n.kids[i]);
      }
      if (kids.empty()) fail_at(n, "empty application");
      const Node &head = doc_.at(kids[0]);
      if (head.list) fail_at(head, "a function symbol was expected");
      const std::string &h = head.text;
      if (h == "let" || h == "flet") {
        // (let (?x t) body): t in the enclosing scope, body with ?x bound.
        if (kids.size() != 3) fail_at(n, h + " takes a binding and a body");
        const Node &binding = doc_.at(kids[1]);
        if (!binding.list || binding.kids.size() != 2 || doc_.kid(kids[1], 0).list)
          fail_at(binding, "a binding (" + std::string(h == "let" ? "?x term" : "$f formula") +
                               ") was expected");
        std::string var = doc_.kid(kids[1], 0).text;
        char sigil = h == "let" ? '?' : '$';
        if (var.size() < 2 || var[0] != sigil)
          fail_at(doc_.kid(kids[1], 0),
                  "a variable starting with '" + std::string(1, sigil) + "' was expected");
        // The remaining pieces are pushed last first, so they run as: bound term, bind, ")) ",
        // body, unbind, ")". Binding after the bound term means that a ?x inside it refers to an
        // outer ?x, as the let of SMT-LIB has it.
        out += "(let ((" + text::symbol(var, reader) + " ";
        todo.push_back({Item::literal, 0, ")"});
        todo.push_back({Item::unbind, 0, var});
        todo.push_back({Item::node, kids[2], {}});
        todo.push_back({Item::literal, 0, ")) "});
        todo.push_back({Item::bind, 0, var});
        todo.push_back({Item::node, binding.kids[1], {}});
        continue;
      }
      if (h == "forall" || h == "exists") {
        // (forall (?x S) ... body)
        if (kids.size() < 3) fail_at(n, h + " takes variables and a body");
        std::string vars;
        std::vector<std::string> names;
        // Children from 1 up to the last but one are variables, and the last child is the body.
        for (std::size_t i = 1; i + 1 < kids.size(); ++i) {
          const Node &v = doc_.at(kids[i]);
          if (!v.list || v.kids.size() != 2 || doc_.kid(kids[i], 0).list ||
              doc_.kid(kids[i], 0).text.size() < 2 || doc_.kid(kids[i], 0).text[0] != '?')
            fail_at(v, "a variable declaration (?x Sort) was expected");
          std::string name = doc_.kid(kids[i], 0).text;
          vars += "(" + text::symbol(name, reader) + " " + sort(doc_.kid(kids[i], 1)) + ")";
          names.push_back(name);
        }
        // These are bound at once, unlike a let variable, because the text before the body holds
        // only names and sorts, no terms that could refer to them.
        for (const std::string &name : names) ++bound_[name];
        out += "(" + h + " (" + vars + ") ";
        todo.push_back({Item::literal, 0, ")"});
        // One unbind is queued per counted name, repeated names included, so the counts return to
        // what they were before the quantifier.
        for (const std::string &name : names) todo.push_back({Item::unbind, 0, name});
        todo.push_back({Item::node, kids.back(), {}});
        continue;
      }
      // Reached only for ordinary applications. An unknown operator fails here, before any of its
      // text is written.
      std::string op = function(n, head, kids.size() - 1);
      // A negated numeral is a numeral; a quotient of numerals becomes one after parsing.
      if (kids.size() == 2 && (h == "~" || h == "-") && !doc_.at(kids[1]).list &&
          is_numeral(doc_.at(kids[1]).text)) {
        // (~ 5) is written as -5 in one piece, and as -5.0 when the logic has only reals, since
        // atom() adds the fraction.
        out += "-" + atom(doc_.at(kids[1]));
        continue;
      }
      if (kids.size() == 1) {  // (p): a constant in parentheses
        out += op;
        continue;
      }
      out += "(" + op;
      todo.push_back({Item::literal, 0, ")"});
      // Runs from the last argument down to kids[1]. Each space is pushed after its argument and
      // so comes out in front of it.
      for (std::size_t i = kids.size(); i-- > 1;) {
        todo.push_back({Item::node, kids[i], {}});
        todo.push_back({Item::literal, 0, " "});
      }
    }
    return out;
  }

 private:
  // Writes the declarations at the first need only, and not when the benchmark has already
  // declared a sort Index of its own, which would clash with them.
  void need_ax() {
    if (ax_decls_.empty() && !sorts_.count("Index"))
      ax_decls_ = "(declare-sort Index 0)\n(declare-sort Element 0)\n";
  }

  // Widths and indices beyond this are refused before Z3 sees them: Z3 keeps every power of
  // two up to the widest numeral it has made (see max_bv_width).
  static constexpr unsigned long max_width = 1ul << 16;

  std::string bv_sort(const Node &n, const std::string &width) {
    // The length test comes first: with at most 8 digits std::stoul can't overflow. A width of
    // 65536 is the largest accepted, and 0 is refused.
    if (width.size() > 8 || std::stoul(width) == 0 || std::stoul(width) > max_width)
      fail_at(n, "bad bit-vector width " + width);
    return "(_ BitVec " + width + ")";
  }

  // Translates a single atom used as a term or formula. The literal forms are tried before the
  // declared functions, so an unquoted name that reads as a literal is taken as the literal.
  std::string atom(const Node &n) {
    const std::string &s = n.text;
    if (is_keyword(n)) fail_at(n, "unexpected attribute " + s);
    if (is_user_value(n)) fail_at(n, "unexpected attribute value");
    if (s[0] == '"') fail_at(n, "unexpected string");
    // In a logic of reals alone "3" becomes "3.0", so that it gets the sort Real in the
    // translation; "3.5" already has its dot and stays.
    if (is_numeral(s)) return reals_only_ && s.find('.') == std::string::npos ? s + ".0" : s;
    if (s == "true" || s == "false") return s;
    if (s[0] == '?' || s[0] == '$') {
      // Variables must lie inside a let, flet or quantifier that binds them. The unbind items in
      // translate() have already removed those whose scope has ended.
      if (!bound_.count(s)) fail_at(n, "unbound variable " + s);
      return text::symbol(s, reader);
    }
    std::string name;
    std::vector<std::string> numbers;
    // Matches bit-vector constants with their width: bv5[8] becomes (_ bv5 8).
    if (indexed(s, name, numbers) && name.size() > 2 && name.compare(0, 2, "bv") == 0 &&
        all_digits(name.substr(2)) && numbers.size() == 1) {
      // Called for its range check on the width; the text it returns is not needed.
      bv_sort(n, numbers[0]);
      return "(_ " + name + " " + numbers[0] + ")";
    }
    // The digits carry over unchanged, and their number sets the width: bvbin0101 becomes #b0101,
    // which is 4 bits wide, and each digit after bvhex stands for 4 bits.
    if (s.compare(0, 5, "bvbin") == 0 && s.size() > 5 &&
        s.find_first_not_of("01", 5) == std::string::npos)
      return "#b" + s.substr(5);
    if (s.compare(0, 5, "bvhex") == 0 && s.size() > 5 &&
        s.find_first_not_of("0123456789abcdefABCDEF", 5) == std::string::npos)
      return "#x" + s.substr(5);
    if (s == "bit0") return "#b0";
    if (s == "bit1") return "#b1";
    std::string plain = text::unquote(s);
    if (functions_.count(plain)) return text::symbol(plain, reader);
    fail_at(n, "unknown symbol " + s);
  }

  // The operator of application app, whose head is head.
  std::string function(const Node &app, const Node &head, std::size_t arity) {
    const std::string &s = head.text;
    // Bars switch the operator lookup off, so a declared function named |and| stays apart from the
    // connective. Without bars the built-in operator is chosen ahead of a declared function of the
    // same name.
    if (s[0] != '|') {
      auto it = builtin_functions().find(s);
      if (it != builtin_functions().end()) return it->second;
      std::string name;
      std::vector<std::string> numbers;
      if (indexed(s, name, numbers) && indexed_functions().count(name)) {
        // The same guard as for widths: the length is tested before std::stoul converts the
        // number. extract[7:4] passes and becomes (_ extract 7 4).
        for (const std::string &k : numbers)
          if (k.size() > 8 || std::stoul(k) > max_width) fail_at(head, "index too large in " + s);
        std::string out = "(_ " + name;
        for (const std::string &k : numbers) out += " " + k;
        return out + ")";
      }
    }
    std::string plain = text::unquote(s);
    if (functions_.count(plain)) return text::symbol(plain, reader);
    // An atom alone in parentheses, such as (true) or (?x), is read as that atom.
    if (arity == 0) return atom(head);
    fail_at(app, "unknown function symbol " + s);
  }

  const Document &doc_;
  bool reals_only_ = false, ax_logic_ = false;
  struct Signature {
    std::string name;
    std::vector<std::string> domain;  // SMT-LIB 2 sort texts
  };
  // Both sets hold names without bars, and lookups unquote first to match.
  std::set<std::string> sorts_, functions_;
  std::vector<Signature> signatures_;
  // Kept apart because the need for Index and Element may only show up after other declarations
  // have been written; declarations() puts them in front.
  std::string decls_, ax_decls_;
  // The number of open binders for each variable name, sigil included, at the current point of
  // translate().
  std::unordered_map<std::string, int> bound_;
};

// Parses the text, translates the attributes in order into one script, and has that script read
// into Z3 assertions. One extra assertion at the end mentions all declared symbols; it is used to
// adopt them into the environment and then removed. The remaining assertions are joined by "and",
// or returned as they are when there is only one.
msat_term read_benchmark(Env &env, const std::string &data) {
  Document doc;
  try {
    doc = text::read(data, text::Flavour::smtlib1);
  } catch (const EngineError &e) {
    throw EngineError{std::string(reader) + ": " + e.message};
  }
  if (doc.top.empty()) throw EngineError{std::string(reader) + ": no benchmark in the text"};
  const Node &b = doc.at(doc.top[0]);
  if (!b.list || b.kids.size() < 2 || doc.kid(doc.top[0], 0).list ||
      doc.kid(doc.top[0], 0).text != "benchmark")
    fail_at(b, "(benchmark name ...) was expected");
  if (doc.top.size() > 1) fail_at(doc.at(doc.top[1]), "unexpected text after the benchmark");
  std::string logic;
  // The logic is looked up ahead of the main pass, since the translator needs it from the start
  // and the attribute may stand after formulas. Children 0 and 1 are the word benchmark and the
  // name, hence the start at 2.
  for (std::size_t i = 2; i + 1 < b.kids.size(); ++i) {
    const Node &k = doc.at(b.kids[i]);
    if (is_keyword(k) && k.text == ":logic" && !doc.at(b.kids[i + 1]).list)
      logic = doc.at(b.kids[i + 1]).text;
  }
  Translator tr(doc, logic);
  struct Formula {
    std::size_t node;
    std::string text;  // SMT-LIB 2
    Translator::Origins from;
  };
  std::vector<Formula> formulas;
  // A single pass in text order, so a symbol must be declared in an attribute that precedes its
  // use in a formula.
  for (std::size_t i = 2; i < b.kids.size(); ++i) {
    const Node &k = doc.at(b.kids[i]);
    if (!is_keyword(k)) fail_at(k, "an attribute (:logic, :formula, ...) was expected");
    // An attribute followed directly by another keyword, or by the end, has no value and is
    // skipped.
    bool has_value = i + 1 < b.kids.size() && !is_keyword(doc.at(b.kids[i + 1]));
    if (!has_value) continue;
    // Steps over the value as well, so that the next round starts at a keyword. Attributes not
    // handled below, such as :status, are dropped together with their value.
    const std::size_t v = b.kids[++i];
    const Node &value = doc.at(v);
    if (k.text == ":extrasorts" || k.text == ":extrafuns" || k.text == ":extrapreds") {
      if (!value.list) fail_at(value, "a list after " + k.text + " was expected");
      for (std::size_t d : value.kids) {
        if (k.text == ":extrasorts")
          tr.declare_sort(doc.at(d));
        else
          tr.declare_function(doc.at(d), k.text == ":extrapreds");
      }
    } else if (k.text == ":assumption" || k.text == ":formula") {
      Formula f{v, {}, {}};
      // The origins stay with the text, relative to its own start; starts below supplies the
      // offset in the script.
      f.text = tr.translate(v, f.from);
      formulas.push_back(std::move(f));
    }
  }
  if (formulas.empty()) fail_at(b, "the benchmark has no :formula");
  std::string script = tr.declarations();
  std::vector<std::size_t> starts;  // where each formula's translation starts in the script
  const std::string assert_open = "(assert ";
  for (const Formula &f : formulas) {
    script += assert_open;
    // Taken after "(assert " has been appended, so that a script offset minus this start is an
    // offset into the formula's translation.
    starts.push_back(script.size());
    script += f.text + ")\n";
  }
  // Has to come last: the code below takes parts.back() to be this assertion and the others to
  // match the formulas.
  script += "(assert " + tr.mention_all() + ")\n";
  Context &c = *env.ctx;
  std::vector<Z3_ast> parts;
  try {
    parts = text::translated_assertions(c, script, {tr.declared_sorts(), tr.declared_functions()});
  } catch (const EngineError &e) {
    // Z3 names places of the translation: each becomes the place of the benchmark's expression
    // translated there, or of its formula.
    auto benchmark_place = [&](std::size_t line, std::size_t column) {
      std::size_t offset = 0;
      // Finds the offset at which the given line starts by counting newlines; the column, which
      // counts from 1, is then added.
      for (std::size_t l = 1; l < line && offset < script.size(); ++offset)
        if (script[offset] == '\n') ++l;
      offset += column - 1;
      // Searches from the last formula back, so the first one whose assertion begins at or before
      // the offset is the one that holds it.
      for (std::size_t i = formulas.size(); i-- > 0;) {
        if (starts[i] - assert_open.size() > offset) continue;  // the assertion names its formula
        // The offset lies in the words "(assert " in front of the translation, where no expression
        // starts.
        if (starts[i] > offset) return doc.at(formulas[i].node).where;
        const Translator::Origins &from = formulas[i].from;
        // Paired with node 0, the smallest index, the search lands on the first origin at or after
        // the offset. Only an exact hit names an expression; otherwise the place of the whole
        // formula is used.
        auto it = std::lower_bound(from.begin(), from.end(),
                                   std::make_pair(offset - starts[i], std::size_t{0}));
        std::size_t n =
            it != from.end() && it->first == offset - starts[i] ? it->second : formulas[i].node;
        return doc.at(n).where;
      }
      // An offset ahead of the first assertion belongs to the declarations, and the benchmark as a
      // whole is named.
      return b.where;
    };
    static const std::regex place(R"(at line ([0-9]+), column ([0-9]+))");
    std::string message;
    std::size_t from = 0;
    // Copies the message and replaces each place as it goes: from marks the end of the last match,
    // so the text between matches is kept, and the rest is appended after the loop.
    for (std::sregex_iterator m(e.message.begin(), e.message.end(), place), end; m != end; ++m) {
      message += e.message.substr(from, static_cast<std::size_t>(m->position()) - from);
      message += "at " + text::describe(benchmark_place(std::stoul((*m)[1]), std::stoul((*m)[2])));
      from = static_cast<std::size_t>(m->position() + m->length());
    }
    throw EngineError{std::string(reader) + ": " + message + e.message.substr(from)};
  }
  // One assertion per formula plus the one that mentions the symbols; with another count the last
  // part could not be told apart from a formula.
  if (parts.size() != formulas.size() + 1)
    throw EngineError{std::string(reader) + ": internal error: the translation lost a formula"};
  try {
    // Must happen before the pop, while the assertion that mentions the symbols is still in the
    // list.
    adopt_symbols(env, parts.back());
  } catch (const EngineError &e) {
    throw EngineError{std::string(reader) + ": " + e.message};
  }
  parts.pop_back();
  if (parts.size() == 1) return term_handle(c, parts[0]);
  Z3_ast all = Z3_mk_and(c.z, static_cast<unsigned>(parts.size()), parts.data());
  check_z3(c.z);
  return term_handle(c, all);
}

// ---------------------------------------------------------------------------------------
// Writing.

bool smtlib1_identifier(const std::string &s) {
  // A plain name starts with a letter and goes on with letters, digits, '_', '.' and '\''. Names
  // that fail any test here are not lost, as smtlib1_name() puts them in bars.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '.' && ch != '\'')
      return false;
  // These words would be read as syntax, truth values, bit constants or theory sorts when written
  // without bars.
  static const std::set<std::string> reserved{
      "benchmark",    "let",     "flet", "forall", "exists", "true",    "false", "ite",
      "if_then_else", "implies", "iff",  "sat",    "unsat",  "unknown", "bit0",  "bit1",
      "Int",          "Real",    "Bool", "Array",  "Array1", "Array2",  "Index", "Element"};
  if (reserved.count(s) || builtin_functions().count(s)) return false;
  std::string name;
  std::vector<std::string> numbers;
  if (s.compare(0, 2, "bv") == 0) return false;  // bvadd, bv5, bvbin01 ... are the theory's
  return !indexed(s, name, numbers);
}

// The names SMT-LIB 2 can spell are those this writer can: the same rule for both.
std::string smtlib1_name(const std::string &s) {
  if (smtlib1_identifier(s) && text::writable(s)) return s;
  // symbol() may or may not have added bars of its own; removing them first leaves exactly one
  // pair.
  return "|" + text::unquote(text::symbol(s, writer)) + "|";
}

class Printer {
 public:
  // Use counts, names and sort flags build up during printing and are never cleared, so one
  // Printer serves for one benchmark.
  explicit Printer(Context &c) : c_(c), z_(c.z) {}

  std::string benchmark(Z3_ast root) {
    if (Z3_get_sort_kind(z_, Z3_get_sort(z_, root)) != Z3_BOOL_SORT)
      throw EngineError{std::string(writer) + ": the term is not a formula"};
    // Runs before any text is made: it supplies the order and the use counts for the loop below,
    // and refuses quantified formulas.
    collect(root);
    text::SymbolUse used(z_);
    used.term(root);
    std::string sorts, funs, preds;
    for (Z3_sort s : used.sorts) {
      if (Z3_get_sort_kind(z_, s) != Z3_UNINTERPRETED_SORT)
        throw EngineError{std::string(writer) + ": the type " + sort_text(c_, s) +
                          " cannot be written in SMT-LIB 1"};
      if (text::parametric(z_, s))
        throw EngineError{std::string(writer) + ": the type " +
                          text::Writer(c_, writer, true).sort(s) +
                          " cannot be written in SMT-LIB 1, which has no sorts with parameters"};
      sorts += (sorts.empty() ? "" : " ") + smtlib1_name(text::sort_name(z_, s));
    }
    for (Z3_func_decl d : used.functions) {
      std::string entry = "(" + smtlib1_name(text::decl_name(z_, d));
      for (unsigned i = 0, n = Z3_get_domain_size(z_, d); i < n; ++i)
        entry += " " + sort(Z3_get_domain(z_, d, i));
      Z3_sort range = Z3_get_range(z_, d);
      // Functions to Bool go under :extrapreds, where no range is written; the others go under
      // :extrafuns with the range as the last sort. This matches how declare_function() splits a
      // declaration.
      if (Z3_get_sort_kind(z_, range) == Z3_BOOL_SORT) {
        preds += (preds.empty() ? "" : " ") + entry + ")";
      } else {
        funs += (funs.empty() ? "" : " ") + entry + " " + sort(range) + ")";
      }
    }
    std::string body, closing;
    // Children come before parents in order_, so the text of a binding can refer to the names
    // given earlier. If (+ x 1) is used twice, it becomes (let (?s0 (+ x 1)) and both uses print
    // as ?s0.
    for (Z3_ast a : order_) {
      // Constants, numerals and subterms used once are written in place, and the root is written
      // as the innermost body.
      if (a == root || uses_[a] < 2 || leaf(a)) continue;
      bool formula = Z3_get_sort_kind(z_, Z3_get_sort(z_, a)) == Z3_BOOL_SORT;
      // The sigil follows the sort, as flet takes $ names for formulas and let takes ? names for
      // terms. The number is the count of names so far, which keeps the names distinct.
      std::string name = (formula ? "$s" : "?s") + std::to_string(names_.size());
      body += formula ? "(flet (" : "(let (";
      body += name + " ";
      emit(a, body);
      body += ")\n";
      // Entered only after emit() has written the definition, so the name is not yet in the table
      // while its own text is produced.
      names_[a] = name;
      // Each binding stays open around all that follows, so its parenthesis is saved for the end.
      closing += ")";
    }
    emit(root, body);
    std::string out = "(benchmark quiltbind\n:source { printed by the quiltbind engine }\n";
    // logic() reads flags that collect(), sort() and op() set on the way, so it is called only
    // after the declarations and the body are complete.
    out += ":logic " + logic() + "\n";
    if (!sorts.empty()) out += ":extrasorts (" + sorts + ")\n";
    if (!funs.empty()) out += ":extrafuns (" + funs + ")\n";
    if (!preds.empty()) out += ":extrapreds (" + preds + ")\n";
    out += ":formula\n" + body + closing + "\n)\n";
    return out;
  }

 private:
  bool leaf(Z3_ast a) {
    return Z3_get_ast_kind(z_, a) != Z3_APP_AST || Z3_get_app_num_args(z_, Z3_to_app(z_, a)) == 0;
  }

  // Counts the uses of every subterm and orders them children first.
  void collect(Z3_ast root) {
    // The flag marks an item whose children have been dealt with. Popping it a second time appends
    // the term, which yields children first without recursion.
    std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
    while (!todo.empty()) {
      auto [a, done] = todo.back();
      todo.pop_back();
      if (done) {
        order_.push_back(a);
        continue;
      }
      // Z3 shares equal subterms, so a repeated one is the same pointer. Later visits only raise
      // the count and do not descend, which keeps the walk proportional to the shared graph and
      // not to the written-out tree.
      if (++uses_[a] > 1) continue;
      Z3_ast_kind k = Z3_get_ast_kind(z_, a);
      if (k == Z3_QUANTIFIER_AST || k == Z3_VAR_AST)
        throw EngineError{std::string(writer) + ": quantified formulas cannot be written"};
      // Pushed beneath the children, so it surfaces only after they are finished.
      todo.push_back({a, true});
      if (k != Z3_APP_AST) continue;
      Z3_app app = Z3_to_app(z_, a);
      note_sort(Z3_get_sort(z_, a));
      for (unsigned i = Z3_get_app_num_args(z_, app); i-- > 0;)
        todo.push_back({Z3_get_app_arg(z_, app, i), false});
    }
  }

  // Collects the theories present for logic(). Bool and uninterpreted sorts set no flag.
  void note_sort(Z3_sort s) {
    switch (Z3_get_sort_kind(z_, s)) {
      case Z3_INT_SORT:
        ints_ = true;
        break;
      case Z3_REAL_SORT:
        reals_ = true;
        break;
      case Z3_BV_SORT:
        bvs_ = true;
        break;
      case Z3_ARRAY_SORT:
        arrays_ = true;
        break;
      default:
        break;
    }
  }

  // Puts the logic name together from the flags: integers with a function of at least one argument
  // give QF_UFLIA, and arrays with bit-vectors give QF_AUFBV. Bit-vectors are tested ahead of
  // arithmetic.
  std::string logic() const {
    // The AX in these names is what makes the reader take Array as Index to Element again.
    if (ax_arrays_ && !ints_ && !reals_ && !bvs_) return ufs_ ? "QF_AUFAX" : "QF_AX";
    std::string l = "QF_";
    if (arrays_) l += "A";
    if (ufs_ || arrays_) l += "UF";
    if (bvs_) return l + "BV";
    if (ints_ && reals_) return l + "LIRA";
    if (ints_) return l + "LIA";
    if (reals_) return l + "LRA";
    return arrays_ ? l + "LIA" : "QF_UF";
  }

  // Spells a sort in SMT-LIB 1 and notes it for logic(). Array sorts without a spelling fall out
  // of the switch to the error at the end.
  std::string sort(Z3_sort s) {
    note_sort(s);
    switch (Z3_get_sort_kind(z_, s)) {
      case Z3_INT_SORT:
        return "Int";
      case Z3_REAL_SORT:
        return "Real";
      case Z3_BOOL_SORT:
        return "Bool";
      case Z3_BV_SORT:
        return "BitVec[" + std::to_string(Z3_get_bv_sort_size(z_, s)) + "]";
      case Z3_UNINTERPRETED_SORT:
        return smtlib1_name(text::sort_name(z_, s));
      case Z3_ARRAY_SORT: {
        Z3_sort d = Z3_get_array_sort_domain(z_, s), r = Z3_get_array_sort_range(z_, s);
        Z3_sort_kind dk = Z3_get_sort_kind(z_, d), rk = Z3_get_sort_kind(z_, r);
        if (dk == Z3_BV_SORT && rk == Z3_BV_SORT)
          return "Array[" + std::to_string(Z3_get_bv_sort_size(z_, d)) + ":" +
                 std::to_string(Z3_get_bv_sort_size(z_, r)) + "]";
        if (dk == Z3_INT_SORT && rk == Z3_INT_SORT) {
          // The bare word Array can stand for only one meaning per benchmark. Whichever kind is
          // met first takes it; when the other kind follows, both flags are set and the check
          // below refuses the term.
          int_arrays_ = true;
          if (!ax_arrays_) return "Array";
        }
        if (dk == Z3_UNINTERPRETED_SORT && rk == Z3_UNINTERPRETED_SORT &&
            text::sort_name(z_, d) == "Index" && text::sort_name(z_, r) == "Element") {
          ax_arrays_ = true;
          if (!int_arrays_) return "Array";
        }
        if (int_arrays_ && ax_arrays_)
          throw EngineError{std::string(writer) +
                            ": arrays over Int and arrays of Index to "
                            "Element cannot be written together"};
        if (dk == Z3_INT_SORT && rk == Z3_REAL_SORT) return "Array1";
        // The nested case: an array over Int whose elements are themselves arrays from Int to
        // Real.
        if (dk == Z3_INT_SORT && rk == Z3_ARRAY_SORT &&
            Z3_get_sort_kind(z_, Z3_get_array_sort_domain(z_, r)) == Z3_INT_SORT &&
            Z3_get_sort_kind(z_, Z3_get_array_sort_range(z_, r)) == Z3_REAL_SORT)
          return "Array2";
        break;
      }
      default:
        break;
    }
    throw EngineError{std::string(writer) + ": the type " + sort_text(c_, s) +
                      " cannot be written in SMT-LIB 1"};
  }

  std::string numeral(Z3_ast a) {
    std::string v = Z3_get_numeral_string(z_, a);
    check_z3(z_);
    Z3_sort s = Z3_get_sort(z_, a);
    Z3_sort_kind k = Z3_get_sort_kind(z_, s);
    // Writes the value and then the width in brackets, so 5 on 8 bits is bv5[8], the form atom()
    // reads.
    if (k == Z3_BV_SORT) return "bv" + v + "[" + std::to_string(Z3_get_bv_sort_size(z_, s)) + "]";
    bool negative = !v.empty() && v[0] == '-';
    // The sign is removed and comes back as the operator ~, because the numerals of this format
    // carry none.
    if (negative) v = v.substr(1);
    std::string num = v, den;
    if (auto slash = v.find('/'); slash != std::string::npos) {
      num = v.substr(0, slash);
      den = v.substr(slash + 1);
    }
    if (k == Z3_INT_SORT) return negative ? "(~ " + num + ")" : num;
    if (k != Z3_REAL_SORT)
      throw EngineError{std::string(writer) + ": the constant " + text::z3_text(z_, a) +
                        " cannot be written in SMT-LIB 1"};
    // The ".0" marks each part as real whatever the logic. For -1/2 the parts are 1 and 2, and the
    // result is (/ (~ 1.0) 2.0).
    std::string p = negative ? "(~ " + num + ".0)" : num + ".0";
    return den.empty() ? p : "(/ " + p + " " + den + ".0)";
  }

  // Gives the SMT-LIB 1 spelling of an application's operator. It has no case for true, false or
  // numerals, which emit() writes before it gets here; kinds without a case are refused.
  std::string op(Z3_ast a, Z3_func_decl d) {
    Z3_app app = Z3_to_app(z_, a);
    bool boolean_args =
        Z3_get_app_num_args(z_, app) > 0 &&
        Z3_get_sort_kind(z_, Z3_get_sort(z_, Z3_get_app_arg(z_, app, 0))) == Z3_BOOL_SORT;
    auto param = [&](unsigned i) { return std::to_string(Z3_get_decl_int_parameter(z_, d, i)); };
    switch (Z3_get_decl_kind(z_, d)) {
      case Z3_OP_AND:
        return "and";
      case Z3_OP_OR:
        return "or";
      case Z3_OP_NOT:
        return "not";
      case Z3_OP_IMPLIES:
        return "implies";
      case Z3_OP_XOR:
        return "xor";
      case Z3_OP_IFF:
        return "iff";
      case Z3_OP_EQ:
        // Z3 has one equality for all sorts, while this format writes iff between formulas; the
        // first argument decides. The reader turns iff back into "=".
        return boolean_args ? "iff" : "=";
      case Z3_OP_DISTINCT:
        return "distinct";
      case Z3_OP_ITE:
        // The sort of the result chooses between the connective for formulas and the one for
        // terms; the reader maps both to ite.
        return Z3_get_sort_kind(z_, Z3_get_sort(z_, a)) == Z3_BOOL_SORT ? "if_then_else" : "ite";
      case Z3_OP_ADD:
        return "+";
      case Z3_OP_SUB:
        return "-";
      case Z3_OP_UMINUS:
        return "~";
      case Z3_OP_MUL:
        return "*";
      case Z3_OP_DIV:
        return "/";
      case Z3_OP_IDIV:
        return "div";
      case Z3_OP_MOD:
        return "mod";
      case Z3_OP_REM:
        return "rem";
      case Z3_OP_TO_REAL:
        return "to_real";
      case Z3_OP_TO_INT:
        return "to_int";
      case Z3_OP_IS_INT:
        return "is_int";
      case Z3_OP_LE:
        return "<=";
      case Z3_OP_GE:
        return ">=";
      case Z3_OP_LT:
        return "<";
      case Z3_OP_GT:
        return ">";
      case Z3_OP_SELECT:
        return "select";
      case Z3_OP_STORE:
        return "store";
      case Z3_OP_CONCAT:
        return "concat";
      case Z3_OP_EXTRACT:
        // The first parameter is the high bit and the second the low one, as in extract[7:4].
        return "extract[" + param(0) + ":" + param(1) + "]";
      case Z3_OP_ZERO_EXT:
        return "zero_extend[" + param(0) + "]";
      case Z3_OP_SIGN_EXT:
        return "sign_extend[" + param(0) + "]";
      case Z3_OP_REPEAT:
        return "repeat[" + param(0) + "]";
      case Z3_OP_ROTATE_LEFT:
        return "rotate_left[" + param(0) + "]";
      case Z3_OP_ROTATE_RIGHT:
        return "rotate_right[" + param(0) + "]";
      case Z3_OP_BADD:
        return "bvadd";
      case Z3_OP_BSUB:
        return "bvsub";
      case Z3_OP_BMUL:
        return "bvmul";
      case Z3_OP_BNEG:
        return "bvneg";
      case Z3_OP_BUDIV:
      case Z3_OP_BUDIV_I:
        return "bvudiv";
      case Z3_OP_BUREM:
      case Z3_OP_BUREM_I:
        return "bvurem";
      case Z3_OP_BSDIV:
      case Z3_OP_BSDIV_I:
        return "bvsdiv";
      case Z3_OP_BSREM:
      case Z3_OP_BSREM_I:
        return "bvsrem";
      case Z3_OP_BSMOD:
      case Z3_OP_BSMOD_I:
        return "bvsmod";
      case Z3_OP_BAND:
        return "bvand";
      case Z3_OP_BOR:
        return "bvor";
      case Z3_OP_BXOR:
        return "bvxor";
      case Z3_OP_BNOT:
        return "bvnot";
      case Z3_OP_BNAND:
        return "bvnand";
      case Z3_OP_BNOR:
        return "bvnor";
      case Z3_OP_BXNOR:
        return "bvxnor";
      case Z3_OP_BSHL:
        return "bvshl";
      case Z3_OP_BLSHR:
        return "bvlshr";
      case Z3_OP_BASHR:
        return "bvashr";
      case Z3_OP_ULEQ:
        return "bvule";
      case Z3_OP_SLEQ:
        return "bvsle";
      case Z3_OP_UGEQ:
        return "bvuge";
      case Z3_OP_SGEQ:
        return "bvsge";
      case Z3_OP_ULT:
        return "bvult";
      case Z3_OP_SLT:
        return "bvslt";
      case Z3_OP_UGT:
        return "bvugt";
      case Z3_OP_SGT:
        return "bvsgt";
      case Z3_OP_BCOMP:
        return "bvcomp";
      case Z3_OP_UNINTERPRETED:
        // Constants don't count: only a symbol with arguments brings UF into the logic's name.
        ufs_ = ufs_ || Z3_get_domain_size(z_, d) > 0;
        return smtlib1_name(text::decl_name(z_, d));
      default:
        break;
    }
    throw EngineError{std::string(writer) + ": the operator " + text::decl_name(z_, d) +
                      " cannot be written in SMT-LIB 1"};
  }

  // Appends the text of one term, using a stack in place of recursion. The root of the call is
  // spelled out, while a subterm below it that already has a name is replaced by that name and not
  // entered.
  void emit(Z3_ast root, std::string &out) {
    struct Item {
      Z3_ast a;  // null: write `literal`
      const char *literal;
    };
    std::vector<Item> todo{{root, nullptr}};
    bool first = true;
    while (!todo.empty()) {
      Item item = todo.back();
      todo.pop_back();
      if (item.a == nullptr) {
        out += item.literal;
        continue;
      }
      Z3_ast a = item.a;
      if (!first) {
        auto named = names_.find(a);
        if (named != names_.end()) {
          out += named->second;
          continue;
        }
      }
      first = false;
      // Numerals are handled ahead of Z3_to_app, since Z3 gives them a kind of their own here.
      if (Z3_get_ast_kind(z_, a) == Z3_NUMERAL_AST) {
        out += numeral(a);
        continue;
      }
      Z3_app app = Z3_to_app(z_, a);
      Z3_func_decl d = Z3_get_app_decl(z_, app);
      Z3_decl_kind k = Z3_get_decl_kind(z_, d);
      if (k == Z3_OP_TRUE || k == Z3_OP_FALSE) {
        out += k == Z3_OP_TRUE ? "true" : "false";
        continue;
      }
      unsigned n = Z3_get_app_num_args(z_, app);
      std::string name = op(a, d);
      // A constant is written bare; the reader would also accept it in parentheses.
      if (n == 0) {
        out += name;
        continue;
      }
      out += "(" + name;
      todo.push_back({nullptr, ")"});
      // Pushed from the last argument to the first, each with its space on top, so they come off
      // in reading order.
      for (unsigned i = n; i-- > 0;) {
        todo.push_back({Z3_get_app_arg(z_, app, i), nullptr});
        todo.push_back({nullptr, " "});
      }
    }
  }

  Context &c_;
  Z3_context z_;
  // Counts the argument positions that refer to a subterm in the shared graph, not its occurrences
  // in the fully written tree.
  std::unordered_map<Z3_ast, unsigned> uses_;
  std::vector<Z3_ast> order_;
  // The subterms already bound by a let or flet in the text so far.
  std::unordered_map<Z3_ast, std::string> names_;
  bool ints_ = false, reals_ = false, bvs_ = false, arrays_ = false, ufs_ = false;
  bool int_arrays_ = false, ax_arrays_ = false;
};

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_term msat_from_smtlib1(msat_env e, const char *data) {
  MSAT_PROBE(msat_term, e, data);
  return guarded<msat_term>(env_of(e), [&] {
    // Measured ahead of the null check inside; a null text counts as depth 0 and is then refused
    // by that check.
    return with_deep_stack(text::paren_depth(data), [&] {
      Env &env = require_env(e, __func__);
      if (data == nullptr) throw EngineError{"msat_from_smtlib1: null text"};
      return read_benchmark(env, data);
    });
  });
}

MSAT_API char *msat_to_smtlib1(msat_env e, msat_term t) {
  MSAT_PROBE(char *, e, t);
  return guarded<char *>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    // Stands before the printing because Printer hands the term to Z3 with this environment's
    // context.
    require_same_context(env, t, writer);
    Printer printer(*env.ctx);
    return give_text(printer.benchmark(ast_of(t)));
  });
}

}  // extern "C"
