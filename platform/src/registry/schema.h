// The layout of the store: what makes a file a registry store of this schema, and
// laying out a new one.
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <string>

namespace quenbrook::registry {

// Row ids of the two hives; the merged class root has no row.
constexpr int64_t kMachineHive = 1;
constexpr int64_t kUserHive = 2;

enum class FileKind { Missing, Empty, Store };

// Looks at the file before any connection uses it: missing, empty (being created), or
// carrying this store's header. A folder answers ERROR_DIRECTORY_NOT_SUPPORTED, anything
// else ERROR_BADDB. It closes no descriptor of the file, which would take the record locks
// of the process's connections with it.
LONG inspectFile(const std::string& path, FileKind& kind);

// Checks an opened store: application id, schema version and SQLite's quick check.
LONG verifyStore(sqlite3* db);

// Lays out the schema in an empty database, under its write lock; a database another
// process has laid out meanwhile is verified instead. A `shared` store (the machine's) keeps
// its rollback journal, which readers without write access can read under; a user's store
// goes over to the write-ahead log.
LONG initializeStore(sqlite3* db, bool shared = false);

// Applies the connection settings every store connection uses.
LONG configureConnection(sqlite3* db);

}  // namespace quenbrook::registry
