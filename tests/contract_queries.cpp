// The type-kind queries and the enumeration types: their own messages and failure values,
// and how the names of an enumeration travel to MathSAT and back.
#include "contract_support.h"

namespace qbt {
namespace {

// failure is a jlong so that one value serves both result widths; for an export answering an int
// it is narrowed, and -1 stays -1.
struct Query {
  const char *java_name;
  const char *message;
  jlong failure;  // what Java receives for a type of the wrong kind
};

const Query kQueries[] = {
    {"msat_get_bv_type_size", "Cannot get size of non-bv term", -1},
    {"msat_get_array_index_type", "Cannot get index type of non-array type", -1},
    {"msat_get_array_element_type", "Cannot get element type of non-array type", -1},
    {"msat_get_fp_type_exp_width", "Cannot get exponent width of non-fp term", -1},
    {"msat_get_fp_type_mant_width", "Cannot get mantissa width of non-fp term", -1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Query.
// Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Query &q, std::ostream *os) { *os << q.java_name; }

class TypeQuery : public ContractTest, public ::testing::WithParamInterface<Query> {};

TEST_P(TypeQuery, WrongKindRaisesItsOwnMessageAndAnswersMinusOne) {
  const Query &q = GetParam();
  const Export &e = export_named(q.java_name);
  // Only 1 means yes. A bridge that tested for nonzero would take -1 and 2 for the right kind and
  // go on to read a size or component.
  for (std::int64_t answer : {0, -1, 2}) {
    msat_probe::reset();
    msat_probe::answer_next(e.probe_target, answer);
    Result r;
    if (!call(e, valid_args(e), &r)) return;
    std::string ctx =
        std::string(q.java_name) + " when " + e.probe_target + " answers " + std::to_string(answer);
    expect_exception(sj::kIAE, q.message, ctx);
    // The result letter tells which field the call filled: 'J' a long, 'I' an int.
    if (e.result == 'J')
      EXPECT_EQ(r.j, q.failure) << ctx;  // all 64 bits set
    else
      EXPECT_EQ(r.i, static_cast<jint>(q.failure)) << ctx;
    // The message is the bridge's own, so MathSAT must not be asked for its last error.
    EXPECT_EQ(probe().count("msat_last_error_message"), 0u) << ctx << "\n" << trace();
    expect_clean(ctx);
  }
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique,
// which a new java_name in the table has to respect.
INSTANTIATE_TEST_SUITE_P(Queries, TypeQuery, ::testing::ValuesIn(kQueries),
                         [](const auto &info) { return std::string(info.param.java_name); });

class RealTypeQuery : public ContractTest {};

TEST_F(RealTypeQuery, AnswersTheWidthsAndComponentsOfRealTypes) {
  // The types are built with the probe off, so that these direct calls stay out of what it records
  // of the exports.
  msat_probe::enable(false);
  // The two widths differ, as do the index and element types below, so an export that answered
  // with the wrong one of a pair would be caught.
  msat_type fp = msat_get_fp_type(w->env, 5, 10);
  msat_type arr = msat_get_array_type(w->env, w->int_type, w->bool_type);
  msat_probe::enable(true);
  const struct {
    const char *java_name;
    msat_type type;
    jlong expected;
  } table[] = {
      {"msat_get_bv_type_size", w->bv8_type, 8},
      {"msat_get_fp_type_exp_width", fp, 5},
      {"msat_get_fp_type_mant_width", fp, 10},
      {"msat_get_array_index_type", arr, bits(w->int_type)},
      {"msat_get_array_element_type", arr, bits(w->bool_type)},
  };
  for (const auto &row : table) {
    const Export &e = export_named(row.java_name);
    Result r;
    if (!call(e, {jvalue{.j = bits(w->env)}, jvalue{.j = bits(row.type)}}, &r)) continue;
    expect_no_exception(row.java_name);
    // An int result is widened to jlong here, so both kinds compare with the same column.
    EXPECT_EQ(e.result == 'J' ? r.j : r.i, row.expected) << row.java_name << "\n" << trace();
    expect_clean(row.java_name);
  }
}

class EnumTypes : public ContractTest {};

TEST_F(EnumTypes, NonEnumTypeHasNoConstants) {
  const Export &e = export_named("msat_get_enum_constants");
  // Answering 0 makes a type look like no enumeration, whatever the valid arguments hold.
  msat_probe::answer_next("msat_is_enum_type", 0);
  Result r;
  if (!call(e, valid_args(e), &r)) return;
  expect_exception(sj::kIAE, "Cannot get enum constants for non-enum type", e.java_name);
  EXPECT_EQ(r.l, nullptr);
  expect_clean(e.java_name);
}

TEST_F(EnumTypes, NamesAreConvertedAndAllReleased) {
  const Export &e = export_named("msat_get_enum_type");
  const jlong answer = 0x4e0000;
  msat_probe::answer_next("msat_get_enum_type", answer);
  jvalue name{.l = vm.str("color")};
  jvalue count{.i = 3};
  // \xc3\xbc is ü in UTF-8, two bytes for one character. The escape ends at the n because that is
  // no hexadecimal digit; a letter from a to f there would be swallowed.
  jvalue names{.l = vm.strings({"red", "gr\xc3\xbcn", "blue"})};
  Result r;
  if (!call(e, {jvalue{.j = bits(w->env)}, name, count, names}, &r)) return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(r.j, answer);
  auto calls = probe().named("msat_get_enum_type");
  ASSERT_EQ(calls.size(), 1u) << trace();
  ASSERT_EQ(calls[0].args.size(), 4u);
  // The probe records a text within quotes, hence the escaped ones here.
  EXPECT_EQ(calls[0].args[1], "\"color\"");
  EXPECT_EQ(calls[0].args[2], "3");
  std::vector<std::string> got;
  for (const auto &c : vm.calls_named("GetStringUTFChars")) got.push_back(c.arg);
  // Fixes the order as well: the type's own name is read first, then the elements by rising index.
  EXPECT_EQ(got, (std::vector<std::string>{"color", "red", "gr\xc3\xbcn", "blue"})) << trace();
  expect_clean(e.java_name);
}

TEST_F(EnumTypes, NullNameIsRefusedAfterTheEarlierNamesWereGivenBack) {
  const Export &e = export_named("msat_get_enum_type");
  msat_probe::fail_next("msat_get_enum_type", "must not be called");
  Result r;
  // The count of 3 agrees with the array's length, so the null element is the only thing wrong.
  if (!call(e,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("color")}, jvalue{.i = 3},
             jvalue{.l = vm.strings({"red", "green", std::nullopt})}},
            &r))
    return;
  expect_exception(sj::kIAE, "Null passed to MathSAT", e.java_name);
  EXPECT_EQ(r.j, 0);
  EXPECT_TRUE(probe().all.empty()) << trace();
  // Each name is copied out and given back before the next is taken; the type's own name last.
  std::vector<std::string> released;
  for (const auto &c : vm.calls_named("ReleaseStringUTFChars")) released.push_back(c.arg);
  EXPECT_EQ(released, (std::vector<std::string>{"red", "green", "color"})) << trace();
  expect_clean(e.java_name);
}

TEST_F(EnumTypes, AnyNumberOfNamesTakesOneLocalReferenceAtATime) {
  // Beyond the 65 536 local references a VM grants (HotSpot refuses more without raising).
  const Export &e = export_named("msat_get_enum_type");
  const std::size_t n = 70000;
  std::vector<std::optional<std::string>> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("c" + std::to_string(i));
  msat_probe::answer_next("msat_get_enum_type", 0x4e0000);
  // The baseline for the peak below; references alive before the call are not the export's doing.
  const int locals = vm.live_locals();
  Result r;
  if (!call(e,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("big")},
             jvalue{.i = static_cast<jint>(n)}, jvalue{.l = vm.strings(names)}},
            &r))
    return;
  expect_no_exception(e.java_name);
  EXPECT_EQ(r.j, 0x4e0000);
  auto calls = probe().named("msat_get_enum_type");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.at(2), std::to_string(n));
  // Each element's reference has to be deleted before the next is fetched. Keeping them would
  // raise the peak by 70000 instead of 1.
  EXPECT_LE(vm.max_live_locals() - locals, 1) << "a reference per name was kept";
  // 70000 elements and the type's own name make 70001 reads.
  EXPECT_EQ(vm.count("GetStringUTFChars"), n + 1);
  expect_clean(e.java_name);
}

