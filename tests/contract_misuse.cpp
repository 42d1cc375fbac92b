// Misuse of handles, for every export of the table and every handle it takes: a destroyed
// object, a live object of each other kind and an object of an unrelated environment must
// end in MathSAT's failure value (raised as an exception where the shape raises one), never
// in a crash. Each case runs in a child process of its own, so that a crash fails that case
// alone and names it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "contract_support.h"

namespace qbt {
namespace {

// The objects of one kind that a case may pass.
struct Objects {
  std::map<Kind, jlong> live, destroyed, foreign;
};

msat_env new_env(msat_config *keep, std::initializer_list<const char *> on) {
  msat_config cfg = msat_create_config();
  for (const char *option : on) msat_set_option(cfg, option, "true");
  msat_env env = msat_create_env(cfg);
  if (keep != nullptr)
    *keep = cfg;
  else
    msat_destroy_config(cfg);
  return env;
}

msat_term int_constant(msat_env env, const char *name) {
  return msat_make_constant(env, msat_declare_function(env, name, msat_get_integer_type(env)));
}

// Made once through MathSAT's C API: a satisfiable environment with a model, an
// unsatisfiable one with a proof, an unrelated one, and objects that were destroyed.
const Objects &objects() {
  static const Objects made = [] {
    Objects o;
    msat_config cfg{};
    msat_env env = new_env(&cfg, {"model_generation"});
    msat_type int_type = msat_get_integer_type(env);
    msat_type two_ints[2] = {int_type, int_type};
    msat_decl f2 =
        msat_declare_function(env, "f2", msat_get_function_type(env, two_ints, 2, int_type));
    msat_term x = int_constant(env, "x");
    msat_assert_formula(env, msat_make_leq(env, x, int_constant(env, "y")));
    msat_solve(env);
    msat_model model = msat_get_model(env);
    msat_model_iterator iter = msat_model_create_iterator(model);

    msat_env unsat = new_env(nullptr, {"proof_generation"});
    msat_assert_formula(unsat, msat_make_false(unsat));
    msat_solve(unsat);
    msat_proof_manager pmgr = msat_get_proof_manager(unsat);
    msat_proof proof = msat_get_proof(pmgr);

    o.live = {{Kind::cfg, bits(cfg)},   {Kind::env, bits(env)},   {Kind::type, bits(int_type)},
              {Kind::decl, bits(f2)},   {Kind::term, bits(x)},    {Kind::model, bits(model)},
              {Kind::iter, bits(iter)}, {Kind::pmgr, bits(pmgr)}, {Kind::proof, bits(proof)}};

    msat_env other = new_env(nullptr, {});
    o.foreign = {{Kind::type, bits(msat_get_bv_type(other, 8))},
                 {Kind::decl, bits(msat_declare_function(other, "g", msat_get_bool_type(other)))},
                 {Kind::term, bits(int_constant(other, "z"))}};

    msat_config gone_cfg = msat_create_config();
    msat_destroy_config(gone_cfg);
    msat_env gone = new_env(nullptr, {"model_generation"});
    msat_term gone_term = int_constant(gone, "w");
    jlong gone_type = bits(msat_get_bv_type(gone, 4));
    jlong gone_decl = bits(msat_term_get_decl(gone_term));
    msat_model gone_model = msat_get_model(env);
    msat_model_iterator gone_iter = msat_model_create_iterator(model);
    msat_proof_manager gone_pmgr = msat_get_proof_manager(unsat);
    msat_proof gone_proof = msat_get_proof(gone_pmgr);
    msat_destroy_model_iterator(gone_iter);
    msat_destroy_model(gone_model);
    msat_destroy_proof_manager(gone_pmgr);
    msat_destroy_env(gone);
    o.destroyed = {{Kind::cfg, bits(gone_cfg)},    {Kind::env, bits(gone)},
                   {Kind::type, gone_type},        {Kind::decl, gone_decl},
                   {Kind::term, bits(gone_term)},  {Kind::model, bits(gone_model)},
                   {Kind::iter, bits(gone_iter)},  {Kind::pmgr, bits(gone_pmgr)},
                   {Kind::proof, bits(gone_proof)}};
    return o;
  }();
  return made;
}

const char *kind_label(Kind k) {
  switch (k) {
    case Kind::cfg:
      return "configuration";
    case Kind::env:
      return "environment";
    case Kind::type:
      return "type";
    case Kind::decl:
      return "declaration";
    case Kind::term:
      return "term";
    case Kind::model:
      return "model";
    case Kind::iter:
      return "model iterator";
    case Kind::pmgr:
      return "proof manager";
    case Kind::proof:
      return "proof";
    default:
      return "other";
  }
}

// What a child saw of one call.
struct Outcome {
  int finished = 0;  // the call returned
  int thrown = 0;    // exceptions raised
  char message[400] = {};
  jlong j = 0;
  jint i = 0;
  int null_object = 1;
};

// The texts with which the engine refuses a handle, and the bridge's for a failed call that
// has no environment to explain it.
bool names_the_misuse(const std::string &m) {
  for (const char *phrase : {"was destroyed", "was passed where", "unrelated environment",
                             "invalid handle", "MathSAT returned null"})
    if (m.find(phrase) != std::string::npos) return true;
  return false;
}

// MathSAT's failure value of a call answering an int: -1, except a status (1) and
// msat_model_iterator_has_next, which has none but "no next".
jint failure_status(const Export &e) {
  if (e.java_name == "msat_set_option" || e.java_name == "msat_model_iterator_next") return 1;
  if (e.java_name == "msat_model_iterator_has_next") return 0;
  return -1;
}

class HandleMisuse : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    msat_probe::enable(false);
    o = &objects();
  }

