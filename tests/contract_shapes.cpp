// The contract of every export, by shape and parameter kind: each table below is expanded
// from the export table, so an export takes part in every row its line calls for.
#include <functional>

#include "contract_support.h"

namespace qbt {
namespace {

struct Case {
  // Points at an element of what exports() returns, so that table must stay alive and in place for
  // as long as the cases are used.
  const Export *e;
  std::size_t position;  // the parameter the case is about (0 when the case is about the result)
  // The suffix of the test name: "_2" for a case about parameter 2, empty when an export has a
  // single case in the suite.
  std::string label;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.e->java_name << c.label; }

// GoogleTest wants unique names of letters, digits and underscores. The label keeps several
// parameters of one export apart, and every other character becomes an underscore.
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  std::string n = info.param.e->java_name + info.param.label;
  // isalnum is undefined for negative values other than EOF, hence the cast: a plain char may be
  // signed.
  for (char &c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

// Asks pick about every parameter of every export, so one export can give several cases. For
// positions 1 and 3 the labels are "_1" and "_3".
std::vector<Case> cases(const std::function<bool(const Export &, std::size_t)> &pick,
                        const char *label_prefix = "_") {
  std::vector<Case> out;
  for (const auto &e : exports())
    for (std::size_t p = 0; p < e.kinds.size(); ++p)
      if (pick(e, p)) out.push_back({&e, p, label_prefix + std::to_string(p)});
  return out;
}

// The exports of the given shapes.
template <class... Shapes>
std::vector<Case> shape_cases() {
  // The fold joins the shape tests with ||, so an export enters once even if more than one shape
  // matches. Without a label, the export's name alone forms the test name.
  std::vector<Case> out;
  for (const auto &e : exports())
    if ((e.is<Shapes>() || ...)) out.push_back({&e, 0, ""});
  return out;
}

// Describes the parameter for failure messages. at() throws if the position has no kind name, so
// this is for cases whose position is a real parameter.
std::string where(const Case &c) {
  return c.e->java_name + " parameter " + std::to_string(c.position) + " (" +
         c.e->kind_names.at(c.position) + ")";
}

// In a count_within check, first is the position of the count and second that of its array. With
// first 2 and second 1, parameter 2 is the count, and this answers true for it.
bool is_count_param(const Export &e, std::size_t p) {
  for (const auto &c : e.checks)
    if (c.what == Check::count_within && static_cast<std::size_t>(c.first) == p) return true;
  return false;
}

// ---- a null handle or a null Java object, in its turn ----

class NullArgument : public ContractTest, public ::testing::WithParamInterface<Case> {};

// Starts from arguments that are valid everywhere and nulls one of them, so the refusal can be
// traced to that parameter alone.
TEST_P(NullArgument, RaisesOneExceptionAndLeavesMathSatAlone) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  auto args = valid_args(e);
  args[c.position] = jvalue{};
  // Should the export reach its target after all, it meets a scripted failure with a telling text.
  // Exports without a target have nothing to script; the empty call log checked below covers them
  // too.
  if (!e.probe_target.empty()) msat_probe::fail_next(e.probe_target, "must not be called");
  Result r;
  if (!call(e, args, &r)) return;
  Kind k = e.kinds[c.position];
  // Handles, strings and arrays share the IllegalArgumentException text. The callback kinds differ
  // in both class and message, and a null callback record is reported with the same text as a null
  // termination callback.
  std::string cls = sj::kIAE, message = "Null passed to MathSAT";
  if (k == Kind::callback_record || k == Kind::termination_cb) {
    cls = sj::kNPE;
    message = "TerminationCallback may not be null";
  } else if (k == Kind::allsat_cb) {
    cls = sj::kNPE;
    message = "AllSatModelCallback may not be null";
  }
  expect_exception(cls, message, where(c));
  expect_failure_value(e, r, where(c));
  // The whole log must be empty, not just the target's entries: a null has to be refused before
  // any MathSAT function is called.
  EXPECT_TRUE(probe().all.empty()) << where(c) << ": MathSAT was called\n" << trace();
  // Term arrays converted before the null go back with mode 0 (named lists only read theirs).
  if (k != Kind::named_list) {
    for (const char *fn : {"ReleaseLongArrayElements", "ReleaseIntArrayElements"})
      for (const auto &rel : vm.calls_named(fn)) {
        EXPECT_EQ(rel.arg, "mode 0") << where(c) << "\n" << trace();
      }
  }
  expect_clean(where(c));
}

// Callback records are grouped with the handles here and left out of the Objects suite below, so
// no parameter is tested twice.
INSTANTIATE_TEST_SUITE_P(Handles, NullArgument,
                         ::testing::ValuesIn(cases([](const Export &e, std::size_t p) {
                           return is_handle(e.kinds[p]) || e.kinds[p] == Kind::callback_record;
                         })),
                         case_name);

// Takes what the Handles suite leaves, apart from size and i32 parameters, for which zero is an
// ordinary number and not a null.
INSTANTIATE_TEST_SUITE_P(Objects, NullArgument,
                         ::testing::ValuesIn(cases([](const Export &e, std::size_t p) {
                           Kind k = e.kinds[p];
                           return !is_handle(k) && k != Kind::callback_record && k != Kind::size &&
                                  k != Kind::i32;
                         })),
                         case_name);

// ---- what MathSAT answers, by shape ----

// Every handle parameter reached MathSAT unchanged, in its place (the probe's argument i is
// Java parameter i for these shapes: MathSAT takes the parameters in the Java order).
void expect_handles_forwarded(const Export &e, const std::vector<jvalue> &args) {
  auto calls = probe().named(e.probe_target);
  // Without exactly one call there is no clear argument list to compare, so nothing is checked
  // here; callers count the calls themselves.
  if (calls.size() != 1) return;  // reported by the caller
  for (std::size_t p = 0; p < e.kinds.size(); ++p) {
    if (!is_handle(e.kinds[p])) continue;
    // A failing ASSERT returns from this helper only, and the calling test goes on with its
    // remaining checks.
    ASSERT_GT(calls[0].args.size(), p) << e.java_name;
    EXPECT_EQ(calls[0].args[p], hex(static_cast<std::uint64_t>(args[p].j)))
        << e.java_name << " parameter " << p << " (" << e.kind_names[p] << ")";
  }
}

class HandleResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HandleResult, NullFromMathSatBecomesIllegalArgument) {
  const Export &e = *GetParam().e;
  // The message holds a two-byte UTF-8 character, so a conversion on its way into the exception
  // would show in the comparison.
  msat_probe::fail_next(e.probe_target, "boom \xc3\xa9");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  // A handle_le export raises the text of MathSAT's last error, while handle_fixed has a constant
  // message and ignores "boom".
  expect_exception(sj::kIAE,
                   e.is<qb::shape::handle_le>() ? "boom \xc3\xa9" : "MathSAT returned null",
                   e.java_name);
  EXPECT_EQ(r.j, 0) << e.java_name;
  EXPECT_EQ(probe().count(e.probe_target), 1u) << trace();
  expect_clean(e.java_name);
}

TEST_P(HandleResult, HandlePassesUnchanged) {
  const Export &e = *GetParam().e;
  // The value needs more than 32 bits. An answer cut to an int would come back as 0x456789a0 and
  // fail the comparison.
  const jlong answer = 0x7f00123456789a0LL;
  msat_probe::answer_next(e.probe_target, answer);
  Result r;
  // Kept in a variable because the same values are compared with the probe's arguments after the
  // call.
  auto valid_args_used = valid_args(e);
  if (!call(e, valid_args_used, &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(r.j, answer) << e.java_name << "\n" << trace();
  EXPECT_EQ(probe().count(e.probe_target), 1u) << trace();
  // The last error may be read only after a failure; on success the export must not ask for it.
  EXPECT_EQ(probe().count("msat_last_error_message"), 0u) << trace();
  expect_handles_forwarded(e, valid_args_used);
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HandleResult,
    ::testing::ValuesIn(shape_cases<qb::shape::handle_le, qb::shape::handle_fixed>()), case_name);

class ValueResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ValueResult, AnswerPassesUnchangedInThirtyTwoBits) {
  const Export &e = *GetParam().e;
  // No answer is treated as an error here, not even -1. The last row shows the narrowing:
  // 0x100000005 keeps its low 32 bits, which are 5.
  const struct {
    std::int64_t answer;
    jint expected;
  } table[] = {{7, 7}, {-1, -1}, {0, 0}, {0x100000005LL, 5}};
  for (const auto &row : table) {
    // Clears the log of the previous row; without this the count below would be 2 on the second
    // pass.
    msat_probe::reset();
    msat_probe::answer_next(e.probe_target, row.answer);
    Result r;
    auto args = valid_args(e);
    if (!call(e, args, &r)) return;
    std::string ctx = e.java_name + " answering " + std::to_string(row.answer);
    expect_no_exception(ctx);
    EXPECT_EQ(r.i, row.expected) << ctx << "\n" << trace();
    EXPECT_EQ(probe().count(e.probe_target), 1u) << ctx << "\n" << trace();
    expect_handles_forwarded(e, args);
    expect_clean(ctx);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ValueResult, ::testing::ValuesIn(shape_cases<qb::shape::value>()),
                         case_name);

class CountResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CountResult, SixtyFourBitCountPassesUnchanged) {
  const Export &e = *GetParam().e;
  // The count is wider than 32 bits: cut to an int it would be 0x23456789.
  msat_probe::answer_next(e.probe_target, 0x123456789LL);
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(r.j, 0x123456789LL) << trace();
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CountResult,
                         ::testing::ValuesIn(shape_cases<qb::shape::count64>()), case_name);

class StatusResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

// The scripted failure gives a non-zero status, and its text must arrive unchanged as the
// exception's message.
TEST_P(StatusResult, NonZeroStatusRaisesTheLastError) {
  const Export &e = *GetParam().e;
  msat_probe::fail_next(e.probe_target, "status failed");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_exception(sj::kIAE, "status failed", e.java_name);
  expect_clean(e.java_name);
}

TEST_P(StatusResult, ZeroStatusRaisesNothing) {
  const Export &e = *GetParam().e;
  msat_probe::answer_next(e.probe_target, 0);
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(probe().count(e.probe_target), 1u) << trace();
  // Zero means success for this shape, so the export has no reason to read the last error.
  EXPECT_EQ(probe().count("msat_last_error_message"), 0u) << trace();
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, StatusResult,
                         ::testing::ValuesIn(shape_cases<qb::shape::status>()), case_name);

class PlainCall : public ContractTest, public ::testing::WithParamInterface<Case> {};

// The target is told to fail, yet the export must raise nothing and must not read the last error,
// because this shape ignores the outcome.
TEST_P(PlainCall, CallsMathSatOnceAndChecksNothing) {
  const Export &e = *GetParam().e;
  msat_probe::fail_next(e.probe_target, "ignored");  // keeps the dummy handles away from the engine
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(probe().count(e.probe_target), 1u) << trace();
  EXPECT_EQ(probe().count("msat_last_error_message"), 0u) << trace();
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PlainCall, ::testing::ValuesIn(shape_cases<qb::shape::call>()),
                         case_name);

// ---- texts ----

class TextResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TextResult, TextReachesJavaAndIsReleasedAsTheShapeSays) {
  const Export &e = *GetParam().e;
  const char *text = "(and a \xc3\xa9)";
  msat_probe::answer_text_next(e.probe_target, text);
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_no_exception(e.java_name);
  ASSERT_NE(r.l, nullptr) << trace();
  EXPECT_EQ(vm.text_of(r.l), text);
  Probe p = probe();
  // A kept text stays with MathSAT, so freeing it would be wrong. The other two shapes hand the
  // text over, and the export has to free it.
  if (e.is<qb::shape::text_kept>()) {
    EXPECT_TRUE(p.frees().empty()) << "a kept text was released\n" << trace();
  } else {
    ASSERT_EQ(p.allocs().size(), 1u) << trace();
    // Comparing the whole list catches a missing release, a second release and the release of some
    // other pointer.
    EXPECT_EQ(p.frees(), std::vector<std::string>{p.allocs()[0]}) << trace();
  }
  expect_clean(e.java_name);
}

// The native text exists before NewStringUTF fails, so the export must free it even though it has
// no Java string to return.
TEST_P(TextResult, FailedNewStringUtfLeavesTheVmErrorAndStillReleases) {
  const Export &e = *GetParam().e;
  msat_probe::answer_text_next(e.probe_target, "text");
  vm.fail("NewStringUTF", 1, sj::kOOM, "no heap");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  EXPECT_EQ(r.l, nullptr);
  // Exactly one throw, made by the VM's own function: the export may not raise another exception
  // over the pending one.
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.thrown()[0].by, "NewStringUTF") << trace();
  EXPECT_EQ(vm.pending_message(), "no heap");
  Probe p = probe();
  if (!e.is<qb::shape::text_kept>()) {
    ASSERT_EQ(p.allocs().size(), 1u) << trace();
    EXPECT_EQ(p.frees(), std::vector<std::string>{p.allocs()[0]}) << trace();
  }
  expect_clean(e.java_name);
}

