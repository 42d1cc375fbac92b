// Proofs of unsatisfiability: walked from the root as a DAG of rule and term nodes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mathsat.h"

namespace {

// Replaces a missing message with a marker, because building a std::string from a null pointer is
// undefined.
std::string error_of(msat_env e) {
  const char *m = msat_last_error_message(e);
  return m ? m : "<null>";
}

class ProofsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg = msat_create_config();
    // The option must be set before msat_create_env, which takes its settings from the
    // configuration.
    ASSERT_EQ(msat_set_option(cfg, "proof_generation", "true"), 0);
    env = msat_create_env(cfg);
    ASSERT_FALSE(MSAT_ERROR_ENV(env));
  }
  void TearDown() override {
    // A test may destroy the environment itself and leave a null handle. This also runs when SetUp
    // stopped before creating one.
    if (!MSAT_ERROR_ENV(env)) msat_destroy_env(env);
    msat_destroy_config(cfg);
  }
  // Parses one formula over a fixed set of symbols, repeating the declarations on each call. The
  // body "(< x y)" becomes a script ending in "(assert (< x y))". The result is just the term;
  // callers pass it to msat_assert_formula themselves. EXPECT is used because ASSERT macros cannot
  // appear in a function that returns a value.
  msat_term formula(const std::string &body) {
    std::string script =
        "(declare-fun x () Int)(declare-fun y () Int)(declare-fun z () Int)"
        "(declare-fun f (Int) Int)(declare-fun p () Bool)(assert " +
        body + ")";
    msat_term t = msat_from_smtlib2(env, script.c_str());
    EXPECT_FALSE(MSAT_ERROR_TERM(t)) << error_of(env);
    return t;
  }
  // The contradiction needs both arithmetic and case reasoning: x < y and y < z give x < z, so z <
  // x is false and the third formula forces p. Then p demands both x = z and its negation. The
  // formula about f is not needed for this.
  std::vector<msat_term> assert_unsat_problem() {
    std::vector<msat_term> fs = {formula("(< x y)"),
                                 formula("(< y z)"),
                                 formula("(or p (< z x))"),
                                 formula("(=> p (= (f x) (f z)))"),
                                 formula("(=> p (not (= x z)))"),
                                 formula("(=> p (= x z))")};
    for (msat_term f : fs) EXPECT_EQ(msat_assert_formula(env, f), 0);
    EXPECT_EQ(msat_solve(env), MSAT_UNSAT);
    return fs;
  }
  msat_config cfg{};
  msat_env env{};
};

// What one traversal found. Nodes are counted once however many parents share them, and ids is
// keyed by node address, so two walks can be compared for identity.
struct Walk {
  std::size_t rule_nodes = 0, term_nodes = 0;
  std::map<void *, std::size_t> ids;       // node -> id
  std::set<std::string> leaf_conclusions;  // of rule nodes without premises
  std::set<std::string> rules;
};

// Copies the library's text before freeing it, since the caller owns that buffer.
std::string repr(msat_term t) {
  char *s = msat_term_repr(t);
  std::string out = s ? s : "<null>";
  msat_free(s);
  return out;
}

// Visits every node once, checking what each kind of node answers.
Walk walk(msat_proof root) {
  Walk w;
  // An explicit stack replaces recursion, so a deep proof does not use up the call stack.
  std::vector<msat_proof> todo{root};
  while (!todo.empty()) {
    msat_proof p = todo.back();
    todo.pop_back();
    EXPECT_FALSE(MSAT_ERROR_PROOF(p));
    // EXPECT records a failure but carries on, so a bad node has to be skipped by hand.
    if (MSAT_ERROR_PROOF(p)) continue;
    std::size_t id = msat_proof_id(p);
    // Emplace inserts only when the address is new. A node met again through another parent has
    // its id checked and is not expanded a second time, which keeps shared subproofs from being
    // walked repeatedly.
    auto [it, fresh] = w.ids.emplace(p.repr, id);
    if (!fresh) {
      EXPECT_EQ(it->second, id) << "the id of a node changed";
      continue;
    }
    const char *name = msat_proof_get_name(p);
    EXPECT_NE(name, nullptr);
    std::size_t arity = msat_proof_get_arity(p);
    // Valid child indices end at arity - 1, so the index equal to arity must give an error handle.
    EXPECT_TRUE(MSAT_ERROR_PROOF(msat_proof_get_child(p, arity)));
    if (msat_proof_is_term(p) == 1) {
      ++w.term_nodes;
      EXPECT_EQ(arity, 0u);
      EXPECT_FALSE(MSAT_ERROR_TERM(msat_proof_get_term(p)));
      continue;
    }
    EXPECT_EQ(msat_proof_is_term(p), 0);
    EXPECT_TRUE(MSAT_ERROR_TERM(msat_proof_get_term(p)));
    ++w.rule_nodes;
    if (name) w.rules.insert(name);
    // The last child is the conclusion; the others are premises.
    EXPECT_GE(arity, 1u);
    // Without this, arity - 1 would wrap around to the largest size_t.
    if (arity == 0) continue;
    msat_proof conclusion = msat_proof_get_child(p, arity - 1);
    EXPECT_EQ(msat_proof_is_term(conclusion), 1);
    // With arity 1 the single child is the conclusion and there are no premises. With arity 3,
    // children 0 and 1 are premises and child 2 is the conclusion.
    if (arity == 1 && msat_proof_is_term(conclusion) == 1)
      w.leaf_conclusions.insert(repr(msat_proof_get_term(conclusion)));
    // The conclusion is pushed along with the premises, which is how term nodes get visited and
    // counted.
    for (std::size_t i = 0; i < arity; ++i) {
      msat_proof child = msat_proof_get_child(p, i);
      EXPECT_EQ(child.repr, msat_proof_get_child(p, i).repr) << "children are stable";
      todo.push_back(child);
    }
  }
  return w;
}

