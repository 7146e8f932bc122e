#include "schema.h"

#include <qbplatform.h>

#include <errno.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "location.h"
#include "sql.h"

namespace quenbrook::registry {

namespace {

// Keys form a tree; deleting a key deletes its subkeys and values. Ids are never reused,
// so a handle to a deleted key cannot come to name a new one. `folded` is the name in
// folded case, which equal names share. `written` is the last write time as a FILETIME.
constexpr const char* kSchema = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, folded));
CREATE TABLE "values"(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO keys(id, parent, name, folded) VALUES
  (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
  (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user');
)sql";

uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

LONG queryNumber(sqlite3* db, const char* sql, int64_t& value) {
  Statement s(db, sql);
  if (!s.next()) return s.status() != ERROR_SUCCESS ? s.status() : ERROR_BADDB;
  value = s.integer(0);
  return ERROR_SUCCESS;
}

// Reads the first bytes of the file through SQLite's own file layer. Closing any
// descriptor of a file drops every record lock the process holds on it, those of the
// process's other connections too; SQLite's layer keeps a descriptor open for as long as
// the process holds locks on its file. Bytes the file lacks make it no store.
LONG readHeader(const std::string& path, unsigned char* header, int size) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_file* file = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc == SQLITE_OK) rc = file->pMethods->xRead(file, header, size, 0);
  LONG status = ERROR_SUCCESS;
  if (rc == SQLITE_IOERR_SHORT_READ)
    status = ERROR_BADDB;
  else if (rc != SQLITE_OK)
    status = db && sqlite3_system_errno(db) != 0 ? statusFromErrno(sqlite3_system_errno(db)) : statusFromSqlite(rc);
  sqlite3_close_v2(db);
  return status;
}

}  // namespace

LONG inspectFile(const std::string& path, FileKind& kind) {
  // Looked at by path: a FIFO is never opened, so never waited on.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return statusFromErrno(errno);
    kind = FileKind::Missing;
    return ERROR_SUCCESS;
  }
  if (S_ISDIR(st.st_mode)) return ERROR_DIRECTORY_NOT_SUPPORTED;  // a folder, not a damaged store
  if (!S_ISREG(st.st_mode)) return ERROR_BADDB;
  if (st.st_size == 0) {
    kind = FileKind::Empty;
    return ERROR_SUCCESS;
  }
  unsigned char header[100];
  const LONG status = readHeader(path, header, sizeof header);
  if (status != ERROR_SUCCESS) return status;
  if (memcmp(header, "SQLite format 3", 16) != 0 || bigEndian32(header + 68) != QUENBROOK_REGISTRY_APPLICATION_ID ||
      bigEndian32(header + 60) != QUENBROOK_REGISTRY_SCHEMA_VERSION)
    return ERROR_BADDB;
  kind = FileKind::Store;
  return ERROR_SUCCESS;
}

LONG verifyStore(sqlite3* db) {
  int64_t id = 0, version = 0;
  LONG status = queryNumber(db, "PRAGMA application_id", id);
  if (status == ERROR_SUCCESS) status = queryNumber(db, "PRAGMA user_version", version);
  if (status != ERROR_SUCCESS) return status;
  if (id != QUENBROOK_REGISTRY_APPLICATION_ID || version != QUENBROOK_REGISTRY_SCHEMA_VERSION) return ERROR_BADDB;
  Statement check(db, "PRAGMA quick_check");
  if (!check.next()) return check.status() != ERROR_SUCCESS ? check.status() : ERROR_BADDB;
  return check.text(0) == "ok" ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG configureConnection(sqlite3* db) {
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, busyTimeout());
  LONG status = execute(db, "PRAGMA foreign_keys=ON");
  if (status == ERROR_SUCCESS) status = execute(db, "PRAGMA synchronous=FULL");
  return status;
}

LONG initializeStore(sqlite3* db, bool shared) {
  LONG status = execute(db, "BEGIN IMMEDIATE");
  if (status != ERROR_SUCCESS) return status;
  // Empty: no tables and no marks. The file was empty when looked at; a process creating
  // the store at the same time may have laid it out since.
  int64_t objects = 0, id = 0, version = 0;
  status = queryNumber(db, "SELECT count(*) FROM sqlite_schema", objects);
  if (status == ERROR_SUCCESS) status = queryNumber(db, "PRAGMA application_id", id);
  if (status == ERROR_SUCCESS) status = queryNumber(db, "PRAGMA user_version", version);
  if (status == ERROR_SUCCESS) {
    if (objects == 0 && id == 0 && version == 0) {
      status = execute(db, kSchema);
      if (status == ERROR_SUCCESS) {
        const std::string marks = "PRAGMA application_id=" + std::to_string(QUENBROOK_REGISTRY_APPLICATION_ID) +
                                  "; PRAGMA user_version=" + std::to_string(QUENBROOK_REGISTRY_SCHEMA_VERSION);
        status = execute(db, marks.c_str());
      }
    } else {
      status = verifyStore(db);
    }
  }
  if (status == ERROR_SUCCESS) status = execute(db, "COMMIT");
  if (status != ERROR_SUCCESS) {
    execute(db, "ROLLBACK");
    return status;
  }
  // The schema was written straight into the main file; from now on changes go through
  // the write-ahead log. The switch needs the file to itself, and SQLite answers it with
  // SQLITE_BUSY at once, without its busy handler, while another process is reading (one
  // checking the new store, or switching it too): it is tried again until the busy timeout.
  if (shared) return ERROR_SUCCESS;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeout());
  for (;;) {
    status = execute(db, "PRAGMA journal_mode=WAL");
    if (status != ERROR_BUSY || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quenbrook::registry
