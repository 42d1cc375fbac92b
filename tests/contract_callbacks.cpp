// The exports that call back into Java or build Java objects: all-SAT, the termination test,
// the model iterator's out-arrays and the named term lists.
#include <set>

#include "contract_support.h"

namespace qbt {
namespace {

// Base 16 accepts the leading 0x of the probe's logged arguments, which lets a test turn a logged
// pointer back into an address.
std::uintptr_t parse_hex(const std::string &s) { return std::stoull(s, nullptr, 16); }

// Every text and array MathSAT handed out was released exactly once.
void expect_all_freed(const Probe &p, const std::string &ctx) {
  // Multisets ignore the order of releases but keep their number: allocations {A, B} against frees
  // {A, A, B} fail, and an address handed out twice must come back twice.
  std::multiset<std::string> allocs, frees;
  for (const auto &a : p.allocs()) allocs.insert(a);
  // Freeing null releases nothing, so those entries are left out of the comparison.
  for (const auto &f : p.frees())
    if (f != "0x0") frees.insert(f);
  EXPECT_EQ(allocs, frees) << ctx << ": MathSAT memory not released exactly once\n" << p.text();
}

// ---- all-SAT ----

class AllSat : public ContractTest {
 protected:
  // A fresh environment asserting (or a b), with a and b the important terms.
  bool make_problem() {
    // The fixture's own MathSAT calls are kept out of the probe's log, so that the log holds what
    // the export under test did.
    msat_probe::enable(false);
    env = msat_create_env(w->cfg);
    a = msat_make_constant(env, msat_declare_function(env, "qbt_a", msat_get_bool_type(env)));
    b = msat_make_constant(env, msat_declare_function(env, "qbt_b", msat_get_bool_type(env)));
    int status = msat_assert_formula(env, msat_make_or(env, a, b));
    msat_probe::enable(true);
    return status == 0;
  }
  void TearDown() override {
    // env stays null in the tests that never run make_problem and use the shared environment
    // instead; there is nothing to destroy then.
    if (env.repr != nullptr) msat_destroy_env(env);
    ContractTest::TearDown();
  }
  std::vector<jvalue> args(jobject callback) {
    return {jvalue{.j = bits(env)}, jvalue{.l = vm.longs({bits(a), bits(b)})}, jvalue{.i = 2},
            jvalue{.l = callback}};
  }
  const Export &e = export_named("msat_all_sat");
  msat_env env{};
  msat_term a{}, b{};
};

// Of the four assignments to a and b the clause rules out only the one with both false, hence
// three models. The callback records what it sees during the search, and the checks run after the
// export has returned.
TEST_F(AllSat, EveryModelReachesTheCallbackInAFreshArrayDeletedBeforeReturning) {
  ASSERT_TRUE(make_problem());
  std::vector<std::vector<jlong>> models;
  std::vector<sj::Obj *> arrays;
  std::vector<int> locals;
  jobject cb = vm.allsat_callback([&](sj::VM &v, const std::vector<jlong> &m) {
    models.push_back(m);
    arrays.push_back(v.last_model_array());
    locals.push_back(v.live_locals());
  });
  Result r;
  if (!call(e, args(cb), &r)) return;
  expect_no_exception("msat_all_sat");
  EXPECT_EQ(r.i, 3) << trace();
  ASSERT_EQ(models.size(), 3u) << trace();
  for (const auto &m : models) EXPECT_EQ(m.size(), 2u);
  // A set drops duplicates, so equal sizes mean that each model came in an array object of its
  // own.
  EXPECT_EQ(std::set<sj::Obj *>(arrays.begin(), arrays.end()).size(), arrays.size())
      << "an array was handed to Java twice";
  // Checked after the return: no local reference to a model array may be left in the caller's
  // frame.
  for (sj::Obj *o : arrays)
    EXPECT_FALSE(vm.has_live_local(o)) << "a model array was kept\n" << trace();
  // The counts were taken inside the callback, one per model. An array kept from each earlier
  // model would show as n, n + 1, n + 2.
  for (int n : locals)
    EXPECT_EQ(n, locals.front()) << "local references grow per model\n" << trace();
  expect_clean("msat_all_sat");
}

TEST_F(AllSat, EmptyModelReachesJavaAsAnEmptyArray) {
  // With no important atoms the one model is empty, and MathSAT may hand it over as a null
  // array: the sanitizer run holds the copy to never reading it.
  ASSERT_TRUE(make_problem());
  std::vector<std::vector<jlong>> models;
  jobject cb =
      vm.allsat_callback([&](sj::VM &, const std::vector<jlong> &m) { models.push_back(m); });
  Result r;
  if (!call(e, {jvalue{.j = bits(env)}, jvalue{.l = vm.longs({})}, jvalue{.i = 0}, jvalue{.l = cb}},
            &r))
    return;
  expect_no_exception("empty model");
  EXPECT_EQ(r.i, 1) << trace();
  // The expected value is a list holding one empty model, which differs from an empty list, where
  // the callback would not have been called at all.
  EXPECT_EQ(models, std::vector<std::vector<jlong>>{{}}) << trace();
  expect_clean("empty model");
}

TEST_F(AllSat, ThrowingCallbackStopsTheSearchAndItsExceptionReachesTheCaller) {
  ASSERT_TRUE(make_problem());
  int calls = 0;
  jobject cb = vm.allsat_callback([&](sj::VM &v, const std::vector<jlong> &) {
    ++calls;
    v.raise("java/lang/RuntimeException", "enough");
  });
  Result r;
  if (!call(e, args(cb), &r)) return;
  // The problem has three models, so a single call shows that the exception ended the search after
  // the first.
  EXPECT_EQ(calls, 1) << trace();
  // One thrown exception, still carrying the callback's class and text, shows that the library put
  // no error of its own on top.
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.pending_class(), "java/lang/RuntimeException");
  EXPECT_EQ(vm.pending_message(), "enough");
  expect_clean("throwing callback");
}

TEST_F(AllSat, FailedModelArrayStopsTheSearch) {
  ASSERT_TRUE(make_problem());
  int calls = 0;
  jobject cb = vm.allsat_callback([&](sj::VM &, const std::vector<jlong> &) { ++calls; });
  vm.fail("NewLongArray", 0, sj::kOOM, "no heap");
  Result r;
  if (!call(e, args(cb), &r)) return;
  EXPECT_EQ(calls, 0);
  // A second NewLongArray in the log would mean that the search moved on to another model with an
  // exception already pending.
  EXPECT_EQ(vm.count("NewLongArray"), 1u) << "the search went on\n" << trace();
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.pending_message(), "no heap");
  expect_clean("failed NewLongArray");
}

