/*
 * Finds, adds, lists and removes the rows that make up the key tree, each row naming its parent.
 * Paths are followed one component at a time by walk() and walkCreating(), on which openPath() and
 * createPath() build after checking that the starting key still exists. Names are matched by their
 * folded form, while the spelling given at creation is kept for listing. The functions begin no
 * transaction themselves, so a sequence of steps is only as atomic as the call it runs in.
 */
#include "tree.h"

#include <chrono>

#include "schema.h"
#include "sql.h"

namespace quenbrook::registry {

const std::vector<Name>& classesPath() {
  static const std::vector<Name> path = {makeName(u"Software"), makeName(u"Classes")};
  return path;
}

std::vector<Name> joined(const std::vector<Name>& a, const std::vector<Name>& b) {
  std::vector<Name> all(a);
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

namespace {

int64_t now() {
  // FILETIME: 100 ns units since 1601-01-01.
  using namespace std::chrono;
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  // One second after the start of 1970 gives 10,000,000 units plus the difference,
  // 116444736010000000.
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100 + kEpochDifference;
}

LONG findChild(sqlite3* db, int64_t parent, const Name& name, int64_t& id) {
  Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  s.bind(1, parent).bind(2, name.folded);
  // next() is false both at the end of the rows and on an error, so status() has to tell them
  // apart. A missing child leaves `id` as it was, which walkCreating() relies on.
  if (!s.next()) return s.status() != ERROR_SUCCESS ? s.status() : ERROR_FILE_NOT_FOUND;
  id = s.integer(0);
  return ERROR_SUCCESS;
}

LONG addChild(sqlite3* db, int64_t parent, const Name& name, int64_t& id) {
  Statement s(db, "INSERT INTO keys(parent, name, folded, written) VALUES (?1, ?2, ?3, ?4)");
  const LONG status = s.bind(1, parent).bind(2, name.text).bind(3, name.folded).bind(4, now()).write();
  if (status == ERROR_SUCCESS) id = sqlite3_last_insert_rowid(db);
  return status;
}

}  // namespace

LONG walk(sqlite3* db, int64_t from, const std::vector<Name>& path, int64_t& id) {
  id = from;
  for (const Name& part : path) {
    // `parent` is passed by value, so `id` can be both the key searched and the result. If a
    // component is missing, `id` is left at the deepest key found.
    const LONG status = findChild(db, id, part, id);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

LONG walkCreating(sqlite3* db, int64_t from, const std::vector<Name>& path, int64_t& id) {
  id = from;
  for (const Name& part : path) {
    LONG status = findChild(db, id, part, id);
    // After a miss `id` still names the last key found, so the new row goes below it. Rows added
    // before a later failure are not removed here; inside a transaction, StoreTransaction::run
    // undoes them.
    if (status == ERROR_FILE_NOT_FOUND) status = addChild(db, id, part, id);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

namespace {
// The class root's own row in a store: its user hive's classes key, else its machine
// hive's.
LONG findClassRoot(sqlite3* db, int64_t& id) {
  LONG status = walk(db, kUserHive, classesPath(), id);
  // Only a missing path leads on to the machine hive; a database error is returned as it is.
  // walk() starts again from its own `from`, so a half-walked `id` does no harm.
  if (status == ERROR_FILE_NOT_FOUND) status = walk(db, kMachineHive, classesPath(), id);
  return status;
}
}  // namespace

LONG checkAlive(sqlite3* db, const KeyObject& key) {
  // An id of 0 stands for a class root not yet placed on a row, so there is nothing to look up.
  if (key.id == 0) return ERROR_SUCCESS;
  Statement s(db, "SELECT 1 FROM keys WHERE id = ?1");
  s.bind(1, key.id);
  if (s.next()) return ERROR_SUCCESS;
  return s.status() != ERROR_SUCCESS ? s.status() : ERROR_KEY_DELETED;
}

LONG ownRow(sqlite3* db, const KeyObject& key, int64_t& row) {
  if (key.id != 0) {
    row = key.id;
    return checkAlive(db, key);
  }
  return findClassRoot(db, row);
}

LONG openPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result) {
  LONG status = checkAlive(db, parent);
  if (status != ERROR_SUCCESS) return status;
  // Copying the parent first carries its other fields, such as the access rights, into the result;
  // only the id is then moved along the path.
  result = parent;
  if (path.empty()) return ERROR_SUCCESS;
  return walk(db, parent.id, path, result.id);
}

LONG createPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result, bool& created) {
  created = false;
  LONG status = openPath(db, parent, path, result);
  // Opening comes first, so a key that exists needs no KEY_CREATE_SUB_KEY. With A present and B
  // missing, creating A\B adds only B and sets `created`.
  if (status != ERROR_FILE_NOT_FOUND) return status;
  if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  result = parent;
  status = walkCreating(db, parent.id, path, result.id);
  created = status == ERROR_SUCCESS;
  return status;
}

// Index 2 skips the first two subkeys in folded order. Adding or deleting a subkey between calls
// can therefore shift the positions of the others.
LONG subkeyAt(sqlite3* db, int64_t row, DWORD index, std::string& name, int64_t& written) {
  Statement s(db, "SELECT name, written FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.bind(1, row).bind(2, static_cast<int64_t>(index));
  if (!s.next()) return s.status() != ERROR_SUCCESS ? s.status() : ERROR_NO_MORE_ITEMS;
  name = s.text(0);
  written = s.integer(1);
  return ERROR_SUCCESS;
}

LONG subkeysOf(sqlite3* db, int64_t row, std::vector<Subkey>& subkeys) {
  subkeys.clear();
  Statement s(db, "SELECT name, folded, written FROM keys WHERE parent = ?1 ORDER BY folded");
  s.bind(1, row);
  while (s.next()) subkeys.push_back(Subkey{s.text(0), s.text(1), s.integer(2)});
  // The loop ends on an error as well as after the last row; on an error the list may hold only
  // part of the subkeys.
  return s.status();
}

LONG countSubkeys(sqlite3* db, int64_t row, int64_t& count) {
  Statement s(db, "SELECT count(*) FROM keys WHERE parent = ?1");
  s.bind(1, row);
  // count(*) gives a row even for a key without subkeys, so 0 arrives as a normal result.
  if (!s.next()) return s.status();
  count = s.integer(0);
  return ERROR_SUCCESS;
}

LONG deleteRow(sqlite3* db, int64_t row) {
  Statement s(db, "DELETE FROM keys WHERE id = ?1");
  return s.bind(1, row).write();
}

// Empties a key but keeps its own row, whose write time is renewed last. The table name is quoted
// because VALUES is an SQL keyword.
LONG deleteContents(sqlite3* db, int64_t row) {
  Statement subkeys(db, "DELETE FROM keys WHERE parent = ?1");
  LONG status = subkeys.bind(1, row).write();
  if (status != ERROR_SUCCESS) return status;
  Statement values(db, "DELETE FROM \"values\" WHERE key = ?1");
  status = values.bind(1, row).write();
  return status == ERROR_SUCCESS ? touchRow(db, row) : status;
}

LONG touchRow(sqlite3* db, int64_t row) {
  Statement s(db, "UPDATE keys SET written = ?2 WHERE id = ?1");
  return s.bind(1, row).bind(2, now()).write();
}

}  // namespace quenbrook::registry
