/*
 * Rebuilds a Z3 term from its leaves up, so that operators only Z3's rewriters make give way to
 * public ones. standard_operators walks the term with its own stack and records each finished
 * subterm; standard_application then sees an application whose arguments are already replaced.
 * Subterms in which nothing changes keep their identity, and an internal operator without a known
 * replacement ends the walk with an EngineError.
 */
#include "terms/internal_operators.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace msat_engine {

namespace {

// The zero of x's sort (a bit-vector, integer or real one).
Z3_ast zero_like(Z3_context z, Z3Pool &keep, Z3_ast x) {
  return keep(Z3_mk_int(z, 0, Z3_get_sort(z, x)));
}

// The standard form of one application of d to args (already in standard form), or null
// when d is not an internal operator. Throws for an internal one without a standard form.
Z3_ast standard_application(Z3_context z, Z3Pool &keep, Z3_func_decl d,
                            const std::vector<Z3_ast> &args, const char *what) {
  auto arg = [&](unsigned i) { return args.at(i); };
  switch (Z3_get_decl_kind(z, d)) {
    case Z3_OP_BSDIV_I:
      return Z3_mk_bvsdiv(z, arg(0), arg(1));
    case Z3_OP_BUDIV_I:
      return Z3_mk_bvudiv(z, arg(0), arg(1));
    case Z3_OP_BSREM_I:
      return Z3_mk_bvsrem(z, arg(0), arg(1));
    case Z3_OP_BUREM_I:
      return Z3_mk_bvurem(z, arg(0), arg(1));
    case Z3_OP_BSMOD_I:
      return Z3_mk_bvsmod(z, arg(0), arg(1));
    // x op 0, what the operators above answer for a zero divisor.
    case Z3_OP_BSDIV0:
      return Z3_mk_bvsdiv(z, arg(0), zero_like(z, keep, arg(0)));
    case Z3_OP_BUDIV0:
      return Z3_mk_bvudiv(z, arg(0), zero_like(z, keep, arg(0)));
    case Z3_OP_BSREM0:
      return Z3_mk_bvsrem(z, arg(0), zero_like(z, keep, arg(0)));
    case Z3_OP_BUREM0:
      return Z3_mk_bvurem(z, arg(0), zero_like(z, keep, arg(0)));
    case Z3_OP_BSMOD0:
      return Z3_mk_bvsmod(z, arg(0), zero_like(z, keep, arg(0)));
    case Z3_OP_BIT2BOOL: {
      // The bit index is a parameter of the declaration, not an argument: index 3 of x becomes ((_
      // extract 3 3) x) = #b1.
      auto bit = static_cast<unsigned>(Z3_get_decl_int_parameter(z, d, 0));
      Z3_ast one = keep(Z3_mk_int(z, 1, Z3_mk_bv_sort(z, 1)));
      return Z3_mk_eq(z, keep(Z3_mk_extract(z, bit, bit, arg(0))), one);
    }
    // Z3 gives these operators no public kind of their own, so only the name can tell them apart
    // below.
    case Z3_OP_INTERNAL:
      break;
    default:
      return nullptr;
  }
  std::string name = text::decl_name(z, d);
  if (name == "pi" || name == "sin" || name == "asin") return nullptr;  // MathSAT has these
  if (name == "/0") return Z3_mk_div(z, arg(0), zero_like(z, keep, arg(0)));
  if (name == "div0") return Z3_mk_div(z, arg(0), zero_like(z, keep, arg(0)));
  if (name == "mod0") return Z3_mk_mod(z, arg(0), zero_like(z, keep, arg(0)));
  if (name == "rem0") return Z3_mk_rem(z, arg(0), zero_like(z, keep, arg(0)));
  if (name == "fp.min_i") return Z3_mk_fpa_min(z, arg(0), arg(1));
  if (name == "fp.max_i") return Z3_mk_fpa_max(z, arg(0), arg(1));
  throw EngineError{std::string(what) + ": the result contains Z3's internal operator " + name +
                    ", which has no MathSAT counterpart"};
}

}  // namespace

Z3_ast standard_operators(Z3_context z, Z3Pool &keep, Z3_ast root, const char *what) {
  std::unordered_map<Z3_ast, Z3_ast> done;
  std::vector<std::pair<Z3_ast, bool>> todo{{root, false}};
  std::vector<Z3_ast> args;
  while (!todo.empty()) {
    // Named copies, not a structured binding: clang-14 (the fuzz build) cannot capture one.
    const Z3_ast t = todo.back().first;
    const bool expanded = todo.back().second;
    todo.pop_back();
    // Several parents may push a shared subterm before it is finished; later copies are dropped
    // here.
    if (done.count(t) != 0) continue;
    Z3_ast_kind kind = Z3_get_ast_kind(z, t);
    unsigned n = 0;
    if (kind == Z3_APP_AST) n = Z3_get_app_num_args(z, Z3_to_app(z, t));
    // A quantifier is treated as a node with one child, its body.
    if (kind == Z3_QUANTIFIER_AST) n = 1;
    auto child = [&](unsigned i) {
      return kind == Z3_QUANTIFIER_AST ? Z3_get_quantifier_body(z, t)
                                       : Z3_get_app_arg(z, Z3_to_app(z, t), i);
    };
    // Numerals and bound variables stay as they are. Constants go on, since an application without
    // arguments may still have an internal head.
    if (n == 0 && kind != Z3_APP_AST) {
      done.emplace(t, t);
      continue;
    }
    if (!expanded) {
      // Pushed beneath its children, so it comes up again only once they are all in done, which
      // the done.at below relies on.
      todo.push_back({t, true});
      for (unsigned i = 0; i < n; ++i) todo.push_back({child(i), false});
      continue;
    }
    args.clear();
    bool changed = false;
    for (unsigned i = 0; i < n; ++i) {
      Z3_ast c = child(i);
      args.push_back(done.at(c));
      changed = changed || args.back() != c;
    }
    Z3_ast out = nullptr;
    if (kind == Z3_APP_AST)
      out = standard_application(z, keep, Z3_get_app_decl(z, Z3_to_app(z, t)), args, what);
    // Rebuilt only when a child changed; for a quantifier the single new argument replaces the
    // body.
    if (out == nullptr && changed) out = Z3_update_term(z, t, n, args.data());
    // Only new terms need holding; an unchanged one is still referenced through root.
    done.emplace(t, out == nullptr ? t : keep(out));
  }
  return done.at(root);
}

}  // namespace msat_engine
