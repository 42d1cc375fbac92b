// The fault sweep: every export of the table is driven along its successful path once, then
// again with each JNI request of that path refused in turn and each MathSAT call of that path
// failed in turn (and, one level down, each MathSAT call of the failure path). Whatever
// fails, the export must leave exactly one Java exception pending (or pass MathSAT's own
// failure answer on, where that answer is the export's result), answer its failure value,
// and give back everything it took from the JVM and from MathSAT.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "contract_support.h"

namespace qbt {
namespace {

// What the probe answers on the successful path, whatever the sorts of the arguments.
constexpr jlong kHandleAnswer = 0x5eed1000;
constexpr std::int64_t kValueAnswer = 5;
constexpr const char *kTextAnswer = "x";
const std::vector<std::uint64_t> kArrayAnswer = {0x5eed2000, 0x5eed2010};
constexpr const char *kInjectedText = "sweep: injected failure";

// The real objects the sweep needs beyond the shared world: typed arguments for the kind
// queries, an all-SAT problem, and a text naming terms. Made once, with the probe off.
struct Objects {
  msat_env allsat_env{};
  msat_term a{}, b{}, c{};  // Bool constants of allsat_env, which asserts (or a b)
  msat_type array_type{};   // (Array Int Bool)
  msat_type fp_type{};      // (_ FloatingPoint 8 23)
  msat_type enum_type{};    // two constants
  std::string failed;       // the first of them MathSAT did not make, "" when all were made
};

const Objects &objects(const World &w) {
  static const Objects made = [&w] {
    Objects o;
    auto made_ok = [&o](bool ok, const char *what) {
      if (!ok && o.failed.empty()) o.failed = what;
    };
    o.allsat_env = msat_create_env(w.cfg);
    made_ok(o.allsat_env.repr != nullptr, "the all-SAT environment");
    msat_type boolean = msat_get_bool_type(o.allsat_env);
    o.a = msat_make_constant(o.allsat_env,
                             msat_declare_function(o.allsat_env, "qbt_sweep_a", boolean));
    o.b = msat_make_constant(o.allsat_env,
                             msat_declare_function(o.allsat_env, "qbt_sweep_b", boolean));
    o.c = msat_make_constant(o.allsat_env,
                             msat_declare_function(o.allsat_env, "qbt_sweep_c", boolean));
    made_ok(o.a.repr != nullptr && o.b.repr != nullptr && o.c.repr != nullptr, "the all-SAT atoms");
    made_ok(msat_assert_formula(o.allsat_env, msat_make_or(o.allsat_env, o.a, o.b)) == 0,
            "the all-SAT assertion");
    o.array_type = msat_get_array_type(w.env, w.int_type, w.bool_type);
    made_ok(o.array_type.repr != nullptr, "(Array Int Bool)");
    o.fp_type = msat_get_fp_type(w.env, 8, 23);
    made_ok(o.fp_type.repr != nullptr, "(_ FloatingPoint 8 23)");
    const char *constants[] = {"qbt_sweep_red", "qbt_sweep_green"};
    o.enum_type = msat_get_enum_type(w.env, "qbt_sweep_colour", 2, constants);
    made_ok(o.enum_type.repr != nullptr, "the enumeration type");
    return o;
  }();
  return made;
}

// An SMT-LIB text naming w.b n times, as the engine itself writes it (probe off).
std::string text_naming(const World &w, std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("qbt_sweep_n" + std::to_string(i));
  std::vector<char *> pointers;
  for (auto &s : names) pointers.push_back(s.data());
  std::vector<msat_term> terms(n, w.b);
  char *text = msat_named_list_to_smtlib2(w.env, n, pointers.data(), terms.data());
  std::string out = text ? text : "";
  msat_free(text);
  return out;
}

// The all-SAT callback, as the JNI call that reaches its Java code is logged.
bool is_callback(const std::string &fn) { return fn.rfind("CallVoidMethod", 0) == 0; }

// An answer the probe gives on the successful path.
struct Armed {
  std::string fn;
  char kind;  // 'v' a number or handle, 't' a text, 'a' an array
  std::int64_t number = 0;
};

// The answers armed for the successful path; false for a shape the sweep does not know (a
// new shape must be given its path here before it counts as swept).
bool main_answers(const Export &e, std::vector<Armed> *out) {
  const std::string &t = e.probe_target;
  if (e.is<qb::shape::handle_le>() || e.is<qb::shape::handle_fixed>()) {
    *out = {{t, 'v', kHandleAnswer}};
  } else if (e.is<qb::shape::value>() || e.is<qb::shape::count64>()) {
    *out = {{t, 'v', kValueAnswer}};
  } else if (e.is<qb::shape::status>() || e.is<qb::shape::call>() ||
             e.is<qb::shape::set_termination>()) {
    // A void target ignores the number; either way MathSAT's state is left alone.
    *out = {{t, 'v', 0}};
  } else if (e.is<qb::shape::model_iterator_next>()) {
    *out = {{t, 'v', 1}};
  } else if (e.is<qb::shape::text_owned>() || e.is<qb::shape::text_kept>() ||
             e.is<qb::shape::text_le>() || e.is<qb::shape::error_text>()) {
    *out = {{t, 't'}};
  } else if (e.is<qb::shape::term_array>()) {
    *out = {{t, 'a'}};
  } else if (e.shape_facts.minus_one_for_wrong_kind || e.is<qb::shape::enum_constants_query>() ||
             e.is<qb::shape::all_sat>() || e.is<qb::shape::free_termination>() ||
             e.is<qb::shape::named_list_from>() || e.is<qb::shape::named_list_to>()) {
    *out = {};  // real objects, real answers
  } else {
    return false;
  }
  return true;
}

// One run: the MathSAT functions failed (each on its next call) and the JNI request refused.
struct Scenario {
  std::vector<std::string> mathsat;
  std::string jni;  // "" for none; CallVoidMethod*: the callback's Java code throws
  int nth = 0;
  std::string label() const {
    std::string out;
    for (const auto &f : mathsat) out += " with MathSAT " + f + " failing";
    if (!jni.empty()) out += " with JNI " + jni + " #" + std::to_string(nth) + " failing";
    return out.empty() ? " on its successful path" : out;
  }
  bool fails(const std::string &fn) const {
    for (const auto &f : mathsat)
      if (f == fn) return true;
    return false;
  }
};

// Sizes of the loops in an export's path, to see whether references grow with them.
struct Sizes {
  std::size_t important = 2;  // all-SAT's important atoms (2: three models, 3: six)
  std::size_t named = 2;      // entries of a named list text
};

// What one run did, copied out before anything is cleaned up.
struct Outcome {
  std::unique_ptr<sj::VM> vm = std::make_unique<sj::VM>();
  std::vector<jvalue> args;
  std::set<std::string> argument_arrays;  // ids of the long[] arguments
  Result r;
  int models = 0;          // calls of the all-SAT callback
  int throw_at_model = 0;  // the callback's Java code throws on this call (0: never)
  bool pending = false;
  std::string pending_class, pending_message;
  std::vector<sj::Call> calls;
  std::vector<sj::Thrown> thrown, cleared;
  std::vector<std::string> violations, held;
  int locals_peak = 0;   // most local references live at once, above those at entry
  int globals_left = 0;  // after a successful registration is given back
  Probe p;
  std::string trace;
  bool reached = true;  // the refused request was made
};

std::string trace_of(const sj::VM &vm, const Probe &p) {
  std::string out = "JNI calls:\n" + vm.log();
  for (const auto &t : vm.thrown())
    out += "raised: " + t.cls + " \"" + t.message + "\" by " + t.by + "\n";
  for (const auto &t : vm.cleared()) out += "cleared: " + t.cls + " \"" + t.message + "\"\n";
  return out + "MathSAT calls:\n" + p.text();
}

class SweepBase : public ::testing::Test {
 protected:
  void SetUp() override {
    msat_probe::enable(false);
    w = &world();
    ASSERT_TRUE(w->failed.empty()) << "MathSAT did not make " << w->failed << " for the sweep";
    o = &objects(*w);
    ASSERT_TRUE(o->failed.empty()) << "MathSAT did not make " << o->failed << " for the sweep";
    named_text[2] = text_naming(*w, 2);
    named_text[6] = text_naming(*w, 6);
    ASSERT_FALSE(named_text[2].empty() || named_text[6].empty()) << "MathSAT printed no named list";
    msat_probe::reset();
    msat_probe::enable(true);
  }
  void TearDown() override {
    msat_probe::enable(false);
    msat_probe::reset();
  }