// Null has two meanings. For text_le it is a failure and raises the last error; for the other text
// shapes it passes to Java as a null string without an exception.
TEST_P(TextResult, NullText) {
  const Export &e = *GetParam().e;
  // Only text_le needs an error message to raise, so it gets a scripted failure; the other shapes
  // get a plain null answer.
  if (e.is<qb::shape::text_le>())
    msat_probe::fail_next(e.probe_target, "no text");
  else
    msat_probe::answer_text_next(e.probe_target, nullptr);
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  EXPECT_EQ(r.l, nullptr);
  if (e.is<qb::shape::text_le>()) {
    expect_exception(sj::kIAE, "no text", e.java_name);
    EXPECT_TRUE(probe().frees().empty()) << "nothing to release\n" << trace();
  } else {
    expect_no_exception(e.java_name);
  }
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TextResult,
    ::testing::ValuesIn(
        shape_cases<qb::shape::text_owned, qb::shape::text_kept, qb::shape::text_le>()),
    case_name);

// ---- term arrays MathSAT hands out ----

class TermArrayResult : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TermArrayResult, ArrayIsCopiedAndReleased) {
  const Export &e = *GetParam().e;
  // The first row has a handle wider than 32 bits. The second is empty: Java must get an array of
  // length 0, not null, and the native block must still be freed.
  const std::vector<std::vector<std::uint64_t>> table = {{0x10, 0x7fffffffffff0, 0x30}, {}};
  for (const auto &handles : table) {
    msat_probe::reset();
    msat_probe::answer_array_next(e.probe_target, handles, false);
    Result r;
    if (!call(e, valid_args(e), &r)) return;
    std::string ctx = e.java_name + " answering " + std::to_string(handles.size()) + " terms";
    expect_no_exception(ctx);
    ASSERT_NE(r.l, nullptr) << ctx << "\n" << trace();
    // Handles are unsigned in the probe and signed in Java, so they are converted before the
    // arrays are compared.
    std::vector<jlong> expected(handles.begin(), handles.end());
    EXPECT_EQ(vm.longs_of(r.l), expected) << ctx;
    Probe p = probe();
    ASSERT_EQ(p.allocs().size(), 1u) << ctx << "\n" << trace();
    EXPECT_EQ(p.frees(), std::vector<std::string>{p.allocs()[0]}) << ctx << "\n" << trace();
    expect_clean(ctx);
  }
}

