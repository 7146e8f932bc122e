// Opening, creating, deleting, listing and closing keys.
#include <windows.h>

#include "class_view.h"
#include "handles.h"
#include "names.h"
#include "schema.h"
#include "tree.h"

using namespace quenbrook::registry;

namespace {

// A bit outside this mask is an invalid parameter. Of those inside it, createKey refuses volatile,
// link-creating and backup requests as not implemented, and accepts the other two without acting
// on them.
constexpr DWORD kKnownOptions = REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE |
                                REG_OPTION_OPEN_LINK | REG_OPTION_DONT_VIRTUALIZE;

// KEY_WOW64_RES is the 32-bit and 64-bit view flags together. Either one alone is accepted, but
// both at once contradict each other.
bool bothViews(REGSAM sam) { return (sam & KEY_WOW64_RES) == KEY_WOW64_RES; }

// Finds the key a handle names and, when a transaction is given, puts it in it.
LONG findKeyIn(HKEY handle, HANDLE transaction, KeyObject& key) {
  // Without a transaction argument the key stays as findKey gave it, so a key opened in a
  // transaction goes on working in that one.
  LONG status = findKey(handle, key);
  if (status != ERROR_SUCCESS || transaction == nullptr) return status;
  auto t = findTransaction(transaction);
  if (!t) return ERROR_INVALID_HANDLE;
  // The transaction is the user's store's it was created for, with a part in the machine's.
  if (!isPredefinedKey(handle) && key.store->path() != t->store()->path() && !key.store->shared())
    return ERROR_INVALID_PARAMETER;
  // findKey took the user's store from the environment as it is now, which may differ from the one
  // the transaction was created for, so the transaction's store replaces it. HKEY_LOCAL_MACHINE
  // keeps the machine's store as its own.
  if (isPredefinedKey(handle)) {
    key.user.store = t->store();
    if (handle != HKEY_LOCAL_MACHINE) key.store = t->store();
  }
  // All three are set because class lookups go through user and machine, while runOnKey uses the
  // key's own transaction.
  key.user.transaction = key.machine.transaction = t;
  key.transaction = std::move(t);
  return ERROR_SUCCESS;
}

// Opens `path` below `parent`, in the class view across both stores.
LONG openBelow(const KeyObject& parent, const std::vector<Name>& path, KeyObject& opened) {
  if (parent.classView) return openClassPath(parent, path, opened);
  return runOnKey(parent, false, [&](sqlite3* db) { return openPath(db, parent, path, opened); });
}

// The merged class root and the two hive roots, which deleteKey refuses to remove.
bool isRoot(int64_t row) { return row == 0 || row == kMachineHive || row == kUserHive; }

// The result handle is cleared before the other checks, so a failed call leaves null there rather
// than a stale value. REG_OPTION_OPEN_LINK is accepted but has no effect.
LSTATUS openKey(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult, HANDLE hTransaction) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if ((ulOptions & ~REG_OPTION_OPEN_LINK) != 0 || bothViews(samDesired)) return ERROR_INVALID_PARAMETER;
  std::vector<Name> path;
  KeyObject parent, opened;
  LONG status = splitKeyPath(lpSubKey, path);
  if (status == ERROR_SUCCESS) status = findKeyIn(hKey, hTransaction, parent);
  if (status == ERROR_SUCCESS) status = openBelow(parent, path, opened);
  if (status != ERROR_SUCCESS) return status;
  // The new handle's rights come from this request alone. They must be set here, since a key
  // opened through the class view starts as a copy of its parent, rights included.
  opened.access = grantedAccess(samDesired);
  *phkResult = addKey(std::move(opened));
  return ERROR_SUCCESS;
}

