// Term structure: identity, arguments, type and text.
#include "engine.h"

namespace msat_engine {
namespace {

Context &term_context(msat_term t) {
  if (t.repr == nullptr) throw engine_error{"null term"};
  return context_of(t);
}

}  // namespace
}  // namespace msat_engine

using namespace msat_engine;

extern "C" {

MSAT_API size_t msat_term_id(msat_term t) {
  MSAT_PROBE(size_t, t);
  return guarded<size_t>(nullptr, [&] {
    Context &c = term_context(t);
    // Every handed-out term keeps its Z3 reference, so Z3 never reuses its id.
    return static_cast<size_t>(Z3_get_ast_id(c.z, ast_of(t)));
  });
}

MSAT_API size_t msat_term_arity(msat_term t) {
  MSAT_PROBE(size_t, t);
  return guarded<size_t>(nullptr, [&]() -> size_t {
    Context &c = term_context(t);
    Z3_ast a = ast_of(t);
    switch (Z3_get_ast_kind(c.z, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST:
        return Z3_get_app_num_args(c.z, Z3_to_app(c.z, a));
      case Z3_QUANTIFIER_AST:
        return 2;  // the variable, then the body
      default:
        return 0;
    }
  });
}

MSAT_API msat_term msat_term_get_arg(msat_term t, size_t n) {
  MSAT_PROBE(msat_term, t, n);
  return guarded<msat_term>(nullptr, [&]() -> msat_term {
    Context &c = term_context(t);
    Z3_ast a = ast_of(t);
    switch (Z3_get_ast_kind(c.z, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST: {
        Z3_app app = Z3_to_app(c.z, a);
        if (n >= Z3_get_app_num_args(c.z, app)) return msat_term{nullptr};
        return term_handle(c, Z3_get_app_arg(c.z, app, static_cast<unsigned>(n)));
      }
      case Z3_QUANTIFIER_AST: {
        if (n >= 2) return msat_term{nullptr};
        Z3_ast var = nullptr, body = nullptr;
        if (!quantifier_parts(c, a, &var, &body)) return msat_term{nullptr};
        return term_handle(c, n == 0 ? var : body);
      }
      default:
        return msat_term{nullptr};
    }
  });
}

MSAT_API msat_type msat_term_get_type(msat_term t) {
  MSAT_PROBE(msat_type, t);
  return guarded<msat_type>(nullptr, [&] {
    Context &c = term_context(t);
    Z3_sort s = Z3_get_sort(c.z, ast_of(t));
    check_z3(c.z);
    return type_handle(c, s);
  });
}

MSAT_API char *msat_term_repr(msat_term t) {
  MSAT_PROBE(char *, t);
  return guarded<char *>(nullptr, [&] {
    Context &c = term_context(t);
    const char *text = Z3_ast_to_string(c.z, ast_of(t));
    check_z3(c.z);
    return give_text(text != nullptr ? text : "");
  });
}

}  // extern "C"
