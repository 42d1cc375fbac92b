// The engine's text layer as a whole: every writer against every symbol, every reader against
// every fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "mathsat.h"

namespace {

using engine_test::error_of;
using engine_test::take;

bool contains(const std::string &s, const std::string &part) {
  return s.find(part) != std::string::npos;
}

// What one writer made of a formula, and what its own reader made of that text.
struct Written {
  const char *writer;
  bool refused = false;
  std::string error;  // when refused
  std::string text;
  msat_term back{nullptr};  // read back in the same environment
};

msat_term read_named_list(msat_env env, const std::string &text) {
  size_t n = 0;
  char **names = nullptr;
  msat_term *terms = nullptr;
  if (msat_named_list_from_smtlib2(env, text.c_str(), &n, &names, &terms) != 0)
    return msat_term{nullptr};
  msat_term out = n == 1 ? terms[0] : msat_term{nullptr};
  for (size_t i = 0; i < n; ++i) msat_free(names[i]);
  msat_free(names);
  msat_free(terms);
  return out;
}

// Every writer of the engine on formula f, each read back by its reader.
std::vector<Written> every_writer(msat_env env, msat_term f) {
  std::vector<Written> out;
  auto run = [&](const char *name, char *text, msat_term (*read)(msat_env, const std::string &)) {
    Written w;
    w.writer = name;
    if (text == nullptr) {
      w.refused = true;
      w.error = error_of(env);
    } else {
      w.text = take(text);
      w.back = read(env, w.text);
    }
    out.push_back(std::move(w));
  };
  auto script = [](msat_env e, const std::string &t) { return msat_from_smtlib2(e, t.c_str()); };
  auto term = [](msat_env e, const std::string &t) { return msat_from_string(e, t.c_str()); };
  auto bench = [](msat_env e, const std::string &t) { return msat_from_smtlib1(e, t.c_str()); };
  run("msat_to_smtlib2", msat_to_smtlib2(env, f), script);
  run("msat_to_smtlib2_ext", msat_to_smtlib2_ext(env, f, "ALL", 1), script);
  run("msat_to_smtlib2_term", msat_to_smtlib2_term(env, f), term);
  run("msat_to_smtlib1", msat_to_smtlib1(env, f), bench);
  char label[] = "label";
  char *names[] = {label};
  msat_term terms[] = {f};
  run("msat_named_list_to_smtlib2", msat_named_list_to_smtlib2(env, 1, names, terms),
      read_named_list);
  return out;
}

// A name either reads back through every writer, or every writer refuses it, saying why.
// A term's own text names no sorts: with sorts_only, it reads back whatever their names.
void expect_all_or_none(msat_env env, msat_term f, bool writable, bool sorts_only = false) {
  for (const Written &w : every_writer(env, f)) {
    SCOPED_TRACE(w.writer);
    if (writable || (sorts_only && w.writer == std::string("msat_to_smtlib2_term"))) {
      ASSERT_FALSE(w.refused) << w.error;
      EXPECT_EQ(w.back.repr, f.repr) << w.text << "\n" << error_of(env);
    } else {
      EXPECT_TRUE(w.refused) << w.text;
      EXPECT_TRUE(contains(w.error, "cannot be written")) << w.error;
      EXPECT_TRUE(contains(w.error, w.writer)) << w.error;
    }
  }
  // The term's own text is for people: it never refuses, and reads back where SMT-LIB can.
  std::string repr = take(msat_term_repr(f));
  EXPECT_NE(repr, "<null>");
  if (writable) {
    EXPECT_EQ(msat_from_string(env, repr.c_str()).repr, f.repr) << repr;
  }
}

struct NameCase {
  const char *name;
  bool writable;
};

const NameCase names[] = {
    {"x", true},         {"a b", true},
    {"12", true},        {":k", true},
    {"#b1", true},       {"let", true},
    {"forall", true},    {"!", true},
    {"true", true},      {"and", true},
    {"bv", true},        {"List", true},
    {"String", true},    {"RoundingMode", true},
    {"Float32", true},   {"\xc3\xa9t\xc3\xa9", true},
    {"tab\there", true}, {"new\nline", true},
    {"a!1", true},       {"a\\b", false},
    {"a|b", false},      {"bell\a", false},
    {"_", false},        {"as", false},
    {"pi", true},        {"head", true},
    {"nil", true},       {"select", true},
    {"Seq", true},       {"StringSequence", true},
};

class TextTable : public engine_test::EnvTest {};

// Names of constants (Boolean, so that SMT-LIB 1 has them as predicates) beside a constant
// of a plain name, in a formula that also uses a theory.
TEST_F(TextTable, ConstantNamesThroughEveryWriter) {
  for (const NameCase &nc : names) {
    SCOPED_TRACE(nc.name);
    msat_env e = msat_create_env(cfg);
    msat_decl d = msat_declare_function(e, nc.name, msat_get_bool_type(e));
    ASSERT_FALSE(MSAT_ERROR_DECL(d)) << error_of(e);
    msat_decl y =
        msat_declare_function(e, nc.name == std::string("x") ? "z" : "x", msat_get_integer_type(e));
    msat_term yt = msat_make_constant(e, y);
    msat_term f = msat_make_and(e, msat_make_constant(e, d),
                                msat_make_leq(e, yt, msat_make_int_number(e, 3)));
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(e);
    expect_all_or_none(e, f, nc.writable);
    msat_destroy_env(e);
  }
}

// Names of sorts, declared through the interface: a predicate over a constant of the sort.
TEST_F(TextTable, SortNamesThroughEveryWriter) {
  for (const NameCase &nc : names) {
    SCOPED_TRACE(nc.name);
    msat_env e = msat_create_env(cfg);
    msat_type s = msat_get_simple_type(e, nc.name);
    ASSERT_FALSE(MSAT_ERROR_TYPE(s)) << error_of(e);
    msat_type b = msat_get_bool_type(e);
    msat_decl p = msat_declare_function(e, "p", msat_get_function_type(e, &s, 1, b));
    msat_term c = msat_make_constant(e, msat_declare_function(e, "c", s));
    msat_term f = msat_make_uf(e, p, &c);
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(e);
    expect_all_or_none(e, f, nc.writable, true);
    msat_destroy_env(e);
  }
}

// The same names declared by text, read in an environment that knows nothing yet.
TEST_F(TextTable, NamesDeclaredByText) {
  const char *writable[] = {"|a b|",  "bv",     "List",          "Set",     "Seq",
                            "String", "bool",   "RoundingMode",  "Float32", "RegEx",
                            "Array",  "BitVec", "FloatingPoint", "|12|"};
  for (const char *n : writable) {
    SCOPED_TRACE(n);
    std::string sym = n;
    msat_env e = msat_create_env(cfg);
    std::string script = "(declare-sort " + sym + " 0)(declare-fun c () " + sym +
                         ")(declare-fun p (" + sym + ") Bool)(declare-fun " + sym +
                         " () Bool)(assert (and (p c) " + sym + " (forall ((k " + sym +
                         ")) (= k k)) (= c (as c " + sym + "))))";
    msat_term f = msat_from_smtlib2(e, script.c_str());
    ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(e);
    std::string plain = sym.front() == '|' ? sym.substr(1, sym.size() - 2) : sym;
    msat_type s = msat_get_simple_type(e, plain.c_str());
    ASSERT_FALSE(MSAT_ERROR_TYPE(s)) << error_of(e);
    EXPECT_EQ(msat_decl_get_return_type(msat_find_decl(e, "c")).repr, s.repr);
    EXPECT_FALSE(MSAT_ERROR_DECL(msat_find_decl(e, plain.c_str())));
    // And a later single term finds the sort by its name.
    std::string term = "(forall ((k " + sym + ")) (p k))";
    EXPECT_FALSE(MSAT_ERROR_TERM(msat_from_string(e, term.c_str()))) << error_of(e);
    msat_destroy_env(e);
  }
  // The sorts of the engine's own theories keep their names.
  for (const char *n : {"Int", "Bool", "Real"}) {
    SCOPED_TRACE(n);
    std::string script = std::string("(declare-sort ") + n + " 0)";
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_from_smtlib2(env, script.c_str())));
    EXPECT_TRUE(MSAT_ERROR_TYPE(msat_get_simple_type(env, n)));
  }
}

