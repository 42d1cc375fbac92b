// Declarations of constants and functions.
#include <algorithm>
#include <cstring>

#include "terms/terms.h"

namespace msat_engine {
namespace {

// A reserved head name takes precedence over the symbol Z3 stores. A symbol Z3 numbers rather than
// names is spelled from its integer, so number 3 gives "k!3". The return type copies Z3's
// characters at once, which matters because Z3 reuses that buffer on a later call.
std::string decl_name(Z3_context z, Z3_func_decl d) {
  std::string reserved = terms::reserved_head_name(z, d);
  if (!reserved.empty()) return reserved;
  Z3_symbol s = Z3_get_decl_name(z, d);
  if (Z3_get_symbol_kind(z, s) == Z3_INT_SYMBOL)
    return "k!" + std::to_string(Z3_get_symbol_int(z, s));
  return Z3_get_symbol_string(z, s);
}

// Parentheses and arrow appear only when there are arguments: two parameters Int and Real with
// range Bool give "(Int Real) -> Bool", while a constant of sort Int gives just "Int".
std::string signature_text(Context &c, Z3_func_decl d) {
  unsigned n = Z3_get_domain_size(c.z, d);
  std::string out;
  if (n > 0) {
    out = "(";
    for (unsigned i = 0; i < n; ++i) out += (i ? " " : "") + sort_text(c, Z3_get_domain(c.z, d, i));
    out += ") -> ";
  }
  return out + sort_text(c, Z3_get_range(c.z, d));
}

Z3_func_decl decl_checked(msat_decl d) {
  if (d.repr == nullptr) throw EngineError{"null declaration"};
  return func_of(d);
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

// One name carries one signature per context: repeating a declaration succeeds, while the same
// name with another type is an error.
MSAT_API msat_decl msat_declare_function(msat_env e, const char *name, msat_type t) {
  MSAT_PROBE(msat_decl, e, name, t);
  return guarded<msat_decl>(e, [&] {
    Env &env = require_env(e, __func__);
    Context &c = *env.ctx;
    if (name == nullptr || *name == '\0') throw EngineError{"msat_declare_function: empty name"};
    // The engine names its own symbols (bound variables, operators Z3 lacks) this way.
    if (*name == *terms::reserved_namespace &&
        std::strncmp(name, terms::reserved_namespace, std::strlen(terms::reserved_namespace)) == 0)
      throw EngineError{std::string("msat_declare_function: \"") + name + "\" is a reserved name"};
    Z3_sort s = type_in(env, t, "msat_declare_function: type");
    Z3_symbol sym = Z3_mk_string_symbol(c.z, name);
    c.symbols.prefetch(sym);  // read while Z3 makes the declaration
    Z3_func_decl d;
    const FunctionType *f = function_type_of(c, s);
    if (f != nullptr)
      d = Z3_mk_func_decl(c.z, sym, static_cast<unsigned>(f->domain.size()), f->domain.data(),
                          f->range);
    else
      d = Z3_mk_func_decl(c.z, sym, 0, nullptr, s);
    check_z3(c.z);
    msat_decl out = decl_handle(c, d);
    // Z3 would accept one name with several signatures, so this table is what refuses overloads.
    // On a clash the entry already held stays, and its signature goes into the message.
    auto [held, fresh] = c.symbols.emplace(sym, d);
    // Z3 shares declarations of equal name and signature, so the same one again is equal.
    if (!fresh && held != d)
      throw EngineError{std::string("msat_declare_function: \"") + name +
                        "\" is already declared as " + signature_text(c, held)};
    // The handle's index bits select the slot in c.declared. Growth at least doubles but always
    // reaches the index: size 64 with index 64 grows to 128, size 8 with index 20 grows to 21.
    const std::size_t index = bits_of(out.repr) & handle_bits::index_mask;
    if (index >= c.declared.size()) c.declared.resize(std::max(index + 1, c.declared.size() * 2));
    if (f != nullptr && !f->domain.empty()) {
      c.declared[index] = Context::declared_function;
    } else {
      // Constants also record their sort class, added to declared_constant as an offset. Sorts
      // other than these three, such as bit-vectors and arrays, are recorded as unknown.
      const SortClass k = s == c.bool_sort   ? SortClass::boolean
                          : s == c.int_sort  ? SortClass::integer
                          : s == c.real_sort ? SortClass::real
                                             : SortClass::unknown;
      c.declared[index] = Context::declared_constant + static_cast<std::uint8_t>(k);
    }
    return out;
  });
}

MSAT_API msat_decl msat_find_decl(msat_env e, const char *name) {
  MSAT_PROBE(msat_decl, e, name);
  return guarded<msat_decl>(e, [&] {
    Env &env = require_env(e, __func__);
    if (name == nullptr) throw EngineError{"msat_find_decl: null name"};
    // Enumeration elements are found here too, since msat_get_enum_type enters them in the same
    // table.
    Z3_func_decl d = env.ctx->symbols.find(env.z(), name);
    if (d == nullptr)
      throw EngineError{std::string("msat_find_decl: no declaration named \"") + name + "\""};
    return decl_handle(*env.ctx, d);
  });
}

// A null term, or one without a head symbol, yields a null declaration instead of an error.
MSAT_API msat_decl msat_term_get_decl(msat_term t) {
  MSAT_PROBE(msat_decl, t);
  return guarded<msat_decl>(nullptr, [&]() -> msat_decl {
    if (t.repr == nullptr) return msat_decl{nullptr};
    Context &c = context_of(t);
    Z3_ast a = object_at(c, bits_of(t.repr), ObjectKind::term);
    Z3_func_decl head = nullptr;
    // This has to come before the plain lookup below, which would return the head Z3 stores rather
    // than the one the engine presents.
    if (terms::reserved_view(c, a, &head, nullptr)) return decl_handle(c, head);
    // Z3's de Bruijn variables (never handed out by the engine) have no head symbol.
    if (Z3_get_ast_kind(c.z, a) != Z3_APP_AST && Z3_get_ast_kind(c.z, a) != Z3_NUMERAL_AST)
      return msat_decl{nullptr};
    Z3_func_decl d = Z3_get_app_decl(c.z, Z3_to_app(c.z, a));
    check_z3(c.z);
    return decl_handle(c, d);
  });
}

// The id is Z3's AST id, so it tells declarations apart only within one context; two contexts can
// use the same number.
MSAT_API size_t msat_decl_id(msat_decl d) {
  MSAT_PROBE(size_t, d);
  return guarded<size_t>(nullptr, [&] {
    Z3_func_decl f = decl_checked(d);
    return static_cast<size_t>(
        Z3_get_ast_id(context_of(d).z, Z3_func_decl_to_ast(context_of(d).z, f)));
  });
}

MSAT_API size_t msat_decl_get_arity(msat_decl d) {
  MSAT_PROBE(size_t, d);
  return guarded<size_t>(nullptr, [&] {
    Z3_func_decl f = decl_checked(d);
    return static_cast<size_t>(Z3_get_domain_size(context_of(d).z, f));
  });
}

MSAT_API msat_type msat_decl_get_arg_type(msat_decl d, size_t n) {
  MSAT_PROBE(msat_type, d, n);
  return guarded<msat_type>(nullptr, [&]() -> msat_type {
    Z3_func_decl f = decl_checked(d);
    Context &c = context_of(d);
    // The bound is tested at full size_t width before the cast: an n of 2^32 would otherwise
    // narrow to 0 and return the first argument's type. A constant has no arguments, so every n
    // gives a null type.
    if (n >= Z3_get_domain_size(c.z, f)) return msat_type{nullptr};
    return type_handle(c, Z3_get_domain(c.z, f, static_cast<unsigned>(n)));
  });
}

// This is the range alone, never the function type used to declare the symbol.
MSAT_API msat_type msat_decl_get_return_type(msat_decl d) {
  MSAT_PROBE(msat_type, d);
  return guarded<msat_type>(nullptr, [&] {
    Z3_func_decl f = decl_checked(d);
    Context &c = context_of(d);
    return type_handle(c, Z3_get_range(c.z, f));
  });
}

MSAT_API char *msat_decl_get_name(msat_decl d) {
  MSAT_PROBE(char *, d);
  return guarded<char *>(nullptr, [&] {
    Z3_func_decl f = decl_checked(d);
    return give_text(decl_name(context_of(d).z, f));
  });
}

// Joins name and signature, as in "f : (Int Real) -> Bool" or, for a constant, "x : Int".
MSAT_API char *msat_decl_repr(msat_decl d) {
  MSAT_PROBE(char *, d);
  return guarded<char *>(nullptr, [&] {
    Z3_func_decl f = decl_checked(d);
    Context &c = context_of(d);
    return give_text(decl_name(c.z, f) + " : " + signature_text(c, f));
  });
}

}  // extern "C"
