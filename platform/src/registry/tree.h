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

// The row a key's values and deletion apply to. For the class root: the user hive's
// classes key when it exists, else the machine's, which `create` creates when missing.
LONG ownRow(sqlite3* db, const KeyObject& key, bool create, int64_t& row);

// Opens `path` below `parent`; ERROR_FILE_NOT_FOUND when a component is missing.
LONG openPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result);

// Opens `path` below `parent`, creating the missing keys there when the parent grants
// KEY_CREATE_SUB_KEY.
LONG createPath(sqlite3* db, const KeyObject& parent, const std::vector<Name>& path, KeyObject& result,
                bool& created);

// The rows whose subkeys a key lists: one, or two for keys seen through the class root
// (then `preferred` is the user hive's; either may be 0 when missing).
LONG listedRows(sqlite3* db, const KeyObject& key, int64_t& preferred, int64_t& other);

// The index-th subkey, by folded name, of the union of two rows' subkeys.
LONG subkeyAt(sqlite3* db, int64_t preferred, int64_t other, DWORD index, std::string& name, int64_t& written);

LONG countSubkeys(sqlite3* db, int64_t row, int64_t& count);
LONG deleteRow(sqlite3* db, int64_t row);
LONG deleteContents(sqlite3* db, int64_t row);
// Records a change to the key's values as its last write time.
LONG touchRow(sqlite3* db, int64_t row);

}  // namespace quenbrook::registry
