// msat_make_int_modular_congruence: the modulus text becomes a GMP integer. The GMP calls of
// the library are watched by standing in for them here (the executable's definitions come
// first in symbol lookup) and forwarding to GMP.
#include <dlfcn.h>
#include <gmp.h>

#include <map>
#include <mutex>

#include "contract_support.h"

namespace {

struct GmpWatch {
  bool on = false;
  std::vector<std::string> events;   // "init <p>", "set_str <p> <base>", "clear <p>"
  std::map<const void *, int> live;  // initialized and not yet cleared
};

GmpWatch &watch() {
  static GmpWatch w;
  return w;
}

template <class F>
F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The spelling must stay the one the probe uses for pointer arguments, because a test compares
// this text with a recorded MathSAT argument.
std::string ptr(const void *p) { return qbt::hex(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

extern "C" {
// gmp.h maps mpz_init and its relatives to these __gmpz_ symbols, so the definitions need C
// linkage and exactly these names to take the calls.
void __gmpz_init(mpz_ptr x) {
  static auto f = real<void (*)(mpz_ptr)>("__gmpz_init");
  f(x);
  if (watch().on) {
    watch().events.push_back("init " + ptr(x));
    ++watch().live[x];
  }
}
// Counted as initialized whatever r says: GMP initializes x even when the text is no number, so a
// clear is still owed after a result of -1.
int __gmpz_init_set_str(mpz_ptr x, const char *s, int base) {
  static auto f = real<int (*)(mpz_ptr, const char *, int)>("__gmpz_init_set_str");
  int r = f(x, s, base);
  if (watch().on) {
    watch().events.push_back("init " + ptr(x));
    watch().events.push_back("set_str " + ptr(x) + " " + std::to_string(base));
    ++watch().live[x];
  }
  return r;
}
// Leaves live unchanged, since this call needs an integer that is already initialized.
int __gmpz_set_str(mpz_ptr x, const char *s, int base) {
  static auto f = real<int (*)(mpz_ptr, const char *, int)>("__gmpz_set_str");
  if (watch().on) watch().events.push_back("set_str " + ptr(x) + " " + std::to_string(base));
  return f(x, s, base);
}
void __gmpz_clear(mpz_ptr x) {
  static auto f = real<void (*)(mpz_ptr)>("__gmpz_clear");
  if (watch().on) {
    watch().events.push_back("clear " + ptr(x));
    // Erasing at zero lets an empty map mean balance. A clear without an init takes the count from
    // 0 to -1, so the entry stays and the balance check fails for that too.
    if (--watch().live[x] == 0) watch().live.erase(x);
  }
  f(x);
}
}

namespace qbt {
namespace {

class Modulus : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    // Starts only after the base set-up, so that GMP calls made while it runs do not enter the
    // record.
    watch() = GmpWatch{};
    watch().on = true;
  }
  void TearDown() override {
    // Off before the base class tears down, for the same reason.
    watch().on = false;
    ContractTest::TearDown();
  }
  std::string gmp_log() const {
    std::string s = "GMP calls:\n";
    for (const auto &e : watch().events) s += "  " + e + "\n";
    return s;
  }
  // Reads the record of the rounds so far, so it has to run before events is emptied again.
  void expect_gmp_balanced(const std::string &ctx) {
    EXPECT_TRUE(watch().live.empty()) << ctx << ": a GMP integer was never cleared\n" << gmp_log();
    for (const auto &e : watch().events)
      if (e.rfind("set_str ", 0) == 0) {
        // The base is what follows the last space: "set_str 0x10 10" gives "10".
        EXPECT_EQ(e.substr(e.rfind(' ') + 1), "10") << ctx << ": not read in base 10\n"
                                                    << gmp_log();
      }
  }
  const Export &e = export_named("msat_make_int_modular_congruence");
};

TEST_F(Modulus, Base10IntegersReachMathSatAndAreCleared) {
  // The last text is 2^128 + 1, which fits no built-in integer of 64 or 128 bits, so a conversion
  // through one of them would show.
  for (const char *text : {"7", "-12", "340282366920938463463374607431768211457"}) {
    msat_probe::reset();
    watch().events.clear();
    msat_probe::answer_next(e.probe_target, 0xc0de0);
    Result r;
    if (!call(e,
              {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str(text)}, jvalue{.j = bits(w->x)},
               jvalue{.j = bits(w->y)}},
              &r))
      return;
    std::string ctx = std::string("modulus ") + text;
    expect_no_exception(ctx);
    EXPECT_EQ(r.j, 0xc0de0) << ctx;
    auto calls = probe().named(e.probe_target);
    ASSERT_EQ(calls.size(), 1u) << ctx << "\n" << trace();
    // MathSAT is given an integer the library initialized and clears afterwards.
    bool initialized = false;
    // Argument 1 is the modulus, after the environment at 0. Its address has to match an init
    // event of this round.
    for (const auto &ev : watch().events) initialized |= ev == "init " + calls[0].args.at(1);
    EXPECT_TRUE(initialized) << ctx << ": MathSAT got " << calls[0].args.at(1) << "\n" << gmp_log();
    EXPECT_EQ(vm.count("ReleaseStringUTFChars"), 1u) << trace();
    expect_gmp_balanced(ctx);
    expect_clean(ctx);
  }
}

TEST_F(Modulus, TextThatIsNotABase10IntegerIsRefused) {
  // Each text fails in base 10 for a reason of its own: "0x1F" would pass if the base were guessed
  // from the prefix, "ff" in base 16, and "12a" if reading stopped at the first bad character.
  for (const char *text : {"0x1F", "12a", "", "1.5", "1e3", "ff"}) {
    msat_probe::reset();
    watch().events.clear();
    msat_probe::fail_next(e.probe_target, "must not be called");
    Result r;
    if (!call(e,
              {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str(text)}, jvalue{.j = bits(w->x)},
               jvalue{.j = bits(w->y)}},
              &r))
      return;
    std::string ctx = std::string("modulus \"") + text + "\"";
    expect_exception(sj::kIAE, "Modulus is not a base-10 integer", ctx);
    EXPECT_EQ(r.j, 0);
    EXPECT_TRUE(probe().all.empty()) << ctx << ": MathSAT was called\n" << trace();
    expect_gmp_balanced(ctx);
    expect_clean(ctx);
  }
}

TEST_F(Modulus, NullTermAfterTheModulusClearsTheIntegerAndReleasesTheText) {
  // Positions 2 and 3 are the two terms, both behind the modulus text at 1.
  for (std::size_t null_at : {std::size_t{2}, std::size_t{3}}) {
    msat_probe::reset();
    watch().events.clear();
    std::vector<jvalue> args = {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("5")},
                                jvalue{.j = bits(w->x)}, jvalue{.j = bits(w->y)}};
    args[null_at].j = 0;
    Result r;
    if (!call(e, args, &r)) return;
    std::string ctx = "term " + std::to_string(null_at) + " null";
    expect_exception(sj::kIAE, "Null passed to MathSAT", ctx);
    EXPECT_TRUE(probe().all.empty()) << ctx << "\n" << trace();
    // Holds whether or not the integer was made before the null was noticed: an empty log is
    // balanced as well.
    expect_gmp_balanced(ctx);
    expect_clean(ctx);
  }
}

TEST_F(Modulus, MathSatFailureRaisesTheLastErrorAndClears) {
  // Here the text is valid and MathSAT itself refuses, so the integer exists and has to be cleared
  // on the way to the exception.
  msat_probe::fail_next(e.probe_target, "bad congruence");
  Result r;
  if (!call(e,
            {jvalue{.j = bits(w->env)}, jvalue{.l = vm.str("3")}, jvalue{.j = bits(w->x)},
             jvalue{.j = bits(w->y)}},
            &r))
    return;
  expect_exception(sj::kIAE, "bad congruence", "failing MathSAT");
  expect_gmp_balanced("failing MathSAT");
  expect_clean("failing MathSAT");
}

}  // namespace
}  // namespace qbt
