// Reading and writing SMT-LIB 2: scripts, single terms, and the pieces the named lists and
// SMT-LIB 1 share (through text/text.h).
#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>

#include "terms/terms.h"
#include "text/text.h"

namespace msat_engine {
namespace {

using text::Document;
using text::Node;

struct DeclaredFunction {
  std::string symbol;               // as written
  std::vector<std::string> domain;  // sort texts
  std::string range;
};

std::string slice(const std::string &s, const Node &n) {
  return s.substr(n.begin, n.end - n.begin);
}

// What a script declares or defines by name. Z3 parses the text; this only finds what the
// text declares, which Z3's C interface does not tell (so that a re-declaration of one of the
// environment's symbols is not mistaken for a clash, and declared but unused symbols still
// become the environment's).
struct ScriptNames {
  std::vector<DeclaredFunction> functions;  // declare-fun / declare-const
  text::OwnNames own;
};

ScriptNames names_in(const std::string &s, const Document &doc) {
  ScriptNames out;
  auto unq = [](const Node &n) { return text::unquote(n.text); };
  for (std::size_t cmd : doc.top) {
    const Node &c = doc.at(cmd);
    const std::string &head = doc.head(cmd);
    if (head.empty()) continue;
    auto atom_at = [&](std::size_t i) -> const Node * {
      return i < c.kids.size() && !doc.kid(cmd, i).list ? &doc.kid(cmd, i) : nullptr;
    };
    if (head == "declare-fun" && c.kids.size() == 4 && atom_at(1) && doc.kid(cmd, 2).list) {
      DeclaredFunction f{atom_at(1)->text, {}, slice(s, doc.kid(cmd, 3))};
      for (std::size_t d : doc.kid(cmd, 2).kids) f.domain.push_back(slice(s, doc.at(d)));
      out.own.symbols.insert(unq(*atom_at(1)));
      out.functions.push_back(std::move(f));
    } else if (head == "declare-const" && c.kids.size() == 3 && atom_at(1)) {
      out.own.symbols.insert(unq(*atom_at(1)));
      out.functions.push_back({atom_at(1)->text, {}, slice(s, doc.kid(cmd, 2))});
    } else if ((head == "define-fun" || head == "define-fun-rec" || head == "define-const") &&
               atom_at(1)) {
      out.own.symbols.insert(unq(*atom_at(1)));
    } else if ((head == "declare-sort" || head == "define-sort") && atom_at(1)) {
      out.own.sorts.insert(unq(*atom_at(1)));
    } else if (head == "declare-datatype" && c.kids.size() == 3 && atom_at(1)) {
      // (declare-datatype S (ctor ...)) or (declare-datatype S (par (X ...) (ctor ...)))
      out.own.sorts.insert(unq(*atom_at(1)));
      std::size_t body = c.kids[2];
      if (doc.head(body) == "par" && doc.at(body).kids.size() == 3) body = doc.at(body).kids[2];
      if (!doc.at(body).list) continue;
      for (std::size_t k : doc.at(body).kids) {
        const Node &ctor = doc.at(k);
        if (!ctor.list)
          out.own.symbols.insert(unq(ctor));
        else if (!ctor.kids.empty() && !doc.at(ctor.kids[0]).list)
          out.own.symbols.insert(unq(doc.at(ctor.kids[0])));
      }
    } else if (head == "declare-datatypes" && c.kids.size() == 3) {
      // (declare-datatypes ((S 0) ...) ((ctor ...) ...)) or the older
      // (declare-datatypes () ((S ctor ...) ...)).
      const Node &sorts = doc.kid(cmd, 1), &bodies = doc.kid(cmd, 2);
      bool old_style = sorts.list && sorts.kids.empty();
      if (!old_style && sorts.list)
        for (std::size_t k : sorts.kids) {
          const Node &s2 = doc.at(k);
          if (s2.list && !s2.kids.empty() && !doc.at(s2.kids[0]).list)
            out.own.sorts.insert(unq(doc.at(s2.kids[0])));
        }
      if (!bodies.list) continue;
      for (std::size_t b : bodies.kids) {
        const Node &body = doc.at(b);
        if (!body.list) continue;
        for (std::size_t i = 0; i < body.kids.size(); ++i) {
          const Node &k = doc.at(body.kids[i]);
          if (old_style && i == 0) {
            if (!k.list) out.own.sorts.insert(unq(k));
            continue;
          }
          if (!k.list)
            out.own.symbols.insert(unq(k));
          else if (!k.kids.empty() && !doc.at(k.kids[0]).list)
            out.own.symbols.insert(unq(doc.at(k.kids[0])));
        }
      }
    }
  }
  return out;
}

std::string decl_name(Z3_context z, Z3_func_decl d) { return text::decl_name(z, d); }
bool is_datatype(Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_DATATYPE_SORT; }
std::string sort_name(Z3_context z, Z3_sort s) { return text::sort_name(z, s); }

// Registers what `used` names, refusing (before changing anything) a name that the
// environment already gives to something else; what (null: nothing) goes in front of the
// refusal, as a reader names itself around it.
void adopt(Context &c, const text::SymbolUse &used, const char *what) {
  const std::string lead = what != nullptr ? std::string(what) + ": " : std::string();
  for (Z3_func_decl d : used.functions) {
    // The engine's own heads (quantifiers, congruences, ...) must never head a Z3 term;
    // text that declares one of their names is refused.
    if (terms::reserved_head_of(c.z, d) != terms::ReservedHead::none)
      throw EngineError{lead + "\"" + decl_name(c.z, d) + "\" is a reserved name"};
  }
  for (Z3_func_decl d : used.functions) {
    Z3_func_decl declared = c.symbols.find(terms::name_key(c.z, d));
    if (declared != nullptr && declared != d)
      throw EngineError{lead + "\"" + decl_name(c.z, d) +
                        "\" is already declared with another type"};
  }
  // A sort with parameters is no simple type of its name: (Foo Int) and (Foo Bool) share it.
  std::vector<Z3_sort> named;
  std::set<std::string> parameters;  // sorts met only among parameters (Z3 makes them by name)
  for (Z3_sort s : used.sorts) {
    auto it = c.named_sorts.find(sort_name(c.z, s));
    if (it != c.named_sorts.end() && it->second == s) continue;
    if (auto p = text::parametric(c.z, s)) {
      type_handle(c, s);
      c.sort_families.insert(p->families.begin(), p->families.end());
      parameters.insert(p->nullary.begin(), p->nullary.end());
      continue;
    }
    // A datatype declared again with another definition is another sort of the name (see
    // datatype_spellings): the name is the latest one's from here on.
    const bool redefined = it != c.named_sorts.end() &&
                           Z3_get_sort_kind(c.z, s) == Z3_DATATYPE_SORT &&
                           Z3_get_sort_kind(c.z, it->second) == Z3_DATATYPE_SORT;
    if (it != c.named_sorts.end() && !redefined)
      throw EngineError{lead + "\"" + it->first + "\" already names another type"};
    named.push_back(s);
  }
  for (Z3_sort s : named) {
    std::string name = sort_name(c.z, s);
    auto it = c.named_sorts.find(name);
    if (it != c.named_sorts.end() && (it->second == s || !is_datatype(c.z, s))) continue;
    type_handle(c, s);
    c.named_sorts[name] = s;
    if (Z3_get_sort_kind(c.z, s) == Z3_DATATYPE_SORT) {
      for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(c.z, s); i < n; ++i) {
        Z3_func_decl k = Z3_get_datatype_sort_constructor(c.z, s, i);
        decl_handle(c, k);
        c.symbols.emplace(terms::name_key(c.z, k), k);
      }
    }
  }
  for (const std::string &name : parameters) {
    if (c.named_sorts.count(name)) continue;
    Z3_sort s = Z3_mk_uninterpreted_sort(c.z, Z3_mk_string_symbol(c.z, name.c_str()));
    check_z3(c.z);
    type_handle(c, s);
    c.named_sorts.emplace(name, s);
  }
  for (Z3_func_decl d : used.functions) {
    // Variables are no symbols of the environment (msat_find_decl does not know them),
    // even when text declares one; they are the context's variables instead.
    if (terms::is_variable_decl(c.z, d)) {
      decl_handle(c, d);
      c.variables[decl_name(c.z, d)] = d;
      continue;
    }
    const Z3_symbol key = terms::name_key(c.z, d);
    if (c.symbols.find(key) != nullptr) continue;
    decl_handle(c, d);
    c.symbols.emplace(key, d);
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

class LiteralFolder {
 public:
  LiteralFolder(Context &c) : c_(c), held_(c.z) {}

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
        b = hold(Z3_update_term(z, a, static_cast<unsigned>(now.size()), now.data()));
        check_z3(z);
      }
      done_[a] = simplified(b);
      Z3_sort sort = Z3_get_sort(z, a);
      if (Z3_get_sort_kind(z, sort) == Z3_BV_SORT)
        widest_ = std::max<unsigned long long>(widest_, Z3_get_bv_sort_size(z, sort));
    }
    return done_.at(root);
  }
  // The widest bit-vector among the terms folded.
  unsigned long long widest() const { return widest_; }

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
        case Z3_OP_AND:
          return Z3_mk_and(z, 2, two);
        case Z3_OP_OR:
          return Z3_mk_or(z, 2, two);
        case Z3_OP_ADD:
          return Z3_mk_add(z, 2, two);
        case Z3_OP_MUL:
          return Z3_mk_mul(z, 2, two);
        case Z3_OP_SUB:
          return Z3_mk_sub(z, 2, two);
        case Z3_OP_BADD:
          return Z3_mk_bvadd(z, x, y);
        case Z3_OP_BMUL:
          return Z3_mk_bvmul(z, x, y);
        case Z3_OP_BAND:
          return Z3_mk_bvand(z, x, y);
        case Z3_OP_BOR:
          return Z3_mk_bvor(z, x, y);
        case Z3_OP_BXOR:
          return Z3_mk_bvxor(z, x, y);
        case Z3_OP_CONCAT:
          return Z3_mk_concat(z, x, y);
        default:
          return nullptr;
      }
    };
    switch (k) {
      case Z3_OP_AND:
      case Z3_OP_OR:
      case Z3_OP_ADD:
      case Z3_OP_MUL:
      case Z3_OP_SUB:
      case Z3_OP_BADD:
      case Z3_OP_BMUL:
      case Z3_OP_BAND:
      case Z3_OP_BOR:
      case Z3_OP_BXOR:
      case Z3_OP_CONCAT:
        break;
      default:
        return std::nullopt;
    }
    if (n == 0 && (k == Z3_OP_AND || k == Z3_OP_OR)) {
      Z3_ast unit = hold(k == Z3_OP_AND ? Z3_mk_true(z) : Z3_mk_false(z));
      check_z3(z);
      return unit;
    }
    if (n == 1 && k != Z3_OP_SUB) return Z3_get_app_arg(z, app, 0);
    if (n <= 2) return std::nullopt;
    Z3_ast acc = Z3_get_app_arg(z, app, 0);
    for (unsigned i = 1; i < n; ++i) {
      acc = hold(pair(acc, Z3_get_app_arg(z, app, i)));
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
    Z3_ast value = hold(Z3_simplify(z, Z3_app_to_ast(z, app)));
    check_z3(z);
    if (terms::is_fp_literal_kind(terms::kind_of(z, value))) return value;
    return std::nullopt;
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
    auto keep = [&](Z3_ast made) {
      check_z3(z);
      return hold(made);
    };
    auto arg = [&](unsigned i) { return Z3_get_app_arg(z, app, i); };
    if (k == Z3_OP_FPA_MUL && n == 3) return terms::fp_mul_ast(z, keep, arg(0), arg(1), arg(2));
    if (k == Z3_OP_FPA_SQRT && n == 2) return terms::fp_sqrt_ast(z, keep, arg(0), arg(1));
    if (k == Z3_OP_FPA_REM && n == 2) return terms::fp_rem_ast(z, keep, arg(0), arg(1));
    if (k == Z3_OP_FPA_FMA && n == 4)
      return terms::fp_fma_ast(z, keep, arg(0), arg(1), arg(2), arg(3));
    if ((k == Z3_OP_FPA_TO_FP || k == Z3_OP_FPA_TO_FP_UNSIGNED) && n == 2) {
      Z3_ast rm = Z3_get_app_arg(z, app, 0), from = Z3_get_app_arg(z, app, 1);
      const Z3_sort_kind from_kind = Z3_get_sort_kind(z, Z3_get_sort(z, from));
      if (k == Z3_OP_FPA_TO_FP && from_kind == Z3_FLOATING_POINT_SORT)
        return terms::fp_cast_ast(z, keep, rm, from, Z3_get_sort(z, a));
      if (from_kind == Z3_BV_SORT)
        return terms::fp_from_bv_ast(z, keep, rm, from, k == Z3_OP_FPA_TO_FP, Z3_get_sort(z, a));
    }
    std::optional<std::string> value;
    if (k == Z3_OP_DIV && n == 2) {
      auto num = literal_value(z, Z3_get_app_arg(z, app, 0));
      auto den = literal_value(z, Z3_get_app_arg(z, app, 1));
      if (num && den) value = terms::numeral_quotient(*num, *den);
    } else if (k == Z3_OP_UMINUS && n == 1) {
      Z3_ast arg = Z3_get_app_arg(z, app, 0);
      if (Z3_get_ast_kind(z, arg) == Z3_NUMERAL_AST)
        if (auto v = literal_value(z, arg)) value = terms::numeral_quotient(*v, "-1");
    }
    if (!value) return a;
    Z3_ast folded = hold(Z3_mk_numeral(z, value->c_str(), Z3_get_sort(z, a)));
    check_z3(z);
    return folded;
  }

  Context &c_;
  // Every term made along the way lives until the folding is done.
  Z3_ast hold(Z3_ast a) {
    check_z3(c_.z);
    return held_(a);
  }
  Z3Pool held_;
  std::unordered_map<Z3_ast, Z3_ast> done_;
  unsigned long long widest_ = 0;
};