// Definitions and datatypes of the names Z3 keeps for its own sorts: the script reads, its
// terms have the sorts it defined, the datatype keeps the user's name, and every writer's text
// of the formula reads back to it.
TEST_F(TextTable, SortsDefinedByTextUnderNamesZ3Keeps) {
  struct ScriptCase {
    const char *what;
    const char *text;  // N stands for the name
    const char *sort;  // the sort of the constant v, as msat_type_repr gives it (N: the name)
  };
  const ScriptCase scripts[] = {
      {"define-sort",
       "(define-sort N () (_ BitVec 4))(define-sort A () (Array N N))(declare-fun a () A)"
       "(declare-fun v () N)(assert (= (select a v) v))",
       "(_ BitVec 4)"},
      {"define-sort with a parameter",
       "(define-sort N (T) (Array T Int))(declare-fun s () (N Int))(declare-fun v () Int)"
       "(assert (= (select s v) v))",
       "Int"},
      {"declare-datatypes",
       "(declare-datatypes ((N 0)) (((red) (green))))(declare-fun v () N)"
       "(assert (and (is-red v) (not (= v green)) ((_ is red) v)))",
       "N"},
      {"declare-datatypes, older form",
       "(declare-datatypes () ((N red green)))\n(declare-fun v () N)(assert (= v green))", "N"},
      {"declare-datatype",
       "(declare-datatype N ((red) (green)))(declare-fun v () N)(assert (not (is-green v)))", "N"},
  };
  for (const char *name :
       {"bv", "List", "Set", "Seq", "String", "RoundingMode", "Float32", "StringSequence"}) {
    for (const ScriptCase &sc : scripts) {
      std::string text = sc.text, sort = sc.sort;
      for (std::size_t at; (at = text.find('N')) != std::string::npos;) text.replace(at, 1, name);
      if (sort == "N") sort = name;
      SCOPED_TRACE(text);
      msat_env e = msat_create_env(cfg);
      msat_term f = msat_from_smtlib2(e, text.c_str());
      ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(e);
      msat_decl v = msat_find_decl(e, "v");
      ASSERT_FALSE(MSAT_ERROR_DECL(v));
      EXPECT_EQ(take(msat_type_repr(msat_decl_get_return_type(v))), sort);
      for (const Written &w : every_writer(e, f)) {
        SCOPED_TRACE(w.writer);
        // SMT-LIB 1 has no datatypes: its writer may refuse them, saying so.
        if (w.refused && w.writer == std::string("msat_to_smtlib1") && sort == name) continue;
        ASSERT_FALSE(w.refused) << w.error;
        EXPECT_EQ(w.back.repr, f.repr) << w.text << "\n" << error_of(e);
        EXPECT_FALSE(contains(w.text, "quiltbind.sort")) << w.text;
      }
      msat_destroy_env(e);
    }
  }
}