TEST_F(AllSat, NullCallbackIsRefusedAfterTheLookups) {
  // Primes a failure with a recognisable text; the empty probe log checked at the end is what
  // proves that the engine was not reached.
  msat_probe::fail_next("msat_all_sat", "must not be called");
  Result r;
  if (!call(e,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.longs({bits(w->b)})}, jvalue{.i = 1},
             jvalue{.l = nullptr}},
            &r))
    return;
  expect_exception(sj::kNPE, "AllSatModelCallback may not be null", "null callback");
  auto names = vm.call_names();
  // Positions are stored as index + 1, so 0 means not found. A missing lookup fails the first
  // check below, and a missing ThrowNew fails the comparison, since no position is below 0.
  std::size_t lookup = 0, raise = 0;
  // The names and the call records are read by the same index, so the argument text can tell this
  // method lookup from other GetMethodID calls.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "GetMethodID" && vm.calls()[i].arg == "callback ([J)V") lookup = i + 1;
    if (names[i] == "ThrowNew" && raise == 0) raise = i + 1;
  }
  EXPECT_NE(lookup, 0u) << "no lookup of callback([J)V\n" << trace();
  EXPECT_LT(lookup, raise) << trace();
  EXPECT_TRUE(probe().all.empty()) << trace();
  expect_clean("null callback");
}

TEST_F(AllSat, FailedLookupLeavesTheVmErrorAndMathSatAlone) {
  for (const char *fn : {"FindClass", "GetMethodID"}) {
    msat_probe::reset();
    msat_probe::fail_next("msat_all_sat", "must not be called");
    vm.clear_failures();
    vm.fail(fn, 1);
    Result r;
    if (!call(e,
              {jvalue{.j = bits(w->env)}, jvalue{.l = vm.longs({bits(w->b)})}, jvalue{.i = 1},
               jvalue{.l = vm.allsat_callback(nullptr)}},
              &r))
      return;
    ASSERT_EQ(vm.thrown().size(), 1u) << fn << "\n" << trace();
    // The recorded origin is the failing JNI function itself, not ThrowNew, so it is the VM's own
    // error that reaches Java.
    EXPECT_EQ(vm.thrown()[0].by, fn) << trace();
    EXPECT_TRUE(vm.pending());
    EXPECT_TRUE(probe().all.empty()) << fn << "\n" << trace();
    expect_clean(fn);
    // The error was left pending on purpose; it must go before the next function is tried.
    vm.clear_pending();
  }
}

