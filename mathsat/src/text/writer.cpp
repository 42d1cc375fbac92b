/*
 * Turns Z3 sorts, terms and declarations into SMT-LIB text that can be read back. SymbolUse walks
 * terms and collects the functions and sorts they mention; a Writer then prints declarations for
 * those sorts and functions, and the terms themselves. Terms pass through count_occurrences, which
 * finds shared parts, then through Writer::term, which binds them by let, and Writer::plain, which
 * writes each piece from an explicit stack. Printing a sort also records in the Writer which
 * parametric families and parameter sorts it met, and sort_declarations reads those records, so
 * one Writer should serve the sorts and terms of one text.
 */
#include "text/writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "text/sexpr.h"

namespace msat_engine::text {

namespace {

// Words that SMT-LIB keeps for itself (and Z3's lambda): never written as simple symbols.
const char *const reserved_words[] = {"_",       "!",      "as",     "let",        "exists",
                                      "forall",  "match",  "par",    "lambda",     "NUMERAL",
                                      "DECIMAL", "STRING", "BINARY", "HEXADECIMAL"};

// Names the placeholder constants that shape_of prints in place of arguments and then searches for
// in the text. It is made of letters and a dot, so Z3 prints it without bars, directly followed by
// the argument's number.
constexpr const char *hole_prefix = "quiltbind.hole";

// Z3 breaks long lines; a shape is one line.
std::string one_line(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A line break and the indentation after it become one space, or nothing after an opening
    // parenthesis or a space: "(+ x", a break, three spaces and "y)" become "(+ x y)".
    if (s[i] == '\n') {
      while (i + 1 < s.size() && s[i + 1] == ' ') ++i;
      if (!out.empty() && out.back() != '(' && out.back() != ' ') out += ' ';
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string z3_text(Z3_context z, Z3_ast a) {
  // The text is copied before returning, since Z3 may reuse the buffer behind the pointer in a
  // later call that returns a string.
  const char *t = Z3_ast_to_string(z, a);
  check_z3(z);
  return t != nullptr ? std::string(t) : std::string();
}

bool writable(const std::string &name) {
  if (name == "_" || name == "as") return false;
  for (char ch : name) {
    // Without the cast, bytes above 0x7f would be negative where char is signed and would fail the
    // control character test below; with it, UTF-8 names pass and are written between bars.
    auto u = static_cast<unsigned char>(ch);
    if (ch == '|' || ch == '\\' || u == 0x7f) return false;
    if (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') return false;
  }
  return true;
}

bool simple_symbol(const std::string &name) {
  static const char extra[] = "~!@$%^&*_-+=<>.?/";
  // The empty name and a name such as 1x are not simple; symbol writes them between bars, as ||
  // and |1x|.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char ch : name) {
    auto u = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are refused before isalnum is asked, so the answer for them does not
    // depend on the locale.
    if (u >= 0x80 || (!std::isalnum(u) && std::strchr(extra, ch) == nullptr)) return false;
  }
  for (const char *r : reserved_words)
    if (name == r) return false;
  return true;
}

std::string symbol(const std::string &name, const char *what) {
  // The plainest spelling is tried first: x stays x, while "x y" and the reserved word let become
  // |x y| and |let|. A name holding a bar fails both tests and throws.
  if (simple_symbol(name)) return name;
  if (writable(name)) return "|" + name + "|";
  throw EngineError{std::string(what) + ": the name \"" + name +
                    "\" cannot be written in SMT-LIB (no symbol spells a name that contains "
                    "'|', '\\' or a control character, or the words _ and as)"};
}

bool is_enum_sort(Z3_context z, Z3_sort s) {
  if (Z3_get_sort_kind(z, s) != Z3_DATATYPE_SORT) return false;
  unsigned n = Z3_get_datatype_sort_num_constructors(z, s);
  for (unsigned i = 0; i < n; ++i)
    if (Z3_get_domain_size(z, Z3_get_datatype_sort_constructor(z, s, i)) != 0) return false;
  // A datatype without constructors passes the loop untouched, and this test keeps it from
  // counting as an enumeration.
  return n > 0;
}

namespace {

// One flag for the whole process, whatever the context. It goes from false to true and is not
// cleared again, so parametric may do its full work for a context without such sorts, but the
// result is then still nothing.
std::atomic<bool> parametric_sorts_read{false};

// A name as Z3 spells it in a sort, as the user gave it.
std::string user_name(const std::string &atom) { return user_sort_name(unquote(atom)); }

}  // namespace

void note_parametric_sorts() noexcept { parametric_sorts_read.store(true); }

std::optional<ParametricSpelling> parametric(Z3_context z, Z3_sort s) {
  const Z3_sort_kind kind = Z3_get_sort_kind(z, s);
  if (!parametric_sorts_read.load() || (kind != Z3_UNINTERPRETED_SORT && kind != Z3_DATATYPE_SORT))
    return std::nullopt;
  // A benchmark of one equation over a constant of the sort declares the constant, and every
  // sort it needs, in Z3's spelling.
  constexpr const char *probe = "quiltbind.probe";
  Z3Ref<Z3_ast> k(z, Z3_mk_const(z, Z3_mk_string_symbol(z, probe), s));
  check_z3(z);
  Z3Ref<Z3_ast> eq(z, Z3_mk_eq(z, k, k));
  check_z3(z);
  // The nodes read from this text hold offsets into it, and the sort's spelling is cut out of
  // printed further down. No Z3 call that returns a string may come in between, as it could
  // overwrite the buffer.
  const char *printed = Z3_benchmark_to_smtlib_string(z, "", "", "", "", 0, nullptr, eq);
  check_z3(z);
  Document doc;
  try {
    doc = read(printed != nullptr ? printed : "", Flavour::smtlib2);
  } catch (const EngineError &) {
    return std::nullopt;  // a name Z3 spells unreadably: no parameters can be told
  }
  ParametricSpelling out;
  bool has_parameters = false;
  for (std::size_t cmd : doc.top) {
    const Node &c = doc.at(cmd);
    const std::string &h = doc.head(cmd);
    if (c.kids.size() < 2) continue;
    const Node &first = doc.kid(cmd, 1);
    // The probe's declaration has the form (declare-fun probe () sort). A sort spelled as a list,
    // such as (Foo Int), has parameters; a single word has none, and then the whole result is
    // dropped at the end.
    if (h == "declare-fun" && c.kids.size() == 4 && unquote(first.text) == probe) {
      const Node &sort = doc.kid(cmd, 3);
      has_parameters = sort.list;
      out.text = std::string(printed + sort.begin, sort.end - sort.begin);
    } else if (h == "declare-sort") {
      // A plain name declares a sort without parameters. A list starts with the family's name and
      // the rest are its parameters, so a list of three atoms records the first with the number 2.
      if (!first.list) {
        out.nullary.insert(user_name(first.text));
      } else if (!first.kids.empty() && !doc.at(first.kids[0]).list) {
        out.families.emplace(user_name(doc.at(first.kids[0]).text), first.kids.size() - 1);
      }
    } else if (h == "declare-datatypes" && first.list) {
      for (std::size_t d : first.kids) {
        const Node &named = doc.at(d);
        if (named.list && !named.kids.empty()) out.datatypes.insert(user_name(doc.kid(d, 0).text));
      }
    }
  }
  if (!has_parameters) return std::nullopt;
  return out;
}

// ---------------------------------------------------------------------------------------
void SymbolUse::term(Z3_ast root) {
  // A heap stack replaces recursion, so deep terms cannot exhaust the call stack.
  std::vector<Z3_ast> todo{root};
  while (!todo.empty()) {
    Z3_ast a = todo.back();
    todo.pop_back();
    // The set outlives the call, so several terms can be given to one SymbolUse in turn and the
    // results hold no duplicates.
    if (!seen_.insert(a).second) continue;
    sort(Z3_get_sort(z_, a));
    switch (Z3_get_ast_kind(z_, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST: {
        Z3_app app = Z3_to_app(z_, a);
        function(Z3_get_app_decl(z_, app));
        // Arguments are pushed last to first, so the first is popped first and functions come out
        // in the order of their first mention.
        for (unsigned i = Z3_get_app_num_args(z_, app); i-- > 0;)
          todo.push_back(Z3_get_app_arg(z_, app, i));
        break;
      }
      case Z3_QUANTIFIER_AST:
        for (unsigned i = 0, n = Z3_get_quantifier_num_bound(z_, a); i < n; ++i)
          sort(Z3_get_quantifier_bound_sort(z_, a, i));
        todo.push_back(Z3_get_quantifier_body(z_, a));
        break;
      default:
        break;
    }
  }
}

void SymbolUse::function(Z3_func_decl d) {
  // The sorts of the signature are noted for built-in operators too, but just the uninterpreted
  // declarations are kept in functions, as the others need no declaring.
  if (!seen_.insert(Z3_func_decl_to_ast(z_, d)).second) return;
  for (unsigned i = 0, n = Z3_get_domain_size(z_, d); i < n; ++i) sort(Z3_get_domain(z_, d, i));
  sort(Z3_get_range(z_, d));
  if (Z3_get_decl_kind(z_, d) == Z3_OP_UNINTERPRETED) functions.push_back(d);
}

void SymbolUse::sort(Z3_sort root) {
  // Array sorts nest as deep as text likes: a heap stack, domain before range.
  std::vector<Z3_sort> todo{root};
  while (!todo.empty()) {
    Z3_sort s = todo.back();
    todo.pop_back();
    // Marking a sort before its fields are pushed is what ends the walk for datatypes that mention
    // themselves or each other.
    if (!seen_.insert(Z3_sort_to_ast(z_, s)).second) continue;
    switch (Z3_get_sort_kind(z_, s)) {
      case Z3_UNINTERPRETED_SORT:
        sorts.push_back(s);
        break;
      case Z3_ARRAY_SORT:
        todo.push_back(Z3_get_array_sort_range(z_, s));
        todo.push_back(Z3_get_array_sort_domain(z_, s));
        break;
      case Z3_DATATYPE_SORT:
        sorts.push_back(s);
        // The sorts of its fields are declared too (a field of its own sort is met again).
        for (unsigned i = Z3_get_datatype_sort_num_constructors(z_, s); i-- > 0;) {
          Z3_func_decl k = Z3_get_datatype_sort_constructor(z_, s, i);
          for (unsigned j = Z3_get_domain_size(z_, k); j-- > 0;)
            todo.push_back(Z3_get_domain(z_, k, j));
        }
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------
Writer::Writer(Context &c, const char *what, bool lenient)
    : c_(c), z_(c.z), what_(what), lenient_(lenient) {}

std::string Writer::name(const std::string &n) const {
  // In lenient mode nothing is refused, so the result may hold a bar inside the bars and need not
  // read back.
  if (lenient_ && !simple_symbol(n)) return "|" + n + "|";
  return symbol(n, what_);
}

std::string Writer::sort(Z3_sort s) {
  switch (Z3_get_sort_kind(z_, s)) {
    case Z3_UNINTERPRETED_SORT:
      if (function_type_of(c_, s) != nullptr) return sort_text(c_, s);
      // This also records the family and the parameters' sorts for sort_declarations; an empty
      // answer means that the sort has no parameters and its bare name is enough.
      if (auto text = with_parameters(s)) return *text;
      return name(sort_name(z_, s));
    case Z3_DATATYPE_SORT:
      // Printed without its parameters it would be another datatype, which Z3 would put in the
      // place of this one on reading it.
      if (!lenient_ && parametric(z_, s))
        throw EngineError{std::string(what_) + ": the datatype " + name(sort_name(z_, s)) +
                          " cannot be written: it has parameters"};
      return name(sort_name(z_, s));
    case Z3_ARRAY_SORT:
      return "(Array " + sort(Z3_get_array_sort_domain(z_, s)) + " " +
             sort(Z3_get_array_sort_range(z_, s)) + ")";
    default:
      break;
  }
  // What is left are Z3's own sorts, such as Int or (_ BitVec 8), in Z3's spelling. A spelling
  // with a parenthesis cannot be mistaken for a declared sort's name, so the check below looks at
  // single words.
  const char *t = Z3_sort_to_string(z_, s);
  check_z3(z_);
  std::string text = t != nullptr ? t : "";
  // A declared sort of the same name would read in its place.
  if (!lenient_ && text.find('(') == std::string::npos && c_.named_sorts.count(text))
    throw EngineError{std::string(what_) + ": the type " + text +
                      " cannot be written: a declared sort has the same name"};
  return text;
}

// Applies the operator to placeholder constants, prints that sample and cuts the text at the
// placeholders. For an addition of two arguments, "(+ quiltbind.hole0 quiltbind.hole1)" gives the
// pieces "(+ ", " " and ")" and the order 0, 1. There is one more piece than there are entries in
// order. The reference returned points into a vector that a later call may grow, so the caller
// must be done with it before calling again.
const Writer::Shape &Writer::shape_of(Z3_app app, Z3_func_decl d, unsigned n) {
  // Shapes are kept by number of arguments as well as by declaration, because Z3 can apply one
  // declaration, such as that of addition, to differing numbers of them.
  auto &by_arity = shapes_[d];
  for (auto &[arity, s] : by_arity)
    if (arity == n) return s;
  // Z3 prints a tester with its constructor's whole signature, which it does not read back.
  if (Z3_get_decl_kind(z_, d) == Z3_OP_DT_IS && n == 1 && Z3_get_decl_num_parameters(z_, d) == 1 &&
      Z3_get_decl_parameter_kind(z_, d, 0) == Z3_PARAMETER_FUNC_DECL) {
    Z3_func_decl k = Z3_get_decl_func_decl_parameter(z_, d, 0);
    check_z3(z_);
    by_arity.emplace_back(n, Shape{{"((_ is " + name(decl_name(z_, k)) + ") ", ")"}, {0}});
    return by_arity.back().second;
  }
  std::vector<Z3_ast> holes;
  for (unsigned i = 0; i < n; ++i) {
    // The placeholder takes the sort of the actual argument, so that the sample is typed like the
    // application it stands for.
    Z3_sort s = Z3_get_sort(z_, Z3_get_app_arg(z_, app, i));
    std::string hole = hole_prefix + std::to_string(i);
    Z3_ast h = Z3_mk_const(z_, Z3_mk_string_symbol(z_, hole.c_str()), s);
    check_z3(z_);
    // The vector holes has bare pointers, so kept_ holds the placeholders while the sample is made
    // and printed.
    kept_.emplace_back(z_, h);
    holes.push_back(h);
  }
  Z3_ast sample = Z3_mk_app(z_, d, n, holes.data());
  // A refusal is an expected outcome here, so it does not go through check_z3. The error code is
  // reset because a later check would otherwise take it for a failure of its own.
  if (sample == nullptr || Z3_get_error_code(z_) != Z3_OK) {
    // Z3 reads some applications that it refuses to make again (a division of one argument):
    // those are written in prefix form under the operator's own name, which reads back.
    Z3_set_error(z_, Z3_OK);
    Shape out;
    const char *name = Z3_get_symbol_string(z_, Z3_get_decl_name(z_, d));
    check_z3(z_);
    std::string head = name != nullptr ? name : "";
    if (n == 0) {
      out.pieces.push_back(head);
    } else {
      out.pieces.push_back("(" + head + " ");
      // Each argument is followed by a space, the last by the closing parenthesis: a division of
      // one argument gives "(/ " and ")" with the order 0.
      for (unsigned i = 0; i < n; ++i) {
        out.order.push_back(i);
        out.pieces.push_back(i + 1 < n ? " " : ")");
      }
    }
    by_arity.emplace_back(n, std::move(out));
    return by_arity.back().second;
  }
  kept_.emplace_back(z_, sample);
  std::string text = one_line(z3_text(z_, sample));
  Shape out;
  std::size_t from = 0, len = std::strlen(hole_prefix);
  for (;;) {
    std::size_t at = text.find(hole_prefix, from);
    if (at == std::string::npos) break;
    std::size_t digits = at + len, end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.pieces.push_back(text.substr(from, at - from));
    // The argument's number is read from the printed name and not counted, so an operator that Z3
    // prints with its arguments swapped gets the order 1, 0 and is still filled in correctly. The
    // whole run of digits is taken, which tells placeholder 1 from placeholder 12.
    out.order.push_back(static_cast<unsigned>(std::stoul(text.substr(digits, end - digits))));
    from = end;
  }
  out.pieces.push_back(text.substr(from));
  by_arity.emplace_back(n, std::move(out));
  return by_arity.back().second;
}

std::string Writer::plain(Z3_ast root, const std::unordered_map<Z3_ast, std::string> *named) {
  std::string out;
  // One step of work still to do: write a term, write fixed text, or drop the names of the last
  // count bound variables once their quantifier is finished.
  struct Item {
    enum { term, text, unbind } kind;
    Z3_ast a = nullptr;
    std::string literal;
    unsigned count = 0;
  };
  std::vector<Item> todo;
  todo.push_back({Item::term, root, {}, 0});
  std::vector<std::string> bound;  // the names of the enclosing binders, innermost last
  auto push_text = [&](std::string s) { todo.push_back({Item::text, nullptr, std::move(s), 0}); };
  auto push_term = [&](Z3_ast a) { todo.push_back({Item::term, a, {}, 0}); };
  while (!todo.empty()) {
    Item it = std::move(todo.back());
    todo.pop_back();
    if (it.kind == Item::text) {
      out += it.literal;
      continue;
    }
    if (it.kind == Item::unbind) {
      bound.resize(bound.size() - it.count);
      continue;
    }
    Z3_ast a = it.a;
    // The root is written out even when it has a name in the map; otherwise the text that defines
    // a name would be just that name.
    if (named != nullptr && a != root) {
      auto found = named->find(a);
      if (found != named->end()) {
        out += found->second;
        continue;
      }
    }
    switch (Z3_get_ast_kind(z_, a)) {
      case Z3_NUMERAL_AST:
        out += one_line(z3_text(z_, a));
        break;
      case Z3_VAR_AST: {
        // Z3 numbers bound variables from the innermost outwards. With x and y bound in that
        // order, index 0 is y and index 1 is x. An index beyond the enclosing binders belongs to a
        // variable free in root and keeps Z3's spelling.
        unsigned k = Z3_get_index_value(z_, a);
        if (k < bound.size())
          out += bound[bound.size() - 1 - k];
        else
          out += z3_text(z_, a);
        break;
      }
      case Z3_QUANTIFIER_AST: {
        const char *binder = Z3_is_quantifier_forall(z_, a)   ? "forall"
                             : Z3_is_quantifier_exists(z_, a) ? "exists"
                                                              : "lambda";
        unsigned n = Z3_get_quantifier_num_bound(z_, a);
        std::string head = std::string("(") + binder + " (";
        for (unsigned i = 0; i < n; ++i) {
          std::string v = name(symbol_text(z_, Z3_get_quantifier_bound_name(z_, a, i)));
          head += (i ? " (" : "(") + v + " " + sort(Z3_get_quantifier_bound_sort(z_, a, i)) + ")";
          bound.push_back(v);
        }
        out += head + ") ";
        // With one pattern, the result has the form (forall ((x Int)) (! body :pattern ((f x))));
        // without patterns the annotation and its extra parenthesis are left out.
        unsigned patterns = Z3_get_quantifier_num_patterns(z_, a);
        // Pushed in reverse: what is written last goes first.
        push_text(patterns > 0 ? "))" : ")");
        // This lies below the patterns and the body on the stack, so the names stay in force until
        // both are written: patterns mention the bound variables too.
        todo.push_back({Item::unbind, nullptr, {}, n});
        for (unsigned p = patterns; p-- > 0;) {
          Z3_pattern pat = Z3_get_quantifier_pattern_ast(z_, a, p);
          unsigned k = Z3_get_pattern_num_terms(z_, pat);
          push_text(")");
          for (unsigned j = k; j-- > 0;) {
            push_term(Z3_get_pattern(z_, pat, j));
            if (j > 0) push_text(" ");
          }
          push_text(" :pattern (");
        }
        push_term(Z3_get_quantifier_body(z_, a));
        if (patterns > 0) push_text("(! ");
        break;
      }
      case Z3_APP_AST: {
        Z3_app app = Z3_to_app(z_, a);
        Z3_func_decl d = Z3_get_app_decl(z_, app);
        unsigned n = Z3_get_app_num_args(z_, app);
        Z3_decl_kind k = Z3_get_decl_kind(z_, d);
        // Names that come from declarations go through name, so that they are spelled as in the
        // declarations this writer prints. Constructors with arguments take the path through
        // shape_of further down.
        if (k == Z3_OP_UNINTERPRETED || (k == Z3_OP_DT_CONSTRUCTOR && n == 0)) {
          std::string head = name(decl_name(z_, d));
          if (n == 0) {
            out += head;
            break;
          }
          out += "(" + head;
          // The closing parenthesis goes in first and comes out last. Each argument is pushed
          // before its space, so the space is written in front of it: "(f", " a", " b", ")".
          push_text(")");
          for (unsigned i = n; i-- > 0;) {
            push_term(Z3_get_app_arg(z_, app, i));
            push_text(" ");
          }
          break;
        }
        if (n == 0) {
          out += one_line(z3_text(z_, a));
          break;
        }
        const Shape &s = shape_of(app, d, n);
        // The first piece is written at once and the rest are copied to the stack, so the shape is
        // no longer needed when an argument asks for another one. Piece i + 1 is the text after
        // argument order[i], hence pushed before it.
        out += s.pieces[0];
        for (std::size_t i = s.order.size(); i-- > 0;) {
          push_text(s.pieces[i + 1]);
          push_term(Z3_get_app_arg(z_, app, s.order[i]));
        }
        break;
      }
      default:
        out += z3_text(z_, a);
        break;
    }
  }
  return out;
}

// Walks depth first with a heap stack, where each entered subterm is pushed a second time with a
// mark, so that it joins order after its arguments.
Occurrences count_occurrences(Z3_context z, Z3_ast root,
                              const std::unordered_map<Z3_ast, std::string> *named) {
  Occurrences out;
  std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
  while (!todo.empty()) {
    auto [a, done] = todo.back();
    todo.pop_back();
    if (done) {
      out.order.push_back(a);
      continue;
    }
    // Every meeting is counted but just the first goes further in, which keeps the work in line
    // with the number of distinct subterms. In (+ (* x y) (* x y)) the product counts 2, while x
    // and y count 1 each.
    if (++out.uses[a] > 1) continue;
    // A named subterm is counted but neither entered nor put in order, since its name is written
    // in its place.
    if (a != root && named != nullptr && named->count(a)) continue;
    todo.push_back({a, true});
    if (Z3_get_ast_kind(z, a) != Z3_APP_AST) continue;
    Z3_app app = Z3_to_app(z, a);
    for (unsigned i = Z3_get_app_num_args(z, app); i-- > 0;)
      todo.push_back({Z3_get_app_arg(z, app, i), false});
  }
  return out;
}

bool Occurrences::shared(Z3_context z, Z3_ast a, Z3_ast root) const {
  // Constants and numerals are left out however often they occur, as a let would just replace one
  // short word by another.
  auto it = uses.find(a);
  return a != root && it != uses.end() && it->second > 1 && Z3_get_ast_kind(z, a) == Z3_APP_AST &&
         Z3_get_app_num_args(z, Z3_to_app(z, a)) > 0;
}

std::string Writer::term(Z3_ast root, const std::unordered_map<Z3_ast, std::string> *named) {
  // Compound subterms met more than once are bound by let, as Z3 prints them: written out in
  // full, a term that shares its parts could take exponential room. Quantifiers are not
  // entered (their bodies may mention bound variables).
  Occurrences occ = count_occurrences(z_, root, named);
  auto shared = [&](Z3_ast a) { return occ.shared(z_, a, root); };
  // A shared term is bound one let further in than every shared term inside it.
  std::unordered_map<Z3_ast, std::size_t> level;
  std::vector<std::vector<Z3_ast>> lets;
  for (Z3_ast a : occ.order) {
    // The bindings of one let cannot see each other, so a shared term must sit in a later let than
    // the shared terms it uses. A term takes the highest level among its arguments, plus one for
    // an argument that is itself shared. If g(x) is shared it has level 0, and a shared h(g(x))
    // has level 1.
    std::size_t l = 0;
    if (Z3_get_ast_kind(z_, a) == Z3_APP_AST) {
      Z3_app app = Z3_to_app(z_, a);
      for (unsigned i = 0, n = Z3_get_app_num_args(z_, app); i < n; ++i) {
        Z3_ast k = Z3_get_app_arg(z_, app, i);
        auto it = level.find(k);
        // Arguments come before their users in the order, so their levels are known by now. Those
        // with a name from the caller have no level and do not count.
        if (it != level.end()) l = std::max(l, it->second + (shared(k) ? 1 : 0));
      }
    }
    level[a] = l;
    if (!shared(a)) continue;
    if (lets.size() <= l) lets.resize(l + 1);
    lets[l].push_back(a);
  }
  if (lets.empty()) return plain(root, named);
  std::unordered_map<Z3_ast, std::string> local;
  // The caller's names apply inside the let definitions as well as in the final body.
  if (named != nullptr) local = *named;
  std::string out;
  unsigned next = 0;
  for (const std::vector<Z3_ast> &group : lets) {
    if (group.empty()) continue;
    std::vector<std::pair<Z3_ast, std::string>> bound;
    out += "(let (";
    for (Z3_ast a : group) {
      std::string v;
      do {
        // Names that the context already uses for a symbol or a variable are passed over, since
        // the let would hide them. The counter runs on across the groups, so no two lets of this
        // term share a name.
        v = "a!" + std::to_string(++next);
      } while (c_.symbols.contains(c_.z, v) || c_.variables.count(v));
      out += (bound.empty() ? "(" : " (") + v + " " + plain(a, &local) + ")";
      bound.emplace_back(a, v);
    }
    out += ") ";
    // The group's names are added after all its definitions are written, because none of these may
    // refer to a name bound in the same let. For a shared g(x) under f the result is (let ((a!1 (g
    // x))) (f a!1 a!1)).
    for (auto &[a, v] : bound) local.emplace(a, v);
  }
  out += plain(root, &local);
  for (const std::vector<Z3_ast> &group : lets)
    if (!group.empty()) out += ")";
  return out;
}

std::string Writer::sort_declaration(Z3_sort s) {
  std::string n = name(sort_name(z_, s));
  if (Z3_get_sort_kind(z_, s) == Z3_UNINTERPRETED_SORT) return "(declare-sort " + n + " 0)\n";
  // Datatypes with fields are declared together by datatype_declarations. An enumeration comes out
  // as (declare-datatypes ((Color 0)) (((red) (green)))).
  if (!is_enum_sort(z_, s))
    throw EngineError{std::string(what_) + ": the datatype " + n + " is not an enumeration"};
  std::string out = "(declare-datatypes ((" + n + " 0)) ((";
  for (unsigned i = 0, k = Z3_get_datatype_sort_num_constructors(z_, s); i < k; ++i)
    out += (i ? " (" : "(") + name(decl_name(z_, Z3_get_datatype_sort_constructor(z_, s, i))) + ")";
  return out + ")))\n";
}

void Writer::family(const std::string &n, std::size_t arity, const std::string &shown) {
  // Meeting a family again with the same number of parameters changes nothing; a second number is
  // refused, since the text declares each name with one arity.
  auto [it, fresh] = families_.emplace(n, arity);
  if (!fresh && it->second != arity)
    throw EngineError{std::string(what_) + ": the type " + shown +
                      " cannot be written: its name also names sorts of another number of "
                      "parameters"};
}

std::optional<std::string> Writer::with_parameters(Z3_sort s) {
  auto found = spelled_.find(s);
  // The cached answer may be empty, which spares sorts without parameters a second probe. The
  // family and parameter records were made at the first call and stay in the Writer.
  if (found != spelled_.end()) return found->second;
  std::optional<ParametricSpelling> p = parametric(z_, s);
  std::optional<std::string> out;
  if (p) {
    // Z3's text with every name in the writer's spelling; the indices of (_ BitVec 4) and the
    // like stay as they are.
    Document doc = read(p->text, Flavour::smtlib2);
    std::vector<bool> index(doc.nodes.size(), false);
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
      if (doc.head(i) == "_")
        for (std::size_t k : doc.at(i).kids) index[k] = true;
    std::vector<std::size_t> atoms;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
      if (!doc.at(i).list && !index[i]) atoms.push_back(i);
    // The text is rebuilt from left to right by copying what lies between the atoms, so these must
    // be in the order of their positions.
    std::sort(atoms.begin(), atoms.end(),
              [&](std::size_t a, std::size_t b) { return doc.at(a).begin < doc.at(b).begin; });
    std::string text;
    std::size_t from = 0;
    for (std::size_t i : atoms) {
      const Node &a = doc.at(i);
      // The name is reduced to the user's before it is looked up and written, so Z3's
      // "(quiltbind.sort.List Int)" becomes "(List Int)": List is a recorded family, and Int is
      // not the user's and stays as printed.
      std::string n = user_name(a.text);
      bool users = p->nullary.count(n) || p->families.count(n) || p->datatypes.count(n);
      // A theory sort (RoundingMode, String) that a declared sort's name would read as.
      if (!users && !lenient_ && c_.named_sorts.count(n))
        throw EngineError{std::string(what_) + ": the type " + p->text + " cannot be written: " +
                          n + " in it would read as the declared sort of the same name"};
      text.append(p->text, from, a.begin - from);
      text += users ? name(n) : a.text;
      from = a.end;
    }
    text.append(p->text, from, std::string::npos);
    // Records what this sort needs declared; sort_declarations turns the records into text.
    for (const auto &[n, arity] : p->families) family(n, arity, text);
    parameter_sorts_.insert(p->nullary.begin(), p->nullary.end());
    parameter_datatypes_.insert(p->datatypes.begin(), p->datatypes.end());
    out = std::move(text);
  }
  spelled_.emplace(s, out);
  return out;
}

std::string Writer::datatype_declarations(const std::vector<Z3_sort> &datatypes) {
  // One command for them all: their fields may mention each other in any order.
  if (datatypes.empty()) return "";
  std::string heads, bodies;
  for (Z3_sort s : datatypes) {
    // For a datatype P with one constructor mk and one field fst of sort Int, the command is
    // (declare-datatypes ((P 0)) (((mk (fst Int))))). The heads and bodies are built in the same
    // order, since SMT-LIB pairs them by position.
    heads += (heads.empty() ? "(" : " (") + name(sort_name(z_, s)) + " 0)";
    std::string body;
    for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(z_, s); i < n; ++i) {
      Z3_func_decl k = Z3_get_datatype_sort_constructor(z_, s, i);
      body += (i ? " (" : "(") + name(decl_name(z_, k));
      for (unsigned j = 0, m = Z3_get_domain_size(z_, k); j < m; ++j) {
        Z3_func_decl field = Z3_get_datatype_sort_constructor_accessor(z_, s, i, j);
        check_z3(z_);
        body += " (" + name(decl_name(z_, field)) + " " + sort(Z3_get_domain(z_, k, j)) + ")";
      }
      body += ")";
    }
    bodies += (bodies.empty() ? "(" : " (") + body + ")";
  }
  return "(declare-datatypes (" + heads + ") (" + bodies + "))\n";
}

void Writer::refuse_datatypes_of_one_name(const std::vector<Z3_sort> &sorts) {
  std::map<std::string, Z3_sort> seen;
  for (Z3_sort s : sorts) {
    if (Z3_get_sort_kind(z_, s) != Z3_DATATYPE_SORT) continue;
    // The key is the user's name, so Z3's S and quiltbind.sort.1:S meet under S. The same sort
    // listed twice is accepted.
    auto [it, fresh] = seen.emplace(sort_name(z_, s), s);
    if (!fresh && it->second != s)
      throw EngineError{std::string(what_) + ": the datatype " + name(it->first) +
                        " cannot be written: the name was declared again with another "
                        "definition, and both are used"};
  }
}

std::string Writer::sort_declarations(const std::vector<Z3_sort> &sorts) {
  refuse_datatypes_of_one_name(sorts);
  std::string plain, enums;
  std::vector<Z3_sort> records;
  std::set<std::string> nullary, datatypes;
  for (Z3_sort s : sorts) {
    if (Z3_get_sort_kind(z_, s) == Z3_UNINTERPRETED_SORT) {
      // The call to with_parameters also records the family, which is declared once below however
      // many instances of it are listed.
      if (function_type_of(c_, s) != nullptr || with_parameters(s)) continue;
      nullary.insert(sort_name(z_, s));
      plain += sort_declaration(s);
    } else if (is_enum_sort(z_, s)) {
      sort(s);  // refuses one with parameters
      datatypes.insert(sort_name(z_, s));
      enums += sort_declaration(s);
    } else if (Z3_get_sort_kind(z_, s) == Z3_DATATYPE_SORT) {
      sort(s);  // refuses one with parameters
      datatypes.insert(sort_name(z_, s));
      records.push_back(s);
    }
  }
  std::string tail = datatype_declarations(records);  // may meet sorts with parameters
  // A sort met just as a parameter, such as T in (Foo T), need not be in the list and gets its
  // declaration here. Adding it to nullary lets the family check below see it.
  for (const std::string &n : parameter_sorts_)
    if (!nullary.count(n) && !datatypes.count(n)) {
      nullary.insert(n);
      plain += "(declare-sort " + name(n) + " 0)\n";
    }
  for (const std::string &n : parameter_datatypes_)
    if (!datatypes.count(n))
      throw EngineError{std::string(what_) + ": the datatype " + name(n) +
                        " cannot be written: it is met only among a sort's parameters"};
  std::string families;
  for (const auto &[n, arity] : families_) {
    if (nullary.count(n) || datatypes.count(n))
      throw EngineError{std::string(what_) + ": the sort " + name(n) +
                        " cannot be written: its name also names a sort without parameters"};
    families += "(declare-sort " + name(n) + " " + std::to_string(arity) + ")\n";
  }
  // Families and plain sorts come first because fields of the datatypes in tail may use them, and
  // the enumerations come before tail for the same reason.
  return families + plain + enums + tail;
}

// A constant is a function without arguments: (declare-fun c () Int). The sorts in the signature
// must be declared earlier in the text; SymbolUse::function collects them along with the function.
std::string Writer::function_declaration(Z3_func_decl d) {
  std::string out = "(declare-fun " + name(decl_name(z_, d)) + " (";
  for (unsigned i = 0, n = Z3_get_domain_size(z_, d); i < n; ++i)
    out += (i ? " " : "") + sort(Z3_get_domain(z_, d, i));
  return out + ") " + sort(Z3_get_range(z_, d)) + ")\n";
}

}  // namespace msat_engine::text