  // The argument of the shared fixture, except where a path needs a real object or a size.
  jvalue arg(const Export &e, std::size_t position, Outcome &run, jlong record,
             const Sizes &sizes) {
    sj::VM &vm = *run.vm;
    const Kind kind = e.kinds.at(position);
    const bool all_sat = e.is<qb::shape::all_sat>();
    jvalue v = plain_arg(vm, *w, kind);
    switch (kind) {
      case Kind::env:
        if (all_sat) v.j = bits(o->allsat_env);
        break;
      case Kind::type:
        if (e.is<qb::shape::bv_width_query>()) v.j = bits(w->bv8_type);
        if (e.is<qb::shape::array_index_query>() || e.is<qb::shape::array_element_query>())
          v.j = bits(o->array_type);
        if (e.is<qb::shape::fp_exp_width_query>() || e.is<qb::shape::fp_mant_width_query>())
          v.j = bits(o->fp_type);
        if (e.is<qb::shape::enum_constants_query>()) v.j = bits(o->enum_type);
        break;
      case Kind::callback_record:
        v.j = record;
        break;
      case Kind::size:
        if (all_sat) v.i = static_cast<jint>(sizes.important);
        break;
      case Kind::str:
        if (e.is<qb::shape::named_list_from>()) v.l = vm.str(named_text.at(sizes.named));
        break;
      case Kind::terms:
        if (all_sat) {
          std::vector<jlong> atoms = {bits(o->a), bits(o->b), bits(o->c)};
          atoms.resize(sizes.important);
          v.l = vm.longs(atoms);
        }
        break;
      case Kind::allsat_cb:
        v.l = vm.allsat_callback([&run](sj::VM &java, const std::vector<jlong> &) {
          if (++run.models == run.throw_at_model)
            java.raise("java/lang/RuntimeException", "sweep: callback throws");
        });
        break;
      case Kind::named_list:
        v.l = vm.wrapper(vm.longs({bits(w->b), bits(w->b)}),
                         vm.strings({"qbt_sweep_n0", "qbt_sweep_n1"}));
        break;
      default:
        break;
    }
    if (kind == Kind::terms || kind == Kind::types || kind == Kind::out_terms)
      run.argument_arrays.insert(vm.id(v.l));
    return v;
  }

