// Types and their kind tests.
#include <set>

#include "core/engine.h"
#include "terms/terms.h"
#include "text/writer.h"

namespace msat_engine {

namespace {

// Bit-vector and floating-point widths come from callers (a Java -1 arrives as 2^64-1), so
// they are bounded before Z3 sees them. Z3 keeps, for the life of the process, every power of
// two up to the widest bit-vector numeral it has made (w*w/16 bytes), and its simplifier and
// solver make numerals of every width they meet: wider types could not be used safely.
constexpr std::size_t max_bv_width = std::size_t{1} << 16;
constexpr std::size_t max_fp_exp_width = 30;
// Z3 keeps a numeral's significand width in 16 bits, so wider formats would wrap round.
constexpr std::size_t max_fp_mant_width = 65534;

// The sorts that SMT-LIB text of any logic the engine offers calls by these names; every other
// name is free for a user's sort (the text layer gives Z3 the ones it keeps for itself, like
// bv, List or String, under another spelling).
const char *const builtin_sort_names[] = {"Bool", "Int", "Real"};

Z3_sort checked(Z3_context z, Z3_sort s) {
  check_z3(z);
  if (s == nullptr) throw EngineError{"internal error: Z3 made no sort"};
  return s;
}

void require_name(const char *name, const char *what) {
  if (name == nullptr || *name == '\0') throw EngineError{std::string(what) + ": empty name"};
}

// Whether s is an enumeration: a datatype whose constructors all take no argument.
using text::is_enum_sort;

// Each constant is pinned through its handle at once: Z3 keeps an unreferenced result only
// until the next call.
std::vector<Z3_ast> enum_constants(Context &c, Z3_sort s) {
  std::vector<Z3_ast> out;
  unsigned n = Z3_get_datatype_sort_num_constructors(c.z, s);
  for (unsigned i = 0; i < n; ++i) {
    Z3_ast k = Z3_mk_app(c.z, Z3_get_datatype_sort_constructor(c.z, s, i), 0, nullptr);
    check_z3(c.z);
    out.push_back(ast_of(term_handle(c, k)));
  }
  return out;
}

template <class F>
int kind_test(msat_env e, msat_type t, const char *what, F &&test) {
  Env *env = env_of(e);
  return guarded<int>(env, [&] {
    Env &en = require_env(e, what);
    return test(en.z(), type_in(en, t, what)) ? 1 : 0;
  });
}

// The Int and Real types are asked for at every step of building arithmetic: made once per
// context and kept, as the Boolean type is.
template <Z3_sort (*make)(Z3_context)>
msat_type kept_type(msat_env e, const char *api, msat_type Context::*type, Z3_sort Context::*sort) {
  Context &c = *require_env(e, api).ctx;
  if ((c.*type).repr == nullptr) {
    Z3_sort s = checked(c.z, make(c.z));
    c.*type = type_handle(c, s);
    c.*sort = s;
  }
  return c.*type;
}

}  // namespace

const FunctionType *function_type_of(Context &c, Z3_sort t) {
  // Only an uninterpreted sort can stand for a function type.
  if (c.function_types.empty() || Z3_get_sort_kind(c.z, t) != Z3_UNINTERPRETED_SORT) return nullptr;
  auto it = c.function_types.find(Z3_sort_to_ast(c.z, t));
  return it == c.function_types.end() ? nullptr : &it->second;
}

std::string sort_text(Context &c, Z3_sort s) {
  if (const FunctionType *f = function_type_of(c, s)) {
    std::string out = "(->";
    for (Z3_sort d : f->domain) out += " " + sort_text(c, d);
    return out + " " + sort_text(c, f->range) + ")";
  }
  const char *printed = Z3_sort_to_string(c.z, s);
  check_z3(c.z);
  std::string out = printed != nullptr ? printed : "";
  // A script's datatype named like one of Z3's sorts is Z3's under a longer name.
  const std::string alias = text::sort_alias_prefix;
  for (std::size_t at; (at = out.find(alias)) != std::string::npos;) out.erase(at, alias.size());
  return out;
}

}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API msat_type msat_get_bool_type(msat_env e) {
  MSAT_PROBE(msat_type, e);
  return guarded<msat_type>(e, [&] { return require_env(e, __func__).ctx->bool_type; });
}

