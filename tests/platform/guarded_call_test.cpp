// The platform's guarded calls: what a function answers when its work throws.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <stdexcept>
#include <string>

#include "../platform/src/guarded_call.h"
#include "support/program_run.h"

using quenbrook::platform::GuardedCall;
using quenbrook::platform::WithLastError;

namespace {

// Being noreturn lets the lambdas below declare a result type such as HMODULE without a return
// statement.
[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }
// The text "index" reappears in the trace lines expected further down.
[[noreturn]] void OutOfRange() { throw std::out_of_range("index"); }

TEST(GuardedCall, AWorkThatThrowsAnswersTheFunctionsFailure) {
  struct Case {
    const char* what;
    void (*raise)();
    // oneAnswer is expected when GuardedCall gets a single failure value, which then covers any
    // exception. With a second value, the first is kept for exhausted memory and the second
    // answers other exceptions, so out_of_range gives E_FAIL.
    HRESULT oneAnswer, twoAnswers;
  } cases[] = {
      {"exhausted memory", OutOfMemory, E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"any other exception", OutOfRange, E_OUTOFMEMORY, E_FAIL},
  };
  for (const Case& c : cases) {
    const auto work = [&] {
      c.raise();
      // Not reached, as both raise functions throw, but it gives the lambda its result type.
      return S_OK;
    };
    EXPECT_EQ(GuardedCall(work, E_OUTOFMEMORY), c.oneAnswer) << c.what;
    EXPECT_EQ(GuardedCall(work, E_OUTOFMEMORY, E_FAIL), c.twoAnswers) << c.what;
  }
  EXPECT_EQ(GuardedCall([] { return S_FALSE; }, E_OUTOFMEMORY), S_FALSE) << "a work that returns is answered";
}

TEST(GuardedCall, AFailureCanSetTheLastErrorOrUndoWork) {
  SetLastError(ERROR_SUCCESS);
  // WithLastError joins an error code to the value to answer. The null is cast to HMODULE so that
  // it matches the work's own result type.
  EXPECT_EQ(GuardedCall([]() -> HMODULE { OutOfMemory(); }, WithLastError(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr))),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GuardedCall([] { return DWORD(7); }, WithLastError(ERROR_NOT_ENOUGH_MEMORY, DWORD(0))), DWORD(7));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "a work that returns sets no last error";

  int undone = 0;
  // A work without a result takes a callable as its failure, which runs once in place of an
  // answer.
  GuardedCall([] { OutOfRange(); }, [&] { ++undone; });
  EXPECT_EQ(undone, 1);
}

// Platform functions whose work throws, one for each kind of failure answer.
HRESULT StatusFunction() {
  // The trace prints the name of the function that made the guarded call, so renaming this or the
  // next three functions breaks the expected lines below.
  return GuardedCall([]() -> HRESULT { OutOfRange(); }, E_OUTOFMEMORY);
}
HMODULE LastErrorFunction() {
  return GuardedCall([]() -> HMODULE { OutOfMemory(); }, WithLastError(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr)));
}
LONG UnknownThrowFunction() {
  // An int is no std::exception and carries no text, hence "unknown exception" in the trace.
  return GuardedCall([]() -> LONG { throw 42; }, LONG(ERROR_NOT_ENOUGH_MEMORY));
}
void UndoingFunction() {
  GuardedCall([] { OutOfRange(); }, [] {});
}

// The calls whose failures the trace shows (run alone, it checks only their answers).
TEST(GuardedCallTrace, FailingFunctionsAnswerTheirFailures) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(StatusFunction(), E_OUTOFMEMORY);
  EXPECT_EQ(LastErrorFunction(), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // Set again because LastErrorFunction has just changed it. Neither of the next two calls may
  // disturb this value.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(UnknownThrowFunction(), LONG(ERROR_NOT_ENOUGH_MEMORY));
  UndoingFunction();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "a failure that sets no last error keeps the caller's";
}

// What the child above writes to stderr, the trace variable as given (null: unset).
std::string TraceOfChild(const char* trace) {
  // The string has to match the suite and test name above exactly for the child to run that test.
  return TraceOfChildTests("GuardedCallTrace.FailingFunctionsAnswerTheirFailures", trace);
}

TEST(GuardedCallTrace, TraceOnPrintsTheFunctionItsAnswerAndWhatTheWorkThrew) {
  const std::string err = TraceOfChild("1");
  // The answer's form follows its type: an HRESULT in hex, a LONG in decimal, a null handle with
  // the last error beside it, and "no value" for void. The 8 is ERROR_NOT_ENOUGH_MEMORY.
  // StatusFunction reports 0x8007000E although it threw out_of_range, since it gives only one
  // failure answer.
  for (const char* line : {
           "quenbrook: StatusFunction failed: 0x8007000E: index\n",
           "quenbrook: LastErrorFunction failed: null (last error 8): std::bad_alloc\n",
           "quenbrook: UnknownThrowFunction failed: 8: unknown exception\n",
           "quenbrook: UndoingFunction failed: no value: index\n",
       })
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
}

TEST(GuardedCallTrace, WithoutTheVariableNothingIsPrinted) {
  // Unset, "0" and empty all leave the trace off. The cast gives the list a single element type,
  // which a bare nullptr would prevent.
  for (const char* value : {static_cast<const char*>(nullptr), "0", ""}) {
    SCOPED_TRACE(value ? value : "unset");
    EXPECT_EQ(TraceOfChild(value).find("quenbrook:"), std::string::npos);
  }
}

}  // namespace