  // Arguments that pass every check, all of the one satisfiable environment.
  std::vector<jvalue> args_for(const Export &e) {
    std::vector<jvalue> out = valid_args(e);
    const jlong x = o->live.at(Kind::term), type = o->live.at(Kind::type);
    for (std::size_t p = 0; p < e.kinds.size(); ++p) {
      Kind k = e.kinds[p];
      if (o->live.count(k)) out[p].j = o->live.at(k);
      if (k == Kind::terms) out[p].l = vm.longs({x, x});
      if (k == Kind::types) out[p].l = vm.longs({type, type});
    }
    return out;
  }

  Outcome run_in_child(const Export &e, const std::vector<jvalue> &args) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      Outcome out;
      Result r;
      if (call(e, args, &r)) {
        out.finished = 1;
        out.thrown = static_cast<int>(vm.thrown().size());
        if (!vm.thrown().empty())
          std::strncpy(out.message, vm.thrown().front().message.c_str(), sizeof out.message - 1);
        out.j = r.j;
        out.i = r.i;
        out.null_object = r.l == nullptr;
      }
      ssize_t written = write(fd[1], &out, sizeof out);
      _exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 3);
    }
    close(fd[1]);
    Outcome out;
    ssize_t got = read(fd[0], &out, sizeof out);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof out) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      out.finished = -1;  // the child died
    return out;
  }

  const Objects *o = nullptr;
};

// Every case forks a process of its own: the exports are dealt round the shards, which run
// side by side.
constexpr std::size_t kMisuseShards = 8;

class HandleMisuseShard : public HandleMisuse, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(HandleMisuseShard, EveryHandleParameterRefusesWhatItCannotTake) {
  const std::vector<Export> &table = exports();
  for (std::size_t index = GetParam(); index < table.size(); index += kMisuseShards) {
    const Export &e = table[index];
    for (std::size_t p = 0; p < e.kinds.size(); ++p) {
      const Kind want = e.kinds[p];
      // msat_last_error_message answers why its handle is refused (an engine test reads it).
      if (!o->live.count(want) || e.is<qb::shape::error_text>()) continue;
      std::vector<std::pair<std::string, jlong>> misuse;
      misuse.emplace_back(std::string("a destroyed ") + kind_label(want), o->destroyed.at(want));
      for (const auto &[k, h] : o->live)
        if (k != want) misuse.emplace_back(std::string("a live ") + kind_label(k), h);
      // Only a call that also names an environment can tell that a handle is not of it.
      const bool has_env = std::count(e.kinds.begin(), e.kinds.end(), Kind::env) > 0;
      if (has_env && o->foreign.count(want))
        misuse.emplace_back(std::string("a ") + kind_label(want) + " of an unrelated environment",
                            o->foreign.at(want));
      for (const auto &[label, h] : misuse) {
        std::vector<jvalue> args = args_for(e);
        args[p].j = h;
        const std::string where = e.java_name + ", parameter " + std::to_string(p + 1) + " (" +
                                  e.kind_names[p] + ") given " + label;
        Outcome out = run_in_child(e, args);
        ASSERT_NE(out.finished, -1) << where << ": the process died";
        ASSERT_EQ(out.finished, 1) << where;
        if (out.thrown > 0) {
          // The bridge's own checks (an arity, a type kind) ask MathSAT first and raise their
          // fixed texts when it fails.
          if (e.checks.empty() && !e.shape_facts.minus_one_for_wrong_kind &&
              !e.is<qb::shape::enum_constants_query>()) {
            EXPECT_TRUE(names_the_misuse(out.message)) << where << ": \"" << out.message << "\"";
          }
          continue;
        }
        switch (e.result) {
          case 'J':
            EXPECT_EQ(out.j, e.is<qb::shape::count64>() ? -1 : 0) << where;
            break;
          case 'L':
            EXPECT_TRUE(out.null_object) << where;
            break;
          case 'I':
            EXPECT_EQ(out.i, failure_status(e)) << where;
            break;
          default:
            break;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, HandleMisuseShard,
                         ::testing::Range(std::size_t{0}, kMisuseShards));

}  // namespace
}  // namespace qbt