TEST_F(EnumTypes, FailedElementConversionLeavesTheVmErrorAndReleasesTheRest) {
  const Export &e = export_named("msat_get_enum_type");
  vm.fail("GetStringUTFChars", 3, sj::kOOM, "no heap");  // the name, "red", then "green" fails
  Result r;
  if (!call(e,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("color")}, jvalue{.i = 3},
             jvalue{.l = vm.strings({"red", "green", "blue"})}},
            &r))
    return;
  EXPECT_EQ(r.j, 0);
  // Exactly one exception, the VM's: the bridge must neither replace it nor raise its own over it,
  // and it stays pending for Java to see.
  ASSERT_EQ(vm.thrown().size(), 1u) << trace();
  EXPECT_EQ(vm.thrown()[0].by, "GetStringUTFChars");
  EXPECT_TRUE(vm.pending());
  EXPECT_TRUE(probe().all.empty()) << trace();
  expect_clean(e.java_name);
}

TEST_F(EnumTypes, RealEnumTypeListsItsConstants) {
  const Export &make = export_named("msat_get_enum_type");
  const Export &constants = export_named("msat_get_enum_constants");
  Result type;
  if (!call(make,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("qbt_shade")}, jvalue{.i = 3},
             jvalue{.l = vm.strings({"qbt_light", "qbt_mid", "qbt_dark"})}},
            &type))
    return;
  expect_no_exception("msat_get_enum_type");
  ASSERT_NE(type.j, 0) << trace();
  // Forgets the calls that made the type, so that the allocations checked at the end belong to the
  // second export alone.
  msat_probe::reset();
  Result r;
  if (!call(constants, {jvalue{.j = bits(w->env)}, jvalue{.j = type.j}}, &r)) return;
  expect_no_exception("msat_get_enum_constants");
  ASSERT_NE(r.l, nullptr) << trace();
  auto items = vm.longs_of(r.l);
  ASSERT_EQ(items.size(), 3u);
  // msat_term_repr allocates and msat_free releases; with the probe on, both would mix with the
  // export's own allocations counted below.
  msat_probe::enable(false);
  std::vector<std::string> reprs;
  for (jlong t : items) {
    char *s = msat_term_repr(handle<msat_term>(t));
    // A null becomes a visible text, since building a std::string from a null pointer is
    // undefined.
    reprs.push_back(s ? s : "(null)");
    msat_free(s);
  }
  msat_probe::enable(true);
  EXPECT_EQ(reprs, (std::vector<std::string>{"qbt_light", "qbt_mid", "qbt_dark"}));
  Probe p = probe();
  ASSERT_EQ(p.allocs().size(), 1u) << "the constants array\n" << trace();
  // The one array MathSAT allocated is freed once, by the same pointer.
  EXPECT_EQ(p.frees(), std::vector<std::string>{p.allocs()[0]}) << trace();
  expect_clean("msat_get_enum_constants");
}

}  // namespace
}  // namespace qbt