// ---- the termination test ----

class Termination : public ContractTest {
 protected:
  const Export &set = export_named("msat_set_termination_callback");
  const Export &release = export_named("msat_free_termination_callback");
};

// Registers a callback against a scripted MathSAT answer, takes the function and data pointers out
// of the probe's log, and calls them directly as the engine would during a search. Freeing the
// record at the end must give the global reference back.
TEST_F(Termination, TrampolineAsksJavaThroughTheCallingThreadsVm) {
  // answer and raise are captured by reference, so each table row changes what the one registered
  // callback does without a new registration.
  jboolean answer = JNI_FALSE;
  bool raise = false;
  int asked = 0;
  jobject cb = vm.termination_callback([&](sj::VM &v) {
    ++asked;
    if (raise) v.raise("java/lang/RuntimeException", "interrupted");
    return answer;
  });
  // Baseline for both ends of the record's life: one more global reference after set, and this
  // number again after release.
  int globals = vm.live_globals();
  msat_probe::answer_next("msat_set_termination_callback", 0);
  Result record;
  if (!call(set, {jvalue{.j = bits(w->env)}, jvalue{.l = cb}}, &record)) return;
  expect_no_exception("set");
  expect_clean("set");
  ASSERT_NE(record.j, 0) << trace();
  EXPECT_EQ(vm.live_globals(), globals + 1) << "the callback object is not held globally";
  auto regs = probe().named("msat_set_termination_callback");
  ASSERT_EQ(regs.size(), 1u) << trace();
  ASSERT_EQ(regs[0].args.size(), 3u);
  EXPECT_EQ(regs[0].args[0], hex(static_cast<std::uint64_t>(bits(w->env))));
  // The probe logs arguments as text in call order: environment, test function, data. The data
  // pointer has to be passed back unchanged, as it is all the trampoline gets.
  auto test = reinterpret_cast<msat_termination_test>(parse_hex(regs[0].args[1]));
  void *data = reinterpret_cast<void *>(parse_hex(regs[0].args[2]));
  ASSERT_NE(test, nullptr);

  // The last row pins down that a throwing callback counts as a request to stop: the expected
  // result is 1 although Java's answer is false.
  const struct {
    jboolean answer;
    bool raise;
    int expected;
  } table[] = {{JNI_FALSE, false, 0}, {JNI_TRUE, false, 1}, {JNI_FALSE, true, 1}};
  for (const auto &row : table) {
    // Empties the log so that the JNI counts below belong to this one call of the trampoline.
    vm.reset_log();
    answer = row.answer;
    raise = row.raise;
    int before = asked;
    int got = test(data);
    std::string ctx = std::string("Java answering ") + (row.answer ? "true" : "false") +
                      (row.raise ? " and throwing" : "");
    EXPECT_EQ(got, row.expected) << ctx << "\n" << trace();
    EXPECT_EQ(asked, before + 1) << ctx << "\n" << trace();
    // A JNIEnv is valid only on its own thread, and the engine passes none, so the trampoline has
    // to ask the JavaVM at call time. Any of the three calls proves that it did.
    EXPECT_GE(
        vm.count("GetJavaVM") + vm.count("JavaVM.GetEnv") + vm.count("JavaVM.AttachCurrentThread"),
        1u)
        << ctx << ": the thread's JNIEnv was not found through the JavaVM\n"
        << trace();
    // The throwing row raises through the scripted VM, not through ThrowNew, so a ThrowNew here
    // could come only from the library adding its own exception.
    EXPECT_EQ(vm.count("ThrowNew"), 0u) << ctx << "\n" << trace();
    for (const auto &v : vm.violations()) ADD_FAILURE() << ctx << ": " << v << "\n" << trace();
    // The throwing row comes last; an exception still pending from it would otherwise be carried
    // into the release call below.
    vm.clear_pending();
  }

  Result none;
  if (!call(release, {jvalue{.j = record.j}}, &none)) return;
  expect_no_exception("free");
  EXPECT_EQ(vm.live_globals(), globals) << "the global reference outlives the record\n" << trace();
  expect_clean("free");
}

