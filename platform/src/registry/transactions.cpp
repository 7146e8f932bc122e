// The documented transaction calls (ktmw32.h): the handles that CreateTransaction gives and
// the transacted registry calls take, each naming a store transaction (store_transaction.h).
#include <ktmw32.h>
#include <windows.h>

#include "handles.h"
#include "store_transaction.h"

using namespace quenbrook::registry;

namespace {

BOOL answer(LONG status) {
  if (status == ERROR_SUCCESS) return TRUE;
  SetLastError(static_cast<DWORD>(status));
  return FALSE;
}

// The thread's current transaction (SetCurrentTransaction), which new ones join.
thread_local HANDLE t_current = nullptr;

}  // namespace

WINBASEAPI HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES, LPGUID, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const LONG status = guarded([&] {
    std::shared_ptr<StoreTransaction> transaction;
    LONG s = ERROR_SUCCESS;
    if (auto enclosing = t_current ? findTransaction(t_current) : nullptr) {
      // Inside the thread's current transaction, never beside it: an enclosing transaction
      // that has ended fails the new one.
      s = StoreTransaction::beginInside(enclosing, transaction);
    } else {
      std::shared_ptr<Store> store;
      s = Store::current(store);
      if (s == ERROR_SUCCESS) s = StoreTransaction::begin(store, transaction);
    }
    if (s == ERROR_SUCCESS) handle = addTransaction(std::move(transaction));
    return s;
  });
  if (status != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(status));
  return handle;
}

WINBASEAPI BOOL WINAPI SetCurrentTransaction(HANDLE TransactionHandle) {
  if (TransactionHandle != nullptr && !findTransaction(TransactionHandle)) return answer(ERROR_INVALID_HANDLE);
  t_current = TransactionHandle;
  return TRUE;
}

WINBASEAPI HANDLE WINAPI GetCurrentTransaction() { return t_current; }

WINBASEAPI BOOL WINAPI CommitTransaction(HANDLE TransactionHandle) {
  auto transaction = findTransaction(TransactionHandle);
  return answer(transaction ? transaction->commit() : ERROR_INVALID_HANDLE);
}

WINBASEAPI BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle) {
  auto transaction = findTransaction(TransactionHandle);
  return answer(transaction ? transaction->rollback() : ERROR_INVALID_HANDLE);
}

// Transactions are the only kernel objects so far. Closing one that was not committed
// rolls it back; keys opened in it then answer ERROR_TRANSACTION_NOT_ACTIVE.
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject) {
  auto transaction = removeTransaction(hObject);
  if (!transaction) return answer(ERROR_INVALID_HANDLE);
  transaction->rollback();
  return TRUE;
}
