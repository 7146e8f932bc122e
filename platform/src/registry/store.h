// The registry store at one location: its shared connection, opening and creating it,
// and running one call as one SQLite transaction.
#pragma once
#include <sqlite3.h>
#include <sys/types.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quenbrook::registry {

using Body = std::function<LONG(sqlite3*)>;

// Runs a call's work inside its SQLite transaction; an exception becomes a status, so the
// transaction is always ended.
LONG guardedBody(const Body& body, sqlite3* db) noexcept;

// Opens the store at `path`, checked and configured. A missing (or still empty) store gives
// a null connection unless `create` is set, which creates it: `shared` (the machine's store)
// readable by every user and with a rollback journal, otherwise private to its owner.
LONG openStore(const std::string& path, bool create, sqlite3*& db, bool shared = false);
// The same store opened read-only, for lookups: one connection, checked as above; a missing
// or empty store gives a null connection.
LONG openStoreForReading(const std::string& path, sqlite3*& db);

class Store {
 public:
  // The user's store the environment names right now; the same object while the name stays.
  static LONG current(std::shared_ptr<Store>& store);
  // The machine's store (HKEY_LOCAL_MACHINE), likewise.
  static LONG machine(std::shared_ptr<Store>& store);

  explicit Store(std::string path, bool shared = false);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }
  bool shared() const { return shared_; }
  bool ownedHere() const;  // made by this process, not inherited through fork()

  // Runs one call on the shared connection. A write is one transaction holding the write
  // lock from its start; a read sees one committed state. Reading a store that does not
  // exist yet reads an empty registry and creates nothing.
  LONG run(bool write, const Body& body);

 private:
  std::string path_;
  bool shared_;
  pid_t owner_;  // a connection inherited through fork() is never touched
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;  // db_ was opened for lookups only
};

}  // namespace quenbrook::registry