// The release is not skipped when MathSAT answers null: the log must hold exactly one free, of the
// null pointer, which is printed as "0x0".
TEST_P(TermArrayResult, NullArrayRaisesTheLastErrorAndFreesNull) {
  const Export &e = *GetParam().e;
  msat_probe::fail_next(e.probe_target, "no array");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  EXPECT_EQ(r.l, nullptr);
  expect_exception(sj::kIAE, "no array", e.java_name);
  EXPECT_EQ(probe().frees(), std::vector<std::string>{"0x0"}) << trace();
  expect_clean(e.java_name);
}

// The native array is already allocated when NewLongArray fails, so it must be freed on this path
// too, with the VM's exception left as it is.
TEST_P(TermArrayResult, FailedNewLongArrayLeavesTheVmErrorAndReleases) {
  const Export &e = *GetParam().e;
  msat_probe::answer_array_next(e.probe_target, {0x10, 0x20}, false);
  vm.fail("NewLongArray", 1, sj::kOOM, "no heap");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  EXPECT_EQ(r.l, nullptr);
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.thrown()[0].by, "NewLongArray");
  EXPECT_TRUE(vm.pending());
  Probe p = probe();
  ASSERT_EQ(p.allocs().size(), 1u) << trace();
  EXPECT_EQ(p.frees(), std::vector<std::string>{p.allocs()[0]}) << trace();
  expect_clean(e.java_name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TermArrayResult,
                         ::testing::ValuesIn(shape_cases<qb::shape::term_array>()), case_name);

