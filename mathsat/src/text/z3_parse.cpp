#include "text/z3_parse.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "text/writer.h"

namespace msat_engine::text {

namespace {

// Sort names Z3's reader keeps for sorts of its own, in every logic; a user's sort of such a
// name is given to Z3 under another spelling. Bool, Int and Real are left out: no user sort
// may take them.
const char *const z3_sort_names[] = {
    "bv",      "BitVec",  "Array",    "Set",          "Seq",          "String",         "RegEx",
    "RegLan",  "Unicode", "List",     "bool",         "RoundingMode", "StringSequence", "Float16",
    "Float32", "Float64", "Float128", "FloatingPoint"};

bool kept_by_z3(const std::string &name) {
  for (const char *n : z3_sort_names)
    if (name == n) return true;
  return false;
}

std::string alias_of(const std::string &name) { return "|" + (sort_alias_prefix + name) + "|"; }

// Every atom of doc in a place where SMT-LIB expects a sort, with the name it spells.
class SortPlaces {
 public:
  SortPlaces(const Document &doc, const std::map<std::string, std::string> &aliases,
             std::vector<Edit> &edits)
      : doc_(doc), aliases_(aliases), edits_(edits) {}

  // Commands in `skipped` are not looked into (they are blanked out).
  void script(const std::set<std::size_t> &skipped) {
    for (std::size_t cmd : doc_.top) {
      if (skipped.count(cmd)) continue;
      const Node &n = doc_.at(cmd);
      const std::string &h = doc_.head(cmd);
      auto kid = [&](std::size_t k) -> std::ptrdiff_t {
        return k < n.kids.size() ? static_cast<std::ptrdiff_t>(n.kids[k]) : -1;
      };
      if (h == "declare-fun") {
        each(kid(2), [&](std::size_t s) { sort(s); });
        sort(kid(3));
      } else if (h == "declare-const") {
        sort(kid(2));
      } else if (h == "define-fun" || h == "define-fun-rec") {
        binders(kid(2));
        sort(kid(3));
        term(kid(4));
      } else if (h == "define-funs-rec") {
        each(kid(1), [&](std::size_t f) {
          const Node &d = doc_.at(f);
          if (d.kids.size() >= 3) {
            binders(static_cast<std::ptrdiff_t>(d.kids[1]));
            sort(static_cast<std::ptrdiff_t>(d.kids[2]));
          }
        });
        each(kid(2), [&](std::size_t t) { term(static_cast<std::ptrdiff_t>(t)); });
      } else if (h == "define-sort") {
        sort(kid(2));  // a parameter named like an aliased sort is renamed with its uses
        sort(kid(3));
      } else if (h == "declare-datatypes") {
        each(kid(2), [&](std::size_t body) { constructors(body); });
      } else if (h == "declare-datatype") {
        constructors(static_cast<std::size_t>(kid(2) < 0 ? cmd : kid(2)));
      } else if (!h.empty()) {
        for (std::size_t k = 1; k < n.kids.size(); ++k) term(kid(k));
      }
    }
  }

 private:
  template <class F>
  void each(std::ptrdiff_t list, F &&f) {
    if (list < 0 || !doc_.at(list).list) return;
    for (std::size_t k : doc_.at(list).kids) f(k);
  }
  void binders(std::ptrdiff_t list) {
    each(list, [&](std::size_t b) {
      const Node &v = doc_.at(b);
      if (v.list && v.kids.size() == 2) sort(static_cast<std::ptrdiff_t>(v.kids[1]));
    });
  }
  void constructors(std::size_t body) {
    // (par (X ...) (constructors)): the parameters are no sorts of the script's
    if (doc_.head(body) == "par" && doc_.at(body).kids.size() == 3) body = doc_.at(body).kids[2];
    each(static_cast<std::ptrdiff_t>(body), [&](std::size_t ctor) {
      each(static_cast<std::ptrdiff_t>(ctor), [&](std::size_t field) {
        const Node &f = doc_.at(field);
        if (f.list && f.kids.size() == 2) sort(static_cast<std::ptrdiff_t>(f.kids[1]));
      });
    });
  }
  // Walks the nodes below root (none when it is -1, a missing place); visit(i, n) answers
  // from which of n's kids on the walk goes into n (n.kids.size(): none of them).
  template <class F>
  void walk(std::ptrdiff_t root, F &&visit) {
    if (root < 0) return;
    std::vector<std::size_t> todo{static_cast<std::size_t>(root)};
    while (!todo.empty()) {
      std::size_t i = todo.back();
      todo.pop_back();
      const Node &n = doc_.at(i);
      for (std::size_t k = visit(i, n); k < n.kids.size(); ++k) todo.push_back(n.kids[k]);
    }
  }
  void sort(std::ptrdiff_t root) {
    walk(root, [&](std::size_t i, const Node &n) -> std::size_t {
      if (!n.list) {
        auto it = aliases_.find(unquote(n.text));
        if (it != aliases_.end()) edits_.push_back({n.begin, n.end, it->second});
        return n.kids.size();
      }
      return doc_.head(i) == "_" ? n.kids.size() : 0;  // an indexed theory sort is left alone
    });
  }
  void term(std::ptrdiff_t root) {
    walk(root, [&](std::size_t i, const Node &n) -> std::size_t {
      if (!n.list) return n.kids.size();
      const std::string &h = doc_.head(i);
      if ((h == "forall" || h == "exists" || h == "lambda") && n.kids.size() >= 2) {
        binders(static_cast<std::ptrdiff_t>(n.kids[1]));
        return 2;
      }
      if (h == "as" && n.kids.size() >= 3) {
        sort(static_cast<std::ptrdiff_t>(n.kids[2]));
        return n.kids.size();
      }
      return 0;
    });
  }

