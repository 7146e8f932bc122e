/*
 * Maps handle numbers to shared state in one process-wide table and routes each call on a key to
 * the right connection. Lookups hand out copies of a KeyObject, or shared pointers to a
 * transaction, so the work itself runs without the table lock and outlasts a concurrent close of
 * the handle. Predefined keys are not in the table: findKey builds them on each call.
 */
#include "handles.h"

#include <mutex>
#include <unordered_map>

#include "schema.h"

namespace quenbrook::registry {

namespace {

// The mutex guards the counter and both maps; next() takes no lock itself, so its callers must
// hold it. The first handle is 4, the next 8, so null is not handed out at the start.
struct Tables {
  std::mutex mutex;
  uintptr_t last = 0;
  std::unordered_map<uintptr_t, KeyObject> keys;
  std::unordered_map<uintptr_t, std::shared_ptr<StoreTransaction>> transactions;

  // Both kinds share one counter, so a handle of one kind never names an object of the other.
  uintptr_t next() { return last += 4; }
};

// A function-local static is built on first use, and C++ makes that safe between threads.
Tables& tables() {
  static Tables t;
  return t;
}

uintptr_t value(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

bool isPredefinedKey(HKEY handle) {
  return handle == HKEY_CLASSES_ROOT || handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE;
}

// A predefined key needs both stores, whichever root is named, so a failure to get either one
// fails the call. HKEY_CLASSES_ROOT keeps id 0 and starts with the user's store.
LONG findKey(HKEY handle, KeyObject& key) {
  if (isPredefinedKey(handle)) {
    key = KeyObject{};
    LONG status = Store::current(key.user.store);
    if (status == ERROR_SUCCESS) status = Store::machine(key.machine.store);
    if (status != ERROR_SUCCESS) return status;
    key.access = KEY_ALL_ACCESS;
    key.classView = handle == HKEY_CLASSES_ROOT;
    key.id = handle == HKEY_LOCAL_MACHINE ? kMachineHive : handle == HKEY_CURRENT_USER ? kUserHive : 0;
    key.store = handle == HKEY_LOCAL_MACHINE ? key.machine.store : key.user.store;
    return ERROR_SUCCESS;
  }
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const auto found = t.keys.find(value(handle));
  if (found == t.keys.end()) return ERROR_INVALID_HANDLE;
  key = found->second;
  return ERROR_SUCCESS;
}

HKEY addKey(KeyObject key) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const uintptr_t h = t.next();
  t.keys.emplace(h, std::move(key));
  return reinterpret_cast<HKEY>(h);
}

bool closeKey(HKEY handle) {
  KeyObject closing;  // released after the table lock
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const auto found = t.keys.find(value(handle));
  if (found == t.keys.end()) return false;
  closing = std::move(found->second);
  t.keys.erase(found);
  return true;
}

HANDLE addTransaction(std::shared_ptr<StoreTransaction> transaction) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const uintptr_t h = t.next();
  t.transactions.emplace(h, std::move(transaction));
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<StoreTransaction> findTransaction(HANDLE handle) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const auto found = t.transactions.find(value(handle));
  return found == t.transactions.end() ? nullptr : found->second;
}

// Of several threads removing the same handle, one gets the transaction and the others null. Keys
// opened in it hold their own reference, so the object may live on.
std::shared_ptr<StoreTransaction> removeTransaction(HANDLE handle) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  const auto found = t.transactions.find(value(handle));
  if (found == t.transactions.end()) return nullptr;
  auto transaction = std::move(found->second);
  t.transactions.erase(found);
  return transaction;
}

// Inside a transaction, partFor may succeed with a null part when only reading; the body then runs
// as a plain read on the store.
LONG runIn(const StoreAccess& access, bool write, const Body& body) {
  if (!access.transaction) return access.store->run(write, body);
  std::shared_ptr<StoreTransaction> part;
  const LONG status = access.transaction->partFor(access.store, write, part);
  if (status != ERROR_SUCCESS) return status;
  // A read of a store the transaction has not written sees it as committed.
  return part ? part->run(body) : access.store->run(false, body);
}

LONG runOnKey(const KeyObject& key, bool write, const Body& body) {
  return runIn(StoreAccess{key.store, key.transaction}, write, body);
}

// For example, GENERIC_READ with KEY_WOW64_64KEY grants just KEY_READ. Specific rights pass
// through unchanged, and MAXIMUM_ALLOWED counts as a request for everything.
REGSAM grantedAccess(REGSAM desired) {
  REGSAM granted =
      desired & ~(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (desired & (GENERIC_READ | GENERIC_EXECUTE)) granted |= KEY_READ;
  if (desired & GENERIC_WRITE) granted |= KEY_WRITE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) granted |= KEY_ALL_ACCESS;
  return granted;
}

}  // namespace quenbrook::registry
