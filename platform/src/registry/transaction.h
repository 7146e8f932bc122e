// A registry transaction: a connection of its own that holds the store's write lock from
// its start until it is committed or rolled back.
#pragma once
#include <sqlite3.h>
#include <windows.h>

#include <sys/types.h>

#include <memory>
#include <mutex>

#include "store.h"

namespace quenbrook::registry {

class Transaction {
 public:
  // Opens the connection (creating the store) and takes the write lock.
  static LONG begin(const std::shared_ptr<Store>& store, std::shared_ptr<Transaction>& out);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const std::shared_ptr<Store>& store() const { return store_; }

  // Runs one call inside the transaction; a failed call leaves no trace in it.
  LONG run(const Body& body);
  LONG commit();
  LONG rollback();

 private:
  enum class State { Active, Committed, Aborted };
  Transaction(std::shared_ptr<Store> store, sqlite3* db);
  void abandon();  // under mutex_

  std::shared_ptr<Store> store_;
  std::mutex mutex_;
  sqlite3* db_;
  State state_ = State::Active;
  pid_t owner_;
};

}  // namespace quenbrook::registry