// ---- integers on their way to MathSAT ----

// Exports whose MathSAT call takes the Java parameters in their order, so that the probe's
// argument i is Java parameter i.
bool direct_shape(const Export &e) {
  // Adding a shape here gives its exports rows in both IntegerArgument and StringArgument, which
  // read the probe's argument at the Java position.
  return e.is<qb::shape::handle_le>() || e.is<qb::shape::handle_fixed>() ||
         e.is<qb::shape::value>() || e.is<qb::shape::status>() || e.is<qb::shape::text_le>() ||
         e.is<qb::shape::text_owned>();
}

class IntegerArgument : public ContractTest, public ::testing::WithParamInterface<Case> {};

// A size parameter is widened with its sign to 64 bits, so -1 arrives as 2^64 - 1, which is
// 18446744073709551615. An i32 parameter stays -1.
TEST_P(IntegerArgument, MinusOneReachesMathSatWithItsKindsWidth) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  auto args = valid_args(e);
  args[c.position].i = -1;
  // With the failure scripted, the engine does not have to work with a size of 2^64 - 1; the test
  // is about the argument and not the answer.
  msat_probe::fail_next(e.probe_target, "stop");
  Result r;
  if (!call(e, args, &r)) return;
  auto calls = probe().named(e.probe_target);
  ASSERT_EQ(calls.size(), 1u) << where(c) << "\n" << trace();
  ASSERT_GT(calls[0].args.size(), c.position) << trace();
  EXPECT_EQ(calls[0].args[c.position],
            e.kinds[c.position] == Kind::size ? "18446744073709551615" : "-1")
      << where(c);
  // Whether the scripted failure raises depends on the shape: status does, value does not. Any
  // exception is dropped because it is not what this test checks.
  vm.clear_pending();
  expect_clean(where(c));
}

