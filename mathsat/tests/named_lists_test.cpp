// Named term lists read from and written to SMT-LIB 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "mathsat.h"
#include "mathsat_probe.h"

namespace {

using engine_test::error_of;

// Passes lists of named formulas through the C API's reader and writer and checks that names and
// terms survive. The fixture's read and write helpers convert between the C arrays and a
// NamedList, whose two vectors run in parallel: names[i] labels terms[i]. Expected terms come from
// parsing a formula on its own in the same environment, so comparing repr compares handles. Across
// environments the written text is compared instead. The tests for malformed or refused input call
// the API directly, since they need control over the raw arguments.
struct NamedList {
  std::vector<std::string> names;
  std::vector<msat_term> terms;
};

class NamedListsTest : public engine_test::EnvTest {
 protected:
  // Reads a script; the arrays are released here, as a caller must.
  bool read(msat_env e, const std::string &script, NamedList &out) {
    // Starts at a count that no script here produces, so a successful call that forgot to set it
    // would not pass for an empty list.
    size_t n = 12345;
    char **names = nullptr;
    msat_term *terms = nullptr;
    int status = msat_named_list_from_smtlib2(e, script.c_str(), &n, &names, &terms);
    if (status != 0) return false;
    // Holds for an empty list too: the "empty" round trip arrives here with n equal to 0 and still
    // has to get two non-null arrays.
    EXPECT_NE(names, nullptr);
    EXPECT_NE(terms, nullptr);
    for (size_t i = 0; i < n; ++i) {
      // std::string copies the characters, so the C string can be released below. The term is a
      // plain handle and is stored as it is.
      out.names.push_back(names[i]);
      out.terms.push_back(terms[i]);
      msat_free(names[i]);
    }
    msat_free(names);
    msat_free(terms);
    return true;
  }

  std::string write(msat_env e, const NamedList &list) {
    std::vector<char *> names;
    // The pointers lead into the strings of list.names, so the list must stay alive and unchanged
    // until the writer returns.
    for (const std::string &n : list.names) names.push_back(const_cast<char *>(n.c_str()));
    std::vector<msat_term> terms = list.terms;
    char *text = msat_named_list_to_smtlib2(e, list.names.size(), names.data(), terms.data());
    EXPECT_NE(text, nullptr) << error_of(e);
    // EXPECT_NE does not leave the function, so a null result must be caught here before it
    // reaches the std::string constructor.
    std::string out = text ? text : "";
    msat_free(text);
    return out;
  }

