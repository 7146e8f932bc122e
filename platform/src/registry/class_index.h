// The class index: a compact copy of each store's Software\Classes (every key below it and
// every value), written beside the store on every commit, so that a process that only
// looks classes up (a host activating one) answers from a small file without SQLite.
//
// Believing it is safe: only an index of the store's owner that nobody else may write is
// believed; every commit removes the store's index before it commits and
// writes the new one after, under the index lock (a file beside the store), so an index
// that exists describes the store as committed; and the index records the state of the
// store's files (store and write-ahead log: identity, size, times of change) after its
// commit, so a change by anything that does not keep the index (another program on the
// file, a checkpoint) makes it unbelieved. An index missing or unbelieved is made afresh
// from the store (under the lock, where the folder may be written) by the next lookup.
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <string>
#include <vector>

#include "store.h"

namespace quenbrook::registry {

// Commits the write transaction open on `db`, a connection of `store`,
// keeping its class index true; a failure to write the new index only leaves none.
LONG commitKeepingClassIndex(sqlite3* db, const Store& store);

enum class IndexedValue { Unknown, NoKey, NoValue, Found };

// A value of the key at `path` below HKEY_CLASSES_ROOT as the stores' indexes have it: the
// user's classes before the machine's, as the class view opens keys. Unknown when an index
// cannot answer (the store cannot be read, or the path is not a valid one); the caller
// asks the registry itself then, which says why.
IndexedValue findIndexedClassValue(LPCWSTR path, LPCWSTR name, DWORD& type, std::vector<BYTE>& data);

// The index file of the store at `path`.
std::string classIndexPath(const std::string& path);

}  // namespace quenbrook::registry