INSTANTIATE_TEST_SUITE_P(Kinds, IntegerArgument,
                         ::testing::ValuesIn(cases([](const Export &e, std::size_t p) {
                           // Count parameters are left out, since -1 is out of range for their
                           // array and is refused before it reaches MathSAT; CountCheck covers
                           // that.
                           return direct_shape(e) && !is_count_param(e, p) &&
                                  (e.kinds[p] == Kind::size || e.kinds[p] == Kind::i32);
                         })),
                         case_name);

// ---- strings ----

class StringArgument : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StringArgument, ModifiedUtf8PassesUnchangedAndIsReleasedBeforeTheErrorCheck) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  // e acute, a NUL as modified UTF-8 writes it, and a supplementary character as a pair.
  const std::string text = "x\xc3\xa9\xc0\x80y\xed\xa0\xbd\xed\xb8\x80";
  auto args = valid_args(e);
  // The bytes must arrive exactly as JNI delivers them. Rewriting them as standard UTF-8 would
  // turn the two three-byte surrogates into one four-byte character and fail the comparison.
  args[c.position].l = vm.str(text);
  msat_probe::fail_next(e.probe_target, "stop");
  Result r;
  if (!call(e, args, &r)) return;
  auto calls = probe().named(e.probe_target);
  ASSERT_EQ(calls.size(), 1u) << where(c) << "\n" << trace();
  ASSERT_GT(calls[0].args.size(), c.position);
  EXPECT_EQ(calls[0].args[c.position], "\"" + text + "\"") << where(c);
  // The string goes back before the library looks at MathSAT's answer and raises.
  auto names = vm.call_names();
  // Positions are stored plus one so that 0 can mean "not seen". A release at index 4 and a throw
  // at index 6 give 5 and 7, which is the required order.
  std::size_t released = 0, raised = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Keeps the last matching release but the first throw, which makes the comparison below as
    // strict as it can be.
    if (names[i] == "ReleaseStringUTFChars" && vm.calls()[i].arg == text) released = i + 1;
    if (names[i] == "ThrowNew" && raised == 0) raised = i + 1;
  }
  EXPECT_NE(released, 0u) << trace();
  // Some direct shapes, such as value, raise nothing on a failure, and then there is no order to
  // check.
  if (raised != 0) {
    EXPECT_LT(released, raised) << where(c) << "\n" << trace();
  }
  vm.clear_pending();
  expect_clean(where(c));
}