  const Document &doc_;
  const std::map<std::string, std::string> &aliases_;
  std::vector<Edit> &edits_;
};

// The atoms that name the sorts a declare-datatypes or declare-datatype command declares.
std::vector<const Node *> datatype_names(const Document &doc, std::size_t cmd) {
  const Node &n = doc.at(cmd);
  std::vector<const Node *> out;
  if (n.kids.size() != 3) return out;
  const Node &first = doc.kid(cmd, 1);
  if (doc.head(cmd) == "declare-datatype") {
    if (!first.list) out.push_back(&first);
    return out;
  }
  if (!first.list) return out;
  if (!first.kids.empty()) {  // ((S 0) ...)
    for (std::size_t k : first.kids) {
      const Node &s = doc.at(k);
      if (s.list && !s.kids.empty() && !doc.at(s.kids[0]).list) out.push_back(&doc.at(s.kids[0]));
    }
    return out;
  }
  const Node &bodies = doc.kid(cmd, 2);  // the older form: () ((S c ...) ...)
  if (!bodies.list) return out;
  for (std::size_t b : bodies.kids) {
    const Node &body = doc.at(b);
    if (body.list && !body.kids.empty() && !doc.at(body.kids[0]).list)
      out.push_back(&doc.at(body.kids[0]));
  }
  return out;
}

// The definitions a declare-datatypes or declare-datatype command makes, as one text that two
// commands share exactly when they define the same datatypes: each name with its number of
// parameters and its constructors, every atom unquoted, the command's own names by their
// place in it, a datatype it mentions by Z3's spelling of it (datatypes: the context's, and
// those the script declared so far) and a name that earlier text of the script gave another
// spelling (aliases) by that spelling. Empty for a command of no recognised shape.
std::string definition_key(const Document &doc, std::size_t cmd,
                           const std::map<std::string, std::string> &datatypes,
                           const std::map<std::string, std::string> &aliases) {
  const Node &n = doc.at(cmd);
  std::vector<const Node *> names = datatype_names(doc, cmd);
  if (names.empty() || n.kids.size() != 3) return "";
  std::map<std::string, std::size_t> own;
  for (std::size_t i = 0; i < names.size(); ++i) own.emplace(unquote(names[i]->text), i);
  // The subtree at root, in the table's order (a node's subtree follows it): each list by its
  // number of kids, so that the text tells the shape; an atom constructor as a list of one.
  std::map<std::string, std::size_t> params;  // of the definition at hand, by their place
  auto subtree = [&](std::size_t root, std::string &out) {
    params.clear();
    if (doc.head(root) == "par" && doc.at(root).kids.size() == 3)
      for (std::size_t k : doc.kid(root, 1).kids)
        params.emplace(unquote(doc.at(k).text), params.size());
    const std::size_t end = doc.at(root).end;
    for (std::size_t i = root; i < doc.nodes.size() && doc.at(i).begin < end; ++i) {
      const Node &x = doc.at(i);
      if (x.list) {
        out += "(" + std::to_string(x.kids.size());
        continue;
      }
      std::string a = unquote(x.text);
      if (auto p = params.find(a); p != params.end()) {
        out += " $" + std::to_string(p->second);
      } else if (auto o = own.find(a); o != own.end()) {
        out += " @" + std::to_string(o->second);
      } else if (auto d = datatypes.find(a); d != datatypes.end()) {
        out += " =" + d->second;
      } else if (auto al = aliases.find(a); al != aliases.end()) {
        out += " =" + al->second;
      } else {
        out += " |" + a + "|";
      }
    }
  };
  auto constructors = [&](const Node &list, std::size_t from, std::string &out) {
    out += "(" + std::to_string(list.kids.size() - from);
    for (std::size_t k = from; k < list.kids.size(); ++k) {
      if (!doc.at(list.kids[k]).list) out += "(1";
      subtree(list.kids[k], out);
    }
  };
  std::string key;
  const Node &first = doc.kid(cmd, 1), &second = doc.kid(cmd, 2);
  if (doc.head(cmd) == "declare-datatype") {
    if (!second.list) return "";
    std::size_t arity = 0;
    if (doc.head(n.kids[2]) == "par" && second.kids.size() == 3)
      arity = doc.kid(n.kids[2], 1).kids.size();
    key = "\n" + std::to_string(arity) + ":";
    subtree(n.kids[2], key);
    return key;
  }
  if (!second.list) return "";
  if (first.kids.empty()) {  // the older form: () ((S c ...) ...)
    for (std::size_t b : second.kids) {
      if (!doc.at(b).list) return "";
      key += "\n0:";
      constructors(doc.at(b), 1, key);
    }
    return key;
  }
  if (first.kids.size() != second.kids.size()) return "";
  for (std::size_t i = 0; i < first.kids.size(); ++i) {
    const Node &named = doc.at(first.kids[i]);
    key +=
        "\n" + (named.list && named.kids.size() == 2 ? doc.kid(first.kids[i], 1).text : "?") + ":";
    subtree(second.kids[i], key);
  }
  return key;
}

// Z3's spelling of a datatype the context knows by name but that no parsed text declared
// (msat_get_enum_type makes enumerations), recorded with its definition as the engine prints
// it; nothing is recorded for one that cannot be printed, which later text then never shares.
void record_known_datatype(Context &c, const std::string &name) {
  auto it = c.named_sorts.find(name);
  if (it == c.named_sorts.end() || c.datatype_spellings.count(name) ||
      Z3_get_sort_kind(c.z, it->second) != Z3_DATATYPE_SORT)
    return;
  std::string spelling = symbol_text(c.z, Z3_get_sort_name(c.z, it->second));
  c.datatype_spellings[name].push_back(spelling);
  try {
    Writer w(c, "reading");
    std::string printed = w.sort_declarations({it->second});
    Document doc = read(printed, Flavour::smtlib2);
    for (std::size_t cmd : doc.top)
      if (doc.head(cmd) == "declare-datatypes") {
        std::string key = definition_key(doc, cmd, {}, {});
        if (!key.empty() && datatype_names(doc, cmd).size() == 1)
          c.datatype_definitions.emplace(key, std::vector<std::string>{spelling});
      }
  } catch (const EngineError &) {
  }
}

// The spellings under which Z3 is to make the datatypes a command declares (names, unquoted):
// those the same definitions were made under before, the names themselves (or their other
// spelling for a name Z3 keeps) when no definition of any of them is known, and otherwise
// spellings no sort has yet, for all of them (their fields may mention each other).
std::vector<std::string> datatype_spellings(Context &c, const std::vector<std::string> &names,
                                            const std::string &key) {
  for (const std::string &name : names) record_known_datatype(c, name);
  if (key.empty()) {  // Z3 refuses the command (it has no shape)
    std::vector<std::string> out;
    for (const std::string &name : names)
      out.push_back(kept_by_z3(name) ? sort_alias_prefix + name : name);
    return out;
  }
  if (auto it = c.datatype_definitions.find(key);
      it != c.datatype_definitions.end() && it->second.size() == names.size())
    return it->second;
  bool known = false;
  for (const std::string &name : names) known = known || c.datatype_spellings.count(name) > 0;
  std::vector<std::string> out;
  for (const std::string &name : names) {
    std::vector<std::string> &given = c.datatype_spellings[name];
    if (!known)
      out.push_back(kept_by_z3(name) ? sort_alias_prefix + name : name);
    else
      out.push_back(sort_alias_prefix + std::to_string(given.size()) + ":" + name);
    given.push_back(out.back());
  }
  c.datatype_definitions[key] = out;
  return out;
}

std::string edited(const std::string &text, const std::vector<Edit> &edits) {
  std::string out;
  std::size_t from = 0;
  for (const Edit &e : edits) {
    out.append(text, from, e.begin - from);
    out += e.with;
    from = e.end;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// The offset in text of an offset in edited(text, edits).
std::size_t origin(std::size_t offset, const std::vector<Edit> &edits) {
  long shift = 0;
  for (const Edit &e : edits) {
    std::size_t at = e.begin + static_cast<std::size_t>(shift);
    if (offset < at) break;
    if (offset < at + e.with.size()) return e.begin;
    shift += static_cast<long>(e.with.size()) - static_cast<long>(e.end - e.begin);
  }
  return static_cast<std::size_t>(static_cast<long>(offset) - shift);
}

// What Z3 wrote: its (error "...") lines, or the whole text when there are none.
std::vector<std::string> z3_errors(const std::string &s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t end = s.find('\n', at);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(at, end - at);
    if (line.rfind("(error \"", 0) == 0) {
      std::string inner = line.substr(8);
      if (inner.size() >= 2 && inner.compare(inner.size() - 2, 2, "\")") == 0)
        inner.resize(inner.size() - 2);
      out.push_back(inner);
    }
    at = end + 1;
  }
  if (out.empty()) {
    std::string t = s;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    out.push_back(t);
  }
  return out;
}

}  // namespace

std::string z3_message(const std::string &message, const std::string &text, const Document &doc,
                       const std::vector<Edit> &edits, const std::string &read) {
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i] == '\n') line_starts.push_back(i + 1);
  std::unordered_map<std::size_t, std::size_t> opening;  // a list's last byte -> its first
  for (const Node &n : doc.nodes)
    if (n.list && n.end > n.begin) opening.emplace(n.end - 1, n.begin);
  auto start_of = [&](std::size_t offset) {
    auto it = opening.find(offset);
    return it != opening.end() ? it->second : offset;
  };
  std::string out;
  for (const std::string &e : z3_errors(message)) {
    std::string item = e;
    unsigned long line = 0, column = 0;
    int used = 0;
    if (std::sscanf(e.c_str(), "line %lu column %lu: %n", &line, &column, &used) == 2 && used > 0 &&
        line >= 1 && line <= line_starts.size()) {
      // Z3 counts the columns of its first line from 1, of every later line from 0.
      if (line == 1 && column > 0) --column;
      std::size_t offset = std::min(read.size(), line_starts[line - 1] + column);
      item = at(e.substr(static_cast<std::size_t>(used)),
                place_of(text, start_of(origin(offset, edits))));
    }
    out += (out.empty() ? "" : "; ") + item;
  }
  return out;
}