TEST_F(Termination, FailedRegistrationReleasesTheGlobalReference) {
  int globals = vm.live_globals();
  msat_probe::fail_next("msat_set_termination_callback", "no termination tests here");
  Result record;
  if (!call(set, {jvalue{.j = bits(w->env)}, jvalue{.l = vm.termination_callback(nullptr)}},
            &record))
    return;
  // No handle may reach Java for a record that MathSAT refused, since nothing could be freed
  // through it later.
  EXPECT_EQ(record.j, 0);
  expect_exception(sj::kIAE, "no termination tests here", "failed registration");
  // The reference taken before the registration was tried has to be dropped again, which brings
  // the count back to its starting value.
  EXPECT_EQ(vm.live_globals(), globals) << trace();
  expect_clean("failed registration");
}

TEST_F(Termination, FailedGlobalReferenceRaisesOutOfMemoryAndLeavesMathSatAlone) {
  // The scripted VM answers as HotSpot does: null, nothing raised. The library must raise.
  msat_probe::answer_next("msat_set_termination_callback", 0);
  vm.fail("NewGlobalRef", 1, sj::kOOM, "no heap");
  Result record;
  if (!call(set, {jvalue{.j = bits(w->env)}, jvalue{.l = vm.termination_callback(nullptr)}},
            &record))
    return;
  EXPECT_EQ(record.j, 0);
  expect_exception(sj::kOOM, "Cannot allocate memory for termination callback",
                   "failed NewGlobalRef");
  // No registration in the log shows that the global reference comes first: MathSAT must not be
  // given a callback that nothing keeps alive.
  EXPECT_EQ(probe().count("msat_set_termination_callback"), 0u) << trace();
  expect_clean("failed NewGlobalRef");
}

// Freeing a record takes it away from the environment that still calls it, and only from
// that one; a record that is not live is refused without touching it.
class TerminationRecords : public Termination {
 protected:
  // Registers a fresh callback for the environment and returns the record's handle, or 0 if the
  // call could not be made. The scripted answer keeps the engine itself from holding the
  // registration.
  jlong registered(jlong env) {
    msat_probe::answer_next("msat_set_termination_callback", 0);
    Result record;
    if (!call(set, {jvalue{.j = env}, jvalue{.l = vm.termination_callback(nullptr)}}, &record))
      return 0;
    // An EXPECT, because GoogleTest's ASSERT macros work only in functions returning void.
    EXPECT_NE(record.j, 0) << trace();
    return record.j;
  }
  // The unregistrations (null test, null data) the free asked of MathSAT, by environment.
  std::vector<std::string> unregistered() {
    std::vector<std::string> envs;
    for (const auto &c : probe().named("msat_set_termination_callback"))
      if (c.args.size() == 3 && c.args[1] == "0x0" && c.args[2] == "0x0") envs.push_back(c.args[0]);
    return envs;
  }
  void free_record(jlong record, const std::string &context) {
    // Clearing both logs first means that unregistered() and the JNI counts read afterwards speak
    // of this free alone and not of the registrations before it.
    msat_probe::reset();
    vm.reset_log();
    Result none;
    if (!call(release, {jvalue{.j = record}}, &none)) return;
    expect_no_exception(context);
    expect_clean(context);
  }
  // Writes a handle in the probe's own notation, so that it can be compared with a logged argument
  // as text.
  std::string env_text(jlong env) { return hex(static_cast<std::uint64_t>(env)); }
};

// The second registration replaces the first in the same environment. Freeing the first must
// therefore leave MathSAT alone, as unregistering would switch off the second; freeing the second
// must unregister exactly once.
TEST_F(TerminationRecords, FreeUnregistersFromTheEnvironmentThatCallsIt) {
  const jlong env = bits(w->env);
  jlong first = registered(env), second = registered(env);
  ASSERT_NE(first, second);
  free_record(first, "free of a replaced record");
  EXPECT_TRUE(unregistered().empty()) << "the environment calls the second record\n" << trace();
  free_record(second, "free of the current record");
  EXPECT_EQ(unregistered(), std::vector<std::string>{env_text(env)}) << trace();
}

