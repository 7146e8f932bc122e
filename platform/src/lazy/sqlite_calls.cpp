// The SQLite functions the registry store calls, loaded with SQLite on the first one.
// Opening a connection is the way in: it answers SQLITE_CANTOPEN when the library is
// missing, and every other call needs a connection or a statement it made.
#include <sqlite3.h>

#include "lazy_library.h"

using quenbrook::lazy::Forward;

namespace {
quenbrook::lazy::LazyLibrary& Sqlite() {
  static quenbrook::lazy::LazyLibrary library(QUENBROOK_SQLITE_SONAME);
  return library;
}
#define QUENBROOK_FORWARD(name, ...) Forward<&::name>(Sqlite(), #name, __VA_ARGS__)
}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  if (!Sqlite().available()) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return QUENBROOK_FORWARD(sqlite3_open_v2, filename, db, flags, vfs);
}

int sqlite3_close_v2(sqlite3* db) { return db ? QUENBROOK_FORWARD(sqlite3_close_v2, db) : SQLITE_OK; }

int sqlite3_bind_blob64(sqlite3_stmt* s, int i, const void* data, sqlite3_uint64 n, void (*destructor)(void*)) {
  return QUENBROOK_FORWARD(sqlite3_bind_blob64, s, i, data, n, destructor);
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 value) {
  return QUENBROOK_FORWARD(sqlite3_bind_int64, s, i, value);
}
int sqlite3_bind_text64(sqlite3_stmt* s, int i, const char* text, sqlite3_uint64 n, void (*destructor)(void*),
                        unsigned char encoding) {
  return QUENBROOK_FORWARD(sqlite3_bind_text64, s, i, text, n, destructor, encoding);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) { return QUENBROOK_FORWARD(sqlite3_busy_timeout, db, ms); }
int sqlite3_changes(sqlite3* db) { return QUENBROOK_FORWARD(sqlite3_changes, db); }
const void* sqlite3_column_blob(sqlite3_stmt* s, int column) {
  return QUENBROOK_FORWARD(sqlite3_column_blob, s, column);
}
int sqlite3_column_bytes(sqlite3_stmt* s, int column) { return QUENBROOK_FORWARD(sqlite3_column_bytes, s, column); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int column) {
  return QUENBROOK_FORWARD(sqlite3_column_int64, s, column);
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int column) {
  return QUENBROOK_FORWARD(sqlite3_column_text, s, column);
}
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
  return QUENBROOK_FORWARD(sqlite3_exec, db, sql, callback, context, error);
}
int sqlite3_extended_result_codes(sqlite3* db, int on) {
  return QUENBROOK_FORWARD(sqlite3_extended_result_codes, db, on);
}
int sqlite3_file_control(sqlite3* db, const char* name, int op, void* argument) {
  return QUENBROOK_FORWARD(sqlite3_file_control, db, name, op, argument);
}
int sqlite3_finalize(sqlite3_stmt* s) { return s ? QUENBROOK_FORWARD(sqlite3_finalize, s) : SQLITE_OK; }
int sqlite3_get_autocommit(sqlite3* db) { return QUENBROOK_FORWARD(sqlite3_get_autocommit, db); }
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) { return QUENBROOK_FORWARD(sqlite3_last_insert_rowid, db); }
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** statement, const char** tail) {
  return QUENBROOK_FORWARD(sqlite3_prepare_v2, db, sql, n, statement, tail);
}
int sqlite3_step(sqlite3_stmt* s) { return QUENBROOK_FORWARD(sqlite3_step, s); }
int sqlite3_system_errno(sqlite3* db) { return QUENBROOK_FORWARD(sqlite3_system_errno, db); }

}  // extern "C"
