// Native memory running out inside the exports that copy Java texts: every allocation the
// library makes on the path fails in its turn, and each time the export raises its own
// exception and gives back every character and reference it took. The allocations are
// failed by standing in for operator new here (the executable's definition comes first in
// symbol lookup), counting only those made by code of libquiltbind.so.
#include <dlfcn.h>

#include <cstdlib>
#include <new>

#include "contract_support.h"

namespace {

struct AllocationFailure {
  const void *library_base = nullptr;  // where libquiltbind.so is mapped; null: off
  int fail_at = 0;                     // the library's allocation to fail, counted from 1
  int seen = 0;
  bool failed = false;
};

AllocationFailure &failure() {
  static AllocationFailure f;
  return f;
}

bool from_library(const void *caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fbase == failure().library_base;
}

void *allocate(std::size_t size, const void *caller) {
  AllocationFailure &f = failure();
  if (f.library_base != nullptr && !f.failed && from_library(caller) && ++f.seen == f.fail_at) {
    f.failed = true;
    return nullptr;
  }
  return std::malloc(size > 0 ? size : 1);
}

}  // namespace

// Every form that pairs with the deletions below, so that memory never crosses allocators.
// (GCC takes free() inside an operator delete for a mismatch; here malloc() is the allocator.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void *operator new(std::size_t size) {
  if (void *p = allocate(size, __builtin_return_address(0))) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  if (void *p = allocate(size, __builtin_return_address(0))) return p;
  throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocate(size, __builtin_return_address(0));
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocate(size, __builtin_return_address(0));
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace qbt {
namespace {

class NativeMemory : public ContractTest {
 protected:
  void TearDown() override {
    failure() = {};
    ContractTest::TearDown();
  }
  // Arms the failure of the library's k-th allocation in the next call.
  void fail_allocation(const Export &e, int k) {
    Dl_info info;
    ASSERT_NE(dladdr(resolve(e), &info), 0);
    failure() = {info.dli_fbase, k, 0, false};
  }
};

TEST_F(NativeMemory, EveryAllocationForCopiedNamesCanFail) {
  const struct {
    const char *java_name;
    std::function<std::vector<jvalue>(sj::VM &, const World &)> args;
    const char *cls;
    const char *message;
  } table[] = {
      {"msat_get_enum_type",
       [](sj::VM &v, const World &w) {
         return std::vector<jvalue>{jvalue{.j = bits(w.env)}, jvalue{.l = v.str("shade")},
                                    jvalue{.i = 3},
                                    jvalue{.l = v.strings({"light", "mid", "dark"})}};
       },
       sj::kOOM, "Cannot allocate native memory for calling Mathsat"},
      {"msat_named_list_to_smtlib2",
       [](sj::VM &v, const World &w) {
         return std::vector<jvalue>{
             jvalue{.j = bits(w.env)},
             jvalue{.l = v.wrapper(v.longs({bits(w.b), bits(w.b), bits(w.b)}),
                                   v.strings({"first", "second", "third"}))}};
       },
       sj::kIAE, "Not enough memory for allocation of temporary array."},
  };
  for (const auto &row : table) {
    const Export &e = export_named(row.java_name);
    int failed_runs = 0;
    for (int k = 1;; ++k) {
      const std::string ctx =
          std::string(row.java_name) + " with allocation " + std::to_string(k) + " failing";
      msat_probe::reset();
      msat_probe::fail_next(e.probe_target, "must not be called");
      std::vector<jvalue> args = row.args(vm, *w);
      fail_allocation(e, k);
      Result r;
      if (!call(e, args, &r)) return;
      const bool failed = failure().failed;
      failure() = {};
      if (!failed) break;  // the path makes fewer allocations
      ++failed_runs;
      expect_exception(row.cls, row.message, ctx);
      expect_failure_value(e, r, ctx);
      EXPECT_EQ(probe().count(e.probe_target), 0u) << ctx << ": MathSAT was called\n" << trace();
      expect_clean(ctx);
      vm.clear_pending();
    }
    EXPECT_GE(failed_runs, 2) << row.java_name << ": the path allocates less than it copies";
  }
}

}  // namespace
}  // namespace qbt