// Tries a plain open first and takes the write path only when that finds nothing. The new handle
// gets the rights asked for, whether the key was created or already there.
LSTATUS createKey(HKEY hKey, LPCWSTR lpSubKey, DWORD dwOptions, REGSAM samDesired, PHKEY phkResult,
                  LPDWORD lpdwDisposition, HANDLE hTransaction) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (lpSubKey == nullptr || (dwOptions & ~kKnownOptions) != 0 || bothViews(samDesired)) {
    return ERROR_INVALID_PARAMETER;
  }
  // These options would change what kind of key is made or how it is reached, so they fail openly
  // instead of quietly yielding an ordinary key.
  if (dwOptions & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE)) {
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
  std::vector<Name> path;
  KeyObject parent, result;
  bool created = false;
  LONG status = splitKeyPath(lpSubKey, path);
  if (status == ERROR_SUCCESS) status = findKeyIn(hKey, hTransaction, parent);
  // An existing key opens without waiting for the write lock.
  if (status == ERROR_SUCCESS) status = openBelow(parent, path, result);
  // Only a missing key leads to creation; other errors are returned as they are. Another process
  // may create the key after the read above, so both branches look at the store again rather than
  // rely on that result.
  if (status == ERROR_FILE_NOT_FOUND) {
    status = parent.classView
                 ? createClassPath(parent, path, result, created)
                 : runOnKey(parent, true, [&](sqlite3* db) { return createPath(db, parent, path, result, created); });
  }
  if (status != ERROR_SUCCESS) return status;
  result.access = grantedAccess(samDesired);
  *phkResult = addKey(std::move(result));
  // Written only on success, and optional for the caller.
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Deletes one key without subkeys; deleteTree is the call for a key that has some. An empty path
// means the key the handle names.
LSTATUS deleteKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, HANDLE hTransaction) {
  if (lpSubKey == nullptr || bothViews(samDesired)) return ERROR_INVALID_PARAMETER;
  std::vector<Name> path;
  KeyObject parent;
  LONG status = splitKeyPath(lpSubKey, path);
  if (status == ERROR_SUCCESS) status = findKeyIn(hKey, hTransaction, parent);
  if (status != ERROR_SUCCESS) return status;
  // Deleting a subkey needs no right on the parent; deleting the key itself needs DELETE.
  if (path.empty() && !(parent.access & DELETE)) return ERROR_ACCESS_DENIED;
  // A class key is found in whichever store holds it first, then deleted there.
  KeyObject found = parent;
  // From here `found` is the target itself, in the store that holds it, so the path is cleared and
  // the openPath below starts and ends at that row. Only that store's copy goes: if the user's and
  // the machine's classes both hold Foo, deleting Foo removes the user's, and the next lookup
  // finds the machine's.
  if (parent.classView) {
    status = openClassPath(parent, path, found);
    if (status != ERROR_SUCCESS) return status;
    path.clear();
  }
  // The lookup, the root check and the subkey count run in the same write call as the deletion, so
  // they judge the rows as they are when the key goes.
  return runOnKey(found, true, [&](sqlite3* db) {
    KeyObject target;
    LONG s = openPath(db, found, path, target);
    if (s != ERROR_SUCCESS) return s;
    if (isRoot(target.id)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    // Only subkeys in this store count. A class key that is empty in the user's classes can be
    // deleted even if the machine's key of that name has subkeys.
    int64_t subkeys = 0;
    s = countSubkeys(db, target.id, subkeys);
    if (s != ERROR_SUCCESS) return s;
    if (subkeys > 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    return deleteRow(db, target.id);
  });
}

namespace {

// Empties the class root: what both hives' classes hold goes, each in its own store, as
// deleting every key the merged view lists would do. A store without classes is not written
// (nor created).
LONG deleteClassesContents(const KeyObject& root) {
  // The user's store comes first, and the first failure ends the loop, so the machine's classes
  // are untouched when the user's cannot be emptied.
  for (const auto& [access, hiveOfStore] : {std::pair{&root.user, kUserHive}, std::pair{&root.machine, kMachineHive}}) {
    const auto hive = hiveOfStore;  // a lambda may not capture a structured binding before C++20
    int64_t row = 0;
    auto findClasses = [&](sqlite3* db) { return walk(db, hive, classesPath(), row); };
    // A read comes first so that a store without classes is skipped before a write is begun on it.
    LONG status = runIn(*access, false, findClasses);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status == ERROR_SUCCESS)
      status = runIn(*access, true, [&](sqlite3* db) {
        // The row found by the read may be gone or replaced by now, so it is looked up again
        // inside the write. Classes that vanished in between count as already emptied.
        const LONG found = findClasses(db);
        if (found == ERROR_FILE_NOT_FOUND) return static_cast<LONG>(ERROR_SUCCESS);
        return found == ERROR_SUCCESS ? deleteContents(db, row) : found;
      });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// With a path, the key it names goes together with what is below it; with an empty path, the
// handle's key stays and is only emptied. Unlike deleteKey, it does not count subkeys first.
LSTATUS deleteTree(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<Name> path;
  KeyObject parent;
  LONG status = splitKeyPath(lpSubKey, path);
  if (status == ERROR_SUCCESS) status = findKey(hKey, parent);
  if (status != ERROR_SUCCESS) return status;
  // All three rights are required of the handle passed in, even when the path names a key further
  // down. Predefined keys have them, since findKey gives those KEY_ALL_ACCESS.
  constexpr REGSAM kNeeded = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  if ((parent.access & kNeeded) != kNeeded) return ERROR_ACCESS_DENIED;
  if (parent.classView && parent.id == 0 && path.empty()) return deleteClassesContents(parent);
  // The target may lie in the other store than the parent, so the deletion runs on the target's
  // store. A class key with an empty path, other than the class root, goes on to the code below
  // and is emptied only in the store it was found in.
  if (parent.classView && !path.empty()) {
    KeyObject target;
    status = openClassPath(parent, path, target);
    if (status != ERROR_SUCCESS) return status;
    return runOnKey(target, true, [&](sqlite3* db) {
      // The target was found in an earlier read call and may have been deleted since.
      const LONG s = checkAlive(db, target);
      return s == ERROR_SUCCESS ? deleteRow(db, target.id) : s;
    });
  }
  return runOnKey(parent, true, [&](sqlite3* db) {
    if (path.empty()) {
      // The key stays; what it holds goes.
      const LONG s = checkAlive(db, parent);
      return s == ERROR_SUCCESS ? deleteContents(db, parent.id) : s;
    }
    KeyObject target;
    const LONG s = openPath(db, parent, path, target);
    return s == ERROR_SUCCESS ? deleteRow(db, target.id) : s;
  });
}

// Returns the subkey at one position. Nothing is remembered between calls, so a key added or
// removed during a listing can shift the positions that follow.
LSTATUS enumKey(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr || (lpClass && !lpcchClass)) {
    return ERROR_INVALID_PARAMETER;
  }
  KeyObject key;
  LONG status = findKey(hKey, key);
  if (status != ERROR_SUCCESS) return status;
  if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::string name;
  int64_t written = 0;
  if (key.classView) {
    status = classSubkeyAt(key, dwIndex, name, written);
  } else {
    status = runOnKey(key, false, [&](sqlite3* db) {
      const LONG s = checkAlive(db, key);
      return s == ERROR_SUCCESS ? subkeyAt(db, key.id, dwIndex, name, written) : s;
    });
  }
  if (status != ERROR_SUCCESS) return status;
  const std::u16string wide = fromUtf8(name);
  // The size is in UTF-16 units and must leave room for the terminator, while the length returned
  // leaves it out: "abc" needs a size of at least 4 and returns 3. When the buffer is too small,
  // the caller's size is left unchanged.
  if (wide.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
  std::copy(wide.begin(), wide.end(), lpName);
  lpName[wide.size()] = 0;
  *lpcchName = static_cast<DWORD>(wide.size());
  // Keys carry no class names.
  if (lpClass) {
    if (*lpcchClass < 1) return ERROR_MORE_DATA;
    lpClass[0] = 0;
    *lpcchClass = 0;
  }
  // The 64-bit time is split into FILETIME's halves: 0x0000000100000002 gives low 2 and high 1.
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(written) >> 32);
  }
  return ERROR_SUCCESS;
}

}  // namespace

WINADVAPI LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                       PHKEY phkResult) {
  return guarded([&] { return openKey(hKey, lpSubKey, ulOptions, samDesired, phkResult, nullptr); });
}