// Sorts declared with parameters and datatypes with fields, under ordinary names and names Z3
// keeps: every writer's text reads back to the same formula, but SMT-LIB 1's, which has
// neither and says so.
TEST_F(TextTable, SortsWithParametersAndDatatypesWithFieldsThroughEveryWriter) {
  const char *scripts[] = {
      "(declare-sort N 1)(declare-fun c () (N Int))(declare-fun p ((N Int)) Bool)(assert (p c))",
      // Instances of one family, nested, over a user's sort, inside an array and a binder.
      "(declare-sort N 2)(declare-sort U 0)(declare-fun a () (N Int U))(declare-fun b () (N U "
      "(N Bool (_ BitVec 4))))(declare-fun m () (Array (N Int U) Int))(declare-fun f ((N U (N "
      "Bool (_ BitVec 4)))) Int)(assert (and (> (f b) (select m a)) (forall ((k (N Int U))) (= "
      "(select m k) 0))))",
      // A parameter that is itself a sort of a name Z3 keeps.
      "(declare-sort N 1)(declare-sort bv 0)(declare-fun c () (N bv))(declare-fun d () bv)"
      "(declare-fun p ((N bv) bv) Bool)(assert (p c d))",
      "(declare-datatypes ((N 0)) (((pair (first Int) (second Bool)))))(declare-fun v () N)"
      "(assert (and (second v) (> (first v) 1) ((_ is pair) v)))",
      // Recursive, with a field of a sort with parameters.
      "(declare-sort Box 1)(declare-datatypes ((N 0)) (((empty) (cell (hd (Box Int)) (tl N)))))"
      "(declare-fun v () N)(declare-fun b () (Box Int))(assert (and (= (hd v) b) (is-cell (tl "
      "v)) (not (= v empty))))",
      // Two datatypes whose fields mention each other.
      "(declare-datatypes ((N 0) (T 0)) (((leaf (val Int)) (node (kid T))) ((wrap (inner N)))))"
      "(declare-fun v () N)(assert (= (inner (kid v)) (leaf 3)))",
  };
  for (const char *name : {"Foo", "List", "Set", "String", "bv", "Seq"}) {
    for (const char *sc : scripts) {
      std::string text = sc;
      for (std::size_t at; (at = text.find('N')) != std::string::npos;) text.replace(at, 1, name);
      if (name == std::string("bv") && contains(text, "(declare-sort bv 0)")) continue;
      SCOPED_TRACE(text);
      msat_env e = msat_create_env(cfg);
      msat_term f = msat_from_smtlib2(e, text.c_str());
      ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(e);
      for (const Written &w : every_writer(e, f)) {
        SCOPED_TRACE(w.writer);
        if (w.writer == std::string("msat_to_smtlib1")) {
          EXPECT_TRUE(w.refused) << w.text;
          EXPECT_TRUE(contains(w.error, "cannot be written")) << w.error;
          continue;
        }
        ASSERT_FALSE(w.refused) << w.error;
        EXPECT_EQ(w.back.repr, f.repr) << w.text << "\n" << error_of(e);
        EXPECT_FALSE(contains(w.text, "quiltbind.")) << w.text;
      }
      msat_destroy_env(e);
    }
  }
}

