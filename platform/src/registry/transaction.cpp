/*
 * Holds one SQLite write transaction open across several registry calls, on a connection of its
 * own. begin() opens the store and takes the write lock, run() wraps each call in a savepoint, and
 * commit(), rollback() or the destructor closes the connection. After that db_ is null and state_
 * is no longer Active, and each public operation checks state_ under mutex_ before it touches db_.
 */
#include "transaction.h"

#include <unistd.h>

#include "sql.h"

namespace quenbrook::registry {

LONG Transaction::begin(const std::shared_ptr<Store>& store, std::shared_ptr<Transaction>& out) {
  sqlite3* db = nullptr;
  LONG status = openStore(store->path(), true, db);
  // openStore() has already closed the connection and set db to null when it fails, so there is
  // nothing to release here.
  if (status != ERROR_SUCCESS) return status;
  sqlite3_busy_timeout(db, busyTimeout());
  status = execute(db, "BEGIN IMMEDIATE");
  if (status != ERROR_SUCCESS) {
    sqlite3_close_v2(db);
    return status;
  }
  out.reset(new Transaction(store, db));
  return ERROR_SUCCESS;
}

Transaction::Transaction(std::shared_ptr<Store> store, sqlite3* db)
    : store_(std::move(store)), db_(db), owner_(getpid()) {}

Transaction::~Transaction() {
  // Closing the connection of a transaction never committed rolls it back. A connection
  // inherited through fork() belongs to the parent and is left alone.
  if (owner_ == getpid()) {
    std::lock_guard lock(mutex_);
    abandon();
  }
}

void Transaction::abandon() {
  // Changes only an Active state, so a commit recorded just before this call stays Committed.
  if (state_ == State::Active) state_ = State::Aborted;
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

LONG Transaction::run(const Body& body) {
  std::lock_guard lock(mutex_);
  if (state_ != State::Active) return ERROR_TRANSACTION_NOT_ACTIVE;
  LONG status = execute(db_, "SAVEPOINT call");
  if (status != ERROR_SUCCESS) return status;
  status = guardedBody(body, db_);
  if (sqlite3_get_autocommit(db_)) {
    // SQLite gave up the whole transaction (full disk, I/O error): it is over.
    abandon();
    return status != ERROR_SUCCESS ? status : ERROR_TRANSACTION_NOT_ACTIVE;
  }
  // ROLLBACK TO leaves the savepoint in place; without the RELEASE that follows, each failed call
  // would leave one more on the stack.
  if (status != ERROR_SUCCESS) execute(db_, "ROLLBACK TO call");
  const LONG released = execute(db_, "RELEASE call");
  return status != ERROR_SUCCESS ? status : released;
}

LONG Transaction::commit() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Committed) return ERROR_TRANSACTION_ALREADY_COMMITTED;
  if (state_ == State::Aborted) return ERROR_TRANSACTION_ALREADY_ABORTED;
  const LONG status = execute(db_, "COMMIT");
  // Must come before abandon(). When COMMIT fails the state is still Active, so abandon() marks it
  // Aborted and the close rolls the work back.
  if (status == ERROR_SUCCESS) state_ = State::Committed;
  abandon();
  return status;
}

LONG Transaction::rollback() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Committed) return ERROR_TRANSACTION_ALREADY_COMMITTED;
  if (state_ == State::Aborted) return ERROR_TRANSACTION_ALREADY_ABORTED;
  // The status is not needed: closing the connection drops whatever is still uncommitted.
  execute(db_, "ROLLBACK");
  abandon();
  return ERROR_SUCCESS;
}

}  // namespace quenbrook::registry
