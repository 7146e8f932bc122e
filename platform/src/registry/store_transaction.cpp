/*
 * Runs registry calls inside a long-lived SQLite transaction and keeps nested transactions as
 * savepoints on one connection. begin() opens that connection and takes the write lock, while
 * beginInside() adds a savepoint and its scope number to the shared Connection. partFor() picks
 * the transaction that serves a store, and run() wraps one call in a savepoint of its own.
 * commit() and rollback() go through the parts in other stores first, then reach end(), which
 * settles state_. The connection's mutex is held wherever the scope list is read or changed.
 */
#include "store_transaction.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "class_index.h"
#include "sql.h"
#include "store_changes.h"

namespace quenbrook::registry {

namespace {

// Scope 3 with the verb "ROLLBACK TO" gives "ROLLBACK TO t3". Scope 0 has no savepoint, as it is
// the SQLite transaction itself.
std::string Savepoint(const char* verb, uint64_t scope) { return std::string(verb) + " t" + std::to_string(scope); }

}  // namespace

void StoreTransaction::Connection::close() {
  if (db) {
    sqlite3_close_v2(db);
    db = nullptr;
  }
  // With the list empty, open() is false for the outermost transaction and for those inside it, so
  // none of them uses the closed connection.
  open.clear();
}

LONG StoreTransaction::begin(const std::shared_ptr<Store>& store, std::shared_ptr<StoreTransaction>& out) {
  sqlite3* db = nullptr;
  LONG status = openStore(store->path(), true, db, store->shared());
  if (status != ERROR_SUCCESS) return status;
  // Set before BEGIN IMMEDIATE, so that a write lock held elsewhere is waited for instead of
  // failing the call at once.
  sqlite3_busy_timeout(db, busyTimeout());
  status = execute(db, "BEGIN IMMEDIATE");
  if (status != ERROR_SUCCESS) {
    sqlite3_close_v2(db);
    return status;
  }
  auto connection = std::make_shared<Connection>();
  connection->db = db;
  connection->owner = getpid();
  connection->open.push_back(0);
  out.reset(new StoreTransaction(store, std::move(connection), 0));
  return ERROR_SUCCESS;
}

LONG StoreTransaction::beginInside(const std::shared_ptr<StoreTransaction>& outer,
                                   std::shared_ptr<StoreTransaction>& out) {
  const std::shared_ptr<Connection>& connection = outer->connection_;
  std::lock_guard lock(connection->mutex);
  if (!outer->open()) return ERROR_TRANSACTION_NOT_ACTIVE;
  // The counter only goes up, so a savepoint name is not used twice on a connection, even after
  // its scope has ended.
  const uint64_t scope = ++connection->last;
  const LONG status = execute(connection->db, Savepoint("SAVEPOINT", scope).c_str());
  if (status != ERROR_SUCCESS) return status;
  connection->open.push_back(scope);
  out.reset(new StoreTransaction(outer->store_, connection, scope));
  out->outer_ = outer;
  return ERROR_SUCCESS;
}

// partsMutex_ stays held while the part is begun, so two threads writing the same other store get
// one part. A nested transaction first gets its outer one's part, locking from the inside
// outwards, and begins its own inside that; rolling back the inner one then leaves the outer's
// work in the other store alone.
LONG StoreTransaction::partFor(const std::shared_ptr<Store>& store, bool write,
                               std::shared_ptr<StoreTransaction>& part) {
  part = nullptr;
  if (store->path() == store_->path()) {
    part = shared_from_this();
    return ERROR_SUCCESS;
  }
  std::lock_guard lock(partsMutex_);
  const auto found = parts_.find(store->path());
  if (found != parts_.end()) {
    part = found->second;
    return ERROR_SUCCESS;
  }
  if (!write) return ERROR_SUCCESS;
  LONG status = ERROR_SUCCESS;
  if (outer_) {
    std::shared_ptr<StoreTransaction> outerPart;
    status = outer_->partFor(store, true, outerPart);
    if (status == ERROR_SUCCESS) status = beginInside(outerPart, part);
  } else {
    status = begin(store, part);
  }
  if (status == ERROR_SUCCESS) parts_.emplace(store->path(), part);
  return status;
}

// Handing out a copy lets commit() and rollback() work on the parts without holding partsMutex_.
std::vector<std::shared_ptr<StoreTransaction>> StoreTransaction::parts() {
  std::lock_guard lock(partsMutex_);
  std::vector<std::shared_ptr<StoreTransaction>> out;
  for (const auto& [path, part] : parts_) out.push_back(part);
  return out;
}

StoreTransaction::StoreTransaction(std::shared_ptr<Store> store, std::shared_ptr<Connection> connection, uint64_t scope)
    : store_(std::move(store)), connection_(std::move(connection)), scope_(scope) {}

StoreTransaction::~StoreTransaction() {
  noteStoreChange();
  // A transaction never committed is rolled back: an outermost one by closing its
  // connection. A connection inherited through fork() belongs to the parent and is left alone.
  if (connection_->owner != getpid()) return;
  if (scope_ == 0) {
    std::lock_guard lock(connection_->mutex);
    connection_->close();
  } else {
    end(false);
  }
}

bool StoreTransaction::open() const {
  const auto& scopes = connection_->open;
  return state_ == State::Active && connection_->db != nullptr &&
         std::find(scopes.begin(), scopes.end(), scope_) != scopes.end();
}

void StoreTransaction::closeScope() {
  auto& scopes = connection_->open;
  // With scopes 0, 1 and 2 open, ending 1 erases 1 and 2 and leaves 0, matching what SQLite does
  // to the savepoints.
  scopes.erase(std::find(scopes.begin(), scopes.end(), scope_), scopes.end());
}

LONG StoreTransaction::run(const Body& body) {
  std::lock_guard lock(connection_->mutex);
  // What a transaction's calls see is the registry as this process has it, committed or not.
  noteStoreChange();
  if (!open()) return ERROR_TRANSACTION_NOT_ACTIVE;
  sqlite3* db = connection_->db;
  LONG status = execute(db, "SAVEPOINT call");
  if (status != ERROR_SUCCESS) return status;
  status = guardedBody(body, db);
  // Autocommit is on only when no transaction is active, so after the savepoint above it shows
  // that SQLite has rolled everything back. The savepoint "call" is then gone too, and must not be
  // released.
  if (sqlite3_get_autocommit(db)) {
    // SQLite gave up the whole transaction (full disk, I/O error): it is over, and so is
    // every transaction on its connection.
    connection_->close();
    connection_->abandoned = true;
    state_ = State::Aborted;
    return status != ERROR_SUCCESS ? status : ERROR_TRANSACTION_NOT_ACTIVE;
  }
  // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE follows in both
  // cases.
  if (status != ERROR_SUCCESS) execute(db, "ROLLBACK TO call");
  const LONG released = execute(db, "RELEASE call");
  return status != ERROR_SUCCESS ? status : released;
}

LONG StoreTransaction::commit() {
  for (const auto& part : parts()) {
    const LONG status = part->commit();
    if (status != ERROR_SUCCESS) {
      rollback();
      return status;
    }
  }
  return end(true);
}

// The parts' own answers are dropped: a part that has already ended just reports that, and the
// caller gets the status of this transaction.
LONG StoreTransaction::rollback() {
  for (const auto& part : parts()) part->rollback();
  return end(false);
}

LONG StoreTransaction::end(bool committing) {
  std::lock_guard lock(connection_->mutex);
  noteStoreChange();
  if (state_ == State::Committed) return ERROR_TRANSACTION_ALREADY_COMMITTED;
  if (state_ == State::Aborted) return ERROR_TRANSACTION_ALREADY_ABORTED;
  if (!open()) {
    // Ended with the transaction it was inside, or given up by SQLite.
    state_ = State::Aborted;
    return connection_->abandoned ? ERROR_TRANSACTION_ALREADY_ABORTED : ERROR_TRANSACTION_NOT_ACTIVE;
  }
  sqlite3* db = connection_->db;
  LONG status = ERROR_SUCCESS;
  if (scope_ == 0) {
    // Whether or not the commit succeeds, the connection is closed below, which also drops
    // anything left uncommitted.
    status = committing ? commitKeepingClassIndex(db, *store_) : execute(db, "ROLLBACK");
    if (!committing) status = ERROR_SUCCESS;
    connection_->close();
  } else {
    if (!committing) execute(db, Savepoint("ROLLBACK TO", scope_).c_str());
    // For a commit, RELEASE only hands the work to the enclosing savepoint or transaction; it
    // reaches the disk when the outermost one commits.
    status = execute(db, Savepoint("RELEASE", scope_).c_str());
    if (!committing) status = ERROR_SUCCESS;
    closeScope();
  }
  state_ = committing && status == ERROR_SUCCESS ? State::Committed : State::Aborted;
  return status;
}

}  // namespace quenbrook::registry