// What a writer cannot declare it refuses: a datatype met only as another sort's parameter
// (Z3 does not hand parameters out), a name for both a family of sorts and a plain sort, and a
// datatype with parameters (printed without them it would read as another datatype, which Z3
// would put in the place of this one).
TEST_F(TextTable, SortsWithParametersThatCannotBeDeclaredAreRefused) {
  msat_term pair = msat_from_smtlib2(env,
                                     "(declare-datatypes ((Pair 2)) ((par (X Y) ((mk (fst X) "
                                     "(snd Y))))))(declare-fun p () (Pair Int Bool))"
                                     "(assert (and (snd p) (> (fst p) 0)))");
  ASSERT_FALSE(MSAT_ERROR_TERM(pair)) << error_of(env);
  msat_term f = msat_from_smtlib2(env,
                                  "(declare-datatypes ((P 0)) (((red) (green))))(declare-sort F 1)"
                                  "(declare-fun c () (F P))(declare-fun q ((F P)) Bool)"
                                  "(assert (q c))");
  ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
  msat_term g = msat_from_smtlib2(env,
                                  "(declare-sort G 1)(declare-fun d () (G Int))"
                                  "(declare-fun r ((G Int)) Bool)(assert (r d))");
  ASSERT_FALSE(MSAT_ERROR_TERM(g)) << error_of(env);
  // The plain sort of the same name is another sort.
  msat_type plain = msat_get_simple_type(env, "G");
  ASSERT_FALSE(MSAT_ERROR_TYPE(plain)) << error_of(env);
  EXPECT_NE(plain.repr, msat_decl_get_return_type(msat_find_decl(env, "d")).repr);
  msat_term e = msat_make_constant(env, msat_declare_function(env, "e", plain));
  msat_term h = msat_make_and(env, g, msat_make_equal(env, e, e));
  ASSERT_FALSE(MSAT_ERROR_TERM(h)) << error_of(env);
  for (msat_term t : {pair, f, h}) {
    std::string repr = take(msat_term_repr(t));  // for people: never refused
    EXPECT_NE(repr, "<null>");
    for (const Written &w : every_writer(env, t)) {
      SCOPED_TRACE(w.writer);
      if (w.writer == std::string("msat_to_smtlib2_term")) {
        // No sort in it; the fields of a datatype with parameters are not known to later text.
        ASSERT_FALSE(w.refused) << w.error;
        if (t.repr != pair.repr) {
          EXPECT_EQ(w.back.repr, t.repr) << w.text;
        }
        continue;
      }
      EXPECT_TRUE(w.refused) << w.text;
      EXPECT_TRUE(contains(w.error, "cannot be written")) << w.error;
    }
  }
}