TEST_P(StringArgument, FailedGetStringUtfCharsLeavesTheVmError) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  auto args = valid_args(e);
  std::size_t nth = 0;  // this string's turn among the export's strings
  // The bound includes the parameter itself, so nth is at least 1. Modulus parameters count as
  // well because they also fetch a string. With strings at 1 and 2 and the case about 2, the
  // second fetch fails.
  for (std::size_t p = 0; p <= c.position; ++p)
    nth += e.kinds[p] == Kind::str || e.kinds[p] == Kind::modulus;
  vm.fail("GetStringUTFChars", static_cast<int>(nth), sj::kOOM, "no heap");
  Result r;
  if (!call(e, args, &r)) return;
  expect_failure_value(e, r, where(c));
  ASSERT_EQ(vm.thrown().size(), 1u) << where(c) << "\n" << trace();
  EXPECT_EQ(vm.thrown()[0].by, "GetStringUTFChars") << trace();
  EXPECT_TRUE(vm.pending());
  // An export may not call any MathSAT function before its strings have been fetched.
  EXPECT_TRUE(probe().all.empty()) << where(c) << ": MathSAT was called\n" << trace();
  expect_clean(where(c));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StringArgument,
                         ::testing::ValuesIn(cases([](const Export &e, std::size_t p) {
                           return e.kinds[p] == Kind::str && direct_shape(e);
                         })),
                         case_name);

class TwoStrings : public ContractTest, public ::testing::WithParamInterface<Case> {};

// Each text carries its position, so the order is visible: strings at 1 and 2 are fetched as s1,
// s2 and must be released as s2, s1.
TEST_P(TwoStrings, ReleasedInReverseOrder) {
  const Export &e = *GetParam().e;
  auto args = valid_args(e);
  std::vector<std::string> texts;
  for (std::size_t p = 0; p < e.kinds.size(); ++p)
    if (e.kinds[p] == Kind::str) {
      texts.push_back("s" + std::to_string(p));
      args[p].l = vm.str(texts.back());
    }
  msat_probe::answer_next(e.probe_target, 0);
  Result r;
  if (!call(e, args, &r)) return;
  std::vector<std::string> got, released;
  for (const auto &call : vm.calls_named("GetStringUTFChars")) got.push_back(call.arg);
  for (const auto &call : vm.calls_named("ReleaseStringUTFChars")) released.push_back(call.arg);
  // The lists must match in full, so a string fetched twice or not at all fails here as well.
  EXPECT_EQ(got, texts) << trace();
  EXPECT_EQ(released, std::vector<std::string>(texts.rbegin(), texts.rend())) << trace();
  expect_clean(e.java_name);
}

// Release order needs two strings to be visible, so exports with fewer are left out. The case
// concerns the whole export, hence position 0 and no label.
INSTANTIATE_TEST_SUITE_P(Exports, TwoStrings, ::testing::ValuesIn([] {
                           std::vector<Case> out;
                           for (const auto &e : exports()) {
                             int n = 0;
                             for (Kind k : e.kinds) n += k == Kind::str;
                             if (n >= 2) out.push_back({&e, 0, ""});
                           }
                           return out;
                         }()),
                         case_name);

// ---- term arrays given to MathSAT ----

class TermArrayArgument : public ContractTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TermArrayArgument, NullElementIsRefusedAndTheElementsGoBack) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  // Element 2 has valid neighbours on both sides, so the scan must go past the first element;
  // element 0 must be refused at once.
  for (std::size_t null_at : {std::size_t{2}, std::size_t{0}}) {
    msat_probe::reset();
    auto args = valid_args(e);
    std::vector<jlong> items(4,
                             e.kinds[c.position] == Kind::types ? bits(w->int_type) : bits(w->x));
    items[null_at] = 0;
    args[c.position].l = vm.longs(items);
    // The counts are set to the full length of 4. A count of 2 would leave the null at index 2
    // outside the range the export has to look at.
    for (std::size_t p = 0; p < e.kinds.size(); ++p)
      if (is_count_param(e, p)) args[p].i = 4;
    if (!e.probe_target.empty()) msat_probe::fail_next(e.probe_target, "must not be called");
    Result r;
    if (!call(e, args, &r)) return;
    std::string ctx = where(c) + " with element " + std::to_string(null_at) + " null";
    expect_exception(sj::kIAE, "Null passed to MathSAT", ctx);
    expect_failure_value(e, r, ctx);
    // Only the target is counted, unlike in NullArgument, so other MathSAT calls made before the
    // refusal do not fail this test.
    EXPECT_EQ(probe().count(e.probe_target), 0u) << ctx << "\n" << trace();
    auto releases = vm.calls_named("ReleaseLongArrayElements");
    ASSERT_FALSE(releases.empty()) << ctx << "\n" << trace();
    for (const auto &rel : releases) EXPECT_EQ(rel.arg, "mode 0") << ctx;
    // Mode 0 copies the elements back into the Java array before freeing them, so any change made
    // to them in native code would show here.
    EXPECT_EQ(vm.longs_of(args[c.position].l), items) << ctx << ": the Java array changed";
    expect_clean(ctx);
  }
}