TEST_F(TerminationRecords, SecondFreeIsRefusedWithoutTouchingTheRecord) {
  jlong record = registered(bits(w->env));
  // Taken after the registration, so the count already includes the record's reference and the
  // first free must lower it by one.
  int globals = vm.live_globals();
  free_record(record, "first free");
  EXPECT_EQ(vm.live_globals(), globals - 1) << trace();
  const jlong never_made = 0x5eed0040;
  // A handle that was freed and one that was never issued must be refused alike: same message, no
  // second DeleteGlobalRef and no call to MathSAT.
  for (jlong handle : {record, never_made}) {
    msat_probe::reset();
    vm.reset_log();
    Result none;
    if (!call(release, {jvalue{.j = handle}}, &none)) return;
    expect_exception(sj::kIAE, "TerminationCallback was already freed (or never registered)",
                     "free of a record that is not live");
    EXPECT_EQ(vm.count("DeleteGlobalRef"), 0u) << trace();
    EXPECT_TRUE(probe().all.empty()) << trace();
    expect_clean("refused free");
    vm.clear_pending();
  }
}

TEST_F(TerminationRecords, RecordOfADestroyedEnvironmentFreesWithoutCallingIt) {
  // The environment is created and destroyed through the exports and not by direct MathSAT calls,
  // so the library itself sees it go.
  const Export &create = export_named("msat_create_env");
  const Export &destroy = export_named("msat_destroy_env");
  Result env;
  if (!call(create, {jvalue{.j = bits(w->cfg)}}, &env)) return;
  ASSERT_NE(env.j, 0) << trace();
  jlong record = registered(env.j);
  Result none;
  if (!call(destroy, {jvalue{.j = env.j}}, &none)) return;
  // The record outlives its environment and must still free without an exception. The check below
  // then demands that no unregistration was sent to the environment that is gone.
  free_record(record, "free after the environment went");
  EXPECT_TRUE(unregistered().empty()) << trace();
}

// ---- the model iterator's out-arrays ----

class IteratorNext : public ContractTest {
 protected:
  const Export &e = export_named("msat_model_iterator_next");
};

TEST_F(IteratorNext, ValueIsWrittenBeforeTheTerm) {
  // The probe supplies the answer, so the iterator handle passed below need not name a real
  // iterator.
  msat_probe::answer_next("msat_model_iterator_next", 0);
  jobject t = vm.longs({-7}), v = vm.longs({-7});
  Result r;
  if (!call(e, {jvalue{.j = 0x5eed0020}, jvalue{.l = t}, jvalue{.l = v}}, &r)) return;
  expect_no_exception("next");
  std::vector<std::string> written;
  // Each logged argument begins with the array's id, followed by a space. Keeping only the ids, in
  // log order, gives the order of the writes.
  for (const auto &c : vm.calls_named("SetLongArrayRegion"))
    written.push_back(c.arg.substr(0, c.arg.find(' ')));
  EXPECT_EQ(written, (std::vector<std::string>{vm.id(v), vm.id(t)})) << trace();
  expect_clean("next");
}

TEST_F(IteratorNext, EmptyValueArrayRaisesTheIndexErrorAndLeavesTheTermArray) {
  msat_probe::answer_next("msat_model_iterator_next", 0);
  jobject t = vm.longs({-7}), v = vm.longs({});
  Result r;
  if (!call(e, {jvalue{.j = 0x5eed0020}, jvalue{.l = t}, jvalue{.l = v}}, &r)) return;
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.pending_class(), "java/lang/ArrayIndexOutOfBoundsException");
  EXPECT_EQ(vm.thrown()[0].by, "SetLongArrayRegion");
  // The untouched -7 shows that the failed write to the value array stopped the export before it
  // wrote the term, so the caller never sees half a pair.
  EXPECT_EQ(vm.longs_of(t), std::vector<jlong>{-7}) << trace();
  expect_clean("empty value array");
}

// ---- named term lists ----

class NamedLists : public ContractTest {
 protected:
  const Export &from = export_named("msat_named_list_from_smtlib2");
  const Export &to = export_named("msat_named_list_to_smtlib2");

