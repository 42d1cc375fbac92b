// Private helpers of interpolation, proofs, named lists and SMT-LIB 1: keeping Z3 objects
// alive, an s-expression reader that never recurses (texts nest as deep as callers like), and
// the pieces of SMT-LIB 2 printing these files share.
#pragma once

#include <z3.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine.h"

namespace msat_engine::text {

// Holds a Z3 reference on every object given to it until the end of the scope: with
// reference counting, an unreferenced result lives only until the next Z3 call.
class Keep {
 public:
  explicit Keep(Z3_context z) : z_(z), v_(Z3_mk_ast_vector(z)) { Z3_ast_vector_inc_ref(z, v_); }
  ~Keep() { Z3_ast_vector_dec_ref(z_, v_); }
  Keep(const Keep &) = delete;
  Keep &operator=(const Keep &) = delete;
  Z3_ast operator()(Z3_ast a) {
    if (a == nullptr) {
      check_z3(z_);
      throw engine_error{"internal error: a Z3 call made no term"};
    }
    Z3_ast_vector_push(z_, v_, a);
    return a;
  }

 private:
  Z3_context z_;
  Z3_ast_vector v_;
};

inline std::string symbol_text(Z3_context z, Z3_symbol s) {
  if (Z3_get_symbol_kind(z, s) == Z3_INT_SYMBOL)
    return "k!" + std::to_string(Z3_get_symbol_int(z, s));
  const char *t = Z3_get_symbol_string(z, s);
  return t != nullptr ? std::string(t) : std::string();
}
inline std::string decl_name(Z3_context z, Z3_func_decl d) {
  return symbol_text(z, Z3_get_decl_name(z, d));
}
inline Z3_func_decl head_of(Z3_context z, Z3_ast a) {
  Z3_ast_kind k = Z3_get_ast_kind(z, a);
  if (k != Z3_APP_AST && k != Z3_NUMERAL_AST) return nullptr;
  return Z3_get_app_decl(z, Z3_to_app(z, a));
}
inline bool is_uninterpreted(Z3_context z, Z3_func_decl d) {
  return d != nullptr && Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED;
}

// ---------------------------------------------------------------------------------------
// S-expressions, read into a flat table.
struct SNode {
  bool list = false;
  std::string text;  // an atom as written: a |quoted| symbol keeps its bars
  std::size_t line = 0, column = 0;  // where it starts, from 1
  std::vector<std::size_t> kids;     // indices into SDoc::nodes
};

struct SDoc {
  std::vector<SNode> nodes;
  std::vector<std::size_t> top;  // the top-level expressions, in order
  const SNode &at(std::size_t i) const { return nodes[i]; }
  const SNode &kid(std::size_t i, std::size_t k) const { return nodes[nodes[i].kids[k]]; }
};

inline std::string place(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}
inline std::string place(const SNode &n) { return place(n.line, n.column); }

// Reads every expression of s. With user_values (SMT-LIB 1), {...} is one atom and strings
// escape with a backslash; otherwise strings double their quotes (SMT-LIB 2). A malformed
// text throws engine_error naming the place.
inline SDoc read_sexprs(const std::string &s, bool user_values) {
  SDoc doc;
  std::vector<std::size_t> open;  // the lists being read
  std::size_t pos = 0, line = 1, line_start = 0;
  auto column = [&](std::size_t p) { return p - line_start + 1; };
  auto advance = [&](std::size_t to) {  // moves to `to`, counting lines on the way
    for (; pos < to; ++pos)
      if (s[pos] == '\n') {
        ++line;
        line_start = pos + 1;
      }
  };
  auto add = [&](SNode n) {
    doc.nodes.push_back(std::move(n));
    std::size_t i = doc.nodes.size() - 1;
    if (open.empty()) doc.top.push_back(i);
    else doc.nodes[open.back()].kids.push_back(i);
    return i;
  };
  while (pos < s.size()) {
    char ch = s[pos];
    if (std::isspace(static_cast<unsigned char>(ch))) {
      advance(pos + 1);
      continue;
    }
    if (ch == ';') {
      std::size_t end = s.find('\n', pos);
      advance(end == std::string::npos ? s.size() : end);
      continue;
    }
    SNode n;
    n.line = line;
    n.column = column(pos);
    if (ch == '(') {
      n.list = true;
      open.push_back(add(std::move(n)));
      advance(pos + 1);
      continue;
    }
    if (ch == ')') {
      if (open.empty()) throw engine_error{"unexpected ')' at " + place(n.line, n.column)};
      open.pop_back();
      advance(pos + 1);
      continue;
    }
    std::size_t start = pos, end = pos;
    if (ch == '|') {
      end = s.find('|', pos + 1);
      if (end == std::string::npos)
        throw engine_error{"unterminated quoted symbol at " + place(n.line, n.column)};
      ++end;
    } else if (ch == '"') {
      end = pos + 1;
      for (;;) {
        if (end >= s.size())
          throw engine_error{"unterminated string at " + place(n.line, n.column)};
        if (user_values && s[end] == '\\') {
          end += 2;
          continue;
        }
        if (s[end] == '"') {
          if (!user_values && end + 1 < s.size() && s[end + 1] == '"') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    } else if (user_values && ch == '{') {
      end = pos + 1;
      for (;;) {
        if (end >= s.size())
          throw engine_error{"unterminated '{' at " + place(n.line, n.column)};
        if (s[end] == '\\') {
          end += 2;
          continue;
        }
        if (s[end] == '}') {
          ++end;
          break;
        }
        ++end;
      }
    } else {
      while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) &&
             s[end] != '(' && s[end] != ')' && s[end] != ';' && s[end] != '"' &&
             !(user_values && s[end] == '{'))
        ++end;
    }
    if (end > s.size()) end = s.size();
    n.text = s.substr(start, end - start);
    add(std::move(n));
    advance(end);
  }
  if (!open.empty()) {
    const SNode &n = doc.nodes[open.back()];
    throw engine_error{"'(' at " + place(n) + " is never closed"};
  }
  return doc;
}

inline std::string unquote(const std::string &symbol) {
  if (symbol.size() >= 2 && symbol.front() == '|' && symbol.back() == '|')
    return symbol.substr(1, symbol.size() - 2);
  return symbol;
}

// ---------------------------------------------------------------------------------------
// SMT-LIB 2 output.

inline bool is_simple_symbol(const std::string &name) {
  static const std::string extra = "~!@$%^&*_-+=<>.?/";
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && extra.find(ch) == std::string::npos)
      return false;
  static const char *reserved[] = {"_", "!", "as", "let", "exists", "forall", "match", "par",
                                   "NUMERAL", "DECIMAL", "STRING", "BINARY", "HEXADECIMAL"};
  for (const char *r : reserved)
    if (name == r) return false;
  return true;
}