  std::unique_ptr<Outcome> drive(const Export &e, const Scenario &s, const Sizes &sizes = {}) {
    auto out = std::make_unique<Outcome>();
    sj::VM &vm = *out->vm;
    void *fn = resolve(e);
    if (fn == nullptr) {
      ADD_FAILURE() << "libquiltbind.so does not define " << e.symbol << " " << library_error();
      return nullptr;
    }
    msat_probe::reset();
    jlong record = 0;
    if (e.is<qb::shape::free_termination>()) {
      // A record to give back, registered the way Java would get one (MathSAT keeps none).
      const Export &set = export_named("msat_set_termination_callback");
      msat_probe::answer_next(set.probe_target, 0);
      record =
          set.invoke(resolve(set), vm.env(), vm.api_class(),
                     {jvalue{.j = bits(w->env)}, jvalue{.l = vm.termination_callback(nullptr)}})
              .j;
      EXPECT_NE(record, 0) << "no termination record to give back";
      msat_probe::reset();
    }
    for (std::size_t i = 0; i < e.kinds.size(); ++i)
      out->args.push_back(arg(e, i, *out, record, sizes));
    std::vector<Armed> answers;
    main_answers(e, &answers);
    for (const auto &a : answers) {
      if (s.fails(a.fn)) continue;
      if (a.kind == 'v') msat_probe::answer_next(a.fn, a.number);
      if (a.kind == 't') msat_probe::answer_text_next(a.fn, kTextAnswer);
      if (a.kind == 'a') msat_probe::answer_array_next(a.fn, kArrayAnswer, false);
    }
    for (const auto &f : s.mathsat) msat_probe::fail_next(f, kInjectedText);
    if (is_callback(s.jni)) {
      out->throw_at_model = s.nth;
    } else if (!s.jni.empty()) {
      vm.fail(s.jni, s.nth);
    }
    jclass cls = vm.api_class();
    vm.reset_log();
    const int locals_at_entry = vm.live_locals();
    out->r = e.invoke(fn, vm.env(), cls, out->args);
    out->locals_peak = vm.max_live_locals() - locals_at_entry;
    out->p = probe();
    out->trace = trace_of(vm, out->p);
    out->pending = vm.pending();
    out->pending_class = vm.pending_class();
    out->pending_message = vm.pending_message();
    out->calls = vm.calls();
    out->thrown = vm.thrown();
    out->cleared = vm.cleared();
    out->violations = vm.violations();
    out->held = vm.held();
    if (is_callback(s.jni)) {
      out->reached = out->models >= s.nth;
    } else if (!s.jni.empty()) {
      out->reached = vm.count(s.jni) >= static_cast<std::size_t>(s.nth);
    }
    // A registration that went through is given back as Java would, before the global
    // references are counted.
    const jlong made_record = e.is<qb::shape::set_termination>() ? out->r.j : 0;
    if (made_record != 0) {
      const Export &release = export_named("msat_free_termination_callback");
      vm.reset_log();
      release.invoke(resolve(release), vm.env(), cls, {jvalue{.j = made_record}});
    }
    out->globals_left = vm.live_globals();
    return out;
  }