TEST_P(TermArrayArgument, FailedGetLongArrayElementsLeavesTheVmError) {
  const Case &c = GetParam();
  const Export &e = *c.e;
  int nth = 0;
  // Finds which GetLongArrayElements call belongs to this parameter. Term arrays at 1 and 3 with
  // the case about 3 give 2, so the first array is fetched normally before the failure.
  for (std::size_t p = 0; p <= c.position; ++p) nth += is_term_array(e.kinds[p]);
  vm.fail("GetLongArrayElements", nth, sj::kOOM, "no heap");
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_failure_value(e, r, where(c));
  ASSERT_EQ(vm.thrown().size(), 1u) << where(c) << "\n" << trace();
  EXPECT_EQ(vm.thrown()[0].by, "GetLongArrayElements");
  EXPECT_TRUE(vm.pending());
  // The array at fault may come after others that were already converted, and the target must
  // still not be called.
  EXPECT_EQ(probe().count(e.probe_target), 0u) << trace();
  expect_clean(where(c));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TermArrayArgument,
                         ::testing::ValuesIn(cases([](const Export &e, std::size_t p) {
                           return is_term_array(e.kinds[p]);
                         })),
                         case_name);

// ---- int arrays given to MathSAT ----

TEST_F(ContractTest, InterpolationGroupsArePassedAndReleasedWithModeZero) {
  const Export &e = export_named("msat_get_interpolant");
  msat_probe::answer_next(e.probe_target, 0x6a0);
  jintArray groups = vm.ints({3, -5, 8});
  Result r;
  // The count of 2 is smaller than the three groups in the array; that is allowed, and the count
  // must reach MathSAT as given.
  if (!call(e, {jvalue{.j = bits(w->env)}, jvalue{.l = groups}, jvalue{.i = 2}}, &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(r.j, 0x6a0);
  auto calls = probe().named(e.probe_target);
  ASSERT_EQ(calls.size(), 1u) << trace();
  EXPECT_EQ(calls[0].args.at(2), "2");
  auto releases = vm.calls_named("ReleaseIntArrayElements");
  ASSERT_EQ(releases.size(), 1u) << trace();
  EXPECT_EQ(releases[0].arg, "mode 0");
  // The release copies back, so the groups must still hold their old values, the negative one
  // included.
  EXPECT_EQ(vm.ints_of(groups), (std::vector<jint>{3, -5, 8}));
  expect_clean(e.java_name);
}

// ---- counts against arrays ----

struct CheckCase {
  const Export *e;
  // For count_within, first is the count's position; for both kinds of check, second is the
  // position of the array.
  Check check;
};

void PrintTo(const CheckCase &c, std::ostream *os) {
  *os << c.e->java_name
      << (c.check.what == Check::count_within ? " count_within<" : " covers_arity<")
      << c.check.first << "," << c.check.second << ">";
}

// The kind of check is not part of the name, so two checks of one export must differ in at least
// one position to keep the names unique.
std::string check_name(const ::testing::TestParamInfo<CheckCase> &info) {
  return info.param.e->java_name + "_" + std::to_string(info.param.check.first) + "_" +
         std::to_string(info.param.check.second);
}

class CountCheck : public ContractTest, public ::testing::WithParamInterface<CheckCase> {};

// Builds an array of n valid elements, so a refusal can come only from its length and not from a
// null inside it. Kinds without a case of their own get a long array of the term x.
jvalue array_of(sj::VM &vm, const World &w, Kind k, std::size_t n) {
  jvalue v{};
  switch (k) {
    case Kind::ints:
      v.l = vm.ints(std::vector<jint>(n, 1));
      break;
    case Kind::names: {
      std::vector<std::optional<std::string>> names;
      for (std::size_t i = 0; i < n; ++i) names.push_back("n" + std::to_string(i));
      v.l = vm.strings(names);
      break;
    }
    case Kind::types:
      v.l = vm.longs(std::vector<jlong>(n, bits(w.int_type)));
      break;
    default:
      v.l = vm.longs(std::vector<jlong>(n, bits(w.x)));
      break;
  }
  return v;
}

TEST_P(CountCheck, CountBeyondTheArrayIsRefused) {
  const auto &[ep, check] = GetParam();
  const Export &e = *ep;
  const std::string message = check.what == Check::count_within
                                  ? "Count out of range for array passed to MathSAT"
                                  : "Too few arguments for the declaration passed to MathSAT";
  // count_within: counts 4 and -1 against an array of 3; covers_arity: 1 argument for arity 2.
  std::vector<int> bad =
      check.what == Check::count_within ? std::vector<int>{4, -1} : std::vector<int>{1};
  // A count of -1 must be refused as well: a check against the upper bound alone would let it
  // pass, because -1 is less than 3.
  for (int n : bad) {
    msat_probe::reset();
    auto args = valid_args(e);
    std::size_t arr = static_cast<std::size_t>(check.second);
    if (check.what == Check::count_within) {
      // The other arrays get 8 elements, so a count of 4 fits them and only the array under test,
      // with its 3, can cause the refusal.
      for (std::size_t p = 0; p < e.kinds.size(); ++p)  // other arrays long enough
        if (p != arr &&
            (is_term_array(e.kinds[p]) || e.kinds[p] == Kind::names || e.kinds[p] == Kind::ints))
          args[p] = array_of(vm, *w, e.kinds[p], 8);
      args[arr] = array_of(vm, *w, e.kinds[arr], 3);
      args[static_cast<std::size_t>(check.first)].i = n;
    } else {
      // There is no count parameter to set here; the array's own length is what falls short of the
      // declaration's arity.
      args[arr] = array_of(vm, *w, e.kinds[arr], static_cast<std::size_t>(n));
    }
    if (!e.probe_target.empty()) msat_probe::fail_next(e.probe_target, "must not be called");
    Result r;
    if (!call(e, args, &r)) return;
    std::string ctx = e.java_name + " count " + std::to_string(n);
    expect_exception(sj::kIAE, message, ctx);
    expect_failure_value(e, r, ctx);
    EXPECT_EQ(probe().count(e.probe_target), 0u) << ctx << "\n" << trace();
    expect_clean(ctx);
  }
}

// The other side of the limit: a count of 2 against arrays of 3 must get through to MathSAT. For
// covers_arity the array has more elements than the arity asks for, which is allowed too.
TEST_P(CountCheck, SmallerCountIsAllowed) {
  const auto &[ep, check] = GetParam();
  const Export &e = *ep;
  auto args = valid_args(e);
  std::size_t arr = static_cast<std::size_t>(check.second);
  for (std::size_t p = 0; p < e.kinds.size(); ++p)
    if (is_term_array(e.kinds[p]) || e.kinds[p] == Kind::names || e.kinds[p] == Kind::ints)
      args[p] = array_of(vm, *w, e.kinds[p], 3);
  if (check.what == Check::count_within) {
    // Every count is set, not just the one under test, so that no other check of the same export
    // refuses the call first.
    for (std::size_t p = 0; p < e.kinds.size(); ++p)
      if (is_count_param(e, p)) args[p].i = 2;
  }
  (void)arr;
  msat_probe::fail_next(e.probe_target, "stop here");
  Result r;
  if (!call(e, args, &r)) return;
  auto calls = probe().named(e.probe_target);
  EXPECT_EQ(calls.size(), 1u) << e.java_name << ": MathSAT not called\n" << trace();
  // The scripted failure may raise an exception of its own, so a throw is not a fault here; only
  // the two refusal texts are.
  for (const auto &t : vm.thrown()) {
    EXPECT_NE(t.message, "Count out of range for array passed to MathSAT") << trace();
    EXPECT_NE(t.message, "Too few arguments for the declaration passed to MathSAT") << trace();
  }
  vm.clear_pending();
  expect_clean(e.java_name);
}

// Gives one case for each check, so an export with two checked arrays is tested once for each of
// them.
INSTANTIATE_TEST_SUITE_P(Checks, CountCheck, ::testing::ValuesIn([] {
                           std::vector<CheckCase> out;
                           for (const auto &e : exports())
                             for (const auto &c : e.checks) out.push_back({&e, c});
                           return out;
                         }()),
                         check_name);

}  // namespace
}  // namespace qbt
