#include "schema.h"

#include <qbplatform.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

LONG inspectFile(const std::string& path, FileKind& kind) {
  // Never waits for a writer of a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      kind = FileKind::Missing;
      return ERROR_SUCCESS;
    }
    return statusFromErrno(errno);
  }
  struct stat st {};
  unsigned char header[100];
  ssize_t got = 0;
  LONG status = ERROR_SUCCESS;
  if (fstat(fd, &st) != 0) {
    status = statusFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    status = ERROR_DIRECTORY_NOT_SUPPORTED;  // a folder, not a damaged store
  } else if (!S_ISREG(st.st_mode)) {
    status = ERROR_BADDB;
  } else if (st.st_size == 0) {
    kind = FileKind::Empty;
  } else if ((got = pread(fd, header, sizeof header, 0)) < 0) {
    status = statusFromErrno(errno);
  } else if (got < static_cast<ssize_t>(sizeof header) || memcmp(header, "SQLite format 3", 16) != 0 ||
             bigEndian32(header + 68) != QUENBROOK_REGISTRY_APPLICATION_ID ||
             bigEndian32(header + 60) != QUENBROOK_REGISTRY_SCHEMA_VERSION) {
    status = ERROR_BADDB;
  } else {
    kind = FileKind::Store;
  }
  close(fd);
  return status;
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

LONG initializeStore(sqlite3* db) {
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeout());
  for (;;) {
    status = execute(db, "PRAGMA journal_mode=WAL");
    if (status != ERROR_BUSY || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quenbrook::registry
