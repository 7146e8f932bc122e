// The platform's functions answer their callers with a status, never with an exception:
// each runs the work that can throw (exhausted memory above all) under `GuardedCall`, which
// turns whatever the work throws into the answer that function gives for a failure
// (E_OUTOFMEMORY, a registry status, FALSE or null with the thread's last error, ...).
#pragma once
#include <windows.h>

#include <new>
#include <type_traits>
#include <utility>

namespace quenbrook::platform {

namespace guarded_call {

// A failure answer is a value, or a function that makes it (setting the last error or
// undoing what the work began on the way).
template <typename Result, typename Failure>
Result Answer(Failure& failure) {
  if constexpr (std::is_invocable_v<Failure&>)
    return failure();
  else
    return failure;
}

}  // namespace guarded_call

// Answers what `work` answers; when it throws, what `failure` gives.
template <typename Work, typename Failure>
auto GuardedCall(Work&& work, Failure failure) noexcept -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return guarded_call::Answer<decltype(work())>(failure);
  }
}

// The same for a function whose answer for exhausted memory differs from the one for any
// other exception.
template <typename Work, typename OutOfMemory, typename Other>
auto GuardedCall(Work&& work, OutOfMemory outOfMemory, Other other) noexcept -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return guarded_call::Answer<decltype(work())>(outOfMemory);
  } catch (...) {
    return guarded_call::Answer<decltype(work())>(other);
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
