// Reading and writing SMT-LIB 2.
#include <cctype>
#include <cstring>
#include <regex>
#include <set>
#include <unordered_set>

#include "terms_internal.h"

namespace msat_engine {
namespace {

// ---------------------------------------------------------------------------------------
// A light reader of top-level commands. Z3 parses the text; this only finds what the text
// declares, which Z3's C interface does not tell (so that a re-declaration of one of the
// environment's symbols is not mistaken for a clash, and declared but unused symbols still
// become the environment's).
struct sexpr {
  bool atom = false;
  std::string text;  // an atom as written (a |quoted| symbol keeps its bars)
  std::vector<sexpr> items;
  std::size_t begin = 0, end = 0;  // where it stands in the text

  sexpr() = default;
  sexpr(sexpr &&) noexcept = default;
  sexpr &operator=(sexpr &&) noexcept = default;
  sexpr(const sexpr &) = delete;
  sexpr &operator=(const sexpr &) = delete;
  // Text may nest as deep as callers like: the default destructor would recurse once per
  // level, so the nested lists are taken apart here with a heap stack instead.
  ~sexpr() {
    if (items.empty()) return;
    std::vector<sexpr> doomed = std::move(items);
    while (!doomed.empty()) {
      sexpr last = std::move(doomed.back());
      doomed.pop_back();
      for (sexpr &k : last.items) doomed.push_back(std::move(k));
      last.items.clear();
    }
  }
};

class sexpr_reader {
 public:
  explicit sexpr_reader(const std::string &s) : s_(s) {}

  // The complete top-level expressions from the start, and whether they are all the text
  // holds (when not, Z3 says what is wrong with the rest).
  // A stray ')' is passed over: Z3 goes on reading after one too.
  std::pair<std::vector<sexpr>, bool> read_all() {
    std::vector<sexpr> out;
    bool complete = true;
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) return {std::move(out), complete};
      if (s_[pos_] == ')') {
        complete = false;
        ++pos_;
        continue;
      }
      auto e = read();
      if (!e) return {std::move(out), false};
      out.push_back(std::move(*e));
    }
  }

 private:
  void skip_space() {
    while (pos_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        ++pos_;
      } else if (s_[pos_] == ';') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // One expression, or nothing when the text ends before it is complete (or a ')' comes
  // first). The lists being read are kept on a heap stack: no recursion per level.
  std::optional<sexpr> read() {
    std::vector<sexpr> open;
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) return std::nullopt;
      char ch = s_[pos_];
      sexpr e;
      e.begin = pos_;
      if (ch == '(') {
        ++pos_;
        open.push_back(std::move(e));
        continue;
      }
      if (ch == ')') {
        if (open.empty()) return std::nullopt;
        ++pos_;
        e = std::move(open.back());
        open.pop_back();
        e.end = pos_;
      } else if (!read_atom(e)) {
        return std::nullopt;
      }
      if (open.empty()) return e;
      open.back().items.push_back(std::move(e));
    }
  }

  bool read_atom(sexpr &e) {
    char ch = s_[pos_];
    e.atom = true;
    std::size_t start = pos_;
    if (ch == '|') {
      std::size_t end = s_.find('|', pos_ + 1);
      if (end == std::string::npos) return false;
      pos_ = end + 1;
    } else if (ch == '"') {
      ++pos_;
      for (;;) {
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == '"') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        ++pos_;
      }
    } else {
      while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) &&
             s_[pos_] != '(' && s_[pos_] != ')' && s_[pos_] != ';' && s_[pos_] != '"')
        ++pos_;
    }
    e.text = s_.substr(start, pos_ - start);
    e.end = pos_;
    return true;
  }

  const std::string &s_;
  std::size_t pos_ = 0;
};

std::string unquote(const std::string &symbol) {
  if (symbol.size() >= 2 && symbol.front() == '|' && symbol.back() == '|')
    return symbol.substr(1, symbol.size() - 2);
  return symbol;
}

std::string write(const sexpr &root) {
  std::string out;
  // Each entry: a list and how many of its items are written so far.
  std::vector<std::pair<const sexpr *, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto &[e, next] = todo.back();
    if (e->atom) {
      out += e->text;
      todo.pop_back();
      continue;
    }
    if (next == 0) out += "(";
    if (next == e->items.size()) {
      out += ")";
      todo.pop_back();
      continue;
    }
    if (next > 0) out += " ";
    const sexpr *kid = &e->items[next++];
    todo.push_back({kid, 0});
  }
  return out;
}

struct declared_function {
  std::string symbol;              // as written
  std::vector<std::string> domain;  // sort texts
  std::string range;
};

// What a script declares or defines by name.
struct script_names {
  std::vector<declared_function> functions;  // declare-fun / declare-const
  std::set<std::string> symbols;             // every function-level name (unquoted)
  std::set<std::string> sorts;               // every sort-level name (unquoted)
};