// A sort of the user's that has the name a theory sort is written with makes that theory
// sort unwritable: every writer refuses a formula over both rather than mix them up.
TEST_F(TextTable, TheorySortShadowedByADeclaredSort) {
  ASSERT_FALSE(MSAT_ERROR_TYPE(msat_get_simple_type(env, "RoundingMode")));
  msat_term r =
      msat_make_constant(env, msat_declare_function(env, "r", msat_get_fp_roundingmode_type(env)));
  msat_term f = msat_make_equal(env, r, msat_make_fp_roundingmode_zero(env));
  ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
  for (const Written &w : every_writer(env, f)) {
    SCOPED_TRACE(w.writer);
    if (w.writer == std::string("msat_to_smtlib2_term")) {
      EXPECT_EQ(w.back.repr, f.repr) << w.text;  // no sort in it
    } else {
      EXPECT_TRUE(w.refused) << w.text;
    }
  }
  EXPECT_TRUE(contains(error_of(env), "RoundingMode")) << error_of(env);
}

// Z3 reads a division of one argument but refuses to make one: the writers still print it.
TEST_F(TextTable, AnOperatorWithFewerArgumentsThanZ3MakesIsWritten) {
  msat_declare_function(env, "r", msat_get_rational_type(env));
  msat_term f = msat_from_string(env, "(< r (/ r))");
  ASSERT_FALSE(MSAT_ERROR_TERM(f)) << error_of(env);
  char *repr = msat_term_repr(f);
  ASSERT_NE(repr, nullptr) << error_of(env);
  msat_free(repr);
  for (const Written &w : every_writer(env, f)) {
    SCOPED_TRACE(w.writer);
    EXPECT_FALSE(w.refused) << w.error;
    EXPECT_EQ(w.back.repr, f.repr) << w.text;
  }
}

// ---------------------------------------------------------------------------------------
// Faults. Each reader gets the same fault in a text of its own language, '@' marking the
// place that every reader must name (the marker itself is removed).

struct ReaderText {
  const char *smtlib2;     // msat_from_smtlib2
  const char *term;        // msat_from_string (null: the fault has no single-term form)
  const char *named_list;  // msat_named_list_from_smtlib2
  const char *smtlib1;     // msat_from_smtlib1 (null: the fault has no SMT-LIB 1 form)
};

struct FaultCase {
  const char *fault;  // what the message says
  ReaderText texts;
};

