// A thin layer over SQLite: prepared statements that report Win32 statuses, and the
// settings the test hooks change (write failure injection, busy timeout).
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <string>
#include <vector>

namespace quenbrook::registry {

// The Win32 status for an SQLite result code.
LONG statusFromSqlite(int rc);

// Runs SQL without results (transaction control, pragmas). Not counted as a write.
LONG execute(sqlite3* db, const char* sql);

// Milliseconds a call waits for the write lock.
int busyTimeout();
void setBusyTimeout(int milliseconds);
// Arms the write failure: the nth following row-changing statement fails.
void failNthWrite(long nth);

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::string& text);
  Statement& bindBlob(int index, const void* data, size_t size);

  // Steps a query: true with a row, false when done or failed (see status()).
  bool next();
  // Runs a row-changing statement to its end.
  LONG write();
  LONG status() const { return status_; }

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::vector<BYTE> blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  LONG status_ = ERROR_SUCCESS;
};

}  // namespace quenbrook::registry