MSAT_API msat_type msat_get_rational_type(msat_env e) {
  MSAT_PROBE(msat_type, e);
  return guarded<msat_type>(e, [&] {
    return kept_type<Z3_mk_real_sort>(e, __func__, &Context::real_type, &Context::real_sort);
  });
}

MSAT_API msat_type msat_get_integer_type(msat_env e) {
  MSAT_PROBE(msat_type, e);
  return guarded<msat_type>(e, [&] {
    return kept_type<Z3_mk_int_sort>(e, __func__, &Context::int_type, &Context::int_sort);
  });
}

MSAT_API msat_type msat_get_fp_roundingmode_type(msat_env e) {
  MSAT_PROBE(msat_type, e);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    return type_handle(*env.ctx, checked(env.z(), Z3_mk_fpa_rounding_mode_sort(env.z())));
  });
}

MSAT_API msat_type msat_get_bv_type(msat_env e, size_t width) {
  MSAT_PROBE(msat_type, e, width);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    if (width == 0 || width > max_bv_width)
      throw EngineError{"msat_get_bv_type: width " + std::to_string(width) +
                        " is not between 1 and " + std::to_string(max_bv_width)};
    return type_handle(*env.ctx,
                       checked(env.z(), Z3_mk_bv_sort(env.z(), static_cast<unsigned>(width))));
  });
}

// mant_width does not count the hidden bit: (8, 23) is single precision, SMT-LIB's
// (_ FloatingPoint 8 24).
MSAT_API msat_type msat_get_fp_type(msat_env e, size_t exp_width, size_t mant_width) {
  MSAT_PROBE(msat_type, e, exp_width, mant_width);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    if (exp_width < 2 || exp_width > max_fp_exp_width)
      throw EngineError{"msat_get_fp_type: exponent width " + std::to_string(exp_width) +
                        " is not between 2 and " + std::to_string(max_fp_exp_width)};
    if (mant_width < 2 || mant_width > max_fp_mant_width)
      throw EngineError{"msat_get_fp_type: mantissa width " + std::to_string(mant_width) +
                        " is not between 2 and " + std::to_string(max_fp_mant_width)};
    Z3_sort s = Z3_mk_fpa_sort(env.z(), static_cast<unsigned>(exp_width),
                               static_cast<unsigned>(mant_width + 1));
    return type_handle(*env.ctx, checked(env.z(), s));
  });
}

MSAT_API msat_type msat_get_simple_type(msat_env e, const char *name) {
  MSAT_PROBE(msat_type, e, name);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    require_name(name, __func__);
    std::string n = name;
    for (const char *b : builtin_sort_names)
      if (n == b) throw EngineError{"msat_get_simple_type: \"" + n + "\" names a built-in sort"};
    if (n.rfind("quiltbind.", 0) == 0)  // the engine's own names, function types among them
      throw EngineError{"msat_get_simple_type: \"" + n + "\" is a reserved name"};
    Context &c = *env.ctx;
    auto it = c.named_sorts.find(n);
    if (it != c.named_sorts.end()) {
      if (Z3_get_sort_kind(c.z, it->second) != Z3_UNINTERPRETED_SORT)
        throw EngineError{"msat_get_simple_type: \"" + n + "\" already names another type"};
      return type_handle(c, it->second);
    }
    Z3_sort s = checked(c.z, Z3_mk_uninterpreted_sort(c.z, Z3_mk_string_symbol(c.z, name)));
    msat_type t = type_handle(c, s);
    c.named_sorts.emplace(n, s);
    return t;
  });
}

MSAT_API msat_type msat_get_array_type(msat_env e, msat_type index_type, msat_type element_type) {
  MSAT_PROBE(msat_type, e, index_type, element_type);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    Z3_sort index = type_in(env, index_type, "msat_get_array_type: index type");
    Z3_sort element = type_in(env, element_type, "msat_get_array_type: element type");
    Context &c = *env.ctx;
    if (function_type_of(c, index) || function_type_of(c, element))
      throw EngineError{"msat_get_array_type: function types cannot be array indices or elements"};
    return type_handle(c, checked(c.z, Z3_mk_array_sort(c.z, index, element)));
  });
}