  // An SMT-LIB text naming n terms, as the engine itself writes it.
  std::string text_naming(std::size_t n) {
    std::vector<std::string> names;
    std::vector<char *> ptrs;
    std::vector<msat_term> terms(n, w->b);
    for (std::size_t i = 0; i < n; ++i) names.push_back("qbt_n" + std::to_string(i));
    // Pointers are taken only once names is complete: a growing vector moves its strings, and
    // short ones keep their characters inside the object, so earlier pointers would dangle.
    for (auto &s : names) ptrs.push_back(s.data());
    // With the probe off, this text's allocation and release stay out of the log that
    // expect_all_freed compares.
    msat_probe::enable(false);
    char *t = msat_named_list_to_smtlib2(w->env, n, ptrs.data(), terms.data());
    std::string out = t ? t : "";
    msat_free(t);
    msat_probe::enable(true);
    return out;
  }
  // Each entry has the same term but a name of its own, so n changes only the length of the list.
  // The names are optional because the script can also build null entries.
  jobject wrapper_of(std::size_t n) {
    std::vector<jlong> terms(n, bits(w->b));
    std::vector<std::optional<std::string>> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("qbt_n" + std::to_string(i));
    return vm.wrapper(vm.longs(terms), vm.strings(names));
  }
};

TEST_F(NamedLists, FromTextBuildsTheWrapperAndReleasesEverything) {
  std::string text = text_naming(12);
  ASSERT_FALSE(text.empty());
  int locals = vm.live_locals();
  Result r;
  if (!call(from, {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str(text)}}, &r)) return;
  expect_no_exception("from");
  ASSERT_NE(r.l, nullptr) << trace();
  auto *obj = dynamic_cast<sj::ScriptedObj *>(vm.deref(r.l, "test"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->cls->name, sj::kWrapperClass);
  auto *terms = dynamic_cast<sj::LongArrayObj *>(obj->fields["terms"]);
  auto *names = dynamic_cast<sj::ObjectArrayObj *>(obj->fields["names"]);
  ASSERT_NE(terms, nullptr);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(terms->items, std::vector<jlong>(12, bits(w->b)));
  ASSERT_EQ(names->items.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    auto *s = dynamic_cast<sj::StringObj *>(names->items[i]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text, "qbt_n" + std::to_string(i));
  }
  // With 12 entries, keeping one local reference per name would exceed the limit of 8, while a
  // fixed handful for the classes, arrays and result fits.
  EXPECT_LE(vm.max_live_locals() - locals, 8) << "references per entry kept\n" << trace();
  expect_all_freed(probe(), "from");
  expect_clean("from");
}

TEST_F(NamedLists, FromTextFailureRaisesTheLastError) {
  msat_probe::fail_next("msat_named_list_from_smtlib2", "parse error at 1:1");
  Result r;
  if (!call(from, {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("(oops")}}, &r)) return;
  EXPECT_EQ(r.l, nullptr);
  expect_exception(sj::kIAE, "parse error at 1:1", "from");
  // Also holds for a failed parse: whatever the log shows as handed out must be matched by
  // releases, and nothing may be released that was not.
  expect_all_freed(probe(), "from");
  expect_clean("from");
}

TEST_F(NamedLists, FromTextLookupFailuresAreClearedAndReportedInTheirOwnWords) {
  std::string text = text_naming(2);
  const struct {
    const char *fn;
    const char *message;  // null: the VM's own error may stand instead
  } table[] = {
      {"FindClass", "Could not find class NamedTermsWrapper."},
      {"GetMethodID", "Could not find constructor of class NamedTermsWrapper!"},
      {"NewObject", "Could not instantiate NamedTermsWrapper."},
      {"NewLongArray", nullptr},
      {"NewObjectArray", nullptr},
      {"NewStringUTF", nullptr},
  };
  // Each row starts with an empty probe log and only its own failure armed, then makes one JNI
  // function fail on its first call.
  for (const auto &row : table) {
    msat_probe::reset();
    Result r;
    vm.clear_failures();
    vm.fail(row.fn, 1);
    // the wrapper may be made by any variant of NewObject
    if (std::string(row.fn) == "NewObject") {
      vm.fail("NewObjectA", 1);
      vm.fail("NewObjectV", 1);
    }
    if (!call(from, {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str(text)}}, &r)) return;
    std::string ctx = std::string(row.fn) + " failing";
    EXPECT_EQ(r.l, nullptr) << ctx;
    EXPECT_TRUE(vm.pending()) << ctx << "\n" << trace();
    if (row.message != nullptr && std::string(row.fn) != "NewObject") {
      // One cleared error and a pending IllegalArgumentException together show a replacement: the
      // VM's error was removed before the library raised its own.
      EXPECT_EQ(vm.cleared().size(), 1u) << ctx << ": the VM's error was not cleared\n" << trace();
      EXPECT_EQ(vm.pending_class(), sj::kIAE) << ctx;
      EXPECT_EQ(vm.pending_message(), row.message) << ctx << "\n" << trace();
    } else {
      // Either the VM's error stands, or it was cleared for the library's own text.
      bool own = row.message != nullptr && vm.pending_message() == row.message;
      EXPECT_TRUE(own || vm.thrown().back().by != "ThrowNew") << ctx << "\n" << trace();
    }
    // These failures come after a successful parse, so everything is already owned. When
    // NewStringUTF fails on the first of the two names, the second name and both arrays still have
    // to be released.
    expect_all_freed(probe(), ctx);
    expect_clean(ctx);
    vm.clear_pending();
  }
}