// Z3's reader makes (_ BitVec w) and (_ bvN w) of any width, and a numeral of w bits costs
// w*w/16 bytes that are never given back (see max_bv_width): such widths, and extensions or
// repetitions that would reach them, are refused before Z3 reads the script.
void refuse_wide_bit_vectors(const Document &doc) {
  for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
    const Node &n = doc.at(i);
    if (!n.list || n.kids.size() != 3 || doc.head(i) != "_") continue;
    const std::string &name = doc.kid(i, 1).text, &index = doc.kid(i, 2).text;
    const bool numeral_width = name.size() > 2 && name.compare(0, 2, "bv") == 0 &&
                               std::all_of(name.begin() + 2, name.end(), [](char ch) {
                                 return std::isdigit(static_cast<unsigned char>(ch));
                               });
    if (name != "BitVec" && !numeral_width && name != "zero_extend" && name != "sign_extend" &&
        name != "repeat")
      continue;
    if (index.empty() || !std::all_of(index.begin(), index.end(), [](char ch) {
          return std::isdigit(static_cast<unsigned char>(ch));
        }))
      continue;  // Z3 names what is wrong with it
    const std::size_t digits = index.find_first_not_of('0');
    if (digits != std::string::npos &&
        (index.size() - digits > 7 || std::stoul(index.substr(digits)) > terms::max_bv_width))
      throw EngineError{text::at("(_ " + name + " " + index + ") is wider than " +
                                     std::to_string(terms::max_bv_width) + " bits",
                                 n.where)};
  }
}

