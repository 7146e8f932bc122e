// Kernel transactions: the transaction objects that the transacted registry calls work in.
#pragma once
#include "windef.h"
#include "guiddef.h"
#include "winbase.h"

// C linkage whatever the API macros carry: on a real runtime they do not.
#ifdef __cplusplus
extern "C" {
#endif

// Starts a transaction and takes the registry store's write lock for it; returns
// INVALID_HANDLE_VALUE with the last error set when that fails. The timeout is not
// enforced: a transaction lasts until it is committed, rolled back or its handle closed.
// Closing a transaction that was not committed rolls it back.
WINBASEAPI HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES lpTransactionAttributes, LPGUID UOW,
                                           DWORD CreateOptions, DWORD IsolationLevel, DWORD IsolationFlags,
                                           DWORD Timeout, LPWSTR Description);
WINBASEAPI BOOL WINAPI CommitTransaction(HANDLE TransactionHandle);
WINBASEAPI BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle);

// The calling thread's current transaction (null for none). While it is set, a transaction
// the thread creates is begun inside it: the new one shares its write lock, its work is
// committed only with the current one, and rolling it back undoes only its own work; when
// the current one has ended, CreateTransaction fails with ERROR_TRANSACTION_NOT_ACTIVE. So
// code that runs its own transactions (the registrar, type-library registration) becomes
// part of a caller's. Other registry calls are not affected. SetCurrentTransaction answers
// FALSE with ERROR_INVALID_HANDLE for a handle that names no transaction.
WINBASEAPI BOOL WINAPI SetCurrentTransaction(HANDLE TransactionHandle);
WINBASEAPI HANDLE WINAPI GetCurrentTransaction(void);

#ifdef __cplusplus
}
#endif
