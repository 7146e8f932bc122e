// Critical sections: a recursive mutex of the platform's own, kept behind DebugInfo.
#include <windows.h>

#include <mutex>
#include <new>

#include "guarded_call.h"

namespace {

// Stands in when InitializeCriticalSection (which cannot report failure) finds no memory:
// the sections sharing it stay correct, only coarser.
std::recursive_mutex g_fallbackLock;

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
  return section ? static_cast<std::recursive_mutex*>(section->DebugInfo) : nullptr;
}

BOOL Initialize(LPCRITICAL_SECTION section, DWORD spinCount) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *section = CRITICAL_SECTION{};
  section->SpinCount = spinCount;
  section->DebugInfo = new (std::nothrow) std::recursive_mutex();
  if (!section->DebugInfo) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

WINBASEAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!Initialize(lpCriticalSection, 0) && lpCriticalSection) lpCriticalSection->DebugInfo = &g_fallbackLock;
}

WINBASEAPI BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  return Initialize(lpCriticalSection, dwSpinCount);
}

// The flags only tune debugging information, which this platform does not keep.
WINBASEAPI BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                   DWORD Flags) {
  return Initialize(lpCriticalSection, dwSpinCount);
}

WINBASEAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  std::recursive_mutex* lock = LockOf(lpCriticalSection);
  if (!lock) return;
  if (lock != &g_fallbackLock) delete lock;
  lpCriticalSection->DebugInfo = nullptr;
}

// Locking only fails when the recursion depth runs out; there is nothing to report then.
WINBASEAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (std::recursive_mutex* lock = LockOf(lpCriticalSection)) {
    quenbrook::platform::GuardedCall([&] { lock->lock(); }, [] {});
  }
}

WINBASEAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  std::recursive_mutex* lock = LockOf(lpCriticalSection);
  return lock && lock->try_lock() ? TRUE : FALSE;
}

WINBASEAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (std::recursive_mutex* lock = LockOf(lpCriticalSection)) lock->unlock();
}