MSAT_API msat_type msat_get_function_type(msat_env e, msat_type *param_types, size_t num_params,
                                          msat_type return_type) {
  MSAT_PROBE(msat_type, e, param_types, num_params, return_type);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    Context &c = *env.ctx;
    Z3_sort range = type_in(env, return_type, "msat_get_function_type: return type");
    if (num_params > 0 && param_types == nullptr)
      throw EngineError{"msat_get_function_type: null parameter types"};
    if (num_params > 0xffffu)
      throw EngineError{"msat_get_function_type: " + std::to_string(num_params) +
                        " parameters are too many"};
    FunctionType f;
    for (size_t i = 0; i < num_params; ++i)
      f.domain.push_back(type_in(env, param_types[i], "msat_get_function_type: parameter type"));
    f.range = range;
    for (Z3_sort s : f.domain)
      if (function_type_of(c, s))
        throw EngineError{"msat_get_function_type: a parameter has a function type"};
    if (function_type_of(c, f.range))
      throw EngineError{"msat_get_function_type: the return type is a function type"};
    // No parameters: a function of nothing is a value of the return type.
    if (f.domain.empty()) return return_type;
    std::string name = function_type_prefix;
    for (Z3_sort s : f.domain) name += " " + sort_text(c, s);
    name += " -> " + sort_text(c, f.range);
    Z3_sort s = checked(c.z, Z3_mk_uninterpreted_sort(c.z, Z3_mk_string_symbol(c.z, name.c_str())));
    msat_type t = type_handle(c, s);
    c.function_types.emplace(Z3_sort_to_ast(c.z, s), std::move(f));
    return t;
  });
}

MSAT_API msat_type msat_get_enum_type(msat_env e, const char *name, size_t num_elements,
                                      const char **element_names) {
  MSAT_PROBE(msat_type, e, name, num_elements, element_names);
  return guarded<msat_type>(e, [&] {
    Env &env = require_env(e, __func__);
    Context &c = *env.ctx;
    require_name(name, __func__);
    if (num_elements == 0) throw EngineError{"msat_get_enum_type: no elements"};
    if (element_names == nullptr) throw EngineError{"msat_get_enum_type: null element names"};
    if (num_elements > 0xffffffu)
      throw EngineError{"msat_get_enum_type: " + std::to_string(num_elements) +
                        " elements are too many"};
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (size_t i = 0; i < num_elements; ++i) {
      require_name(element_names[i], "msat_get_enum_type: element");
      names.emplace_back(element_names[i]);
      if (!seen.insert(names.back()).second)
        throw EngineError{"msat_get_enum_type: element \"" + names.back() + "\" appears twice"};
    }
    std::string n = name;
    for (const char *b : builtin_sort_names)
      if (n == b) throw EngineError{"msat_get_enum_type: \"" + n + "\" names a built-in sort"};
    if (n.rfind("quiltbind.", 0) == 0)  // the engine's own names, function types among them
      throw EngineError{"msat_get_enum_type: \"" + n + "\" is a reserved name"};
    // The elements' names are keys of the name table as they are.
    std::vector<Z3_symbol> syms;
    for (const auto &el : names) syms.push_back(Z3_mk_string_symbol(c.z, el.c_str()));
    if (auto it = c.named_sorts.find(n); it != c.named_sorts.end()) {
      // The same enumeration again is the same type; anything else under the name is not.
      Z3_sort old = it->second;
      bool same =
          is_enum_sort(c.z, old) && Z3_get_datatype_sort_num_constructors(c.z, old) == names.size();
      for (unsigned i = 0; same && i < names.size(); ++i)
        same = terms::name_key(c.z, Z3_get_datatype_sort_constructor(c.z, old, i)) == syms[i];
      if (!same) throw EngineError{"msat_get_enum_type: \"" + n + "\" already names another type"};
      return type_handle(c, old);
    }
    for (size_t i = 0; i < names.size(); ++i)
      if (c.symbols.find(syms[i]) != nullptr)
        throw EngineError{"msat_get_enum_type: \"" + names[i] + "\" is already declared"};
    std::vector<Z3_func_decl> consts(names.size()), testers(names.size());
    Z3_sort s = Z3_mk_enumeration_sort(c.z, Z3_mk_string_symbol(c.z, name),
                                       static_cast<unsigned>(names.size()), syms.data(),
                                       consts.data(), testers.data());
    checked(c.z, s);
    msat_type t = type_handle(c, s);
    for (size_t i = 0; i < names.size(); ++i) decl_handle(c, consts[i]);
    for (size_t i = 0; i < names.size(); ++i) c.symbols.emplace(syms[i], consts[i]);
    c.named_sorts.emplace(n, s);
    return t;
  });
}