  // The rules every run keeps, failure or not.
  void expect_clean(const Export &e, const std::string &ctx, const Outcome &run) {
    for (const auto &v : run.violations)
      ADD_FAILURE() << ctx << ": JNI misuse: " << v << "\n" << run.trace;
    for (const auto &h : run.held)
      ADD_FAILURE() << ctx << ": never released: " << h << "\n" << run.trace;
    EXPECT_EQ(run.globals_left, 0) << ctx << ": global references outlive the call\n" << run.trace;
    std::multiset<std::string> allocs, frees;
    for (const auto &a : run.p.allocs()) allocs.insert(a);
    for (const auto &f : run.p.frees())
      if (f != "0x0") frees.insert(f);
    EXPECT_EQ(allocs, frees) << ctx << ": MathSAT's texts and arrays not given back exactly once\n"
                             << run.trace;
    // Term and int arrays are written back (mode 0); a named list's terms are only read.
    const std::string mode = e.is<qb::shape::named_list_to>() ? "JNI_ABORT" : "mode 0";
    for (const auto &c : run.calls) {
      if (c.name == "ReleaseLongArrayElements" || c.name == "ReleaseIntArrayElements") {
        EXPECT_EQ(c.arg, mode) << ctx << ": " << c.name << "\n" << run.trace;
      }
    }
  }

  // A run that must end in one pending exception and the failure value: 0 or null, or -1
  // for a type-kind query whose kind test said no.
  void expect_failure(const Export &e, const std::string &ctx, const Outcome &run,
                      bool kind_said_no) {
    EXPECT_TRUE(run.pending) << ctx << ": no exception pending\n" << run.trace;
    EXPECT_EQ(run.thrown.size(), run.cleared.size() + 1)
        << ctx << ": not exactly one exception left pending\n"
        << run.trace;
    const jlong expected = e.shape_facts.minus_one_for_wrong_kind && kind_said_no ? -1 : 0;
    // These two hand MathSAT's answer back whatever the JVM left pending (the VM discards a
    // native method's result while an exception is pending); only the exception counts.
    if (e.is<qb::shape::all_sat>() || e.is<qb::shape::model_iterator_next>()) return;
    switch (e.result) {
      case 'J':
        EXPECT_EQ(run.r.j, expected) << ctx << ": not the failure value\n" << run.trace;
        break;
      case 'I':
        EXPECT_EQ(run.r.i, expected) << ctx << ": not the failure value\n" << run.trace;
        break;
      case 'L':
        EXPECT_EQ(run.r.l, nullptr) << ctx << ": not the failure value\n" << run.trace;
        break;
      default:
        break;
    }
  }