// The name as an SMT-LIB 2 symbol; throws for one that no symbol can spell.
inline std::string smt2_symbol(const std::string &name, const char *what) {
  if (is_simple_symbol(name)) return name;
  if (name.find_first_of("|\\") != std::string::npos)
    throw engine_error{std::string(what) + ": the name \"" + name +
                       "\" cannot be written in SMT-LIB (it contains '|' or '\\')"};
  return "|" + name + "|";
}

// Every uninterpreted function and sort a set of terms mentions, first seen first, without
// visiting a shared subterm twice.
struct SymbolUse {
  std::vector<Z3_func_decl> functions;
  std::vector<Z3_sort> sorts;  // uninterpreted and enumeration sorts

  explicit SymbolUse(Z3_context z) : z_(z) {}

  void term(Z3_ast root) {
    std::vector<Z3_ast> todo{root};
    while (!todo.empty()) {
      Z3_ast a = todo.back();
      todo.pop_back();
      if (!seen_terms_.insert(a).second) continue;
      sort(Z3_get_sort(z_, a));
      switch (Z3_get_ast_kind(z_, a)) {
        case Z3_APP_AST:
        case Z3_NUMERAL_AST: {
          Z3_app app = Z3_to_app(z_, a);
          function(Z3_get_app_decl(z_, app));
          for (unsigned i = 0, n = Z3_get_app_num_args(z_, app); i < n; ++i)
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

  void function(Z3_func_decl d) {
    if (!seen_decls_.insert(d).second) return;
    for (unsigned i = 0, n = Z3_get_domain_size(z_, d); i < n; ++i) sort(Z3_get_domain(z_, d, i));
    sort(Z3_get_range(z_, d));
    if (Z3_get_decl_kind(z_, d) == Z3_OP_UNINTERPRETED) functions.push_back(d);
  }

  void sort(Z3_sort s) {
    std::vector<Z3_sort> todo{s};
    while (!todo.empty()) {
      Z3_sort t = todo.back();
      todo.pop_back();
      if (!seen_sorts_.insert(t).second) continue;
      switch (Z3_get_sort_kind(z_, t)) {
        case Z3_UNINTERPRETED_SORT:
          sorts.push_back(t);
          break;
        case Z3_ARRAY_SORT:
          todo.push_back(Z3_get_array_sort_range(z_, t));
          todo.push_back(Z3_get_array_sort_domain(z_, t));
          break;
        case Z3_DATATYPE_SORT:
          sorts.push_back(t);
          break;
        default:
          break;
      }
    }
  }

 private:
  Z3_context z_;
  std::unordered_set<Z3_ast> seen_terms_;
  std::unordered_set<Z3_func_decl> seen_decls_;
  std::unordered_set<Z3_sort> seen_sorts_;
};

inline std::string z3_text(Z3_context z, Z3_ast a) {
  const char *t = Z3_ast_to_string(z, a);
  check_z3(z);
  return t != nullptr ? std::string(t) : std::string();
}

// The SMT-LIB 2 declaration of an uninterpreted or enumeration sort.
inline std::string smt2_sort_declaration(Context &c, Z3_sort s, const char *what) {
  Z3_context z = c.z;
  std::string name = smt2_symbol(symbol_text(z, Z3_get_sort_name(z, s)), what);
  if (Z3_get_sort_kind(z, s) == Z3_UNINTERPRETED_SORT) return "(declare-sort " + name + " 0)\n";
  std::string out = "(declare-datatypes ((" + name + " 0)) ((";
  for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(z, s); i < n; ++i) {
    Z3_func_decl k = Z3_get_datatype_sort_constructor(z, s, i);
    if (Z3_get_domain_size(z, k) != 0)
      throw engine_error{std::string(what) + ": the datatype " + name +
                         " is not an enumeration"};
    out += (i ? " (" : "(") + smt2_symbol(decl_name(z, k), what) + ")";
  }
  return out + ")))\n";
}

inline std::string smt2_function_declaration(Context &c, Z3_func_decl d, const char *what) {
  Z3_context z = c.z;
  std::string out = "(declare-fun " + smt2_symbol(decl_name(z, d), what) + " (";
  for (unsigned i = 0, n = Z3_get_domain_size(z, d); i < n; ++i)
    out += (i ? " " : "") + sort_text(c, Z3_get_domain(z, d, i));
  return out + ") " + sort_text(c, Z3_get_range(z, d)) + ")\n";
}

}  // namespace msat_engine::text
