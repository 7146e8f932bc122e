// The store's side of a registry transaction (the handle CreateTransaction gives,
// transactions.cpp): an SQLite connection of its own that holds the store's write lock from
// its start until it is committed or rolled back. A transaction begun inside another one
// (the thread's current transaction) joins it: it shares the connection, its work is
// committed with the outer transaction, and rolling it back undoes only its own work.
// A transaction that also changes the other store (the machine's, for a user's transaction)
// holds a part there, begun when it first writes that store (so that a transaction of a user
// who only writes their own store never needs the machine's write lock) and ended with it:
// its parts are committed first, and a part that cannot commit rolls the whole back.
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store.h"

namespace quenbrook::registry {

class StoreTransaction : public std::enable_shared_from_this<StoreTransaction> {
 public:
  // Opens the connection (creating the store) and takes the write lock.
  static LONG begin(const std::shared_ptr<Store>& store, std::shared_ptr<StoreTransaction>& out);
  // Begins a transaction inside `outer`, which must be active.
  static LONG beginInside(const std::shared_ptr<StoreTransaction>& outer, std::shared_ptr<StoreTransaction>& out);
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  const std::shared_ptr<Store>& store() const { return store_; }

  // The transaction's part in `store`: itself for its own store; for another, the part
  // begun there, begun now when `write` is set (otherwise null when there is none yet).
  LONG partFor(const std::shared_ptr<Store>& store, bool write, std::shared_ptr<StoreTransaction>& part);

  // Runs one call inside the transaction; a failed call leaves no trace in it.
  LONG run(const Body& body);
  LONG commit();
  LONG rollback();

 private:
  // The connection an outermost transaction opened, shared with those inside it. `open`
  // lists the transactions still open on it, outermost (0) first, in the order they began;
  // ending one ends those begun after it too (their savepoints lie inside its own).
  struct Connection {
    std::mutex mutex;
    sqlite3* db = nullptr;
    pid_t owner = 0;
    std::vector<uint64_t> open;
    uint64_t last = 0;
    bool abandoned = false;  // SQLite gave the transaction up
    void close();            // under mutex
  };
  enum class State { Active, Committed, Aborted };
  StoreTransaction(std::shared_ptr<Store> store, std::shared_ptr<Connection> connection, uint64_t scope);
  bool open() const;  // under the connection's mutex
  void closeScope();  // under the connection's mutex: this one and those inside it end
  LONG end(bool committing);

  // The parts in other stores, by path (a copy, taken under the mutex).
  std::vector<std::shared_ptr<StoreTransaction>> parts();

  std::shared_ptr<Store> store_;
  std::shared_ptr<Connection> connection_;
  const uint64_t scope_;  // 0 for an outermost transaction
  State state_ = State::Active;
  std::shared_ptr<StoreTransaction> outer_;  // the one this was begun inside, if any
  std::mutex partsMutex_;
  std::map<std::string, std::shared_ptr<StoreTransaction>> parts_;
};

}  // namespace quenbrook::registry