  // A MathSAT failure that the export hands on as its answer, with no exception.
  void expect_passed_on(const Export &e, const std::string &ctx, const Outcome &run) {
    EXPECT_FALSE(run.pending) << ctx << ": " << run.pending_class << " \"" << run.pending_message
                              << "\" pending\n"
                              << run.trace;
    switch (e.result) {
      case 'J':
        EXPECT_EQ(run.r.j, -1) << ctx << ": MathSAT's answer not passed on\n" << run.trace;
        break;
      case 'I':
        EXPECT_EQ(run.r.i, -1) << ctx << ": MathSAT's answer not passed on\n" << run.trace;
        break;
      case 'L':
        EXPECT_EQ(run.r.l, nullptr) << ctx << ": MathSAT's null not passed on\n" << run.trace;
        break;
      default:
        break;
    }
  }

  // The successful path really succeeded, so that the failures swept are those of a real path.
  void expect_success(const Export &e, const std::string &ctx, Outcome &run) {
    ASSERT_FALSE(run.pending) << ctx << ": " << run.pending_class << " \"" << run.pending_message
                              << "\" pending\n"
                              << run.trace;
    sj::VM &vm = *run.vm;
    if (e.is<qb::shape::handle_le>() || e.is<qb::shape::handle_fixed>()) {
      EXPECT_EQ(run.r.j, kHandleAnswer) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::value>()) {
      EXPECT_EQ(run.r.i, kValueAnswer) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::count64>()) {
      EXPECT_EQ(run.r.j, kValueAnswer) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::text_owned>() || e.is<qb::shape::text_kept>() ||
               e.is<qb::shape::text_le>() || e.is<qb::shape::error_text>()) {
      ASSERT_NE(run.r.l, nullptr) << ctx << "\n" << run.trace;
      EXPECT_EQ(vm.text_of(run.r.l), kTextAnswer) << ctx;
    } else if (e.is<qb::shape::term_array>()) {
      ASSERT_NE(run.r.l, nullptr) << ctx << "\n" << run.trace;
      EXPECT_EQ(vm.longs_of(run.r.l), (std::vector<jlong>{0x5eed2000, 0x5eed2010})) << ctx;
    } else if (e.is<qb::shape::bv_width_query>()) {
      EXPECT_EQ(run.r.i, 8) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::array_index_query>()) {
      EXPECT_EQ(run.r.j, bits(w->int_type)) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::array_element_query>()) {
      EXPECT_EQ(run.r.j, bits(w->bool_type)) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::fp_exp_width_query>()) {
      EXPECT_EQ(run.r.i, 8) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::fp_mant_width_query>()) {
      EXPECT_EQ(run.r.i, 23) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::enum_constants_query>()) {
      ASSERT_NE(run.r.l, nullptr) << ctx << "\n" << run.trace;
      auto constants = vm.longs_of(run.r.l);
      EXPECT_EQ(constants.size(), 2u) << ctx;
      for (jlong c : constants) EXPECT_NE(c, 0) << ctx;
    } else if (e.is<qb::shape::model_iterator_next>()) {
      EXPECT_EQ(run.r.i, 1) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::all_sat>()) {
      EXPECT_EQ(run.r.i, 3) << ctx << "\n" << run.trace;
      EXPECT_EQ(run.models, 3) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::set_termination>()) {
      EXPECT_NE(run.r.j, 0) << ctx << "\n" << run.trace;
    } else if (e.is<qb::shape::named_list_from>()) {
      ASSERT_NE(run.r.l, nullptr) << ctx << "\n" << run.trace;
      auto *list = dynamic_cast<sj::ScriptedObj *>(vm.deref(run.r.l, "sweep"));
      ASSERT_NE(list, nullptr) << ctx;
      EXPECT_EQ(vm.strings_of(vm.local(list->fields["names"])),
                (std::vector<std::optional<std::string>>{"qbt_sweep_n0", "qbt_sweep_n1"}))
          << ctx;
    } else if (e.is<qb::shape::named_list_to>()) {
      ASSERT_NE(run.r.l, nullptr) << ctx << "\n" << run.trace;
      EXPECT_NE(vm.text_of(run.r.l).find("qbt_sweep_n1"), std::string::npos) << ctx;
    }
  }