TEST_F(ProofsTest, ProofOfUnsatProblemWalksFromRootToFalse) {
  std::vector<msat_term> asserted = assert_unsat_problem();
  msat_proof_manager m = msat_get_proof_manager(env);
  ASSERT_FALSE(MSAT_ERROR_PROOF_MANAGER(m)) << error_of(env);
  msat_proof root = msat_get_proof(m);
  ASSERT_FALSE(MSAT_ERROR_PROOF(root));
  EXPECT_EQ(root.repr, msat_get_proof(m).repr);
  ASSERT_EQ(msat_proof_is_term(root), 0);
  std::size_t arity = msat_proof_get_arity(root);
  ASSERT_GE(arity, 1u);
  msat_proof concl = msat_proof_get_child(root, arity - 1);
  EXPECT_EQ(msat_term_is_false(env, msat_proof_get_term(concl)), 1) << "the root proves false";

  Walk w = walk(root);
  EXPECT_GT(w.rule_nodes, 1u);
  EXPECT_GT(w.term_nodes, 1u);
  std::set<std::size_t> distinct;
  for (const auto &[node, id] : w.ids) distinct.insert(id);
  // The map has one entry per node, so equal sizes mean that no id was used twice.
  EXPECT_EQ(distinct.size(), w.ids.size()) << "two nodes share an id";
  EXPECT_TRUE(w.rules.count("asserted")) << "no step uses an assertion";

  // Every premise-free step concludes an asserted formula or a fact of a theory.
  std::set<std::string> asserted_text;
  // Formulas are compared by their printed text, the form in which walk stored the leaf
  // conclusions.
  for (msat_term t : asserted) asserted_text.insert(repr(t));
  bool some_asserted = false;
  for (const std::string &c : w.leaf_conclusions) some_asserted |= asserted_text.count(c) > 0;
  EXPECT_TRUE(some_asserted);

  msat_destroy_proof_manager(m);
}

// The manager keeps its proof through later checks and even past its environment.
TEST_F(ProofsTest, ManagerOutlivesLaterChecksAndEnvironment) {
  assert_unsat_problem();
  msat_proof_manager m = msat_get_proof_manager(env);
  ASSERT_FALSE(MSAT_ERROR_PROOF_MANAGER(m)) << error_of(env);
  // Snapshot for the later comparisons. Equal maps mean the same nodes at the same addresses with
  // the same ids.
  Walk before = walk(msat_get_proof(m));

  // Removes the contradictory formulas; otherwise the next solve could not answer MSAT_SAT.
  ASSERT_EQ(msat_reset_env(env), 0);
  ASSERT_EQ(msat_assert_formula(env, formula("(> x 0)")), 0);
  ASSERT_EQ(msat_solve(env), MSAT_SAT);
  Walk after_check = walk(msat_get_proof(m));
  EXPECT_EQ(after_check.ids, before.ids);

  msat_destroy_env(env);
  // A null handle tells TearDown that the environment is already gone, which prevents a second
  // destroy.
  env = msat_env{nullptr};
  Walk after_env = walk(msat_get_proof(m));
  EXPECT_EQ(after_env.ids, before.ids);
  msat_destroy_proof_manager(m);
}

// Covers both ways of lacking a refutation: no check has run yet, and the last check was
// satisfiable.
TEST_F(ProofsTest, NoProofWithoutUnsatCheck) {
  EXPECT_TRUE(MSAT_ERROR_PROOF_MANAGER(msat_get_proof_manager(env)));
  EXPECT_NE(error_of(env).find("not unsatisfiable"), std::string::npos) << error_of(env);
  ASSERT_EQ(msat_assert_formula(env, formula("(> x 0)")), 0);
  ASSERT_EQ(msat_solve(env), MSAT_SAT);
  EXPECT_TRUE(MSAT_ERROR_PROOF_MANAGER(msat_get_proof_manager(env)));
  EXPECT_NE(error_of(env).find("not unsatisfiable"), std::string::npos) << error_of(env);
}

// Uses no fixture, because ProofsTest turns proof generation on. The problem is made unsatisfiable
// so that the disabled option is the reason for the refusal, not a missing refutation.
TEST(ProofsDisabled, ManagerIsRefusedAndNullsAreHarmless) {
  msat_config cfg = msat_create_config();
  msat_env env = msat_create_env(cfg);
  ASSERT_EQ(msat_assert_formula(env, msat_make_false(env)), 0);
  ASSERT_EQ(msat_solve(env), MSAT_UNSAT);
  EXPECT_TRUE(MSAT_ERROR_PROOF_MANAGER(msat_get_proof_manager(env)));
  const char *m = msat_last_error_message(env);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(std::string(m).find("proof generation is not enabled"), std::string::npos) << m;

  // Null handles give each function's failure value: an error handle, a null name or -1.
  // Destroying a null manager must simply return.
  msat_proof none{nullptr};
  EXPECT_TRUE(MSAT_ERROR_PROOF(msat_get_proof(msat_proof_manager{nullptr})));
  EXPECT_EQ(msat_proof_get_name(none), nullptr);
  EXPECT_EQ(msat_proof_is_term(none), -1);
  EXPECT_TRUE(MSAT_ERROR_PROOF(msat_proof_get_child(none, 0)));
  EXPECT_TRUE(MSAT_ERROR_TERM(msat_proof_get_term(none)));
  msat_destroy_proof_manager(msat_proof_manager{nullptr});
  msat_destroy_env(env);
  msat_destroy_config(cfg);
}

}  // namespace