TEST_F(NamedLists, ToTextPassesNamesAndTermsAndReleasesThem) {
  // More names than the 16 local references JNI guarantees without asking.
  const std::size_t n = 40;
  msat_probe::answer_text_next("msat_named_list_to_smtlib2", "(named)");
  int locals = vm.live_locals();
  Result r;
  if (!call(to, {jvalue{.j = bits(w->env)}, jvalue{.l = wrapper_of(n)}}, &r)) return;
  expect_no_exception("to");
  ASSERT_NE(r.l, nullptr) << trace();
  EXPECT_EQ(vm.text_of(r.l), "(named)");
  auto calls = probe().named("msat_named_list_to_smtlib2");
  ASSERT_EQ(calls.size(), 1u) << trace();
  // The logged count is decimal text, so it is compared with the wrapper's length as a string.
  EXPECT_EQ(calls[0].args.at(1), std::to_string(n));
  // JNI_ABORT discards the buffer without copying it back into the Java array.
  for (const auto &rel : vm.calls_named("ReleaseLongArrayElements"))
    EXPECT_EQ(rel.arg, "JNI_ABORT") << "the term elements are only read\n" << trace();
  EXPECT_GE(vm.count("ReleaseLongArrayElements"), 1u) << trace();
  // One text is fetched per name, 40 in all; the release of each is left to the checks below.
  EXPECT_EQ(vm.count("GetStringUTFChars"), n) << trace();
  // What is left on return does not grow with the entries (a list of one leaves as many),
  // and a peak beyond 16 was asked for first.
  int left = vm.live_locals() - locals;
  int peak = vm.max_live_locals() - locals;
  // Kept as text now, because the log is about to move on to the second call while the failure
  // messages below still concern this one.
  std::string big_trace = trace();
  int asked = 0;
  // Takes the largest single request for local references, whichever of the two functions made it.
  for (const char *fn : {"EnsureLocalCapacity", "PushLocalFrame"})
    for (const auto &c : vm.calls_named(fn)) asked = std::max(asked, std::stoi(c.arg));
  expect_all_freed(probe(), "to");
  expect_clean("to");
  msat_probe::reset();
  msat_probe::answer_text_next("msat_named_list_to_smtlib2", "(one)");
  // Taken before wrapper_of(1) runs, just as locals was taken before wrapper_of(40), so the
  // wrapper's own references count equally on both sides.
  int before_one = vm.live_locals();
  Result one;
  if (!call(to, {jvalue{.j = bits(w->env)}, jvalue{.l = wrapper_of(1)}}, &one)) return;
  EXPECT_EQ(left, vm.live_locals() - before_one) << "references per entry kept\n" << big_trace;
  // JNI grants 16 references unasked, so the request plus 16 must cover the peak: a peak of 45
  // needs a request of at least 29.
  if (peak > 16) {
    EXPECT_GE(asked + 16, peak) << peak << " local references live at once, capacity asked "
                                << asked << "\n"
                                << big_trace;
  }
}