script_names names_in(const std::vector<sexpr> &script) {
  script_names out;
  for (const sexpr &cmd : script) {
    if (cmd.atom || cmd.items.empty() || !cmd.items[0].atom) continue;
    const std::string &head = cmd.items[0].text;
    auto atom_at = [&](std::size_t i) -> const sexpr * {
      return i < cmd.items.size() && cmd.items[i].atom ? &cmd.items[i] : nullptr;
    };
    if (head == "declare-fun" && cmd.items.size() == 4 && atom_at(1) && !cmd.items[2].atom) {
      declared_function f{cmd.items[1].text, {}, write(cmd.items[3])};
      for (const sexpr &d : cmd.items[2].items) f.domain.push_back(write(d));
      out.symbols.insert(unquote(f.symbol));
      out.functions.push_back(std::move(f));
    } else if (head == "declare-const" && cmd.items.size() == 3 && atom_at(1)) {
      out.symbols.insert(unquote(cmd.items[1].text));
      out.functions.push_back({cmd.items[1].text, {}, write(cmd.items[2])});
    } else if ((head == "define-fun" || head == "define-fun-rec" || head == "define-const") &&
               atom_at(1)) {
      out.symbols.insert(unquote(cmd.items[1].text));
    } else if ((head == "declare-sort" || head == "define-sort") && atom_at(1)) {
      out.sorts.insert(unquote(cmd.items[1].text));
    } else if (head == "declare-datatypes" && cmd.items.size() == 3) {
      // (declare-datatypes ((S 0) ...) ((ctor ...) ...)) or the older
      // (declare-datatypes () ((S ctor ...) ...)).
      const sexpr &sorts = cmd.items[1], &bodies = cmd.items[2];
      bool old_style = !sorts.atom && sorts.items.empty();
      if (!old_style && !sorts.atom)
        for (const sexpr &s : sorts.items)
          if (!s.atom && !s.items.empty() && s.items[0].atom) out.sorts.insert(unquote(s.items[0].text));
      if (bodies.atom) continue;
      for (const sexpr &body : bodies.items) {
        if (body.atom) continue;
        for (std::size_t i = 0; i < body.items.size(); ++i) {
          const sexpr &k = body.items[i];
          if (old_style && i == 0) {
            if (k.atom) out.sorts.insert(unquote(k.text));
            continue;
          }
          if (k.atom) out.symbols.insert(unquote(k.text));
          else if (!k.items.empty() && k.items[0].atom) out.symbols.insert(unquote(k.items[0].text));
        }
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Walks over terms.

// Keeps Z3 objects made along the way alive until the end of the scope: Z3 keeps an
// unreferenced result only until the next call.
class keep_alive {
 public:
  explicit keep_alive(Z3_context z) : z_(z), v_(Z3_mk_ast_vector(z)) { Z3_ast_vector_inc_ref(z, v_); }
  ~keep_alive() { Z3_ast_vector_dec_ref(z_, v_); }
  keep_alive(const keep_alive &) = delete;
  keep_alive &operator=(const keep_alive &) = delete;
  Z3_ast operator()(Z3_ast a) {
    if (a != nullptr) Z3_ast_vector_push(z_, v_, a);
    return a;
  }

 private:
  Z3_context z_;
  Z3_ast_vector v_;
};

struct symbols_used {
  std::vector<Z3_func_decl> functions;  // uninterpreted declarations, first seen first
  std::vector<Z3_sort> sorts;           // uninterpreted and enumeration sorts, likewise
};

bool is_enum_sort(Z3_context z, Z3_sort s) {
  if (Z3_get_sort_kind(z, s) != Z3_DATATYPE_SORT) return false;
  unsigned n = Z3_get_datatype_sort_num_constructors(z, s);
  for (unsigned i = 0; i < n; ++i)
    if (Z3_get_domain_size(z, Z3_get_datatype_sort_constructor(z, s, i)) != 0) return false;
  return n > 0;
}

class symbol_collector {
 public:
  symbol_collector(Context &c) : c_(c) {}

  void term(Z3_ast root) {
    std::vector<Z3_ast> todo{root};
    while (!todo.empty()) {
      Z3_ast a = todo.back();
      todo.pop_back();
      if (!seen_terms_.insert(a).second) continue;
      Z3_context z = c_.z;
      sort(Z3_get_sort(z, a));
      switch (Z3_get_ast_kind(z, a)) {
        case Z3_APP_AST:
        case Z3_NUMERAL_AST: {
          Z3_app app = Z3_to_app(z, a);
          function(Z3_get_app_decl(z, app));
          for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
            todo.push_back(Z3_get_app_arg(z, app, i));
          break;
        }
        case Z3_QUANTIFIER_AST:
          for (unsigned i = 0, n = Z3_get_quantifier_num_bound(z, a); i < n; ++i)
            sort(Z3_get_quantifier_bound_sort(z, a, i));
          todo.push_back(Z3_get_quantifier_body(z, a));
          break;
        default:
          break;
      }
    }
  }

  void function(Z3_func_decl d) {
    Z3_context z = c_.z;
    if (!seen_decls_.insert(d).second) return;
    for (unsigned i = 0, n = Z3_get_domain_size(z, d); i < n; ++i) sort(Z3_get_domain(z, d, i));
    sort(Z3_get_range(z, d));
    if (Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED) used.functions.push_back(d);
  }

  void sort(Z3_sort root) {
    Z3_context z = c_.z;
    // Array sorts nest as deep as text likes: a heap stack, domain before range.
    std::vector<Z3_sort> todo{root};
    while (!todo.empty()) {
      Z3_sort s = todo.back();
      todo.pop_back();
      if (!seen_sorts_.insert(s).second) continue;
      switch (Z3_get_sort_kind(z, s)) {
        case Z3_UNINTERPRETED_SORT:
          used.sorts.push_back(s);
          break;
        case Z3_ARRAY_SORT:
          todo.push_back(Z3_get_array_sort_range(z, s));
          todo.push_back(Z3_get_array_sort_domain(z, s));
          break;
        case Z3_DATATYPE_SORT:
          if (is_enum_sort(z, s)) used.sorts.push_back(s);
          break;
        default:
          break;
      }
    }
  }

  symbols_used used;

 private:
  Context &c_;
  std::unordered_set<Z3_ast> seen_terms_;
  std::unordered_set<Z3_func_decl> seen_decls_;
  std::unordered_set<Z3_sort> seen_sorts_;
};

std::string symbol_text(Z3_context z, Z3_symbol s) {
  if (Z3_get_symbol_kind(z, s) == Z3_INT_SYMBOL)
    return "k!" + std::to_string(Z3_get_symbol_int(z, s));
  return Z3_get_symbol_string(z, s);
}

std::string decl_name(Z3_context z, Z3_func_decl d) { return symbol_text(z, Z3_get_decl_name(z, d)); }
std::string sort_name(Z3_context z, Z3_sort s) { return symbol_text(z, Z3_get_sort_name(z, s)); }

std::string text_of(Context &c, Z3_ast a) {
  const char *t = Z3_ast_to_string(c.z, a);
  check_z3(c.z);
  return t != nullptr ? t : "";
}

// Registers what `used` names, refusing (before changing anything) a name that the
// environment already gives to something else.
void adopt(Context &c, const symbols_used &used, const char *what) {
  for (Z3_func_decl d : used.functions) {
    // The engine's own heads (quantifiers, congruences, ...) must never head a Z3 term;
    // text that declares one of their names is refused.
    if (terms::reserved_head_of(c.z, d) != terms::reserved_head::none)
      throw engine_error{std::string(what) + ": \"" + decl_name(c.z, d) + "\" is a reserved name"};
  }
  for (Z3_func_decl d : used.functions) {
    auto it = c.symbols.find(decl_name(c.z, d));
    if (it != c.symbols.end() && it->second != d)
      throw engine_error{std::string(what) + ": \"" + it->first +
                         "\" is already declared with another type"};
  }
  for (Z3_sort s : used.sorts) {
    auto it = c.named_sorts.find(sort_name(c.z, s));
    if (it != c.named_sorts.end() && it->second != s)
      throw engine_error{std::string(what) + ": \"" + it->first + "\" already names another type"};
  }
  for (Z3_sort s : used.sorts) {
    std::string name = sort_name(c.z, s);
    if (c.named_sorts.count(name)) continue;
    type_handle(c, s);
    c.named_sorts.emplace(name, s);
    if (Z3_get_sort_kind(c.z, s) == Z3_DATATYPE_SORT) {
      for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(c.z, s); i < n; ++i) {
        Z3_func_decl k = Z3_get_datatype_sort_constructor(c.z, s, i);
        decl_handle(c, k);
        c.symbols.emplace(decl_name(c.z, k), k);
      }
    }
  }
  for (Z3_func_decl d : used.functions) {
    std::string name = decl_name(c.z, d);
    // Variables are no symbols of the environment (msat_find_decl does not know them),
    // even when text declares one; they are the context's variables instead.
    if (terms::is_variable_decl(c.z, d)) {
      decl_handle(c, d);
      c.variables[name] = d;
      continue;
    }
    if (c.symbols.count(name)) continue;
    decl_handle(c, d);
    c.symbols.emplace(name, d);
  }
}

// ---------------------------------------------------------------------------------------
// Number literals. Z3 prints the rational 3/2 as (/ 3.0 2.0) and -3/2 as (- (/ 3.0 2.0)),
// but reads (/ 3.0 2.0) back as a division. Divisions of literals (and negations of
// literals) read from text are therefore folded into the literal they denote, which makes
// printed terms read back as themselves and text like "(/ 1 3)" the number 1/3.

// The value of a real literal, or of (to_real n) of an integer literal, as "p/q" or "p".
std::optional<std::string> literal_value(Z3_context z, Z3_ast a) {
  if (Z3_get_ast_kind(z, a) == Z3_APP_AST) {
    Z3_app app = Z3_to_app(z, a);
    if (Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) != Z3_OP_TO_REAL ||
        Z3_get_app_num_args(z, app) != 1)
      return std::nullopt;
    a = Z3_get_app_arg(z, app, 0);
  }
  if (Z3_get_ast_kind(z, a) != Z3_NUMERAL_AST) return std::nullopt;
  Z3_sort_kind k = Z3_get_sort_kind(z, Z3_get_sort(z, a));
  if (k != Z3_REAL_SORT && k != Z3_INT_SORT) return std::nullopt;
  const char *v = Z3_get_numeral_string(z, a);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

// numerator / denominator (or -value when negate), or nothing for a division by zero.
std::optional<std::string> rational_text(const std::string &num, const std::string &den,
                                         bool negate) {
  mpq_t a, b;
  mpq_inits(a, b, nullptr);
  std::optional<std::string> out;
  if (mpq_set_str(a, num.c_str(), 10) == 0 && mpq_set_str(b, den.c_str(), 10) == 0) {
    mpq_canonicalize(a);
    mpq_canonicalize(b);
    if (mpq_sgn(b) != 0) {
      mpq_div(a, a, b);
      if (negate) mpq_neg(a, a);
      char *t = mpq_get_str(nullptr, 10, a);
      out = t;
      void (*release)(void *, size_t);
      mp_get_memory_functions(nullptr, nullptr, &release);
      release(t, std::strlen(t) + 1);
    }
  }
  mpq_clears(a, b, nullptr);
  return out;
}

class literal_folder {
 public:
  literal_folder(Context &c) : c_(c), keep_(c.z) {}

  Z3_ast fold(Z3_ast root) {
    Z3_context z = c_.z;
    std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
    while (!todo.empty()) {
      auto [a, ready] = todo.back();
      todo.pop_back();
      if (done_.count(a)) continue;
      std::vector<Z3_ast> kids = children(a);
      if (!ready) {
        todo.push_back({a, true});
        for (Z3_ast k : kids) todo.push_back({k, false});
        continue;
      }
      std::vector<Z3_ast> now;
      bool changed = false;
      for (Z3_ast k : kids) {
        now.push_back(done_.at(k));
        changed |= now.back() != k;
      }
      Z3_ast b = a;
      if (changed) {
        b = keep_(Z3_update_term(z, a, static_cast<unsigned>(now.size()), now.data()));
        check_z3(z);
      }
      done_[a] = simplified(b);
    }
    return done_.at(root);
  }

 private:
  std::vector<Z3_ast> children(Z3_ast a) {
    Z3_context z = c_.z;
    switch (Z3_get_ast_kind(z, a)) {
      case Z3_APP_AST: {
        Z3_app app = Z3_to_app(z, a);
        std::vector<Z3_ast> out;
        for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i)
          out.push_back(Z3_get_app_arg(z, app, i));
        return out;
      }
      case Z3_QUANTIFIER_AST:
        return {Z3_get_quantifier_body(z, a)};
      default:
        return {};
    }
  }

  // Z3's reader keeps (and a b c), (+ x y z), (concat u v w) ... as one application of
  // many arguments, while the constructors take two: such chains become the left-nested
  // pairs the constructors build, so that a parsed term can be taken apart and put together
  // again through its declaration. A chain of one argument is that argument.
  std::optional<Z3_ast> as_pairs(Z3_app app, Z3_decl_kind k, unsigned n) {
    Z3_context z = c_.z;
    auto pair = [&](Z3_ast x, Z3_ast y) -> Z3_ast {
      Z3_ast two[2] = {x, y};
      switch (k) {
        case Z3_OP_AND: return Z3_mk_and(z, 2, two);
        case Z3_OP_OR: return Z3_mk_or(z, 2, two);
        case Z3_OP_ADD: return Z3_mk_add(z, 2, two);
        case Z3_OP_MUL: return Z3_mk_mul(z, 2, two);
        case Z3_OP_SUB: return Z3_mk_sub(z, 2, two);
        case Z3_OP_BADD: return Z3_mk_bvadd(z, x, y);
        case Z3_OP_BMUL: return Z3_mk_bvmul(z, x, y);
        case Z3_OP_BAND: return Z3_mk_bvand(z, x, y);
        case Z3_OP_BOR: return Z3_mk_bvor(z, x, y);
        case Z3_OP_BXOR: return Z3_mk_bvxor(z, x, y);
        case Z3_OP_CONCAT: return Z3_mk_concat(z, x, y);
        default: return nullptr;
      }
    };
    switch (k) {
      case Z3_OP_AND: case Z3_OP_OR: case Z3_OP_ADD: case Z3_OP_MUL: case Z3_OP_SUB:
      case Z3_OP_BADD: case Z3_OP_BMUL: case Z3_OP_BAND: case Z3_OP_BOR: case Z3_OP_BXOR:
      case Z3_OP_CONCAT:
        break;
      default:
        return std::nullopt;
    }
    if (n == 0 && (k == Z3_OP_AND || k == Z3_OP_OR)) {
      Z3_ast unit = keep_(k == Z3_OP_AND ? Z3_mk_true(z) : Z3_mk_false(z));
      check_z3(z);
      return unit;
    }
    if (n == 1 && k != Z3_OP_SUB) return Z3_get_app_arg(z, app, 0);
    if (n <= 2) return std::nullopt;
    Z3_ast acc = Z3_get_app_arg(z, app, 0);
    for (unsigned i = 1; i < n; ++i) {
      acc = keep_(pair(acc, Z3_get_app_arg(z, app, i)));
      check_z3(z);
    }
    return acc;
  }

  // A floating-point literal is printed as (fp sign exponent significand); Z3 reads that
  // back as an application of fp, not as the numeral the constructors make. Evaluating
  // the application gives the numeral (NaN for every NaN pattern).
  std::optional<Z3_ast> fp_literal(Z3_app app, Z3_decl_kind k, unsigned n) {
    Z3_context z = c_.z;
    if (k != Z3_OP_FPA_FP || n != 3) return std::nullopt;
    for (unsigned i = 0; i < 3; ++i)
      if (Z3_get_ast_kind(z, Z3_get_app_arg(z, app, i)) != Z3_NUMERAL_AST) return std::nullopt;
    Z3_ast value = keep_(Z3_simplify(z, Z3_app_to_ast(z, app)));
    check_z3(z);
    Z3_decl_kind vk = Z3_get_ast_kind(z, value) == Z3_APP_AST || Z3_get_ast_kind(z, value) == Z3_NUMERAL_AST
                          ? Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, value)))
                          : Z3_OP_UNINTERPRETED;
    switch (vk) {
      case Z3_OP_FPA_NUM: case Z3_OP_FPA_PLUS_ZERO: case Z3_OP_FPA_MINUS_ZERO:
      case Z3_OP_FPA_PLUS_INF: case Z3_OP_FPA_MINUS_INF: case Z3_OP_FPA_NAN:
        return value;
      default:
        return std::nullopt;
    }
  }

  Z3_ast simplified(Z3_ast a) {
    Z3_context z = c_.z;
    Z3_ast_kind kind = Z3_get_ast_kind(z, a);
    // Z3 counts (fp #b.. #b.. #b..) among its numerals, though it is not the numeral.
    if (kind == Z3_NUMERAL_AST) {
      Z3_app app = Z3_to_app(z, a);
      Z3_decl_kind k = Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
      auto literal = fp_literal(app, k, Z3_get_app_num_args(z, app));
      return literal ? *literal : a;
    }
    if (kind != Z3_APP_AST) return a;
    Z3_app app = Z3_to_app(z, a);
    Z3_decl_kind k = Z3_get_decl_kind(z, Z3_get_app_decl(z, app));
    unsigned n = Z3_get_app_num_args(z, app);
    if (auto nested = as_pairs(app, k, n)) return *nested;
    if (k == Z3_OP_FPA_FMA && n == 4) {
      auto arg = [&](unsigned i) { return Z3_get_app_arg(z, app, i); };
      return terms::fp_fma_ast(z, [&](Z3_ast made) {
        check_z3(z);
        return keep_(made);
      }, arg(0), arg(1), arg(2), arg(3));
    }
    std::optional<std::string> value;
    if (k == Z3_OP_DIV && n == 2) {
      auto num = literal_value(z, Z3_get_app_arg(z, app, 0));
      auto den = literal_value(z, Z3_get_app_arg(z, app, 1));
      if (num && den) value = rational_text(*num, *den, false);
    } else if (k == Z3_OP_UMINUS && n == 1) {
      Z3_ast arg = Z3_get_app_arg(z, app, 0);
      if (Z3_get_ast_kind(z, arg) == Z3_NUMERAL_AST)
        if (auto v = literal_value(z, arg)) value = rational_text(*v, "1", true);
    }
    if (!value) return a;
    Z3_ast folded = keep_(Z3_mk_numeral(z, value->c_str(), Z3_get_sort(z, a)));
    check_z3(z);
    return folded;
  }

  Context &c_;
  keep_alive keep_;
  std::unordered_map<Z3_ast, Z3_ast> done_;
};

