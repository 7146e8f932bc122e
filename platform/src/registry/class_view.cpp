/*
 * Each lookup walks classesPath() followed by the key's classPath from a hive's root, in its own
 * runIn call on that hive's store. A hit leaves the answering hive's row id, store and transaction
 * in the KeyObject, so that later runOnKey calls reach the right store, while user, machine and
 * classPath stay set for further lookups across both. Only ERROR_FILE_NOT_FOUND moves a lookup
 * from the user's hive to the machine's; another failure is returned, so a user store that fails
 * to answer is not taken for a missing key.
 */
#include "class_view.h"

#include "schema.h"
#include "tree.h"

namespace quenbrook::registry {

namespace {

// The row of a class key's path in one hive's classes.
LONG findIn(const StoreAccess& access, int64_t hive, const std::vector<Name>& path, int64_t& id) {
  return runIn(access, false, [&](sqlite3* db) { return walk(db, hive, joined(classesPath(), path), id); });
}

// The class root, id 0, has no row to check. Other parents need the check because lookups go by
// path: without it a deleted parent could still resolve to a key of the same path in the other
// hive.
LONG checkParent(const KeyObject& parent) {
  if (parent.id == 0) return ERROR_SUCCESS;
  return runOnKey(parent, false, [&](sqlite3* db) { return checkAlive(db, parent); });
}

// The three change together: a row id means something only in the store it was read from.
void placeIn(KeyObject& key, const StoreAccess& access, int64_t id) {
  key.store = access.store;
  key.transaction = access.transaction;
  key.id = id;
}

// The subkeys of the key's path in one hive; none when the hive lacks the path.
LONG subkeysIn(const StoreAccess& access, int64_t hive, const std::vector<Name>& path, std::vector<Subkey>& subkeys) {
  return runIn(access, false, [&](sqlite3* db) {
    int64_t row = 0;
    const LONG status = walk(db, hive, joined(classesPath(), path), row);
    if (status == ERROR_FILE_NOT_FOUND) return static_cast<LONG>(ERROR_SUCCESS);
    return status == ERROR_SUCCESS ? subkeysOf(db, row, subkeys) : status;
  });
}

}  // namespace

// Both hives are searched by the full path, whichever one the parent came from: below a key A of
// the user's classes, B is looked for as A\B in the user's hive, then as A\B in the machine's.
LONG openClassPath(const KeyObject& parent, const std::vector<Name>& path, KeyObject& result) {
  LONG status = checkParent(parent);
  if (status != ERROR_SUCCESS) return status;
  result = parent;
  if (path.empty()) return ERROR_SUCCESS;
  result.classPath = joined(parent.classPath, path);
  int64_t id = 0;
  status = findIn(parent.user, kUserHive, result.classPath, id);
  if (status == ERROR_SUCCESS) placeIn(result, parent.user, id);
  if (status != ERROR_FILE_NOT_FOUND) return status;
  status = findIn(parent.machine, kMachineHive, result.classPath, id);
  if (status == ERROR_SUCCESS) placeIn(result, parent.machine, id);
  return status;
}

LONG createClassPath(const KeyObject& parent, const std::vector<Name>& path, KeyObject& result, bool& created) {
  created = false;
  LONG status = openClassPath(parent, path, result);
  if (status != ERROR_FILE_NOT_FOUND) return status;
  if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  result = parent;
  result.classPath = joined(parent.classPath, path);
  int64_t id = 0;
  if (parent.id == 0) {
    status = runIn(parent.machine, true,
                   [&](sqlite3* db) { return walkCreating(db, kMachineHive, joined(classesPath(), path), id); });
    if (status == ERROR_SUCCESS) placeIn(result, parent.machine, id);
  } else {
    // The parent may have gone since openClassPath checked it, so it is checked again in the call
    // that writes.
    status = runOnKey(parent, true, [&](sqlite3* db) {
      const LONG alive = checkAlive(db, parent);
      return alive == ERROR_SUCCESS ? walkCreating(db, parent.id, path, id) : alive;
    });
    if (status == ERROR_SUCCESS) result.id = id;
  }
  created = status == ERROR_SUCCESS;
  return status;
}

LONG placeClassRoot(KeyObject& key, bool create) {
  int64_t id = 0;
  LONG status = findIn(key.user, kUserHive, {}, id);
  if (status == ERROR_SUCCESS) placeIn(key, key.user, id);
  if (status != ERROR_FILE_NOT_FOUND) return status;
  status =
      create ? runIn(key.machine, true, [&](sqlite3* db) { return walkCreating(db, kMachineHive, classesPath(), id); })
             : findIn(key.machine, kMachineHive, {}, id);
  if (status == ERROR_SUCCESS) placeIn(key, key.machine, id);
  return status;
}

// The lists are read anew on each call and counted from the start. With b and d in the user's
// classes and a and b in the machine's, index 0 is a, 1 is the user's b (both lists step past it),
// 2 is d, and 3 gives ERROR_NO_MORE_ITEMS.
LONG classSubkeyAt(const KeyObject& key, DWORD index, std::string& name, int64_t& written) {
  LONG status = checkParent(key);
  std::vector<Subkey> user, machine;
  if (status == ERROR_SUCCESS) status = subkeysIn(key.user, kUserHive, key.classPath, user);
  if (status == ERROR_SUCCESS) status = subkeysIn(key.machine, kMachineHive, key.classPath, machine);
  if (status != ERROR_SUCCESS) return status;
  // Both lists are ordered by folded name: merged in step, the user's first on a tie.
  size_t u = 0, m = 0;
  for (DWORD position = 0;; ++position) {
    const Subkey* next = nullptr;
    if (u < user.size() && (m >= machine.size() || user[u].folded <= machine[m].folded)) {
      next = &user[u];
      if (m < machine.size() && machine[m].folded == user[u].folded) ++m;
      ++u;
    } else if (m < machine.size()) {
      next = &machine[m++];
    } else {
      return ERROR_NO_MORE_ITEMS;
    }
    if (position == index) {
      name = next->name;
      written = next->written;
      return ERROR_SUCCESS;
    }
  }
}

}  // namespace quenbrook::registry