Assertions z3_read(Context &c, const std::string &text, const Document &doc, const OwnNames &own,
                   std::vector<Edit> edits) {
  Z3_context z = c.z;
  std::vector<Z3_symbol> sort_names, decl_names;
  std::vector<Z3_sort> sorts;
  std::vector<Z3_func_decl> decls;
  std::map<std::string, std::string> aliases;
  auto give_sort = [&](const std::string &name, Z3_sort s) {
    std::string spelled = name;
    if (kept_by_z3(name)) {
      spelled = sort_alias_prefix + name;
      aliases.emplace(name, alias_of(name));
    }
    sort_names.push_back(Z3_mk_string_symbol(z, spelled.c_str()));
    sorts.push_back(s);
  };
  for (const auto &[name, s] : c.named_sorts)
    if (!own.sorts.count(name)) give_sort(name, s);
  // The script's own sorts of such names are made here and given to Z3 like the context's
  // (so that they keep the user's name); its definitions of such names are read under the
  // other spelling, which no term keeps, and its datatypes are made by Z3 under that spelling
  // (sort_name gives the user's name back).
  std::set<std::size_t> blanked;
  auto blank = [&](std::size_t cmd) {
    const Node &n = doc.at(cmd);
    std::string spaces = text.substr(n.begin, n.end - n.begin);
    for (char &ch : spaces)
      if (ch != '\n') ch = ' ';
    edits.push_back({n.begin, n.end, spaces});
    blanked.insert(cmd);
  };
  // Z3's spelling of every datatype a name stands for at the command at hand: a datatype's
  // definition is told apart by those of the datatypes its fields mention.
  std::map<std::string, std::string> datatypes_now;
  bool datatypes_known = false;  // the context's are looked up at the first datatype
  for (std::size_t cmd : doc.top) {
    const Node &n = doc.at(cmd);
    const std::string &h = doc.head(cmd);
    if (h == "declare-datatypes" || h == "declare-datatype") {
      // Z3 makes these sorts itself (with their testers), under another spelling where the
      // name is one Z3 keeps or the context has a datatype of the name defined otherwise.
      if (!datatypes_known) {
        for (const auto &[name, s] : c.named_sorts)
          if (!own.sorts.count(name) && Z3_get_sort_kind(z, s) == Z3_DATATYPE_SORT)
            datatypes_now.emplace(name, symbol_text(z, Z3_get_sort_name(z, s)));
        datatypes_known = true;
      }
      std::vector<const Node *> atoms = datatype_names(doc, cmd);
      std::vector<std::string> names;
      for (const Node *a : atoms) names.push_back(unquote(a->text));
      std::vector<std::string> spellings =
          datatype_spellings(c, names, definition_key(doc, cmd, datatypes_now, aliases));
      for (std::size_t i = 0; i < atoms.size(); ++i) {
        datatypes_now[names[i]] = spellings[i];
        if (spellings[i] == names[i]) continue;
        std::string quoted = "|" + spellings[i] + "|";
        aliases[names[i]] = quoted;
        edits.push_back({atoms[i]->begin, atoms[i]->end, quoted});
      }
      // A datatype with parameters has a par in it (a reserved word: no symbol of the user's).
      // A command's nodes follow it in the table, up to its end.
      for (std::size_t i = cmd; i < doc.nodes.size() && doc.at(i).begin < n.end; ++i)
        if (!doc.at(i).list && doc.at(i).text == "par") note_parametric_sorts();
      continue;
    }
    if ((h != "declare-sort" && h != "define-sort") || n.kids.size() < 2 || doc.kid(cmd, 1).list)
      continue;
    std::string name = unquote(doc.kid(cmd, 1).text);
    bool nullary = h == "declare-sort" &&
                   (n.kids.size() == 2 || (n.kids.size() == 3 && doc.kid(cmd, 2).text == "0"));
    if (h == "declare-sort" && !nullary) note_parametric_sorts();
    if (!kept_by_z3(name) || aliases.count(name)) continue;
    if (!nullary) {
      // A definition, and a sort with parameters (which Z3's interface cannot make), are read
      // under the other spelling; sort_name gives the user's name back.
      aliases.emplace(name, alias_of(name));
      edits.push_back({doc.kid(cmd, 1).begin, doc.kid(cmd, 1).end, alias_of(name)});
      continue;
    }
    Z3_sort s = Z3_mk_uninterpreted_sort(z, Z3_mk_string_symbol(z, name.c_str()));
    check_z3(z);
    give_sort(name, s);
    blank(cmd);
  }
  // Sorts with parameters that earlier text declared: their declarations go first.
  std::string families;
  for (const auto &[name, arity] : c.sort_families) {
    if (own.sorts.count(name) || c.named_sorts.count(name)) continue;
    std::string spelled = symbol(name, "reading");
    if (kept_by_z3(name)) {
      spelled = alias_of(name);
      aliases.emplace(name, spelled);
    }
    families += "(declare-sort " + spelled + " " + std::to_string(arity) + ")";
  }
  if (!families.empty()) edits.insert(edits.begin(), Edit{0, 0, families + "\n"});
  c.symbols.for_each([&](Z3_symbol sym, Z3_func_decl d) {
    // Enumeration constants come with their sort.
    if (Z3_get_decl_kind(z, d) == Z3_OP_DT_CONSTRUCTOR) return;
    const char *name = sym != nullptr ? Z3_get_symbol_string(z, sym) : "";
    if (own.symbols.count(name)) return;
    decl_names.push_back(sym);
    decls.push_back(d);
  });
  // A term printed with a variable free in it (a quantifier's body) names the variable.
  for (const auto &[name, d] : c.variables) {
    if (own.symbols.count(name)) continue;
    decl_names.push_back(Z3_mk_string_symbol(z, name.c_str()));
    decls.push_back(d);
  }
  if (!aliases.empty()) SortPlaces(doc, aliases, edits).script(blanked);
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
  std::string read = edited(text, edits);
  Z3_set_error(z, Z3_OK);  // the reader leaves an earlier code in place
  Z3_ast_vector v = Z3_parse_smtlib2_string(
      z, read.c_str(), static_cast<unsigned>(sorts.size()), sort_names.data(), sorts.data(),
      static_cast<unsigned>(decls.size()), decl_names.data(), decls.data());
  Z3_error_code code = Z3_get_error_code(z);
  if (code == Z3_MEMOUT_FAIL) z3_failed(z, code);
  if (code != Z3_OK || v == nullptr) {
    const char *m = code != Z3_OK ? Z3_get_error_msg(z, code) : nullptr;
    Z3_set_error(z, Z3_OK);
    throw EngineError{m != nullptr ? z3_message(m, text, doc, edits, read)
                                   : "cannot read the text"};
  }
  return Assertions(z, v);
}

}  // namespace msat_engine::text