// Parses script over the environment's symbols (except those the script declares itself)
// and pins every assertion through its handle.
std::vector<Z3_ast> parse(Context &c, const std::string &script, const script_names &own) {
  std::vector<Z3_symbol> sort_names, decl_names;
  std::vector<Z3_sort> sorts;
  std::vector<Z3_func_decl> decls;
  for (const auto &[name, s] : c.named_sorts) {
    if (own.sorts.count(name)) continue;
    sort_names.push_back(Z3_mk_string_symbol(c.z, name.c_str()));
    sorts.push_back(s);
  }
  for (const auto &[name, d] : c.symbols) {
    // Enumeration constants come with their sort.
    if (own.symbols.count(name) || Z3_get_decl_kind(c.z, d) == Z3_OP_DT_CONSTRUCTOR) continue;
    decl_names.push_back(Z3_mk_string_symbol(c.z, name.c_str()));
    decls.push_back(d);
  }
  // A term printed with a variable free in it (a quantifier's body) names the variable.
  for (const auto &[name, d] : c.variables) {
    if (own.symbols.count(name)) continue;
    decl_names.push_back(Z3_mk_string_symbol(c.z, name.c_str()));
    decls.push_back(d);
  }
  Z3_set_error(c.z, Z3_OK);  // the parser leaves an earlier code in place
  Z3_ast_vector v = Z3_parse_smtlib2_string(
      c.z, script.c_str(), static_cast<unsigned>(sorts.size()), sort_names.data(), sorts.data(),
      static_cast<unsigned>(decls.size()), decl_names.data(), decls.data());
  if (Z3_get_error_code(c.z) != Z3_OK || v == nullptr) {
    check_z3(c.z);
    throw engine_error{"cannot parse the text"};
  }
  Z3_ast_vector_inc_ref(c.z, v);
  std::vector<Z3_ast> out;
  try {
    literal_folder folder(c);
    for (unsigned i = 0, n = Z3_ast_vector_size(c.z, v); i < n; ++i)
      out.push_back(ast_of(term_handle(c, folder.fold(Z3_ast_vector_get(c.z, v, i)))));
  } catch (...) {
    Z3_ast_vector_dec_ref(c.z, v);
    throw;
  }
  Z3_ast_vector_dec_ref(c.z, v);
  return out;
}

