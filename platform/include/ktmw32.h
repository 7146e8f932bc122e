// Kernel transactions: the transaction objects that the transacted registry calls work in.
#pragma once
#include "windef.h"
#include "guiddef.h"
#include "winbase.h"

// Starts a transaction and takes the registry store's write lock for it; returns
// INVALID_HANDLE_VALUE with the last error set when that fails. The timeout is not
// enforced: a transaction lasts until it is committed, rolled back or its handle closed.
// Closing a transaction that was not committed rolls it back.
WINBASEAPI HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES lpTransactionAttributes, LPGUID UOW,
                                           DWORD CreateOptions, DWORD IsolationLevel, DWORD IsolationFlags,
                                           DWORD Timeout, LPWSTR Description);
WINBASEAPI BOOL WINAPI CommitTransaction(HANDLE TransactionHandle);
WINBASEAPI BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle);