const FaultCase faults[] = {
    {"unexpected ')'",
     {"(declare-fun x () Int)\n(assert (> x 1))@)", "\n(> x 1)@)",
      "(declare-fun x () Int)\n(assert (! (> x 1) :named a))@)",
      "(benchmark b :extrafuns ((x Int))\n:formula (> x 1))@)"}},
    {"never closed",
     {"(declare-fun x () Int)\n@(assert (> x 1)", "\n@(and (> x 1)",
      "(declare-fun x () Int)\n@(assert (! (> x 1) :named a)",
      "(benchmark b :extrafuns ((x Int)) :formula\n@(and (> x 1)"}},
    {"unterminated quoted symbol",
     {"(declare-fun x () Int)\n(assert (> x @|y 1))", "\n(> x @|y 1)",
      "(declare-fun x () Int)\n(assert (! (> x @|y 1) :named a))",
      "(benchmark b :extrafuns ((x Int))\n:formula (> x @|y 1))"}},
    {"unterminated string",
     {"(declare-fun x () Int)\n(set-info :notes @\"open)", "\n(> x @\"open)",
      "(declare-fun x () Int)\n(set-info :notes @\"open)",
      "(benchmark b :extrafuns ((x Int))\n:notes @\"open :formula true)"}},
    {"w",  // an unknown symbol
     {"(declare-fun x () Int)\n(assert (> x @w))", "\n(> x @w)",
      "(declare-fun x () Int)\n(assert (! (> x @w) :named a))",
      "(benchmark b :extrafuns ((x Int))\n:formula (> x @w))"}},
    {"unknown command frobnicate",
     {"(declare-fun x () Int)\n@(frobnicate 1)", nullptr, "(declare-fun x () Int)\n@(frobnicate 1)",
      nullptr}},
    {"more than one term", {nullptr, "\n(> x 1) @(< x 2)", nullptr, nullptr}},
    {"a command was expected", {"(assert true)\n @x", nullptr, "(assert true)\n @x", nullptr}},
    // Faults that Z3 finds, which it names by the end of the application.
    {"Sort mismatch",
     {"(declare-fun x () Int)\n(assert (and @(> x true) true))", "\n(and @(> x true) true)",
      "(declare-fun x () Int)\n(assert (! (and @(> x true) true) :named a))",
      "(benchmark b :extrafuns ((x Int))\n:formula (and @(> x true) true))"}},
    {"incompatible",
     {"(declare-fun x () Int)\n(assert (not @(=\n x\n true)))", "\n(not @(=\n x\n true))",
      "(declare-fun x () Int)\n(assert (! (not @(=\n x\n true)) :named a))",
      "(benchmark b :extrafuns ((x Int))\n:formula (not @(=\n x\n true)))"}},
    {"unknown",  // an unknown function
     {"(declare-fun x () Int)\n(assert (> x @(f x)))", "\n(> x @(f x))",
      "(declare-fun x () Int)\n(assert (! (> x @(f x)) :named a))",
      "(benchmark b :extrafuns ((x Int))\n:formula (> x @(f x)))"}},
    {"do not match",
     {"(declare-fun a () (Array Int Int))\n(assert (= 1 @(select a\n true)))", nullptr,
      "(declare-fun a () (Array Int Int))\n(assert (! (= 1 @(select a\n true)) :named n))",
      "(benchmark b :extrafuns ((a Array))\n:formula (= 1 @(select a\n true)))"}},
    {"Foo",  // an unknown sort
     {"(declare-fun y ()\n @Foo)", nullptr, "(declare-fun y ()\n @Foo)",
      "(benchmark b :extrafuns ((y\n @Foo)) :formula true)"}},
    {"not Boolean",
     {"(declare-fun x () Int)\n@(assert (+ x 1))", nullptr,
      "(declare-fun x () Int)\n@(assert (+ x 1))",
      "(benchmark b :extrafuns ((x Int))\n:formula @(+ x 1))"}},
    // Results wider than the constructors make, of terms within the limit; through a let, a
    // definition, and a datatype's field (which only Z3's reading tells).
    {"width 131072 is out of range (1 to 65536)",
     {"(declare-fun w () (_ BitVec 65536))\n(assert (= @(concat w w) (concat w w)))",
      "\n(= @(concat (_ bv0 65536) (_ bv1 65536)) (concat (_ bv1 65536) (_ bv0 65536)))",
      "(declare-fun w () (_ BitVec 65536))\n(assert (! (= @(concat w w) (concat w w)) :named a))",
      "(benchmark b :extrafuns ((w BitVec[65536]))\n:formula (= @(concat w w) (concat w w)))"}},
    {"width 80000 is out of range (1 to 65536)",
     {"(declare-fun w () (_ BitVec 40000))\n(assert (= @((_ repeat 2) w) ((_ repeat 2) w)))",
      "\n(= @((_ repeat 2) (_ bv0 40000)) ((_ repeat 2) (_ bv1 40000)))",
      "(declare-fun w () (_ BitVec 40000))\n(assert (! (= @((_ repeat 2) w) w) :named a))",
      "(benchmark b :extrafuns ((w BitVec[40000]))\n:formula (= @(repeat[2] w) (repeat[2] w)))"}},
    {"width 65537 is out of range (1 to 65536)",
     {"(declare-fun w () (_ BitVec 65536))\n(assert (let ((v w)) (= @(concat v #b1) v)))",
      "\n(let ((v (_ bv0 65536))) (= @((_ zero_extend 1) v) v))",
      "(define-fun f ((x (_ BitVec 65536))) Bool\n (= @((_ sign_extend 1) x) x))", nullptr}},
    {"width 80000 is out of range (1 to 65536)",
     {"(declare-datatypes ((D 0)) (((mk (v (_ BitVec 40000))))))(declare-fun d () D)\n"
      "(assert (= @(concat (v d) (v d)) (concat (v d) (v d))))",
      nullptr, nullptr, nullptr}},
    // On the first line, whose columns Z3 counts differently.
    {"w",
     {"(assert (> 1 @w))", nullptr, "(assert (! (> 1 @w) :named a))",
      "(benchmark b :formula (> 1 @w))"}},
    {"Sort mismatch",
     {"(assert (and @(> 1 true) true))", nullptr, "(assert (! (and @(> 1 true) true) :named a))",
      "(benchmark b :formula (and @(> 1 true) true))"}},
    // After a sort of a name Z3 keeps, whose spelling Z3 reads is longer.
    {"incompatible",
     {"(declare-sort bv 0)(declare-fun c () bv)\n(assert @(= c 1))", nullptr,
      "(declare-sort bv 0)(declare-fun c () bv)\n(assert (! @(= c 1) :named a))",
      "(benchmark b :extrasorts (bv) :extrafuns ((c bv))\n:formula @(= c 1))"}},
};