// Declarations that the script makes but its assertions do not use: one extra assertion
// per symbol mentions it, so that Z3 shows its declaration. The script is given again
// without its (exit), after which Z3 would read nothing more.
std::vector<Z3_func_decl> unused_declarations(Context &c, const std::vector<sexpr> &commands,
                                              const script_names &own,
                                              const symbols_used &used) {
  // The assertions declare nothing (and reading a deep one again is what costs): only the
  // other commands are read a second time.
  std::string script;
  for (const sexpr &cmd : commands)
    if (cmd.atom || cmd.items.empty() || !cmd.items[0].atom ||
        (cmd.items[0].text != "exit" && cmd.items[0].text != "set-logic" &&
         cmd.items[0].text != "set-option" && cmd.items[0].text != "assert"))
      script += write(cmd) + "\n";
  std::set<std::string> seen;
  for (Z3_func_decl d : used.functions) seen.insert(decl_name(c.z, d));
  std::string extra;
  std::size_t count = 0;
  for (const declared_function &f : own.functions) {
    if (seen.count(unquote(f.symbol))) continue;
    std::string app = f.symbol, binders;
    for (std::size_t i = 0; i < f.domain.size(); ++i) {
      std::string v = "|quiltbind.arg" + std::to_string(i) + "|";
      binders += "(" + v + " " + f.domain[i] + ")";
      app += " " + v;
    }
    if (!f.domain.empty()) app = "(" + app + ")";
    std::string eq = "(= " + app + " " + app + ")";
    extra += f.domain.empty() ? "(assert " + eq + ")\n"
                              : "(assert (forall (" + binders + ") " + eq + "))\n";
    ++count;
  }
  if (count == 0) return {};
  std::vector<Z3_func_decl> out;
  std::vector<Z3_ast> all;
  try {
    all = parse(c, script + "\n" + extra, own);
  } catch (const engine_error &) {
    return {};  // the original text parsed; missing these is better than failing
  }
  if (all.size() < count) return {};
  for (std::size_t i = all.size() - count; i < all.size(); ++i) {
    Z3_ast a = all[i];
    if (Z3_get_ast_kind(c.z, a) == Z3_QUANTIFIER_AST) a = Z3_get_quantifier_body(c.z, a);
    if (Z3_get_ast_kind(c.z, a) != Z3_APP_AST) continue;
    Z3_ast lhs = Z3_get_app_arg(c.z, Z3_to_app(c.z, a), 0);
    if (Z3_get_ast_kind(c.z, lhs) != Z3_APP_AST) continue;
    Z3_func_decl d = Z3_get_app_decl(c.z, Z3_to_app(c.z, lhs));
    if (Z3_get_decl_kind(c.z, d) == Z3_OP_UNINTERPRETED) out.push_back(d);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Printing.

std::string sort_declaration(Context &c, Z3_sort s) {
  std::string name = sort_text(c, s);
  if (Z3_get_sort_kind(c.z, s) == Z3_UNINTERPRETED_SORT) return "(declare-sort " + name + " 0)\n";
  keep_alive keep(c.z);
  std::string out = "(declare-datatypes ((" + name + " 0)) ((";
  for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(c.z, s); i < n; ++i) {
    Z3_ast k = keep(Z3_mk_app(c.z, Z3_get_datatype_sort_constructor(c.z, s, i), 0, nullptr));
    out += (i ? " (" : "(") + text_of(c, k) + ")";
  }
  return out + ")))\n";
}

std::string function_declaration(Context &c, Z3_func_decl d) {
  // The name as Z3 prints it in a term, quoted when SMT-LIB needs it.
  keep_alive keep(c.z);
  Z3_sort range = Z3_get_range(c.z, d);
  Z3_ast constant = keep(Z3_mk_const(c.z, Z3_get_decl_name(c.z, d), range));
  std::string out = "(declare-fun " + text_of(c, constant) + " (";
  for (unsigned i = 0, n = Z3_get_domain_size(c.z, d); i < n; ++i)
    out += (i ? " " : "") + sort_text(c, Z3_get_domain(c.z, d, i));
  return out + ") " + sort_text(c, range) + ")\n";
}

// The term with every shared compound subterm replaced by a defined name, and the
// (define-fun ...) lines introducing the names, innermost first. Quantifiers are kept whole:
// their bodies may mention bound variables that a definition could not.
struct with_defines {
  std::string definitions;
  std::string term;
};

with_defines share_subterms(Context &c, Z3_ast root) {
  Z3_context z = c.z;
  std::unordered_map<Z3_ast, unsigned> uses;
  std::vector<Z3_ast> order;  // children before parents
  {
    std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
    std::unordered_set<Z3_ast> expanded;
    while (!todo.empty()) {
      auto [a, done] = todo.back();
      todo.pop_back();
      if (done) {
        order.push_back(a);
        continue;
      }
      if (++uses[a] > 1) continue;
      todo.push_back({a, true});
      if (Z3_get_ast_kind(z, a) != Z3_APP_AST) continue;
      Z3_app app = Z3_to_app(z, a);
      for (unsigned i = Z3_get_app_num_args(z, app); i-- > 0;)
        todo.push_back({Z3_get_app_arg(z, app, i), false});
    }
  }
  keep_alive keep(z);
  std::unordered_map<Z3_ast, Z3_ast> replaced;
  with_defines out;
  unsigned next = 0;
  for (Z3_ast a : order) {
    Z3_ast b = a;
    bool compound = Z3_get_ast_kind(z, a) == Z3_APP_AST &&
                    Z3_get_app_num_args(z, Z3_to_app(z, a)) > 0;
    if (compound) {
      Z3_app app = Z3_to_app(z, a);
      std::vector<Z3_ast> args;
      bool changed = false;
      for (unsigned i = 0, n = Z3_get_app_num_args(z, app); i < n; ++i) {
        Z3_ast arg = Z3_get_app_arg(z, app, i);
        auto it = replaced.find(arg);
        args.push_back(it == replaced.end() ? arg : it->second);
        changed |= it != replaced.end();
      }
      if (changed) b = keep(Z3_update_term(z, a, static_cast<unsigned>(args.size()), args.data()));
      check_z3(z);
    }
    if (compound && uses[a] > 1 && a != root) {
      std::string name;
      do {
        name = ".def_" + std::to_string(next++);
      } while (c.symbols.count(name));
      Z3_sort s = Z3_get_sort(z, a);
      Z3_ast constant = keep(Z3_mk_const(z, Z3_mk_string_symbol(z, name.c_str()), s));
      check_z3(z);
      out.definitions += "(define-fun " + text_of(c, constant) + " () " + sort_text(c, s) + " " +
                         text_of(c, b) + ")\n";
      replaced[a] = constant;
    } else if (b != a) {
      replaced[a] = b;
    }
  }
  auto it = replaced.find(root);
  out.term = text_of(c, it == replaced.end() ? root : it->second);
  return out;
}

std::string script_text(Env &env, msat_term t, const char *what, const std::string &logic,
                        bool use_defines) {
  require_same_context(env, t, what);
  Context &c = *env.ctx;
  Z3_ast a = ast_of(t);
  if (Z3_get_sort_kind(c.z, Z3_get_sort(c.z, a)) != Z3_BOOL_SORT)
    throw engine_error{std::string(what) + ": the term is not a formula"};
  symbol_collector collect(c);
  collect.term(a);
  std::string out = "(set-info :source |printed by the quiltbind engine|)\n";
  if (!logic.empty()) out += "(set-logic " + logic + ")\n";
  for (Z3_sort s : collect.used.sorts) out += sort_declaration(c, s);
  for (Z3_func_decl d : collect.used.functions) out += function_declaration(c, d);
  if (use_defines) {
    with_defines shared = share_subterms(c, a);
    out += shared.definitions + "(assert " + shared.term + ")\n";
  } else {
    out += "(assert " + text_of(c, a) + ")\n";
  }
  return out;
}

Z3_ast conjunction(Context &c, const std::vector<Z3_ast> &parts) {
  if (parts.size() == 1) return parts[0];
  Z3_ast a = parts.empty() ? Z3_mk_true(c.z)
                           : Z3_mk_and(c.z, static_cast<unsigned>(parts.size()), parts.data());
  check_z3(c.z);
  return a;
}

// Z3 reports places of the wrapped text; this turns them back into places of the caller's.
std::string shift_lines(const std::string &message, int delta) {
  static const std::regex place("line ([0-9]+) column ([0-9]+)");
  std::string out;
  auto begin = std::sregex_iterator(message.begin(), message.end(), place);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += message.substr(last, it->position() - last);
    long line = std::stol((*it)[1].str()) + delta;
    out += "line " + std::to_string(line < 1 ? 1 : line) + " column " + (*it)[2].str();
    last = it->position() + it->length();
  }
  return out + message.substr(last);
}

