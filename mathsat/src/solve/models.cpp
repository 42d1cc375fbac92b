// Models: the env's current model (the last satisfiable check's), model objects that live on
// their own, and iterators over the assignments of a model.
#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "solve/solving.h"
#include "terms/subterms.h"
#include "terms/terms.h"

namespace msat_engine {

namespace {

// A model keeps its Z3 model and the context alive: it outlives later checks and even the
// environment, until msat_destroy_model.
struct Model {
  std::shared_ptr<Context> ctx;  // declared first: outlives the model's reference
  Z3Ref<Z3_model> m;
  Model(std::shared_ptr<Context> c, Z3_model model) : ctx(std::move(c)), m(ctx->z, model) {}
};

// Every assignment, made into handles when the iterator is made: a constant with its value,
// and for a function each point of its interpretation as the application f(args) with its
// value. A function's default ("else") value is not an assignment of any one term and is not
// listed; msat_model_eval of an application at another point answers it, and of the function
// applied to variables its whole interpretation.
struct ModelIterator {
  std::shared_ptr<Context> ctx;
  std::vector<std::pair<msat_term, msat_term>> entries;
  std::size_t next = 0;
};

Model &require_model(msat_model m, const char *what) {
  Model &model = require_object<Model>(m.repr, ObjectKind::model, what);
  enter(*model.ctx);
  return model;
}
ModelIterator *iterator_of(msat_model_iterator i) {
  return object_of<ModelIterator>(i.repr, ObjectKind::iterator);
}

// The caller's own symbols: declared ones (or adopted from parsed text), and none of the
// engine's reserved names nor the helpers Z3 makes up ("k!0", "x!1", ...).
bool is_user_symbol(Context &c, Z3_func_decl d) {
  Z3_context z = c.z;
  if (Z3_get_decl_kind(z, d) != Z3_OP_UNINTERPRETED) return false;
  Z3_symbol s = Z3_get_decl_name(z, d);
  // Numbered symbols ("k!0") are Z3's own: "!" is in their name.
  if (Z3_get_symbol_kind(z, s) == Z3_INT_SYMBOL) return false;
  const char *name = Z3_get_symbol_string(z, s);
  if (name == nullptr) name = "";
  if (std::strncmp(name, reserved_name_prefix, std::strlen(reserved_name_prefix)) == 0)
    return false;
  const bool made_up = std::strchr(name, '!') != nullptr;  // read before another Z3 call
  Z3_func_decl declared = c.symbols.find(s);               // the name's own symbol is its key
  if (declared != nullptr && Z3_is_eq_func_decl(z, declared, d)) return true;
  return !made_up;
}

// The model's elements of an uninterpreted sort; empty for a sort the model does not have
// (for which Z3 would refuse the question).
std::vector<Z3Ref<Z3_ast>> universe_of(Z3_context z, Z3_model m, Z3_sort s) {
  std::vector<Z3Ref<Z3_ast>> out;
  bool has = false;
  for (unsigned i = 0, n = Z3_model_get_num_sorts(z, m); i < n && !has; ++i)
    has = Z3_is_eq_sort(z, Z3_model_get_sort(z, m, i), s);
  if (!has) return out;
  Z3Ref<Z3_ast_vector> universe(z, Z3_model_get_sort_universe(z, m, s));
  check_z3(z);
  for (unsigned i = 0, n = Z3_ast_vector_size(z, universe); i < n; ++i)
    out.emplace_back(z, Z3_ast_vector_get(z, universe, i));
  return out;
}

// With completion, whatever the model leaves open gets a value (recorded in the model);
// without, it stays in the result as it is.
Z3_ast eval_in(Context &c, Z3_model m, Z3_ast t, const char *what, bool complete = true) {
  Z3_ast v = nullptr;
  bool ok = Z3_model_eval(c.z, m, t, complete, &v);
  check_z3(c.z);
  if (!ok || v == nullptr) throw EngineError{std::string(what) + ": cannot evaluate the term"};
  return v;
}

// The applications in a term (quantifier bodies included), each once, whose declaration is
// picked.
template <class Pick>
std::vector<Z3_ast> applications(Z3_context z, Z3_ast root, Pick picked) {
  std::vector<Z3_ast> out;
  any_subterm(z, root, [&](Z3_ast a) {
    if (Z3_get_ast_kind(z, a) == Z3_APP_AST && picked(Z3_get_app_decl(z, Z3_to_app(z, a))))
      out.push_back(a);
    return false;
  });
  return out;
}

// The variables of msat_make_variable that occur free in a term.
std::vector<Z3_ast> free_variables(Z3_context z, Z3_ast root) {
  // Most values asked for are of constants: a leaf needs no walk (nor its bookkeeping).
  if (Z3_get_ast_kind(z, root) == Z3_APP_AST) {
    Z3_app app = Z3_to_app(z, root);
    if (Z3_get_app_num_args(z, app) == 0) {
      if (terms::is_variable_decl(z, Z3_get_app_decl(z, app))) return {root};
      return {};
    }
  }
  return applications(z, root, [&](Z3_func_decl d) { return terms::is_variable_decl(z, d); });
}

// The applications of symbols that the model leaves open in a value: constants and functions
// it has no interpretation for, other than the variables.
std::vector<Z3_ast> open_symbols(Z3_context z, Z3_ast root) {
  return applications(z, root, [&](Z3_func_decl d) {
    return Z3_get_decl_kind(z, d) == Z3_OP_UNINTERPRETED && !terms::is_variable_decl(z, d);
  });
}

// A term's value in the model. The model fixes no variable of msat_make_variable, and
// completing one would pick an arbitrary value for it: the value of a term over variables is
// the term the model makes of it over those same variables, so that f applied to variables
// answers f's whole interpretation, its default included, as a function of them. Every
// other symbol the model leaves open is completed as in a ground term: the evaluation keeps
// the variables open, and what else it leaves open is given its completed value (completion
// records it in the model) before evaluating again. A function application is completed at
// some point of its own, with fresh constants for the variables, which records the function.
Z3Ref<Z3_ast> evaluate(Context &c, Z3_model m, Z3_ast t, const char *what) {
  Z3_context z = c.z;
  const std::size_t id = Z3_get_ast_id(z, t);
  if (id < c.mentions_variables.size() && c.mentions_variables[id] == 1)
    return Z3Ref<Z3_ast>(z, eval_in(c, m, t, what));
  std::vector<Z3_ast> vars = free_variables(z, t);
  if (id >= c.mentions_variables.size())
    c.mentions_variables.resize(std::max(id + 1, 2 * c.mentions_variables.size()), 0);
  c.mentions_variables[id] = vars.empty() ? 1 : 2;
  if (vars.empty()) return Z3Ref<Z3_ast>(z, eval_in(c, m, t, what));
  std::vector<Z3_ast> from, to;
  std::vector<Z3Ref<Z3_ast>> held;
  for (Z3_ast v : vars) {
    from.push_back(v);
    Z3_sort s = Z3_get_sort(z, from.back());
    // An element the model has already: completing a fresh constant of an uninterpreted sort
    // could add one to the sort's universe.
    if (Z3_get_sort_kind(z, s) == Z3_UNINTERPRETED_SORT) {
      std::vector<Z3Ref<Z3_ast>> universe = universe_of(z, m, s);
      if (!universe.empty()) held.push_back(universe.front());
    }
    if (held.size() < from.size()) held.emplace_back(z, Z3_mk_fresh_const(z, "quiltbind.open", s));
    check_z3(z);
    to.push_back(held.back());
  }
  // Each round records at least one symbol that the model did not have, or finds it to be a
  // value: the elements of an uninterpreted sort look like open constants but evaluate to
  // themselves. A function completed in one round may bring up others in the next.
  std::vector<Z3Ref<Z3_ast>> values;
  std::unordered_set<Z3_ast> is_value;
  constexpr int rounds = 16;
  for (int round = 0; round < rounds; ++round) {
    Z3Ref<Z3_ast> value(z, eval_in(c, m, t, what, false));
    std::vector<Z3_ast> open = open_symbols(z, value);
    std::erase_if(open, [&](Z3_ast a) { return is_value.count(a) != 0; });
    if (open.empty()) return value;
    for (Z3_ast a : open) {
      Z3Ref<Z3_ast> point(
          z, Z3_substitute(z, a, static_cast<unsigned>(from.size()), from.data(), to.data()));
      check_z3(z);
      if (eval_in(c, m, point, what) == a) {
        values.emplace_back(z, a);
        is_value.insert(a);
      }
    }
  }
  throw EngineError{std::string(what) + ": cannot evaluate the term over its variables"};
}

Z3_model current_model(Env &env, const char *what) {
  // A model is only ever taken with model generation on: the option's lookup (a string
  // search) is left to the failure path.
  if (env.solving.last_result == MSAT_SAT && env.solving.model != nullptr) return env.solving.model;
  if (!option_on(env, "model_generation"))
    throw EngineError{std::string(what) + ": model generation is not enabled"};
  if (env.solving.last_result != MSAT_SAT || env.solving.model == nullptr)
    throw EngineError{std::string(what) + ": no model: the last check was not satisfiable"};
  return env.solving.model;
}

// The argument values that one test of an "else" chain of ite picks out, or nothing when the
// test is not a conjunction of (= argument value). Z3 names argument j of an n-ary function
// (:var n-1-j) in the else expression.
std::optional<std::vector<Z3_ast>> point_of_test(Z3_context z, Z3_ast test, unsigned arity) {
  std::vector<Z3_ast> point(arity, nullptr);
  std::vector<Z3_ast> equations{test};
  if (Z3_get_ast_kind(z, test) == Z3_APP_AST &&
      Z3_get_decl_kind(z, Z3_get_app_decl(z, Z3_to_app(z, test))) == Z3_OP_AND) {
    Z3_app conj = Z3_to_app(z, test);
    equations.clear();
    for (unsigned i = 0, n = Z3_get_app_num_args(z, conj); i < n; ++i)
      equations.push_back(Z3_get_app_arg(z, conj, i));
  }
  for (Z3_ast eq : equations) {
    if (Z3_get_ast_kind(z, eq) != Z3_APP_AST) return std::nullopt;
    Z3_app app = Z3_to_app(z, eq);
    if (Z3_get_decl_kind(z, Z3_get_app_decl(z, app)) != Z3_OP_EQ ||
        Z3_get_app_num_args(z, app) != 2)
      return std::nullopt;
    Z3_ast var = Z3_get_app_arg(z, app, 0), value = Z3_get_app_arg(z, app, 1);
    if (Z3_get_ast_kind(z, var) != Z3_VAR_AST) std::swap(var, value);
    if (Z3_get_ast_kind(z, var) != Z3_VAR_AST || Z3_get_ast_kind(z, value) == Z3_VAR_AST)
      return std::nullopt;
    unsigned index = Z3_get_index_value(z, var);
    if (index >= arity || point[arity - 1 - index] != nullptr) return std::nullopt;
    point[arity - 1 - index] = value;
  }
  for (Z3_ast a : point)
    if (a == nullptr) return std::nullopt;
  return point;
}

bool has_variables(Z3_context z, Z3_ast root) {
  return any_subterm(z, root, [&](Z3_ast a) {
    Z3_ast_kind kind = Z3_get_ast_kind(z, a);
    return kind == Z3_VAR_AST || kind == Z3_QUANTIFIER_AST;
  });
}

// Every value of a sort in the model, when there are few: Booleans, narrow bit-vectors,
// enumerations and the model's universe of an uninterpreted sort.
std::optional<std::vector<Z3Ref<Z3_ast>>> all_values(Z3_context z, Z3_model m, Z3_sort s,
                                                     std::size_t limit) {
  std::vector<Z3Ref<Z3_ast>> out;
  switch (Z3_get_sort_kind(z, s)) {
    case Z3_BOOL_SORT:
      out.emplace_back(z, Z3_mk_false(z));
      out.emplace_back(z, Z3_mk_true(z));
      break;
    case Z3_BV_SORT: {
      unsigned width = Z3_get_bv_sort_size(z, s);
      if (width > 12 || (std::size_t{1} << width) > limit) return std::nullopt;
      for (unsigned k = 0; k < (1u << width); ++k) out.emplace_back(z, Z3_mk_unsigned_int(z, k, s));
      break;
    }
    case Z3_DATATYPE_SORT:
      for (unsigned i = 0, n = Z3_get_datatype_sort_num_constructors(z, s); i < n; ++i) {
        Z3_func_decl k = Z3_get_datatype_sort_constructor(z, s, i);
        if (Z3_get_domain_size(z, k) != 0) return std::nullopt;  // not an enumeration
        out.emplace_back(z, Z3_mk_app(z, k, 0, nullptr));
      }
      break;
    case Z3_UNINTERPRETED_SORT: {
      out = universe_of(z, m, s);
      break;
    }
    default:
      return std::nullopt;
  }
  check_z3(z);
  if (out.empty() || out.size() > limit) return std::nullopt;
  return out;
}

// Z3 may give a function's default as an expression over its arguments rather than one
// value: a chain (ite (= (:var 0) v) r (ite ...)) (bit-vector functions often come so) or
// any other term. Each test of such a chain is one more point of the interpretation, which an
// iterator listing only the entries would miss; when what is left still depends on the
// arguments and their domain is small, every point of the domain is listed instead.
void add_else_points(Context &c, Z3_model m, Z3_func_decl d, Z3_func_interp fi,
                     std::vector<std::pair<msat_term, msat_term>> &entries, std::size_t first) {
  constexpr std::size_t most_points = 4096;
  Z3_context z = c.z;
  unsigned arity = Z3_get_domain_size(z, d);
  // The points listed already (the interpretation's entries): Z3 shares equal terms.
  std::unordered_set<Z3_ast> listed;
  for (std::size_t i = first; i < entries.size(); ++i) listed.insert(ast_of(entries[i].first));
  auto add = [&](std::vector<Z3_ast> &point) {
    Z3Ref<Z3_ast> app(z, Z3_mk_app(z, d, arity, point.data()));
    check_z3(z);
    if (!listed.insert(app).second) return;
    msat_term t = term_handle(c, app);
    entries.emplace_back(t, term_handle(c, eval_in(c, m, app, "msat_model_iterator")));
  };
  Z3Ref<Z3_ast> rest(z, Z3_func_interp_get_else(z, fi));
  check_z3(z);
  if (rest.get() == nullptr) return;
  std::vector<std::vector<Z3_ast>> chain;
  while (Z3_get_ast_kind(z, rest) == Z3_APP_AST) {
    Z3_app ite = Z3_to_app(z, rest);
    if (Z3_get_decl_kind(z, Z3_get_app_decl(z, ite)) != Z3_OP_ITE) break;
    auto point = point_of_test(z, Z3_get_app_arg(z, ite, 0), arity);
    if (!point) break;
    chain.push_back(std::move(*point));
    rest = Z3Ref<Z3_ast>(z, Z3_get_app_arg(z, ite, 2));
  }
  if (has_variables(z, rest)) {
    std::vector<std::vector<Z3Ref<Z3_ast>>> domains;
    std::size_t points = 1;
    for (unsigned i = 0; i < arity; ++i) {
      auto values = all_values(z, m, Z3_get_domain(z, d, i), most_points / points);
      if (!values) break;
      points *= values->size();
      domains.push_back(std::move(*values));
    }
    if (domains.size() == arity) {
      std::vector<std::size_t> at(arity, 0);
      std::vector<Z3_ast> point(arity);
      for (std::size_t k = 0; k < points; ++k) {
        for (unsigned i = 0; i < arity; ++i) point[i] = domains[i][at[i]];
        add(point);
        for (unsigned i = 0; i < arity && ++at[i] == domains[i].size(); ++i) at[i] = 0;
      }
      return;
    }
  }
  for (std::vector<Z3_ast> &point : chain) add(point);
}

std::unique_ptr<ModelIterator> make_iterator(const std::shared_ptr<Context> &ctx, Z3_model m) {
  Context &c = *ctx;
  Z3_context z = c.z;
  auto it = std::make_unique<ModelIterator>();
  it->ctx = ctx;
  unsigned consts = Z3_model_get_num_consts(z, m);
  for (unsigned i = 0; i < consts; ++i) {
    Z3_func_decl d = Z3_model_get_const_decl(z, m, i);
    if (!is_user_symbol(c, d)) continue;
    msat_term t = term_handle(c, Z3_mk_app(z, d, 0, nullptr));
    msat_term v = term_handle(c, eval_in(c, m, ast_of(t), "msat_model_iterator"));
    it->entries.emplace_back(t, v);
  }
  unsigned funcs = Z3_model_get_num_funcs(z, m);
  for (unsigned i = 0; i < funcs; ++i) {
    Z3_func_decl d = Z3_model_get_func_decl(z, m, i);
    if (!is_user_symbol(c, d)) continue;
    Z3_func_interp fi = Z3_model_get_func_interp(z, m, d);
    check_z3(z);
    if (fi == nullptr) continue;
    Z3Ref<Z3_func_interp> interp(z, fi);
    std::size_t first = it->entries.size();
    unsigned n = Z3_func_interp_get_num_entries(z, fi);
    for (unsigned k = 0; k < n; ++k) {
      Z3Ref<Z3_func_entry> fe(z, Z3_func_interp_get_entry(z, fi, k));
      std::vector<Z3Ref<Z3_ast>> args;
      std::vector<Z3_ast> raw;
      unsigned arity = Z3_func_entry_get_num_args(z, fe);
      for (unsigned j = 0; j < arity; ++j) {
        args.emplace_back(z, Z3_func_entry_get_arg(z, fe, j));
        raw.push_back(args.back());
      }
      Z3Ref<Z3_ast> value(z, Z3_func_entry_get_value(z, fe));
      fe.reset();
      check_z3(z);
      msat_term t = term_handle(c, Z3_mk_app(z, d, arity, raw.data()));
      msat_term v = term_handle(c, value);
      it->entries.emplace_back(t, v);
    }
    add_else_points(c, m, d, fi, it->entries, first);
  }
  return it;
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_term msat_get_model_value(msat_env e, msat_term term) {
  MSAT_PROBE(msat_term, e, term);
  return guarded<msat_term>(env_of(e), [&] {
    return with_deep_stack(deep::levels_of(term), [&] {
      Env &env = require_env(e, current_call.api);
      Z3_ast a = term_in(env, term, current_call.api);
      Z3_model m = current_model(env, current_call.api);
      return term_handle(*env.ctx, evaluate(*env.ctx, m, a, current_call.api).get());
    });
  });
}

MSAT_API msat_model msat_get_model(msat_env e) {
  MSAT_PROBE(msat_model, e);
  return guarded<msat_model>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    Z3_model m = current_model(env, current_call.api);
    return publish<msat_model>(std::make_unique<Model>(env.ctx, m), ObjectKind::model);
  });
}

MSAT_API void msat_destroy_model(msat_model m) {
  MSAT_PROBE(void, m);
  guarded<void>(nullptr,
                [&] { destroy_object<Model>(m.repr, ObjectKind::model, current_call.api); });
}

MSAT_API msat_term msat_model_eval(msat_model m, msat_term t) {
  MSAT_PROBE(msat_term, m, t);
  return guarded<msat_term>(nullptr, [&] {
    return with_deep_stack(deep::levels_of(t), [&] {
      Model *model = &require_model(m, current_call.api);
      if (t.repr == nullptr) throw EngineError{"msat_model_eval: null term"};
      if (&context_of(t) != model->ctx.get())
        throw EngineError{"msat_model_eval: the term belongs to an unrelated environment"};
      return term_handle(*model->ctx,
                         evaluate(*model->ctx, model->m, ast_of(t), current_call.api).get());
    });
  });
}

MSAT_API msat_model_iterator msat_model_create_iterator(msat_model m) {
  MSAT_PROBE(msat_model_iterator, m);
  return guarded<msat_model_iterator>(nullptr, [&] {
    Model *model = &require_model(m, current_call.api);
    return publish<msat_model_iterator>(make_iterator(model->ctx, model->m), ObjectKind::iterator);
  });
}

MSAT_API msat_model_iterator msat_create_model_iterator(msat_env e) {
  MSAT_PROBE(msat_model_iterator, e);
  return guarded<msat_model_iterator>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    Z3_model m = current_model(env, current_call.api);
    return publish<msat_model_iterator>(make_iterator(env.ctx, m), ObjectKind::iterator);
  });
}

MSAT_API int msat_model_iterator_has_next(msat_model_iterator i) {
  MSAT_PROBE(int, i);
  ModelIterator *it = iterator_of(i);
  if (it == nullptr) {
    record_error(nullptr, refusal(bits_of(i.repr), ObjectKind::iterator).c_str());
    return 0;
  }
  return it->next < it->entries.size() ? 1 : 0;
}

MSAT_API int msat_model_iterator_next(msat_model_iterator i, msat_term *t, msat_term *v) {
  MSAT_PROBE(int, i, t, v);
  ModelIterator *it = iterator_of(i);
  if (it == nullptr) {
    record_error(nullptr, refusal(bits_of(i.repr), ObjectKind::iterator).c_str());
    return 1;
  }
  if (t == nullptr || v == nullptr || it->next >= it->entries.size()) return 1;
  *t = it->entries[it->next].first;
  *v = it->entries[it->next].second;
  ++it->next;
  return 0;
}

MSAT_API void msat_destroy_model_iterator(msat_model_iterator i) {
  MSAT_PROBE(void, i);
  guarded<void>(nullptr, [&] {
    destroy_object<ModelIterator>(i.repr, ObjectKind::iterator, current_call.api);
  });
}

}  // extern "C"