  const World *w = nullptr;
  const Objects *o = nullptr;
  std::map<std::size_t, std::string> named_text;
};

class Sweep : public SweepBase, public ::testing::WithParamInterface<const Export *> {};

// Every request refused in its turn, by name. The others are left out because a JVM answers
// them without fail for the arguments the library gives, or a failure of theirs is not
// something the library could see: ExceptionCheck, ExceptionClear and ExceptionOccurred never
// fail; Release*, DeleteLocalRef and DeleteGlobalRef answer nothing; GetArrayLength,
// GetObjectClass and GetObjectField of a valid array, object or field cannot fail;
// SetObjectArrayElement of a String into a String[] within its bounds cannot fail; GetJavaVM
// does not fail on a thread the VM runs; and a ThrowNew the VM cannot carry out leaves the
// VM's own error pending in its place, which is still the one exception the caller sees.
const std::set<std::string> kRefusable = {
    "FindClass", "GetMethodID", "GetFieldID", "NewGlobalRef", "EnsureLocalCapacity",
    "PushLocalFrame", "NewObject", "NewObjectV", "NewObjectA", "GetStringUTFChars", "NewStringUTF",
    "NewLongArray", "NewObjectArray", "GetObjectArrayElement", "GetLongArrayElements",
    "GetIntArrayElements", "GetPrimitiveArrayCritical", "SetLongArrayRegion", "GetLongArrayRegion",
    "GetIntArrayRegion", "JavaVM.GetEnv",
    // Refused by the Java code of the all-SAT callback throwing.
    "CallVoidMethod", "CallVoidMethodV", "CallVoidMethodA"};

bool is_region(const std::string &fn) { return fn.find("ArrayRegion") != std::string::npos; }

// The k-th call of each refusable request of a run's path, in order. A region access within
// the bounds of an array the library just made cannot fail, so only those on the caller's
// arrays are refused.
std::vector<std::pair<std::string, int>> refusals(const Outcome &run) {
  std::vector<std::pair<std::string, int>> out;
  std::map<std::string, int> seen;
  for (const auto &c : run.calls) {
    const int nth = ++seen[c.name];
    if (!kRefusable.count(c.name)) continue;
    if (is_region(c.name) && !run.argument_arrays.count(c.arg.substr(0, c.arg.find(' ')))) continue;
    out.emplace_back(c.name, nth);
  }
  return out;
}

// The MathSAT functions a run called, each once, in order of first call.
std::vector<std::string> mathsat_called(const Outcome &run) {
  std::vector<std::string> out;
  for (const auto &ev : run.p.all) {
    if (ev.name == "<alloc>" || ev.name == "msat_free") continue;  // msat_free cannot fail
    if (std::find(out.begin(), out.end(), ev.name) == out.end()) out.push_back(ev.name);
  }
  return out;
}

bool raises(const Export &e, const Scenario &s) {
  for (const auto &f : s.mathsat) {
    if (f == e.probe_target && e.shape_facts.raises_on_failure) return true;
    // The arity check of the arguments asks MathSAT first; a failed answer refuses them.
    if (f == "msat_decl_get_arity" && f != e.probe_target) return true;
  }
  return false;
}

TEST_P(Sweep, EveryFailureEndsInOneExceptionWithEverythingGivenBack) {
  const Export &e = *GetParam();
  std::vector<Armed> unused;
  ASSERT_TRUE(main_answers(e, &unused))
      << e.java_name << ": shape " << e.shape << " has no successful path in the sweep";

  auto main = drive(e, {});
  if (!main) return;
  const std::string main_ctx = e.java_name + Scenario{}.label();
  expect_success(e, main_ctx, *main);
  expect_clean(e, main_ctx, *main);
  if (HasFatalFailure()) return;

  // The successful path, then each MathSAT call of it failing, then each further call made
  // on the way out of such a failure failing too.
  std::vector<std::pair<Scenario, std::unique_ptr<Outcome>>> bases;
  bases.emplace_back(Scenario{}, std::move(main));
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const Scenario base = bases[i].first;
    if (base.mathsat.size() >= 2) continue;
    const std::vector<std::string> called = mathsat_called(*bases[i].second);
    for (const auto &f : called) {
      if (base.fails(f)) continue;
      Scenario s = base;
      s.mathsat.push_back(f);
      auto r = drive(e, s);
      if (!r) return;
      const std::string ctx = e.java_name + s.label();
      expect_clean(e, ctx, *r);
      if (raises(e, s)) {
        expect_failure(e, ctx, *r, s.fails(e.probe_target));
      } else {
        expect_passed_on(e, ctx, *r);
      }
      bases.emplace_back(s, std::move(r));
    }
  }