// Z3's message holds everything the script printed; the (error ...) lines are what matters.
std::string trimmed(std::string s) {
  if (s.find("(error ") != std::string::npos) {
    std::string errors;
    std::size_t at = 0;
    while (at < s.size()) {
      std::size_t end = s.find('\n', at);
      if (end == std::string::npos) end = s.size();
      std::string line = s.substr(at, end - at);
      if (line.rfind("(error \"", 0) == 0) {
        // (error "TEXT") -> TEXT
        std::string inner = line.substr(8);
        if (inner.size() >= 2 && inner.compare(inner.size() - 2, 2, "\")") == 0)
          inner.resize(inner.size() - 2);
        errors += (errors.empty() ? "" : "; ") + inner;
      }
      at = end + 1;
    }
    s = errors;
  }
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

const char *const script_commands[] = {
    "assert", "check-sat", "check-sat-assuming", "declare-const", "declare-datatype",
    "declare-datatypes", "declare-fun", "declare-sort", "define-const", "define-fun",
    "define-fun-rec", "define-funs-rec", "define-sort", "echo", "exit", "get-assertions",
    "get-assignment", "get-info", "get-model", "get-option", "get-proof",
    "get-unsat-assumptions", "get-unsat-core", "get-value", "pop", "push", "reset",
    "reset-assertions", "set-info", "set-logic", "set-option"};

// The script as Z3 is to read it. Z3 reports a command it does not know, (set-logic ...)
// of a logic it does not know and what some options ask for on the standard error, which
// the engine never writes to. An unknown command is an error here; logics and options do
// not change what the text means to Z3, so those commands are blanked out, keeping every
// other place where it was.
std::string screened(const std::string &script, const std::vector<sexpr> &commands) {
  std::string out = script;
  for (const sexpr &cmd : commands) {
    if (cmd.atom || cmd.items.empty() || !cmd.items[0].atom) continue;
    const std::string &head = cmd.items[0].text;
    bool known = false;
    for (const char *k : script_commands) known = known || head == k;
    if (!known) {
      std::size_t line = 1, column = 0;
      for (std::size_t i = 0; i < cmd.begin; ++i) {
        if (script[i] == '\n') {
          ++line;
          column = 0;
        } else {
          ++column;
        }
      }
      throw engine_error{"line " + std::to_string(line) + " column " + std::to_string(column) +
                         ": unknown command " + head};
    }
    if (head != "set-logic" && head != "set-option") continue;
    for (std::size_t i = cmd.begin; i < cmd.end; ++i)
      if (out[i] != '\n') out[i] = ' ';
  }
  return out;
}

// Why text cannot be one term by its parentheses alone (Z3 would report such a fault at a
// place of the wrapping around it), or nothing.
std::optional<std::string> shape_problem(const std::string &text) {
  std::size_t line = 1, column = 0, depth = 0, expressions = 0;
  std::vector<std::pair<std::size_t, std::size_t>> open;  // where each open '(' stands
  auto place = [](std::size_t l, std::size_t col) {
    return "line " + std::to_string(l) + " column " + std::to_string(col);
  };
  bool in_atom = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    auto start_expression = [&] {
      if (depth == 0 && ++expressions == 2)
        return std::optional<std::string>("more than one term (the second starts at " +
                                          place(line, column) + ")");
      return std::optional<std::string>();
    };
    bool space = std::isspace(static_cast<unsigned char>(ch)) != 0;
    if (ch == '|' || ch == '"') {
      if (!in_atom)
        if (auto p = start_expression()) return p;
      in_atom = true;
      std::size_t l0 = line, c0 = column;
      std::size_t j = i + 1;
      for (; j < text.size(); ++j) {
        if (text[j] == ch) {
          if (ch == '"' && j + 1 < text.size() && text[j + 1] == '"') {
            ++j;
            continue;
          }
          break;
        }
      }
      if (j >= text.size())
        return std::string(ch == '|' ? "unterminated quoted symbol" : "unterminated string") +
               " starting at " + place(l0, c0);
      for (; i < j; ++i) {
        if (text[i] == '\n') {
          ++line;
          column = 0;
        } else {
          ++column;
        }
      }
      ++column;
      continue;
    }
    if (ch == ';') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      in_atom = false;
      continue;
    }
    if (ch == '(') {
      if (auto p = start_expression()) return p;
      open.push_back({line, column});
      ++depth;
      in_atom = false;
    } else if (ch == ')') {
      if (depth == 0) return "unexpected ')' at " + place(line, column);
      open.pop_back();
      --depth;
      in_atom = false;
    } else if (space) {
      in_atom = false;
    } else if (!in_atom) {
      if (auto p = start_expression()) return p;
      in_atom = true;
    }
    if (ch == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (depth > 0)
    return "missing ')': the '(' at " + place(open.back().first, open.back().second) +
           " is not closed";
  return std::nullopt;
}

}  // namespace

