// The platform's functions answer their callers with a status, never with an exception:
// each runs the work that can throw (exhausted memory above all) under `GuardedCall`, which
// turns whatever the work throws into the answer that function gives for a failure
// (E_OUTOFMEMORY, a registry status, FALSE or null with the thread's last error, ...).
// With QUENBROOK_TRACE=1 each such failure is traced with the function's name, its answer
// and what was thrown (qbplatform.h).
#pragma once
#include <qbplatform.h>
#include <windows.h>

#include <cstdio>
#include <new>
#include <type_traits>
#include <utility>

namespace quenbrook::platform {

namespace guarded_call {

// A function's answer as the trace prints it: a status in hex (HRESULTs are negative), a
// count or Win32 status in decimal, a pointer as null or its address.
struct AnswerText {
  char text[64];
};
template <typename Result>
AnswerText TextOf(const Result& answer, DWORD lastError) noexcept {
  AnswerText result{};
  int length = 0;
  if constexpr (std::is_pointer_v<Result>) {
    length = answer == nullptr ? std::snprintf(result.text, sizeof result.text, "null")
                               : std::snprintf(result.text, sizeof result.text, "%p", static_cast<const void*>(answer));
  } else if constexpr (std::is_integral_v<Result> || std::is_enum_v<Result>) {
    const auto number = static_cast<long long>(answer);
    length = number < 0 ? std::snprintf(result.text, sizeof result.text, "0x%08X", static_cast<unsigned>(number))
                        : std::snprintf(result.text, sizeof result.text, "%lld", number);
  } else {
    length = std::snprintf(result.text, sizeof result.text, "its failure answer");
  }
  if (lastError != ERROR_SUCCESS && length > 0 && static_cast<size_t>(length) < sizeof result.text)
    std::snprintf(result.text + length, sizeof result.text - length, " (last error %u)",
                  static_cast<unsigned>(lastError));
  return result;
}

// A failure answer is a value, or a function that makes it (setting the last error or
// undoing what the work began on the way). Called inside the handler, so the trace can say
// what was thrown; a last error the failure sets is traced with the answer.
template <typename Result, typename Failure>
Result Answer(Failure& failure, const char* function) {
  if (!PlatformFailureTraceOn()) {
    if constexpr (std::is_invocable_v<Failure&>)
      return failure();
    else
      return failure;
  }
  const char* reason = PlatformCurrentExceptionReason();
  if constexpr (std::is_void_v<Result>) {
    failure();
    PlatformTraceFailure(function, "no value", reason);
  } else if constexpr (std::is_invocable_v<Failure&>) {
    // The last error is cleared so the trace sees whether the failure sets one; when it
    // does not, the caller's is put back.
    const DWORD before = GetLastError();
    SetLastError(ERROR_SUCCESS);
    Result answer = failure();
    const DWORD set = GetLastError();
    if (set == ERROR_SUCCESS) SetLastError(before);
    PlatformTraceFailure(function, TextOf(answer, set).text, reason);
    return answer;
  } else {
    PlatformTraceFailure(function, TextOf(static_cast<Result>(failure), ERROR_SUCCESS).text, reason);
    return failure;
  }
}

}  // namespace guarded_call

// Answers what `work` answers; when it throws, what `failure` gives. `function` is the
// name of the platform function whose body calls this, as the compiler gives it (a helper
// that calls this for its callers takes and passes on the same default).
template <typename Work, typename Failure>
auto GuardedCall(Work&& work, Failure failure, const char* function = __builtin_FUNCTION()) noexcept
    -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return guarded_call::Answer<decltype(work())>(failure, function);
  }
}

// The same for a function whose answer for exhausted memory differs from the one for any
// other exception.
template <typename Work, typename OutOfMemory, typename Other>
auto GuardedCall(Work&& work, OutOfMemory outOfMemory, Other other,
                 const char* function = __builtin_FUNCTION()) noexcept -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return guarded_call::Answer<decltype(work())>(outOfMemory, function);
  } catch (...) {
    return guarded_call::Answer<decltype(work())>(other, function);
  }
}

// The failure answer of a function that reports through the thread's last error: `value`
// (null, 0, FALSE) with `error` set.
template <typename Result>
auto WithLastError(DWORD error, Result value) {
  return [error, value] {
    SetLastError(error);
    return value;
  };
}

}  // namespace quenbrook::platform
