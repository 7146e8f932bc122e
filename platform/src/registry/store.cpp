#include "store.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../guarded_call.h"
#include "class_index.h"
#include "location.h"
#include "schema.h"
#include "sql.h"
#include "store_changes.h"

namespace quenbrook::registry {

namespace {

// Creates the store file, private to its owner. Another process creating it at the same
// moment is fine: whoever takes the write lock first lays out the schema. The file is made
// without a descriptor (whose close would drop the record locks of a connection another
// thread opened on it meanwhile), and its mode set after the umask has cut it.
LONG createFile(const std::string& path, bool shared) {
  const mode_t mode = shared ? 0644 : 0600;
  const LONG status = makeParentDirectories(path, shared ? 0755 : 0700);
  if (status != ERROR_SUCCESS) return status;
  if (mknod(path.c_str(), S_IFREG | mode, 0) != 0) return errno == EEXIST ? ERROR_SUCCESS : statusFromErrno(errno);
  return chmod(path.c_str(), mode) == 0 ? ERROR_SUCCESS : statusFromErrno(errno);
}

// The cached store of a location, made afresh when the name changes or in a child process.
LONG cachedStore(const std::string& path, bool shared, std::mutex& mutex, std::shared_ptr<Store>& cached,
                 std::shared_ptr<Store>& store) {
  if (path.empty()) return ERROR_REGISTRY_IO_FAILED;
  std::lock_guard lock(mutex);
  if (!cached || cached->path() != path || !cached->ownedHere()) cached = std::make_shared<Store>(path, shared);
  store = cached;
  return ERROR_SUCCESS;
}

void closeConnection(sqlite3*& db) {
  sqlite3_close_v2(db);
  db = nullptr;
}

// An empty registry in memory, for reading a store that does not exist.
LONG openEmptyRegistry(sqlite3*& db) {
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    closeConnection(db);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  LONG status = configureConnection(db);
  if (status == ERROR_SUCCESS) status = initializeStore(db);
  if (status != ERROR_SUCCESS) closeConnection(db);
  return status;
}

}  // namespace

LONG guardedBody(const Body& body, sqlite3* db) noexcept {
  return platform::GuardedCall([&] { return body(db); }, LONG(ERROR_NOT_ENOUGH_MEMORY), "the registry store's work");
}

LONG openStore(const std::string& path, bool create, sqlite3*& db, bool shared) {
  db = nullptr;
  FileKind kind = FileKind::Missing;
  LONG status = inspectFile(path, kind);
  if (status != ERROR_SUCCESS) return status;
  if (kind != FileKind::Store && !create) return ERROR_SUCCESS;
  if (kind == FileKind::Missing) {
    status = createFile(path, shared);
    if (status == ERROR_SUCCESS) status = inspectFile(path, kind);
    if (status != ERROR_SUCCESS) return status;
  }
  if (kind == FileKind::Store) {
    // Check it through a read-only connection first, so that nothing that is not a sound
    // store of ours is ever opened for writing.
    sqlite3* check = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
    status = rc == SQLITE_OK ? configureConnection(check) : statusFromSqlite(rc);
    if (status == ERROR_SUCCESS) status = verifyStore(check);
    closeConnection(check);
    if (status != ERROR_SUCCESS) return status;
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  status = rc == SQLITE_OK ? configureConnection(db) : statusFromSqlite(rc);
  if (status == ERROR_SUCCESS && kind == FileKind::Empty) status = initializeStore(db, shared);
  if (status != ERROR_SUCCESS) closeConnection(db);
  return status;
}

LONG openStoreForReading(const std::string& path, sqlite3*& db) {
  db = nullptr;
  FileKind kind = FileKind::Missing;
  LONG status = inspectFile(path, kind);
  if (status != ERROR_SUCCESS || kind != FileKind::Store) return status;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  status = rc == SQLITE_OK ? configureConnection(db) : statusFromSqlite(rc);
  if (status == ERROR_SUCCESS) status = verifyStore(db);
  if (status != ERROR_SUCCESS) closeConnection(db);
  return status;
}

LONG Store::current(std::shared_ptr<Store>& store) {
  static std::mutex mutex;
  static std::shared_ptr<Store> cached;
  return cachedStore(storePath(), false, mutex, cached, store);
}

LONG Store::machine(std::shared_ptr<Store>& store) {
  static std::mutex mutex;
  static std::shared_ptr<Store> cached;
  return cachedStore(machineStorePath(), true, mutex, cached, store);
}

Store::Store(std::string path, bool shared) : path_(std::move(path)), shared_(shared), owner_(getpid()) {}

bool Store::ownedHere() const { return owner_ == getpid(); }

Store::~Store() {
  if (owner_ == getpid()) closeConnection(db_);
}

LONG Store::run(bool write, const Body& body) {
  std::lock_guard lock(mutex_);
  // Counted before and after, so that a lookup overlapping the write is not kept either.
  if (write) noteStoreChange();
  struct NoteAfter {
    bool write;
    ~NoteAfter() {
      if (write) noteStoreChange();
    }
  } noteAfter{write};
  LONG status = ERROR_SUCCESS;
  // Lookups share one read-only connection; the first write replaces it with a writable one.
  if (db_ && write && readOnly_) closeConnection(db_);
  if (!db_) {
    status = write ? openStore(path_, true, db_, shared_) : openStoreForReading(path_, db_);
    if (status != ERROR_SUCCESS) return status;
    readOnly_ = !write;
  }
  sqlite3* empty = nullptr;
  if (!db_) {
    status = openEmptyRegistry(empty);
    if (status != ERROR_SUCCESS) return status;
  }
  sqlite3* db = db_ ? db_ : empty;
  sqlite3_busy_timeout(db, busyTimeout());
  status = execute(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
  if (status == ERROR_SUCCESS) {
    status = guardedBody(body, db);
    if (status == ERROR_SUCCESS && write) status = commitKeepingClassIndex(db, *this);
    if (!sqlite3_get_autocommit(db)) execute(db, "ROLLBACK");
  }
  if (empty) closeConnection(empty);
  // A store found damaged is checked afresh by the next call.
  if (status == ERROR_BADDB && db_) closeConnection(db_);
  return status;
}

}  // namespace quenbrook::registry