std::vector<Z3_ast> parse_smtlib2_assertions(Env &env, const std::string &text) {
  Context &c = *env.ctx;
  auto [commands, complete] = sexpr_reader(text).read_all();
  std::string script = screened(text, commands);
  script_names own = names_in(commands);
  std::vector<Z3_ast> assertions = parse(c, script, own);
  symbol_collector collect(c);
  for (Z3_ast a : assertions) collect.term(a);
  if (complete)
    for (Z3_func_decl d : unused_declarations(c, commands, own, collect.used)) collect.function(d);
  adopt(c, collect.used, "msat_from_smtlib2");
  return assertions;
}

void adopt_symbols(Env &env, Z3_ast a) {
  symbol_collector collect(*env.ctx);
  collect.term(a);
  adopt(*env.ctx, collect.used, "adopting symbols");
}

}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_term msat_from_smtlib2(msat_env e, const char *data) {
  MSAT_PROBE(msat_term, e, data);
  return guarded<msat_term>(env_of(e), [&] {
    return with_deep_stack(deep::paren_depth(data), [&] {
      Env &env = require_env(e, __func__);
      if (data == nullptr) throw engine_error{"msat_from_smtlib2: null text"};
      std::vector<Z3_ast> parts;
      try {
        parts = parse_smtlib2_assertions(env, data);
      } catch (const engine_error &err) {
        throw engine_error{"msat_from_smtlib2: " + trimmed(err.message)};
      }
      return term_handle(*env.ctx, conjunction(*env.ctx, parts));
    });
  });
}

