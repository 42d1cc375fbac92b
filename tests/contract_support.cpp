/*
 * Support code that lets a test call one native export and judge the outcome. A test's SetUp
 * fetches the shared MathSAT objects with recording off, then starts the probe from an empty
 * record. From there valid_args builds arguments in the scripted VM, call resolves and invokes the
 * export, and the expect_ checks read what the VM and the probe noted. SetUp has to come first,
 * because the argument builders dereference the world pointer it sets. Failure messages carry the
 * trace, which joins the JNI log with the MathSAT calls.
 */
#include "contract_support.h"

#include <sstream>

namespace qbt {

// Goes through uintptr_t, the integer type that can hold a pointer, before becoming a jlong;
// handle() in the header makes the same trip backwards.
jlong ptr_bits(const void *repr) {
  return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(repr));
}

// Lower-case digits without padding: 255 gives "0xff" and null gives "0x0".
std::string hex(std::uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// The static is filled on the first call and lives until the process ends, so handles taken from
// it stay the same across tests.
const World &world() {
  static const World made = [] {
    World m;
    // Only the first failure is kept, since later ones may merely follow from it. Construction
    // carries on regardless, and SetUp reports the name.
    auto made_ok = [&m](const void *repr, const char *what) {
      if (repr == nullptr && m.failed.empty()) m.failed = what;
    };
    m.cfg = msat_create_config();
    made_ok(m.cfg.repr, "the configuration");
    m.env = msat_create_env(m.cfg);
    made_ok(m.env.repr, "the environment");
    m.int_type = msat_get_integer_type(m.env);
    m.bool_type = msat_get_bool_type(m.env);
    m.bv8_type = msat_get_bv_type(m.env, 8);
    made_ok(m.int_type.repr, "Int");
    made_ok(m.bool_type.repr, "Bool");
    made_ok(m.bv8_type.repr, "(_ BitVec 8)");
    // The declaration is not checked by itself; a failure in either step should show up as a null
    // constant below.
    m.x = msat_make_constant(m.env, msat_declare_function(m.env, "qbt_x", m.int_type));
    m.y = msat_make_constant(m.env, msat_declare_function(m.env, "qbt_y", m.int_type));
    m.b = msat_make_constant(m.env, msat_declare_function(m.env, "qbt_b", m.bool_type));
    made_ok(m.x.repr, "qbt_x");
    made_ok(m.y.repr, "qbt_y");
    made_ok(m.b.repr, "qbt_b");
    msat_type params[2] = {m.int_type, m.int_type};
    m.f2 = msat_declare_function(m.env, "qbt_f2",
                                 msat_get_function_type(m.env, params, 2, m.int_type));
    made_ok(m.f2.repr, "qbt_f2");
    return m;
  }();
  return made;
}

std::vector<msat_probe::event> Probe::named(const std::string &fn) const {
  std::vector<msat_probe::event> out;
  for (const auto &e : all)
    if (e.name == fn) out.push_back(e);
  return out;
}

std::vector<std::string> Probe::allocs() const {
  std::vector<std::string> out;
  // An event without arguments still adds an empty entry, so the list stays as long as the number
  // of events.
  for (const auto &e : named("<alloc>")) out.push_back(e.args.empty() ? "" : e.args[0]);
  return out;
}

std::vector<std::string> Probe::frees() const {
  std::vector<std::string> out;
  for (const auto &e : named("msat_free")) out.push_back(e.args.empty() ? "" : e.args[0]);
  return out;
}

std::string Probe::text() const {
  std::string out;
  for (const auto &e : all) {
    out += "  " + e.name + "(";
    // The separator goes before every argument but the first, giving for example "f(0x1, 0x2)".
    for (std::size_t i = 0; i < e.args.size(); ++i) out += (i ? ", " : "") + e.args[i];
    out += ")\n";
  }
  return out;
}

Probe probe() { return Probe{msat_probe::events()}; }

void ContractTest::SetUp() {
  // The first world() call makes MathSAT calls of its own, so the probe stays off until they are
  // done and is emptied before it is switched on.
  msat_probe::enable(false);
  w = &world();
  // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
  ASSERT_TRUE(w->failed.empty()) << "MathSAT did not make " << w->failed << " for the tests";
  msat_probe::reset();
  msat_probe::enable(true);
}

void ContractTest::TearDown() {
  msat_probe::enable(false);
  msat_probe::reset();
}

jvalue ContractTest::valid_arg(const Export &e, std::size_t position) {
  // at() throws for a position beyond the export's parameters instead of reading past the end.
  return plain_arg(vm, *w, e.kinds.at(position));
}

jvalue plain_arg(sj::VM &vm, const World &world, Kind kind) {
  const World *w = &world;
  // jvalue is a union, so each case must set the member that matches the parameter's JNI type: j
  // for handles, i for ints, l for objects.
  jvalue v{};
  switch (kind) {
    case Kind::cfg:
      v.j = bits(w->cfg);
      break;
    case Kind::env:
      v.j = bits(w->env);
      break;
    case Kind::type:
      v.j = bits(w->int_type);
      break;
    case Kind::decl:
      v.j = bits(w->f2);
      break;
    case Kind::term:
      v.j = bits(w->x);
      break;
    // Never dereferenced: the generic tables answer the MathSAT call through the probe.
    case Kind::model:
      v.j = 0x5eed0010;
      break;
    case Kind::iter:
      v.j = 0x5eed0020;
      break;
    case Kind::pmgr:
      v.j = 0x5eed0030;
      break;
    case Kind::proof:
      v.j = 0x5eed0040;
      break;
    case Kind::callback_record:
      v.j = 0x5eed0050;
      break;
    case Kind::size:
      // Matches the two entries of the terms, types, ints and names arrays below, so a count
      // passed beside one of them agrees with its length.
      v.i = 2;
      break;
    case Kind::i32:
      v.i = 1;
      break;
    case Kind::str:
      v.l = vm.str("qbt");
      break;
    case Kind::modulus:
      v.l = vm.str("7");
      break;
    case Kind::terms:
      // Two Int terms, which fit the (Int Int) signature of f2, the declaration passed for
      // Kind::decl.
      v.l = vm.longs({bits(w->x), bits(w->y)});
      break;
    case Kind::types:
      v.l = vm.longs({bits(w->int_type), bits(w->int_type)});
      break;
    case Kind::out_terms:
      v.l = vm.longs({0});
      break;
    case Kind::ints:
      v.l = vm.ints({1, 2});
      break;
    case Kind::names:
      v.l = vm.strings({"a", "b"});
      break;
    case Kind::allsat_cb:
      v.l = vm.allsat_callback(nullptr);
      break;
    case Kind::termination_cb:
      v.l = vm.termination_callback([](sj::VM &) -> jboolean { return JNI_FALSE; });
      break;
    case Kind::named_list:
      v.l = vm.wrapper(vm.longs({bits(w->x), bits(w->y)}), vm.strings({"a", "b"}));
      break;
  }
  return v;
}

std::vector<jvalue> ContractTest::valid_args(const Export &e) {
  std::vector<jvalue> out;
  for (std::size_t i = 0; i < e.kinds.size(); ++i) out.push_back(valid_arg(e, i));
  return out;
}

bool ContractTest::call(const Export &e, const std::vector<jvalue> &args, Result *out) {
  void *fn = resolve(e);
  if (fn == nullptr) {
    std::string why = library_error();
    ADD_FAILURE() << "libquiltbind.so does not define " << e.symbol
                  << (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  // Building the arguments already used the VM, so the log is emptied to leave only the export's
  // own requests.
  vm.reset_log();
  *out = e.invoke(fn, vm.env(), vm.api_class(), args);
  return true;
}

std::string ContractTest::trace() const {
  std::string out = "JNI calls:\n" + vm.log();
  if (!vm.thrown().empty()) {
    out += "Exceptions raised:\n";
    for (const auto &t : vm.thrown())
      out += "  " + t.cls + " \"" + t.message + "\" by " + t.by + "\n";
  }
  if (!vm.cleared().empty()) {
    out += "Exceptions cleared:\n";
    for (const auto &t : vm.cleared()) out += "  " + t.cls + " \"" + t.message + "\"\n";
  }
  out += "MathSAT calls:\n" + probe().text();
  return out;
}

// Adds one non-fatal failure per violation and per unreleased item, so a single run shows them
// all.
void ContractTest::expect_clean(const std::string &context) {
  for (const auto &v : vm.violations())
    ADD_FAILURE() << context << ": JNI misuse: " << v << "\n" << trace();
  for (const auto &h : vm.held())
    ADD_FAILURE() << context << ": never released: " << h << "\n" << trace();
}

void ContractTest::expect_exception(const std::string &cls, const std::string &message,
                                    const std::string &context) {
  // Fatal, because the lines below index thrown()[0]. It counts every exception raised, so one
  // that was cleared and replaced by another fails here too.
  ASSERT_EQ(vm.thrown().size(), 1u) << context << ": exceptions raised:\n"
                                    <<
      [&] {
        std::string s;
        for (const auto &t : vm.thrown())
          s += "  " + t.cls + " \"" + t.message + "\" by " + t.by + "\n";
        return s;
      }() << trace();
  EXPECT_EQ(vm.thrown()[0].cls, cls) << context << "\n" << trace();
  EXPECT_EQ(vm.thrown()[0].message, message) << context << "\n" << trace();
  // Tells an exception the export threw itself from one the VM raised while refusing a request.
  EXPECT_EQ(vm.thrown()[0].by, "ThrowNew") << context;
  EXPECT_TRUE(vm.pending()) << context << ": the exception is no longer pending\n" << trace();
  EXPECT_TRUE(vm.cleared().empty()) << context << ": an exception was cleared\n" << trace();
}

// Looks only at what is pending now; an exception raised and then cleared passes.
void ContractTest::expect_no_exception(const std::string &context) {
  EXPECT_FALSE(vm.pending()) << context << ": " << vm.pending_class() << " \""
                             << vm.pending_message() << "\" pending\n"
                             << trace();
}

void ContractTest::expect_failure_value(const Export &e, const Result &r,
                                        const std::string &context) {
  switch (e.result) {
    case 'J':
      EXPECT_EQ(r.j, 0) << context;
      break;
    case 'I':
      EXPECT_EQ(r.i, 0) << context;
      break;
    case 'L':
      EXPECT_EQ(r.l, nullptr) << context;
      break;
    default:
      break;
  }
}

}  // namespace qbt