  // Parses the declarations and one assertion and returns the asserted formula. Tests call it
  // repeatedly with the same decls, so they depend on the environment accepting an identical
  // declaration again.
  msat_term term(const std::string &decls, const std::string &body) {
    std::string script = decls + "(assert " + body + ")";
    msat_term t = msat_from_smtlib2(env, script.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    return t;
  }
};

TEST_F(NamedListsTest, ReadsNamesAndTermsInScriptOrder) {
  const std::string decls =
      "(declare-fun x () Int)(declare-fun b () (_ BitVec 8))(declare-fun p () Bool)";
  const std::string script = decls +
                             "; a comment (assert (! false :named fake))\n"
                             "(assert (! (> x 2) :named second))\n"
                             "(assert (< x 10))\n"  // unnamed: not part of the list
                             "(assert (! (bvult b #x0f) :named |with space|))\n"
                             "(push 1)(assert (! p :named popped))(pop 1)\n"
                             "(assert (! (or p (= x 4)) :named first))\n"
                             "(check-sat)(exit)(assert (! p :named after_exit))";
  NamedList got;
  ASSERT_TRUE(read(env, script, got)) << error_of(env);
  // The order is that of the script, not of the alphabet, and the bars around |with space| are
  // quoting that the name loses. The commented-out, unnamed, popped and post-exit assertions leave
  // no entry.
  std::vector<std::string> names = {"second", "with space", "first"};
  EXPECT_EQ(got.names, names);
  ASSERT_EQ(got.terms.size(), 3u);
  EXPECT_EQ(got.terms[0].repr, term(decls, "(> x 2)").repr);
  EXPECT_EQ(got.terms[1].repr, term(decls, "(bvult b #x0f)").repr);
  EXPECT_EQ(got.terms[2].repr, term(decls, "(or p (= x 4))").repr);
}

// Written lists read back to the same names and terms, also in an environment that learns
// the declarations from the text.
TEST_F(NamedListsTest, RoundTripTable) {
  const std::string decls =
      "(declare-fun x () Int)(declare-fun r () Real)(declare-fun |odd name| () Bool)"
      "(declare-sort U 0)(declare-fun f (U) U)(declare-fun u () U)"
      "(declare-fun a () (Array Int Int))"
      "(declare-datatypes ((Color 0)) (((red) (green) (blue))))(declare-fun c () Color)";
  struct Case {
    const char *label;
    std::vector<std::pair<const char *, const char *>> entries;  // name, formula
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"one", {{"only", "(>= x (- 3))"}}},
      {"several",
       {{"a1", "(= r (/ 1 3))"},
        {"needs quoting", "(not |odd name|)"},
        {"f.u", "(distinct (f u) u)"},
        {"arr", "(= (select (store a 1 2) 1) x)"},
        {"enum", "(distinct c green)"},
        {"let-shared", "(let ((s (+ x x x))) (and (> s 1) (< s 9) (distinct s 4)))"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    NamedList list;
    for (auto [name, body] : c.entries) {
      list.names.push_back(name);
      list.terms.push_back(term(decls, body));
    }
    std::string text = write(env, list);
    NamedList back;
    ASSERT_TRUE(read(env, text, back)) << text << "\n" << error_of(env);
    EXPECT_EQ(back.names, list.names);
    ASSERT_EQ(back.terms.size(), list.terms.size());
    for (size_t i = 0; i < list.terms.size(); ++i)
      EXPECT_EQ(back.terms[i].repr, list.terms[i].repr);

    // This environment has seen no declarations, so reading succeeds only if the written text
    // carries the sort, datatype and functions that its formulas use.
    msat_env fresh = msat_create_env(cfg);
    NamedList elsewhere;
    ASSERT_TRUE(read(fresh, text, elsewhere)) << text << "\n" << error_of(fresh);
    EXPECT_EQ(elsewhere.names, list.names);
    // Handles of two environments cannot be compared, so the list is written once more. Equal text
    // also shows that the output does not depend on which environment wrote it.
    std::string again = write(fresh, elsewhere);
    EXPECT_EQ(again, text);
    msat_destroy_env(fresh);
  }
}

TEST_F(NamedListsTest, HundredThousandEntries) {
  const std::string decls = "(declare-fun x () Int)(declare-fun y () Int)";
  NamedList list;
  const int n = 100000;
  term(decls, "(< x y)");  // declares x and y
  msat_term x = msat_make_constant(env, msat_find_decl(env, "x"));
  msat_term y = msat_make_constant(env, msat_find_decl(env, "y"));
  // Entry i pairs the name c<i> with x + i <= y, so c42 stands for x + 42 <= y and a shifted or
  // swapped entry shows up in the samples below.
  for (int i = 0; i < n; ++i) {
    list.names.push_back("c" + std::to_string(i));
    list.terms.push_back(
        msat_make_leq(env, msat_make_plus(env, x, msat_make_int_number(env, i)), y));
  }
  std::string text = write(env, list);
  NamedList back;
  ASSERT_TRUE(read(env, text, back)) << error_of(env);
  ASSERT_EQ(back.names.size(), static_cast<size_t>(n));
  for (int i : {0, 1, n / 2, n - 1}) {
    EXPECT_EQ(back.names[i], list.names[i]);
    EXPECT_EQ(back.terms[i].repr, list.terms[i].repr);
  }
}

TEST_F(NamedListsTest, MalformedScriptsFailCleanlyTable) {
  struct Case {
    const char *script;
    const char *in_error;
  };
  const Case cases[] = {
      {"(declare-fun q () Int)(assert (! (> q 0) :named a)", "never closed"},
      {"(declare-fun q () Int))(assert (! (> q 0) :named a))", "line 1"},
      {"(declare-fun q () Int)(assert (! (> q undefined_symbol) :named a))", "undefined_symbol"},
      {"(declare-fun q () Int)(assert (! (> q 0) :named |open))", "quoted"},
      {"(declare-fun q () Int)(assert (! (+ q 1) :named a))", ""},
      {"(declare-fun q () Int)(assert (! (> q 0) :named a))(assert (! (< q 0) :named a))", ""},
  };
  // The recorder is switched on for the whole table and reset per case, so the events examined
  // belong to one call. The loop uses only EXPECT checks, so the switch-off after it is reached
  // even when a case fails.
  msat_probe::enable(true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    msat_probe::reset();
    size_t n = 7;
    char **names = reinterpret_cast<char **>(0x1);
    msat_term *terms = reinterpret_cast<msat_term *>(0x1);
    // Each script declares q afresh, which works because the previous failure withdrew its own
    // declaration.
    EXPECT_NE(msat_named_list_from_smtlib2(env, c.script, &n, &names, &terms), 0);
    EXPECT_NE(error_of(env).find(c.in_error), std::string::npos) << error_of(env);
    EXPECT_NE(error_of(env), "");
    EXPECT_EQ(n, 7u);  // outputs untouched
    for (const msat_probe::event &ev : msat_probe::events())
      EXPECT_NE(ev.name, "<alloc>") << "memory was handed out by a failed call";
    // The failed script's declaration left no trace.
    EXPECT_TRUE(MSAT_ERROR_DECL(msat_find_decl(env, "q")));
  }
  msat_probe::enable(false);
  msat_probe::reset();
}

TEST_F(NamedListsTest, WritingRefusesBadInput) {
  msat_term t = term("(declare-fun x () Int)", "(> x 0)");
  // Looks up the x that the first term call declared. It is an Int, which makes it a valid term
  // but not a formula.
  msat_term num = msat_make_constant(env, msat_find_decl(env, "x"));
  msat_term y = term("(declare-fun y () Int)", "(> y 0)");
  char name[] = "n";
  // Both slots hold the same name. Cases with n equal to 1 read the first slot only; "name given
  // twice" passes 2 and meets the duplicate.
  char *names[] = {name, name};
  char *null_names[] = {nullptr};
  msat_term terms[] = {t, t};
  char symbol_name[] = "y";  // SMT-LIB would read a later y as the named formula
  char *symbol_names[] = {symbol_name};
  msat_term y_terms[] = {y};
  msat_term null_terms[] = {msat_term{nullptr}};
  msat_term int_terms[] = {num};
  struct Case {
    const char *label;
    size_t n;
    char **names;
    msat_term *terms;
  };
  const Case cases[] = {
      {"null name", 1, null_names, terms},   {"null term", 1, names, null_terms},
      {"null arrays", 1, nullptr, nullptr},  {"not a formula", 1, names, int_terms},
      {"name given twice", 2, names, terms}, {"name of a symbol", 1, symbol_names, y_terms},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(msat_named_list_to_smtlib2(env, c.n, c.names, c.terms), nullptr);
    EXPECT_NE(error_of(env).find("msat_named_list_to_smtlib2"), std::string::npos);
  }
  // Without an environment there is nothing to ask for a message, so only the null result is
  // checked.
  EXPECT_EQ(msat_named_list_to_smtlib2(msat_env{nullptr}, 1, names, terms), nullptr);
  size_t n = 0;
  char **out_names = nullptr;
  msat_term *out_terms = nullptr;
  EXPECT_NE(msat_named_list_from_smtlib2(env, nullptr, &n, &out_names, &out_terms), 0);
  EXPECT_NE(msat_named_list_from_smtlib2(env, "(assert true)", nullptr, &out_names, &out_terms), 0);
}

}  // namespace