MSAT_API msat_term msat_from_string(msat_env e, const char *data) {
  MSAT_PROBE(msat_term, e, data);
  return guarded<msat_term>(env_of(e), [&] {
    return with_deep_stack(deep::paren_depth(data), [&] {
      Env &env = require_env(e, __func__);
      Context &c = *env.ctx;
      if (data == nullptr) throw engine_error{"msat_from_string: null text"};
      std::string text = data;
      if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw engine_error{"msat_from_string: empty text"};
      if (auto problem = shape_problem(text)) throw engine_error{"msat_from_string: " + *problem};
      // The text twice, each copy on lines of its own: an equation accepts a term of any sort,
      // and the places Z3 names in the first copy are the caller's places one line down.
      std::string script = "(assert (=\n" + text + "\n" + text + "\n))";
      std::vector<Z3_ast> parts;
      try {
        parts = parse(c, script, script_names{});
      } catch (const engine_error &err) {
        throw engine_error{"msat_from_string: " + trimmed(shift_lines(err.message, -1))};
      }
      // Text that closes the equation early makes another shape; it is not one term.
      bool one_term = parts.size() == 1 && Z3_get_ast_kind(c.z, parts[0]) == Z3_APP_AST &&
                      Z3_get_decl_kind(c.z, Z3_get_app_decl(c.z, Z3_to_app(c.z, parts[0]))) == Z3_OP_EQ &&
                      Z3_get_app_num_args(c.z, Z3_to_app(c.z, parts[0])) == 2;
      if (one_term) {
        Z3_app eq = Z3_to_app(c.z, parts[0]);
        Z3_ast lhs = Z3_get_app_arg(c.z, eq, 0);
        if (lhs == Z3_get_app_arg(c.z, eq, 1)) return term_handle(c, lhs);
      }
      throw engine_error{"msat_from_string: the text is not a single term: " + text};
    });
  });
}

