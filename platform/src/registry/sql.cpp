/*
 * Wraps SQLite so that its result codes come out as Win32 statuses. A Statement is prepared,
 * bound, then stepped or written, and its first failure sticks: later binds and steps do nothing,
 * so a caller can chain them and check the status once at the end. The busy timeout and the armed
 * write failure are process-wide atomics.
 */
#include "sql.h"

#include <qbplatform.h>

#include <atomic>

namespace quenbrook::registry {

namespace {
std::atomic<int> g_busyTimeout{QUENBROOK_REGISTRY_DEFAULT_BUSY_TIMEOUT};
std::atomic<long> g_writesBeforeFailure{0};

// True when the armed write failure hits this write.
bool injectedWriteFailure() {
  // A successful exchange leaves the old count in left, so the write that takes it from 1 to 0 is
  // the one that fails. Armed with 3, two writes pass, the third fails, and the count rests at 0,
  // disarmed.
  long left = g_writesBeforeFailure.load();
  while (left > 0 && !g_writesBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}
}  // namespace

LONG statusFromSqlite(int rc) {
  // The low byte is the primary code; extended codes add detail above it. SQLITE_BUSY_SNAPSHOT,
  // 517, reduces to 5, SQLITE_BUSY.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT: return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    default:  // I/O errors, cannot open, protocol errors, constraint surprises
      return ERROR_REGISTRY_IO_FAILED;
  }
}

LONG execute(sqlite3* db, const char* sql) {
  return statusFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

int busyTimeout() { return g_busyTimeout.load(); }
void setBusyTimeout(int milliseconds) {
  // Zero or a negative value restores the default.
  g_busyTimeout.store(milliseconds > 0 ? milliseconds : QUENBROOK_REGISTRY_DEFAULT_BUSY_TIMEOUT);
}
void failNthWrite(long nth) { g_writesBeforeFailure.store(nth); }

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  status_ = statusFromSqlite(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, int64_t value) {
  if (status_ == ERROR_SUCCESS) status_ = statusFromSqlite(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, const std::string& text) {
  if (status_ == ERROR_SUCCESS) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be a temporary.
    status_ =
        statusFromSqlite(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, size_t size) {
  // A zero-length blob still binds as a blob, never as NULL.
  static const BYTE empty = 0;
  if (status_ == ERROR_SUCCESS) {
    // SQLite binds NULL for a null pointer even at size zero, and the data column is NOT NULL,
    // hence the address of a dummy byte.
    status_ = statusFromSqlite(sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_TRANSIENT));
  }
  return *this;
}

bool Statement::next() {
  if (status_ != ERROR_SUCCESS) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // The end of the rows leaves the status at success, so after false the status tells an empty
  // result from a failure.
  if (rc != SQLITE_DONE) status_ = statusFromSqlite(rc);
  return false;
}

LONG Statement::write() {
  if (status_ != ERROR_SUCCESS) return status_;
  // Tested before the first step, so an injected failure changes no rows. Statements that had
  // already failed do not use up the count.
  if (injectedWriteFailure()) return status_ = ERROR_REGISTRY_IO_FAILED;
  while (next()) {
  }
  return status_;
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length is asked for after the text, so it counts UTF-8 bytes, and embedded NULs are kept.
  // A NULL column reads as an empty string.
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<BYTE> Statement::blob(int column) const {
  const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
  return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(stmt_, column)) : std::vector<BYTE>();
}

}  // namespace quenbrook::registry