std::string width_out_of_range(unsigned long long w) {
  return "width " + std::to_string(w) + " is out of range (1 to " +
         std::to_string(terms::max_bv_width) + ")";
}

// The widths of the script's bit-vector terms, as far as the text tells them: a concat or
// repeat of terms already wide is refused at its place, as the constructors refuse it, before
// Z3 makes a sort (or a numeral) of that width. What this cannot tell (a match, a recursive
// definition) Z3's terms are checked for afterwards.
class TextWidths {
 public:
  TextWidths(Context &c, const Document &doc) : c_(c), doc_(doc), info_(doc.nodes.size()) {}

  void run() {
    for (std::size_t cmd : doc_.top) {
      const Node &n = doc_.at(cmd);
      const std::string &h = doc_.head(cmd);
      auto kid = [&](std::size_t k) { return n.kids[k]; };
      if ((h == "declare-fun" && n.kids.size() == 4) ||
          (h == "declare-const" && n.kids.size() == 3)) {
        globals_[name(kid(1))] = sort_info(n.kids.back());
      } else if ((h == "define-fun" || h == "define-fun-rec") && n.kids.size() == 5) {
        if (h == "define-fun-rec") globals_[name(kid(1))] = sort_info(kid(3));
        std::vector<std::string> bound = bind(kid(2));
        term(kid(4));
        unbind(bound);
        globals_[name(kid(1))] = sort_info(kid(3));
      } else if (h == "assert" || h == "check-sat-assuming" || h == "get-value") {
        for (std::size_t k = 1; k < n.kids.size(); ++k) term(kid(k));
      }
    }
  }

