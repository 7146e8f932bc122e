// Kernel transactions as the server's registration uses them (ktmw32.h), on a runtime whose
// registry calls take no part in them: a transaction is a handle that commits and rolls
// back nothing, and the thread's current one is remembered for GetCurrentTransaction. A
// registration that fails half-way is undone by the unregistration that follows it.
#include <windows.h>

#include <ktmw32.h>

namespace {
thread_local HANDLE t_current = nullptr;
}

HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES, LPGUID, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
  HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}
BOOL WINAPI CommitTransaction(HANDLE) { return TRUE; }
BOOL WINAPI RollbackTransaction(HANDLE) { return TRUE; }
BOOL WINAPI SetCurrentTransaction(HANDLE TransactionHandle) {
  t_current = TransactionHandle;
  return TRUE;
}
HANDLE WINAPI GetCurrentTransaction(void) { return t_current; }
