// Open registry keys and transactions, and the handles that name them. Handles are
// numbers looked up in a table, never pointers, and are not reused.
#pragma once
#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "../guarded_call.h"
#include "names.h"
#include "store.h"
#include "store_transaction.h"

namespace quenbrook::registry {

// A store as a key reaches it: directly, or through a transaction (the one its handle was
// opened in), whose part in that store the call runs in.
struct StoreAccess {
  std::shared_ptr<Store> store;
  std::shared_ptr<StoreTransaction> transaction;  // null outside a transaction
};

struct KeyObject {
  std::shared_ptr<Store> store;                   // the store of the key's row
  std::shared_ptr<StoreTransaction> transaction;  // null outside a transaction
  int64_t id = 0;                                 // row id; 0 is the merged class root
  REGSAM access = 0;
  // Keys opened through HKEY_CLASSES_ROOT look their subkeys up in both hives' classes,
  // the user's store first, then the machine's; classPath is their path below
  // Software\Classes.
  bool classView = false;
  std::vector<Name> classPath;
  StoreAccess user, machine;  // for keys of the class view
};

// The object a key handle names; a predefined handle names its root in the store the
// environment names now. ERROR_INVALID_HANDLE for anything else.
LONG findKey(HKEY handle, KeyObject& key);
HKEY addKey(KeyObject key);
// False when the handle names no open key.
bool closeKey(HKEY handle);
bool isPredefinedKey(HKEY handle);

HANDLE addTransaction(std::shared_ptr<StoreTransaction> transaction);
std::shared_ptr<StoreTransaction> findTransaction(HANDLE handle);
std::shared_ptr<StoreTransaction> removeTransaction(HANDLE handle);

// Runs a call on the key's connection: its transaction's part in the key's store, or the
// store's own.
LONG runOnKey(const KeyObject& key, bool write, const Body& body);
// Runs a call in a store: in the transaction's part there (begun for a write), else on
// the store's own connection.
LONG runIn(const StoreAccess& access, bool write, const Body& body);

// Runs an exported call's work; an allocation failure answers instead of escaping.
template <class Work>
LONG guarded(Work&& work, const char* function = __builtin_FUNCTION()) noexcept {
  return platform::GuardedCall(std::forward<Work>(work), LONG(ERROR_NOT_ENOUGH_MEMORY), function);
}

// The access rights a request grants: generic rights mapped, WOW64 view bits dropped.
REGSAM grantedAccess(REGSAM desired);

}  // namespace quenbrook::registry