// A null transaction means "none" to findKeyIn, so it is refused here; otherwise the call would
// quietly run outside a transaction. The other transacted calls do the same.
WINADVAPI LSTATUS WINAPI RegOpenKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                               PHKEY phkResult, HANDLE hTransaction, PVOID) {
  if (hTransaction == nullptr || hTransaction == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return guarded([&] { return openKey(hKey, lpSubKey, ulOptions, samDesired, phkResult, hTransaction); });
}

// The reserved argument, the class name and the security attributes are ignored.
WINADVAPI LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired,
                                         const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return guarded([&] { return createKey(hKey, lpSubKey, dwOptions, samDesired, phkResult, lpdwDisposition, nullptr); });
}

WINADVAPI LSTATUS WINAPI RegCreateKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions,
                                                 REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                                                 LPDWORD lpdwDisposition, HANDLE hTransaction, PVOID) {
  if (hTransaction == nullptr || hTransaction == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return guarded(
      [&] { return createKey(hKey, lpSubKey, dwOptions, samDesired, phkResult, lpdwDisposition, hTransaction); });
}

// Predefined handles are not in the table, so closing one succeeds and does nothing. Closing
// another handle a second time gives ERROR_INVALID_HANDLE, as numbers are not reused.
WINADVAPI LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (isPredefinedKey(hKey)) return ERROR_SUCCESS;
  return guarded([&] { return closeKey(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; });
}

WINADVAPI LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return guarded([&] { return deleteKey(hKey, lpSubKey, 0, nullptr); });
}

// samDesired is only checked for naming both views; it neither selects a view nor limits the
// deletion.
WINADVAPI LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD) {
  return guarded([&] { return deleteKey(hKey, lpSubKey, samDesired, nullptr); });
}

WINADVAPI LSTATUS WINAPI RegDeleteKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD,
                                                 HANDLE hTransaction, PVOID) {
  if (hTransaction == nullptr || hTransaction == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return guarded([&] { return deleteKey(hKey, lpSubKey, samDesired, hTransaction); });
}

WINADVAPI LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return guarded([&] { return deleteTree(hKey, lpSubKey); });
}

WINADVAPI LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                       LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return guarded(
      [&] { return enumKey(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime); });
}