  // The place to name for a term too wide that the text did not tell: the first application
  // that widens whose width it could not tell (the start of the text when there is none).
  text::Place unknown_place() const { return unknown_ ? doc_.at(*unknown_).where : text::Place{}; }

 private:
  struct Info {
    unsigned long long width = 0;    // 0: not a bit-vector, or not told
    unsigned long long element = 0;  // the same for the elements of an array
  };
  static constexpr unsigned long long cap = 1ull << 62;

  std::string name(std::size_t i) const { return text::unquote(doc_.at(i).text); }

  static std::optional<unsigned long long> number(const Node &n) {
    if (n.list || n.text.empty() || n.text.size() > 18 ||
        n.text.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoull(n.text);
  }

  unsigned long long bv_width(std::size_t i) const {
    const Node &n = doc_.at(i);
    if (!n.list || n.kids.size() != 3 || doc_.head(i) != "_" || doc_.kid(i, 1).text != "BitVec")
      return 0;
    return number(doc_.kid(i, 2)).value_or(0);
  }

  Info sort_info(std::size_t i) const {
    const Node &n = doc_.at(i);
    if (n.list && n.kids.size() == 3 && doc_.head(i) == "Array") return {0, bv_width(n.kids[2])};
    return {bv_width(i), 0};
  }

  static Info of_sort(Z3_context z, Z3_sort s) {
    switch (Z3_get_sort_kind(z, s)) {
      case Z3_BV_SORT:
        return {Z3_get_bv_sort_size(z, s), 0};
      case Z3_ARRAY_SORT: {
        Z3_sort r = Z3_get_array_sort_range(z, s);
        return {0, Z3_get_sort_kind(z, r) == Z3_BV_SORT ? Z3_get_bv_sort_size(z, r) : 0};
      }
      default:
        return {};
    }
  }

  // What a name stands for: the innermost binder, the script's declaration, the context's.
  Info named(const std::string &n) const {
    auto b = shadows_.find(n);
    if (b != shadows_.end() && !b->second.empty()) return b->second.back();
    auto g = globals_.find(n);
    if (g != globals_.end()) return g->second;
    Z3_func_decl d = c_.symbols.find(c_.z, n);
    if (d != nullptr) return of_sort(c_.z, Z3_get_range(c_.z, d));
    return {};
  }

  std::vector<std::string> bind(std::size_t list) {
    std::vector<std::string> out;
    const Node &l = doc_.at(list);
    if (!l.list) return out;
    for (std::size_t b : l.kids) {
      const Node &v = doc_.at(b);
      if (!v.list || v.kids.size() != 2 || doc_.at(v.kids[0]).list) continue;
      out.push_back(name(v.kids[0]));
      shadows_[out.back()].push_back(sort_info(v.kids[1]));
    }
    return out;
  }
  void unbind(const std::vector<std::string> &names) {
    for (const std::string &n : names) shadows_[n].pop_back();
  }

  Info atom(const std::string &t) const {
    if (t.size() > 2 && t.compare(0, 2, "#b") == 0) return {t.size() - 2, 0};
    if (t.size() > 2 && t.compare(0, 2, "#x") == 0) return {4 * (t.size() - 2), 0};
    return named(text::unquote(t));
  }

  static bool same_width(const std::string &h) {
    static const char *const ops[] = {"bvadd",  "bvsub",  "bvmul",  "bvand",  "bvor",
                                      "bvxor",  "bvnand", "bvnor",  "bvxnor", "bvnot",
                                      "bvneg",  "bvudiv", "bvurem", "bvsdiv", "bvsrem",
                                      "bvsmod", "bvshl",  "bvlshr", "bvashr"};
    for (const char *op : ops)
      if (h == op) return true;
    return false;
  }

  // The width of application i from its arguments' (all told by now).
  Info application(std::size_t i) {
    const Node &n = doc_.at(i);
    auto arg = [&](std::size_t k) { return k < n.kids.size() ? info_[n.kids[k]] : Info{}; };
    const Node &head = doc_.at(n.kids[0]);
    bool widens = false;
    unsigned long long w = 0;
    if (head.list) {
      const std::size_t h = n.kids[0];
      if (doc_.head(h) != "_" || head.kids.size() < 3) return {};
      const std::string &op = doc_.kid(h, 1).text;
      auto index = [&](std::size_t k) { return number(doc_.kid(h, k)).value_or(0); };
      unsigned long long x = arg(1).width;
      if (op == "repeat") {
        widens = true;
        if (x != 0) w = index(2) > cap / x ? cap : index(2) * x;
      } else if (op == "zero_extend" || op == "sign_extend") {
        widens = true;
        if (x != 0) w = std::min(cap, x + index(2));
      } else if (op == "extract" && head.kids.size() == 4 && index(2) >= index(3)) {
        w = index(2) - index(3) + 1;
      } else if (op == "rotate_left" || op == "rotate_right") {
        w = x;
      }
    } else {
      const std::string &h = head.text;
      if (h == "concat") {
        widens = true;
        for (std::size_t k = 1; k < n.kids.size(); ++k) {
          if (arg(k).width == 0) {
            w = 0;
            break;
          }
          w = std::min(cap, w + arg(k).width);
        }
      } else if (same_width(h)) {
        for (std::size_t k = 1; k < n.kids.size() && w == 0; ++k) w = arg(k).width;
      } else if (h == "ite") {
        return arg(2).width != 0 || arg(2).element != 0 ? arg(2) : arg(3);
      } else if (h == "bvcomp") {
        w = 1;
      } else if (h == "select") {
        w = arg(1).element;
      } else if (h == "store") {
        return arg(1);
      } else if (h == "!") {
        return arg(1);
      } else if (h == "as" && n.kids.size() == 3) {
        return sort_info(n.kids[2]);
      } else {
        return named(text::unquote(h));
      }
    }
    if (w > terms::max_bv_width) throw EngineError{text::at(width_out_of_range(w), n.where)};
    if (widens && w == 0 && !unknown_) unknown_ = i;
    return {w, 0};
  }

  void term(std::size_t root) {
    struct Frame {
      std::size_t node;
      int stage;
      std::vector<std::string> bound;
    };
    std::vector<Frame> todo;
    todo.push_back({root, 0, {}});
    while (!todo.empty()) {
      const std::size_t i = todo.back().node;
      const int stage = todo.back().stage;
      const Node &n = doc_.at(i);
      if (!n.list || n.kids.empty()) {
        info_[i] = n.list ? Info{} : atom(n.text);
        todo.pop_back();
        continue;
      }
      const std::string &h = doc_.head(i);
      if (h == "_") {  // (_ bvN w)
        const Node &k = doc_.kid(i, 1);
        if (n.kids.size() == 3 && k.text.size() > 2 && k.text.compare(0, 2, "bv") == 0)
          info_[i] = {number(doc_.kid(i, 2)).value_or(0), 0};
        todo.pop_back();
        continue;
      }
      const bool binder = h == "let" || h == "forall" || h == "exists" || h == "lambda";
      if (binder && (n.kids.size() != 3 || !doc_.kid(i, 1).list)) {
        todo.pop_back();  // Z3 names what is wrong with it
        continue;
      }
      if (h == "let") {
        const Node &bindings = doc_.kid(i, 1);
        if (stage == 0) {
          todo.back().stage = 1;
          for (std::size_t b : bindings.kids) {
            const Node &v = doc_.at(b);
            if (v.list && v.kids.size() == 2) todo.push_back({v.kids[1], 0, {}});
          }
        } else if (stage == 1) {
          std::vector<std::string> bound;
          for (std::size_t b : bindings.kids) {
            const Node &v = doc_.at(b);
            if (!v.list || v.kids.size() != 2 || doc_.at(v.kids[0]).list) continue;
            bound.push_back(name(v.kids[0]));
            shadows_[bound.back()].push_back(info_[v.kids[1]]);
          }
          todo.back().stage = 2;
          todo.back().bound = std::move(bound);
          todo.push_back({n.kids[2], 0, {}});
        } else {
          unbind(todo.back().bound);
          info_[i] = info_[n.kids[2]];
          todo.pop_back();
        }
        continue;
      }
      if (binder) {
        if (stage == 0) {
          todo.back().stage = 1;
          todo.back().bound = bind(n.kids[1]);
          todo.push_back({n.kids[2], 0, {}});
        } else {
          unbind(todo.back().bound);
          todo.pop_back();
        }
        continue;
      }
      if (h == "match") {  // its patterns bind names this does not follow
        todo.pop_back();
        continue;
      }
      if (stage == 0) {
        todo.back().stage = 1;
        for (std::size_t k = n.kids.size(); k-- > 1;) todo.push_back({n.kids[k], 0, {}});
      } else {
        info_[i] = application(i);
        todo.pop_back();
      }
    }
  }

  Context &c_;
  const Document &doc_;
  std::vector<Info> info_;  // by node
  std::unordered_map<std::string, Info> globals_;
  std::unordered_map<std::string, std::vector<Info>> shadows_;
  std::optional<std::size_t> unknown_;
};

// Z3's reading of the script, literals folded, every assertion pinned through its handle.
std::vector<Z3_ast> read_assertions(Context &c, const std::string &script, const Document &doc,
                                    const text::OwnNames &own, std::vector<text::Edit> edits) {
  refuse_wide_bit_vectors(doc);
  TextWidths widths(c, doc);
  widths.run();
  text::Assertions read = text::z3_read(c, script, doc, own, std::move(edits));
  std::vector<Z3_ast> out;
  LiteralFolder folder(c);
  for (unsigned i = 0, n = read.size(); i < n; ++i) out.push_back(folder.fold(read[i]));
  if (folder.widest() > terms::max_bv_width)
    throw EngineError{text::at(width_out_of_range(folder.widest()), widths.unknown_place())};
  for (Z3_ast &a : out) a = ast_of(term_handle(c, a));
  return out;
}

// Declarations that the script makes but its assertions do not use: one extra assertion
// per symbol mentions it, so that Z3 shows its declaration. The other commands are given
// again without (exit), after which Z3 would read nothing more.
std::vector<Z3_func_decl> unused_declarations(Context &c, const std::string &s, const Document &doc,
                                              const ScriptNames &names,
                                              const text::SymbolUse &used) {
  std::set<std::string> seen;
  for (Z3_func_decl d : used.functions) seen.insert(decl_name(c.z, d));
  std::string extra;
  std::size_t count = 0;
  for (const DeclaredFunction &f : names.functions) {
    if (seen.count(text::unquote(f.symbol))) continue;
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
  // The assertions declare nothing (and reading a deep one again is what costs).
  std::string script;
  for (std::size_t cmd : doc.top) {
    const std::string &h = doc.head(cmd);
    if (h != "exit" && h != "set-logic" && h != "set-option" && h != "assert")
      script += slice(s, doc.at(cmd)) + "\n";
  }
  script += extra;
  std::vector<Z3_ast> all;
  try {
    all = read_assertions(c, script, text::read(script, text::Flavour::smtlib2), names.own, {});
  } catch (const EngineError &) {
    return {};  // the original text was read; missing these is better than failing
  }
  if (all.size() < count) return {};
  std::vector<Z3_func_decl> out;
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

const char *const script_commands[] = {"assert",
                                       "check-sat",
                                       "check-sat-assuming",
                                       "declare-const",
                                       "declare-datatype",
                                       "declare-datatypes",
                                       "declare-fun",
                                       "declare-sort",
                                       "define-const",
                                       "define-fun",
                                       "define-fun-rec",
                                       "define-funs-rec",
                                       "define-sort",
                                       "echo",
                                       "exit",
                                       "get-assertions",
                                       "get-assignment",
                                       "get-info",
                                       "get-model",
                                       "get-option",
                                       "get-proof",
                                       "get-unsat-assumptions",
                                       "get-unsat-core",
                                       "get-value",
                                       "pop",
                                       "push",
                                       "reset",
                                       "reset-assertions",
                                       "set-info",
                                       "set-logic",
                                       "set-option"};

// How Z3 is to read the script. Z3 reports a command it does not know, (set-logic ...) of a
// logic it does not know and what some options ask for on the standard error, which the
// engine never writes to. An unknown command is an error here; logics and options do not
// change what the text means to Z3, so those commands are blanked out (every other place
// stays where it was).
std::vector<text::Edit> screened(const std::string &s, const Document &doc) {
  std::vector<text::Edit> out;
  for (std::size_t cmd : doc.top) {
    const Node &n = doc.at(cmd);
    if (!n.list) throw EngineError{text::at("a command was expected", n.where)};
    const std::string &head = doc.head(cmd);
    bool known = false;
    for (const char *k : script_commands) known = known || head == k;
    if (!known) {
      std::string what =
          head.empty() ? std::string("a command name was expected") : "unknown command " + head;
      throw EngineError{text::at(what, n.where)};
    }
    if (head != "set-logic" && head != "set-option") continue;
    std::string blank = slice(s, n);
    for (char &ch : blank)
      if (ch != '\n') ch = ' ';
    out.push_back({n.begin, n.end, blank});
  }
  return out;
}

std::vector<Z3_ast> assertions_of(Env &env, const std::string &text, const Document &doc) {
  Context &c = *env.ctx;
  ScriptNames names = names_in(text, doc);
  std::vector<Z3_ast> assertions = read_assertions(c, text, doc, names.own, screened(text, doc));
  text::SymbolUse used(c.z);
  for (Z3_ast a : assertions) used.term(a);
  for (Z3_func_decl d : unused_declarations(c, text, doc, names, used)) used.function(d);
  adopt(c, used, nullptr);
  return assertions;
}

// ---------------------------------------------------------------------------------------
// Printing.

// The (define-fun ...) lines that name every compound subterm used more than once, innermost
// first, with the texts the names stand for. Quantifiers are not entered: their bodies may
// mention bound variables that a definition could not.
std::string shared_definitions(Context &c, text::Writer &w, Z3_ast root,
                               std::unordered_map<Z3_ast, std::string> &named) {
  Z3_context z = c.z;
  text::Occurrences occ = text::count_occurrences(z, root);
  std::string out;
  unsigned next = 0;
  for (Z3_ast a : occ.order) {
    if (!occ.shared(z, a, root)) continue;
    std::string name;
    do {
      name = ".def_" + std::to_string(next++);
    } while (c.symbols.contains(z, name));
    out += "(define-fun " + w.name(name) + " () " + w.sort(Z3_get_sort(z, a)) + " " +
           w.term(a, &named) + ")\n";
    named.emplace(a, w.name(name));
  }
  return out;
}

std::string script_text(Env &env, msat_term t, const char *what, const std::string &logic,
                        bool use_defines) {
  require_same_context(env, t, what);
  Context &c = *env.ctx;
  Z3_ast a = ast_of(t);
  if (Z3_get_sort_kind(c.z, Z3_get_sort(c.z, a)) != Z3_BOOL_SORT)
    throw EngineError{std::string(what) + ": the term is not a formula"};
  text::SymbolUse used(c.z);
  used.term(a);
  text::Writer w(c, what);
  std::string out = "(set-info :source |printed by the quiltbind engine|)\n";
  if (!logic.empty()) out += "(set-logic " + logic + ")\n";
  out += w.sort_declarations(used.sorts);
  for (Z3_func_decl d : used.functions) out += w.function_declaration(d);
  std::unordered_map<Z3_ast, std::string> named;
  if (use_defines) out += shared_definitions(c, w, a, named);
  return out + "(assert " + w.term(a, &named) + ")\n";
}

Z3_ast conjunction(Context &c, const std::vector<Z3_ast> &parts) {
  if (parts.size() == 1) return parts[0];
  Z3_ast a = parts.empty() ? Z3_mk_true(c.z)
                           : Z3_mk_and(c.z, static_cast<unsigned>(parts.size()), parts.data());
  check_z3(c.z);
  return a;
}

// The one term that text spells, read in Z3's script "(assert (= T T))": an equation takes a
// term of any sort. The text is first read alone, so that its faults are named at its places.
msat_term single_term(Env &env, const std::string &t) {
  Context &c = *env.ctx;
  Document alone = text::read(t, text::Flavour::smtlib2);
  if (alone.top.empty()) throw EngineError{"empty text"};
  if (alone.top.size() > 1)
    throw EngineError{
        text::at("more than one term (the second starts here)", alone.at(alone.top[1]).where)};
  // Each copy on lines of its own: the places in the first copy are the caller's, one line down.
  std::string script = "(assert (=\n" + t + "\n" + t + "\n))";
  Document doc = text::read(script, text::Flavour::smtlib2);
  std::vector<Z3_ast> parts;
  try {
    parts = read_assertions(c, script, doc, {}, {});
  } catch (const EngineError &err) {
    throw EngineError{text::shift_lines(err.message, -1)};
  }
  if (parts.size() == 1 && Z3_get_ast_kind(c.z, parts[0]) == Z3_APP_AST) {
    Z3_app eq = Z3_to_app(c.z, parts[0]);
    if (Z3_get_decl_kind(c.z, Z3_get_app_decl(c.z, eq)) == Z3_OP_EQ &&
        Z3_get_app_num_args(c.z, eq) == 2 &&
        Z3_get_app_arg(c.z, eq, 0) == Z3_get_app_arg(c.z, eq, 1))
      return term_handle(c, Z3_get_app_arg(c.z, eq, 0));
  }
  throw EngineError{"the text is not a single term: " + t};
}

// Runs a reader: its faults are named after the function.
template <class F>
auto reading(const char *what, F &&body) {
  try {
    return body();
  } catch (const EngineError &err) {
    throw EngineError{std::string(what) + ": " + err.message};
  }
}

}  // namespace

std::vector<Z3_ast> parse_smtlib2_assertions(Env &env, const std::string &text) {
  return assertions_of(env, text, text::read(text, text::Flavour::smtlib2));
}

std::vector<Z3_ast> text::script_assertions(Env &env, const std::string &s, const Document &doc) {
  return assertions_of(env, s, doc);
}

std::vector<Z3_ast> text::translated_assertions(Context &c, const std::string &script,
                                                const OwnNames &own) {
  return read_assertions(c, script, read(script, Flavour::smtlib2), own, {});
}

void adopt_symbols(Env &env, Z3_ast a) {
  text::SymbolUse used(env.ctx->z);
  used.term(a);
  adopt(*env.ctx, used, "adopting symbols");
}

}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_term msat_from_smtlib2(msat_env e, const char *data) {
  MSAT_PROBE(msat_term, e, data);
  return guarded<msat_term>(env_of(e), [&] {
    return with_deep_stack(text::paren_depth(data), [&] {
      Env &env = require_env(e, __func__);
      if (data == nullptr) throw EngineError{"msat_from_smtlib2: null text"};
      return reading("msat_from_smtlib2", [&] {
        return term_handle(*env.ctx, conjunction(*env.ctx, parse_smtlib2_assertions(env, data)));
      });
    });
  });
}

MSAT_API msat_term msat_from_string(msat_env e, const char *data) {
  MSAT_PROBE(msat_term, e, data);
  return guarded<msat_term>(env_of(e), [&] {
    return with_deep_stack(text::paren_depth(data), [&] {
      Env &env = require_env(e, __func__);
      if (data == nullptr) throw EngineError{"msat_from_string: null text"};
      return reading("msat_from_string", [&] { return single_term(env, data); });
    });
  });
}

// The writers walk terms without recursion and print any depth.
MSAT_API char *msat_to_smtlib2(msat_env e, msat_term t) {
  MSAT_PROBE(char *, e, t);
  return guarded<char *>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    return give_text(script_text(env, t, "msat_to_smtlib2", "", false));
  });
}

MSAT_API char *msat_to_smtlib2_term(msat_env e, msat_term t) {
  MSAT_PROBE(char *, e, t);
  return guarded<char *>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    require_same_context(env, t, "msat_to_smtlib2_term");
    text::Writer w(*env.ctx, "msat_to_smtlib2_term");
    text::SymbolUse used(env.ctx->z);
    used.term(ast_of(t));
    w.refuse_datatypes_of_one_name(used.sorts);
    return give_text(w.term(ast_of(t)));
  });
}

MSAT_API char *msat_to_smtlib2_ext(msat_env e, msat_term t, const char *logic_name,
                                   int use_defines) {
  MSAT_PROBE(char *, e, t, logic_name, use_defines);
  return guarded<char *>(env_of(e), [&] {
    Env &env = require_env(e, __func__);
    std::string logic = logic_name != nullptr ? logic_name : "";
    if (logic.find_first_of("() \t\r\n;|\"") != std::string::npos)
      throw EngineError{"msat_to_smtlib2_ext: \"" + logic + "\" is not a logic name"};
    return give_text(script_text(env, t, "msat_to_smtlib2_ext", logic, use_defines != 0));
  });
}

}  // extern "C"