MSAT_API char *msat_to_smtlib2(msat_env e, msat_term t) {
  MSAT_PROBE(char *, e, t);
  return guarded<char *>(env_of(e), [&] {
    return with_deep_stack(deep::levels_of(t), [&] {
      Env &env = require_env(e, __func__);
      return give_text(script_text(env, t, __func__, "", false));
    });
  });
}

MSAT_API char *msat_to_smtlib2_term(msat_env e, msat_term t) {
  MSAT_PROBE(char *, e, t);
  return guarded<char *>(env_of(e), [&] {
    return with_deep_stack(deep::levels_of(t), [&] {
      Env &env = require_env(e, __func__);
      require_same_context(env, t, __func__);
      return give_text(text_of(*env.ctx, ast_of(t)));
    });
  });
}

MSAT_API char *msat_to_smtlib2_ext(msat_env e, msat_term t, const char *logic_name,
                                   int use_defines) {
  MSAT_PROBE(char *, e, t, logic_name, use_defines);
  return guarded<char *>(env_of(e), [&] {
    return with_deep_stack(deep::levels_of(t), [&] {
      Env &env = require_env(e, __func__);
      std::string logic = logic_name != nullptr ? logic_name : "";
      if (logic.find_first_of("() \t\r\n;|\"") != std::string::npos)
        throw engine_error{"msat_to_smtlib2_ext: \"" + logic + "\" is not a logic name"};
      return give_text(script_text(env, t, __func__, logic, use_defines != 0));
    });
  });
}

}  // extern "C"