  int refused = 0;
  for (const auto &[base, base_run] : bases) {
    for (const auto &[fn, nth] : refusals(*base_run)) {
      ++refused;
      Scenario s = base;
      s.jni = fn;
      s.nth = nth;
      auto r = drive(e, s);
      if (!r) return;
      const std::string ctx = e.java_name + s.label();
      EXPECT_TRUE(r->reached) << ctx << ": the path changed before the request\n" << r->trace;
      expect_clean(e, ctx, *r);
      expect_failure(e, ctx, *r, raises(e, base) && base.fails(e.probe_target));
    }
  }
  // How far the sweep went, in the test report.
  RecordProperty("mathsat_failure_paths", static_cast<int>(bases.size() - 1));
  RecordProperty("jni_refusals", refused);
}

std::vector<const Export *> swept_exports() {
  std::vector<const Export *> out;
  for (const auto &e : exports()) out.push_back(&e);
  return out;
}

std::string export_name(const ::testing::TestParamInfo<const Export *> &info) {
  return info.param->java_name;
}

INSTANTIATE_TEST_SUITE_P(Sweep, Sweep, ::testing::ValuesIn(swept_exports()), export_name);

// Counted from the table itself, apart from the table's expansion into data.
#define QBT_SWEEP_ONE(...) +1
constexpr std::size_t kTableSize = 0 QB_ALL_EXPORTS(QBT_SWEEP_ONE);

TEST(SweepCoverage, EveryExportOfTheTableIsSweptOnce) {
  const auto swept = swept_exports();
  EXPECT_EQ(swept.size(), kTableSize);
  std::set<std::string> names;
  for (const Export *e : swept) {
    EXPECT_TRUE(names.insert(e->java_name).second) << e->java_name << " swept twice";
    std::vector<Armed> unused;
    EXPECT_TRUE(main_answers(*e, &unused))
        << e->java_name << ": shape " << e->shape << " unknown to the sweep";
  }
  EXPECT_EQ(names.size(), kTableSize);
}

// ---- references in loops ----

class SweepLoops : public SweepBase {};

// The peak of live local references does not grow with the number of models or entries:
// each one's references are deleted before the next. (The String[] of names parameters and
// a named list's names keep one reference per entry by design, held until their characters
// are given back, so they are not measured here.)
TEST_F(SweepLoops, LocalReferencesDoNotGrowWithTheLoop) {
  const struct {
    const char *java_name;
    Sizes small, large;
    int small_count, large_count;  // models or entries, to be sure the loop ran longer
  } table[] = {
      {"msat_all_sat", {2, 2}, {3, 2}, 3, 6},
      {"msat_named_list_from_smtlib2", {2, 2}, {2, 6}, 2, 6},
  };
  for (const auto &row : table) {
    const Export &e = export_named(row.java_name);
    auto small = drive(e, {}, row.small);
    auto large = drive(e, {}, row.large);
    if (!small || !large) return;
    auto count = [&](Outcome &r) -> int {
      if (e.is<qb::shape::all_sat>()) return r.models;
      auto *list = dynamic_cast<sj::ScriptedObj *>(r.vm->deref(r.r.l, "sweep"));
      return list ? static_cast<int>(r.vm->strings_of(r.vm->local(list->fields["names"])).size())
                  : -1;
    };
    EXPECT_EQ(count(*small), row.small_count) << row.java_name << "\n" << small->trace;
    EXPECT_EQ(count(*large), row.large_count) << row.java_name << "\n" << large->trace;
    EXPECT_EQ(large->locals_peak, small->locals_peak)
        << row.java_name << ": local references grow with the loop\n"
        << large->trace;
    expect_clean(e, row.java_name, *large);
  }
}

}  // namespace
}  // namespace qbt
