// A few exports run for real on the engine (the probe only watching), against what MathSAT's
// C API answers for the same arguments: handles, term arrays and texts must arrive intact.
#include <functional>

#include "contract_support.h"

namespace qbt {
namespace {

class RealCalls : public ContractTest {};

TEST_F(RealCalls, ExportsAnswerWhatMathSatAnswers) {
  // The expected values come straight from the C API, with the probe off. Comparing handles relies
  // on the engine giving the same one when the same term or type is built twice.
  msat_probe::enable(false);
  msat_term args2[2] = {w->y, w->x};
  msat_type params[2] = {w->bool_type, w->int_type};
  const jlong uf = bits(msat_make_uf(w->env, w->f2, args2));
  const jlong fn_type = bits(msat_get_function_type(w->env, params, 2, w->bv8_type));
  const jlong disj = bits(msat_make_or(w->env, w->b, w->b));
  char *repr = msat_term_repr(handle<msat_term>(uf));
  // Copied before msat_free releases the buffer. The string must also outlive the table, which
  // keeps only its c_str().
  const std::string uf_text = repr ? repr : "";
  msat_free(repr);
  msat_probe::enable(true);
  // An expected value of 0 would equal the failure value of an export, and a failed call would
  // then pass.
  ASSERT_NE(uf, 0);
  ASSERT_NE(fn_type, 0);

  const struct {
    const char *java_name;
    // A function rather than a ready vector, so that each row's Java arrays are made just before
    // its own call.
    std::function<std::vector<jvalue>()> args;
    jlong expected;    // for J and I results
    const char *text;  // for text results (null otherwise)
  } table[] = {
      {"msat_make_uf",
       [&] {
         // Three terms for a function of two parameters: the surplus x must be ignored, so the
         // result is the same term as for y and x alone.
         return std::vector<jvalue>{{.j = bits(w->env)},
                                    {.j = bits(w->f2)},
                                    {.l = vm.longs({bits(w->y), bits(w->x), bits(w->x)})}};
       },
       uf, nullptr},
      {"msat_make_term",
       [&] {
         return std::vector<jvalue>{
             {.j = bits(w->env)}, {.j = bits(w->f2)}, {.l = vm.longs({bits(w->y), bits(w->x)})}};
       },
       uf, nullptr},
      {"msat_get_function_type",
       [&] {
         // The count travels apart from the array and has to agree with its two elements.
         return std::vector<jvalue>{{.j = bits(w->env)},
                                    {.l = vm.longs({bits(w->bool_type), bits(w->int_type)})},
                                    {.i = 2},
                                    {.j = bits(w->bv8_type)}};
       },
       fn_type, nullptr},
      {"msat_make_or",
       [&] {
         return std::vector<jvalue>{{.j = bits(w->env)}, {.j = bits(w->b)}, {.j = bits(w->b)}};
       },
       disj, nullptr},
      {"msat_get_bv_type",
       [&] {
         return std::vector<jvalue>{{.j = bits(w->env)}, {.i = 8}};
       },
       bits(w->bv8_type), nullptr},
      {"msat_solve_with_assumptions",
       [&] {
         return std::vector<jvalue>{{.j = bits(w->env)}, {.l = vm.longs({bits(w->b)})}, {.i = 1}};
       },
       MSAT_SAT, nullptr},
      {"msat_term_repr", [&] { return std::vector<jvalue>{{.j = uf}}; }, 0, uf_text.c_str()},
  };
  for (const auto &row : table) {
    msat_probe::reset();
    const Export &e = export_named(row.java_name);
    Result r;
    // A call that did not go through skips its row, and the others still run.
    if (!call(e, row.args(), &r)) continue;
    expect_no_exception(row.java_name);
    if (row.text != nullptr) {
      ASSERT_NE(r.l, nullptr) << row.java_name << "\n" << trace();
      EXPECT_EQ(vm.text_of(r.l), row.text) << row.java_name;
    } else {
      // Rows with a text never come here, so the result is a long or an int, and only the matching
      // field is read.
      EXPECT_EQ(e.result == 'J' ? r.j : r.i, row.expected) << row.java_name << "\n" << trace();
    }
    expect_clean(row.java_name);
  }
}

}  // namespace
}  // namespace qbt