MSAT_API int msat_is_bool_type(msat_env e, msat_type t) {
  MSAT_PROBE(int, e, t);
  return kind_test(e, t, __func__,
                   [](Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_BOOL_SORT; });
}

MSAT_API int msat_is_rational_type(msat_env e, msat_type t) {
  MSAT_PROBE(int, e, t);
  return kind_test(e, t, __func__,
                   [](Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_REAL_SORT; });
}

MSAT_API int msat_is_integer_type(msat_env e, msat_type t) {
  MSAT_PROBE(int, e, t);
  return kind_test(e, t, __func__,
                   [](Z3_context z, Z3_sort s) { return Z3_get_sort_kind(z, s) == Z3_INT_SORT; });
}

MSAT_API int msat_is_fp_roundingmode_type(msat_env e, msat_type t) {
  MSAT_PROBE(int, e, t);
  return kind_test(e, t, __func__, [](Z3_context z, Z3_sort s) {
    return Z3_get_sort_kind(z, s) == Z3_ROUNDING_MODE_SORT;
  });
}

MSAT_API int msat_is_bv_type(msat_env e, msat_type t, size_t *out_width) {
  MSAT_PROBE(int, e, t, out_width);
  return kind_test(e, t, __func__, [&](Z3_context z, Z3_sort s) {
    if (Z3_get_sort_kind(z, s) != Z3_BV_SORT) return false;
    if (out_width) *out_width = Z3_get_bv_sort_size(z, s);
    return true;
  });
}

MSAT_API int msat_is_array_type(msat_env e, msat_type t, msat_type *out_index_type,
                                msat_type *out_element_type) {
  MSAT_PROBE(int, e, t, out_index_type, out_element_type);
  return kind_test(e, t, __func__, [&](Z3_context z, Z3_sort s) {
    if (Z3_get_sort_kind(z, s) != Z3_ARRAY_SORT) return false;
    Context &c = context_of(t);
    msat_type index = type_handle(c, Z3_get_array_sort_domain(z, s));
    msat_type element = type_handle(c, Z3_get_array_sort_range(z, s));
    if (out_index_type) *out_index_type = index;
    if (out_element_type) *out_element_type = element;
    return true;
  });
}

MSAT_API int msat_is_fp_type(msat_env e, msat_type t, size_t *out_exp_width,
                             size_t *out_mant_width) {
  MSAT_PROBE(int, e, t, out_exp_width, out_mant_width);
  return kind_test(e, t, __func__, [&](Z3_context z, Z3_sort s) {
    if (Z3_get_sort_kind(z, s) != Z3_FLOATING_POINT_SORT) return false;
    if (out_exp_width) *out_exp_width = Z3_fpa_get_ebits(z, s);
    if (out_mant_width) *out_mant_width = Z3_fpa_get_sbits(z, s) - 1;
    return true;
  });
}

MSAT_API int msat_is_enum_type(msat_env e, msat_type t, size_t *out_num_elements,
                               msat_term **out_elements) {
  MSAT_PROBE(int, e, t, out_num_elements, out_elements);
  return kind_test(e, t, __func__, [&](Z3_context z, Z3_sort s) {
    if (!is_enum_sort(z, s)) return false;
    std::vector<Z3_ast> constants = enum_constants(context_of(t), s);
    if (out_elements) *out_elements = give_terms(context_of(t), constants);
    if (out_num_elements) *out_num_elements = constants.size();
    return true;
  });
}

MSAT_API int msat_type_equals(msat_type t1, msat_type t2) {
  MSAT_PROBE(int, t1, t2);
  if (t1.repr == nullptr || t2.repr == nullptr) return -1;
  return guarded<int>(nullptr, [&] {
    sort_of(t1);  // refuses a destroyed or wrong-kind handle
    sort_of(t2);
    // Z3 shares equal sorts, and a sort has one handle per context.
    return t1.repr == t2.repr ? 1 : 0;
  });
}

MSAT_API char *msat_type_repr(msat_type t) {
  MSAT_PROBE(char *, t);
  return guarded<char *>(nullptr, [&]() -> char * {
    if (t.repr == nullptr) return nullptr;
    Context &c = context_of(t);
    return give_text(
        sort_text(c, reinterpret_cast<Z3_sort>(object_at(c, bits_of(t.repr), ObjectKind::type))));
  });
}

}  // extern "C"
