// Term structure: identity, arguments, type and text.
#include <algorithm>

#include "terms/terms.h"
#include "text/writer.h"

namespace msat_engine {
namespace {

Context &term_context(msat_term t) {
  if (t.repr == nullptr) throw EngineError{"null term"};
  return context_of(t);
}

// The entry of Context::arities for the term a of expression id (learnt when not yet known).
std::uint32_t arity_entry(Context &c, std::size_t id, Z3_ast a) {
  if (id < c.arities.size() && c.arities[id] != 0) return c.arities[id];
  std::uint32_t entry = Context::shows_reserved_head;
  // Quantifiers (the variable, then the body), congruences and signed conversions show
  // the arguments of their constructor.
  if (terms::reserved_arity(c.z, a) < 0) {
    switch (Z3_get_ast_kind(c.z, a)) {
      case Z3_APP_AST:
      case Z3_NUMERAL_AST:
        entry = Z3_get_app_num_args(c.z, Z3_to_app(c.z, a)) + 1;
        break;
      default:
        entry = 1;
    }
  }
  if (id >= c.arities.size()) c.arities.resize(std::max(id + 1, c.arities.size() * 2), 0);
  c.arities[id] = entry;
  return entry;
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
    return static_cast<size_t>(Z3_get_ast_id(c.z, object_at(c, bits_of(t.repr), ObjectKind::term)));
  });
}

MSAT_API size_t msat_term_arity(msat_term t) {
  MSAT_PROBE(size_t, t);
  return guarded<size_t>(nullptr, [&]() -> size_t {
    Context &c = term_context(t);
    const std::uint64_t h = bits_of(t.repr);
    Z3_ast a = object_at(c, h, ObjectKind::term);
    const std::uint32_t entry = arity_entry(c, h & handle_bits::index_mask, a);
    if (entry != Context::shows_reserved_head) return entry - 1;
    return static_cast<size_t>(terms::reserved_arity(c.z, a));
  });
}

MSAT_API msat_term msat_term_get_arg(msat_term t, size_t n) {
  MSAT_PROBE(msat_term, t, n);
  return guarded<msat_term>(nullptr, [&]() -> msat_term {
    Context &c = term_context(t);
    const std::uint64_t h = bits_of(t.repr);
    Z3_ast a = object_at(c, h, ObjectKind::term);
    const std::uint32_t entry = arity_entry(c, h & handle_bits::index_mask, a);
    if (entry != Context::shows_reserved_head) {
      if (n >= entry - 1) return msat_term{nullptr};
      // a is an application: its entry says so.
      return term_handle(c, Z3_get_app_arg(c.z, terms::as_app(a), static_cast<unsigned>(n)));
    }
    std::vector<Z3_ast> args;
    terms::reserved_view(c, a, nullptr, &args);
    return n < args.size() ? term_handle(c, args[n]) : msat_term{nullptr};
  });
}

MSAT_API msat_type msat_term_get_type(msat_term t) {
  MSAT_PROBE(msat_type, t);
  return guarded<msat_type>(nullptr, [&] {
    Context &c = term_context(t);
    Z3_sort s = Z3_get_sort(c.z, object_at(c, bits_of(t.repr), ObjectKind::term));
    check_z3(c.z);
    return type_handle(c, s);
  });
}

MSAT_API char *msat_term_repr(msat_term t) {
  MSAT_PROBE(char *, t);
  return guarded<char *>(nullptr, [&] {
    // The text writer walks without recursion: any depth prints.
    Context &c = term_context(t);
    text::Writer w(c, "msat_term_repr", true);
    return give_text(w.term(object_at(c, bits_of(t.repr), ObjectKind::term)));
  });
}

}  // extern "C"