TEST_F(NamedLists, ToTextRefusesBrokenWrappers) {
  // The position of each field lookup in a normal run, so that exactly that one can fail.
  msat_probe::answer_text_next("msat_named_list_to_smtlib2", "(named)");
  Result r;
  if (!call(to, {jvalue{.j = bits(w->env)}, jvalue{.l = wrapper_of(2)}}, &r)) return;
  // Counts the GetFieldID calls of a successful run. With terms looked up first and names second
  // the positions are 1 and 2, and the rows below use them to make exactly one lookup fail.
  int terms_lookup = 0, names_lookup = 0, n = 0;
  for (const auto &c : vm.calls_named("GetFieldID")) {
    ++n;
    if (c.arg == "terms [J") terms_lookup = n;
    if (c.arg == "names [Ljava/lang/String;") names_lookup = n;
  }
  ASSERT_NE(terms_lookup, 0) << "no lookup of the field terms\n" << trace();
  ASSERT_NE(names_lookup, 0) << "no lookup of the field names\n" << trace();
  vm.clear_pending();

  const jlong t = bits(w->b);
  const struct {
    const char *label;
    int fail_field_lookup;  // 0: none
    // A function and not a ready object, so that each wrapper is made only when its row runs.
    std::function<jobject(sj::VM &)> wrapper;
    const char *message;
    bool vm_error_cleared;
  } table[] = {
      {"terms field missing", terms_lookup, [&](sj::VM &) { return wrapper_of(2); },
       "Could not find the field 'terms'!", true},
      {"names field missing", names_lookup, [&](sj::VM &) { return wrapper_of(2); },
       "Could not find the field 'names'!", true},
      {"terms null", 0, [&](sj::VM &v) { return v.wrapper(nullptr, v.strings({"a"})); },
       "Could not get the field 'terms'!", false},
      {"names null", 0, [&](sj::VM &v) { return v.wrapper(v.longs({t}), nullptr); },
       "Could not get the field 'names'!", false},
      {"lengths differ", 0,
       [&](sj::VM &v) {
         return v.wrapper(v.longs({t, t}), v.strings({"a"}));
       },
       "Invalid NamedTermsWrapper instance - should have same length in both arrays!", false},
      {"a name null", 0,
       [&](sj::VM &v) {
         // The null comes last, so the two names before it have already been copied when the
         // export refuses the list and must be given back.
         return v.wrapper(v.longs({t, t, t}), v.strings({"a", "b", std::nullopt}));
       },
       "Null passed to MathSAT", false},
  };
  for (const auto &row : table) {
    msat_probe::reset();
    msat_probe::fail_next("msat_named_list_to_smtlib2", "must not be called");
    jobject list = row.wrapper(vm);
    vm.clear_failures();
    // Armed after the wrapper is built, so that the failure falls in the export's own lookups.
    if (row.fail_field_lookup) vm.fail("GetFieldID", row.fail_field_lookup);
    Result res;
    if (!call(to, {jvalue{.j = bits(w->env)}, jvalue{.l = list}}, &res)) return;
    std::string ctx = row.label;
    EXPECT_EQ(res.l, nullptr) << ctx;
    EXPECT_EQ(vm.cleared().size(), row.vm_error_cleared ? 1u : 0u) << ctx << "\n" << trace();
    // Exactly one exception may survive. A missing field gives two thrown and one cleared, the
    // other rows one thrown and none cleared; both differences are 1.
    EXPECT_EQ(vm.thrown().size() - vm.cleared().size(), 1u) << ctx << "\n" << trace();
    EXPECT_EQ(vm.pending_class(), sj::kIAE) << ctx << "\n" << trace();
    EXPECT_EQ(vm.pending_message(), row.message) << ctx << "\n" << trace();
    EXPECT_EQ(probe().count("msat_named_list_to_smtlib2"), 0u) << ctx << "\n" << trace();
    expect_clean(ctx);
    vm.clear_pending();
  }
}

TEST_F(NamedLists, ToTextWithUnreadableTermsRaisesOneExceptionAndGivesBackTheNames) {
  msat_probe::fail_next("msat_named_list_to_smtlib2", "must not be called");
  // named_list_to reads the term elements before it copies the names, so this failure ends the run
  // ahead of both the name copies and the call to MathSAT.
  vm.fail("GetLongArrayElements", 1, sj::kOOM, "no heap");
  Result r;
  if (!call(to, {jvalue{.j = bits(w->env)}, jvalue{.l = wrapper_of(3)}}, &r)) return;
  EXPECT_EQ(r.l, nullptr);
  EXPECT_TRUE(vm.pending()) << trace();
  // The VM's error stands, or was cleared for the library's own words; never both pending.
  if (vm.cleared().empty()) {
    EXPECT_EQ(vm.pending_class(), sj::kOOM) << trace();
  } else {
    EXPECT_EQ(vm.pending_message(), "Failed unpacking the terms array object.") << trace();
  }
  EXPECT_EQ(probe().count("msat_named_list_to_smtlib2"), 0u) << trace();
  expect_clean("unreadable terms");
}

}  // namespace
}  // namespace qbt
