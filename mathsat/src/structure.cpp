// Term structure: identity, arguments, type and text.
#include "terms_internal.h"
#include "text/writer.h"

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
    // Quantifiers (the variable, then the body), congruences and signed conversions show
    // the arguments of their constructor.
    int shown = terms::reserved_arity(c.z, a);
    if (shown >= 0) return static_cast<size_t>(shown);
    switch (Z3_get_ast_kind(c.z, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST:
        return Z3_get_app_num_args(c.z, Z3_to_app(c.z, a));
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
    std::vector<Z3_ast> args;
    if (terms::reserved_view(c, a, nullptr, &args))
      return n < args.size() ? term_handle(c, args[n]) : msat_term{nullptr};
    switch (Z3_get_ast_kind(c.z, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST: {
        Z3_app app = Z3_to_app(c.z, a);
        if (n >= Z3_get_app_num_args(c.z, app)) return msat_term{nullptr};
        return term_handle(c, Z3_get_app_arg(c.z, app, static_cast<unsigned>(n)));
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
    // The text writer walks without recursion: any depth prints.
    Context &c = term_context(t);
    text::writer w(c, "msat_term_repr", true);
    return give_text(w.term(ast_of(t)));
  });
}

}  // extern "C"
