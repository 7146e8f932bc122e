// The platform's guarded calls: what a function answers when its work throws.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <stdexcept>

#include "../platform/src/guarded_call.h"

using quenbrook::platform::GuardedCall;
using quenbrook::platform::WithLastError;

namespace {

[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }
[[noreturn]] void OutOfRange() { throw std::out_of_range("index"); }

// With one failure value, an exception of either kind gives that value. With two, the first
// answers bad_alloc and the second other exceptions, so out_of_range gives E_OUTOFMEMORY in one
// form and E_FAIL in the other.
TEST(GuardedCall, AWorkThatThrowsAnswersTheFunctionsFailure) {
  struct Case {
    const char* what;
    void (*raise)();
    HRESULT oneAnswer, twoAnswers;
  } cases[] = {
      {"exhausted memory", OutOfMemory, E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"any other exception", OutOfRange, E_OUTOFMEMORY, E_FAIL},
  };
  for (const Case& c : cases) {
    const auto work = [&] {
      c.raise();
      // Never reached, but it gives the lambda its return type.
      return S_OK;
    };
    EXPECT_EQ(GuardedCall(work, E_OUTOFMEMORY), c.oneAnswer) << c.what;
    EXPECT_EQ(GuardedCall(work, E_OUTOFMEMORY, E_FAIL), c.twoAnswers) << c.what;
  }
  EXPECT_EQ(GuardedCall([] { return S_FALSE; }, E_OUTOFMEMORY), S_FALSE) << "a work that returns is answered";
}

TEST(GuardedCall, AFailureCanSetTheLastErrorOrUndoWork) {
  SetLastError(ERROR_SUCCESS);
  // The return type is spelled out because the body has no return; OutOfMemory being noreturn
  // makes that valid.
  EXPECT_EQ(GuardedCall([]() -> HMODULE { OutOfMemory(); }, WithLastError(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr))),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GuardedCall([] { return DWORD(7); }, WithLastError(ERROR_NOT_ENOUGH_MEMORY, DWORD(0))), DWORD(7));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "a work that returns sets no last error";

  int undone = 0;
  // The failure may also be a callable, which runs once when the work throws.
  GuardedCall([] { OutOfRange(); }, [&] { ++undone; });
  EXPECT_EQ(undone, 1);
}

}  // namespace