struct Marked {
  std::string text;
  std::string place;  // "line L, column C" of the marker
};

Marked unmark(const char *t) {
  std::string s = t;
  std::size_t at = s.find('@');
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (s[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  s.erase(at, 1);
  return {s, "line " + std::to_string(line) + ", column " + std::to_string(column)};
}

TEST_F(TextTable, FaultsNamedAtTheSamePlaceByEveryReader) {
  ASSERT_FALSE(MSAT_ERROR_DECL(msat_declare_function(env, "x", msat_get_integer_type(env))));
  struct Reader {
    const char *name;
    const char *ReaderText::*text;
    bool (*fails)(msat_env, const std::string &);
  };
  const Reader readers[] = {
      {"msat_from_smtlib2", &ReaderText::smtlib2,
       [](msat_env e, const std::string &t) {
         return MSAT_ERROR_TERM(msat_from_smtlib2(e, t.c_str()));
       }},
      {"msat_from_string", &ReaderText::term,
       [](msat_env e, const std::string &t) {
         return MSAT_ERROR_TERM(msat_from_string(e, t.c_str()));
       }},
      {"msat_named_list_from_smtlib2", &ReaderText::named_list,
       [](msat_env e, const std::string &t) {
         size_t n = 0;
         char **names = nullptr;
         msat_term *terms = nullptr;
         return msat_named_list_from_smtlib2(e, t.c_str(), &n, &names, &terms) != 0;
       }},
      {"msat_from_smtlib1", &ReaderText::smtlib1,
       [](msat_env e, const std::string &t) {
         return MSAT_ERROR_TERM(msat_from_smtlib1(e, t.c_str()));
       }},
  };
  // Whatever the text, the engine writes nothing.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (const FaultCase &fc : faults) {
    for (const Reader &r : readers) {
      const char *t = fc.texts.*(r.text);
      if (t == nullptr) continue;
      Marked m = unmark(t);
      SCOPED_TRACE(std::string(r.name) + ": " + m.text);
      EXPECT_TRUE(r.fails(env, m.text));
      std::string err = error_of(env);
      EXPECT_TRUE(contains(err, r.name)) << err;
      EXPECT_TRUE(contains(err, fc.fault)) << err;
      EXPECT_TRUE(contains(err, " at " + m.place)) << err;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
