// Key rows: finding, adding and removing keys, and the paths through the tree that
// handles open, including the merged class root.
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <string>
#include <vector>

#include "handles.h"
#include "names.h"

namespace quenbrook::registry {

// ERROR_KEY_DELETED when the key's row is gone (deleted by any handle or process).
LONG checkAlive(sqlite3* db, const KeyObject& key);

// The row a key's values apply to. For the class root, in the key's own store: the user
// hive's classes key when it exists, else the machine hive's; ERROR_FILE_NOT_FOUND without
// either (the value calls place the class root across both stores first, creating the
// machine's classes for a write, class_view.h, so only reads meet the unplaced root).
LONG ownRow(sqlite3* db, const KeyObject& key, int64_t& row);

// Opens `path` below `parent`, a key outside the class view (class_view.h opens those);
// ERROR_FILE_NOT_FOUND when a component is missing.
LONG openPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result);

// Opens `path` below `parent`, creating the missing keys there when the parent grants
// KEY_CREATE_SUB_KEY.
LONG createPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result, bool& created);

// The index-th subkey of a row, by folded name.
LONG subkeyAt(sqlite3* db, int64_t row, DWORD index, std::string& name, int64_t& written);

// Software\Classes, the path of a hive's classes.
const std::vector<Name>& classesPath();
std::vector<Name> joined(const std::vector<Name>& a, const std::vector<Name>& b);
// Walks `path` below the row `from`; ERROR_FILE_NOT_FOUND when a component is missing.
LONG walk(sqlite3* db, int64_t from, const std::vector<Name>& path, int64_t& id);
// Walks as far as the path exists, then adds the rest.
LONG walkCreating(sqlite3* db, int64_t from, const std::vector<Name>& path, int64_t& id);

struct Subkey {
  std::string name, folded;
  int64_t written = 0;
};
// The subkeys of a row, by folded name.
LONG subkeysOf(sqlite3* db, int64_t row, std::vector<Subkey>& subkeys);

LONG countSubkeys(sqlite3* db, int64_t row, int64_t& count);
LONG deleteRow(sqlite3* db, int64_t row);
LONG deleteContents(sqlite3* db, int64_t row);
// Records a change to the key's values as its last write time.
LONG touchRow(sqlite3* db, int64_t row);

}  // namespace quenbrook::registry
