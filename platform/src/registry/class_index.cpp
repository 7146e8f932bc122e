#include "class_index.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "location.h"
#include "names.h"
#include "schema.h"
#include "sql.h"
#include "store_changes.h"
#include "tree.h"

namespace quenbrook::registry {

namespace {

// The file: magic, the body's length and checksum, then the body: the store files' state
// the index describes, then each key below a hive's Software\Classes (hive row, folded path
// with a backslash before each component) with its values (folded name, type, data).
constexpr char kMagic[8] = {'Q', 'B', 'C', 'L', 'I', 'D', 'X', '1'};
constexpr size_t kHeaderSize = sizeof kMagic + 2 * sizeof(uint64_t);

uint64_t checksum(std::string_view bytes) {  // FNV-1a
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

void putNumber(std::string& out, uint64_t value, size_t size) {
  out.append(reinterpret_cast<const char*>(&value), size);
}
void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size(), sizeof(uint32_t));
  out += text;
}

// Reads the body back, every length checked against what is left.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : rest_(body) {}
  bool number(uint64_t& value, size_t size) {
    value = 0;
    if (rest_.size() < size) return false;
    std::memcpy(&value, rest_.data(), size);
    rest_.remove_prefix(size);
    return true;
  }
  bool text(std::string_view& text) {
    uint64_t size = 0;
    if (!number(size, sizeof(uint32_t)) || rest_.size() < size) return false;
    text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Every key and value below the hives' classes, as the transaction open on `db` sees them.
LONG classTree(sqlite3* db, std::string& entries) {
  Statement s(db, R"sql(
WITH RECURSIVE tree(id, hive, path) AS (
  SELECT c.id, h.id, '' FROM keys h
    JOIN keys s ON s.parent = h.id AND s.folded = ?1
    JOIN keys c ON c.parent = s.id AND c.folded = ?2
    WHERE h.parent IS NULL
  UNION ALL
  SELECT k.id, tree.hive, tree.path || '\' || k.folded FROM keys k JOIN tree ON k.parent = tree.id)
SELECT tree.hive, tree.path, v.id IS NOT NULL, v.folded, v.type, v.data
FROM tree LEFT JOIN "values" v ON v.key = tree.id ORDER BY tree.hive, tree.path)sql");
  s.bind(1, classesPath()[0].folded).bind(2, classesPath()[1].folded);
  int64_t hive = 0;
  std::string path, values;
  uint64_t count = 0;
  bool any = false;
  auto flush = [&] {
    if (!any) return;
    putNumber(entries, uint64_t(hive), sizeof(uint8_t));
    putText(entries, path);
    putNumber(entries, count, sizeof(uint32_t));
    entries += values;
  };
  while (s.next()) {
    std::string rowPath = s.text(1);
    if (!any || s.integer(0) != hive || rowPath != path) {
      flush();
      hive = s.integer(0);
      path = std::move(rowPath);
      values.clear();
      count = 0;
      any = true;
    }
    if (s.integer(2) == 0) continue;  // a key without values
    const std::vector<BYTE> data = s.blob(5);
    putText(values, s.text(3));
    putNumber(values, uint64_t(s.integer(4)), sizeof(uint32_t));
    putText(values, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    ++count;
  }
  flush();
  return s.status();
}

// The value `name` of the key `key` in `hive`, as the body `entries` (past the signature) has it.
IndexedValue answerFrom(BodyReader entries, int64_t hive, std::string_view key, std::string_view name, DWORD& type,
                        std::vector<BYTE>& data) {
  while (!entries.done()) {
    uint64_t entryHive = 0, count = 0;
    std::string_view path;
    if (!entries.number(entryHive, sizeof(uint8_t)) || !entries.text(path) || !entries.number(count, sizeof(uint32_t)))
      return IndexedValue::Unknown;
    const bool wanted = int64_t(entryHive) == hive && path == key;
    for (uint64_t i = 0; i < count; ++i) {
      std::string_view valueName, bytes;
      uint64_t valueType = 0;
      if (!entries.text(valueName) || !entries.number(valueType, sizeof(uint32_t)) || !entries.text(bytes))
        return IndexedValue::Unknown;
      if (wanted && valueName == name) {
        type = static_cast<DWORD>(valueType);
        data.assign(bytes.begin(), bytes.end());
        return IndexedValue::Found;
      }
    }
    if (wanted) return IndexedValue::NoValue;
  }
  return IndexedValue::NoKey;
}

// The lock every writer of the index holds from before its commit until the index is in
// place; a file of its own beside the store (never a descriptor of the store itself, whose
// close would drop the connections' record locks), opened for reading only: flock needs no
// more, so a writer of the store never commits without it because another user made the lock
// file. Not held when the folder cannot be written.
class IndexLock {
 public:
  IndexLock(const std::string& store, mode_t mode) {
    fd_ = open((classIndexPath(store) + "-lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~IndexLock() {
    if (fd_ >= 0) close(fd_);
  }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

mode_t indexMode(bool shared) { return shared ? 0644 : 0600; }

// Writes the index of `body` beside the store and puts it in place in one rename; on any
// failure there is no index, which only costs the next lookup a read of the store.
void writeIndex(const std::string& store, bool shared, const std::string& body) {
  std::string file(kMagic, sizeof kMagic);
  putNumber(file, body.size(), sizeof(uint64_t));
  putNumber(file, checksum(body), sizeof(uint64_t));
  file += body;
  const std::string index = classIndexPath(store);
  const std::string fresh = index + "-new";
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, indexMode(shared));
  if (fd < 0) return;
  bool written = fchmod(fd, indexMode(shared)) == 0;
  for (size_t done = 0; written && done < file.size();) {
    const ssize_t n = write(fd, file.data() + done, file.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = close(fd) == 0 && written;
  if (!written || rename(fresh.c_str(), index.c_str()) != 0) unlink(fresh.c_str());
}

std::string bodyOf(const std::string& signature, const std::string& entries) {
  std::string body;
  putText(body, signature);
  return body + entries;
}

// The body of the index file `index` as `st` describes it, read and checked once per
// process for each state of the file: an index is only ever replaced (renamed over) or
// removed, never written in place, so its device, inode, size and times name its content.
class ReadIndexes {
 public:
  std::optional<std::string> bodyOf(const std::string& index, const struct stat& st) {
    {
      std::lock_guard lock(mutex_);
      const auto found = read_.find(index);
      if (found != read_.end() && same(found->second.st, st)) return found->second.body;
    }
    std::optional<std::string> body = readFile(index, st);
    if (body) {
      std::lock_guard lock(mutex_);
      read_[index] = Read{st, *body};
    }
    return body;
  }

 private:
  struct Read {
    struct stat st;
    std::string body;
  };
  static bool same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }
  // The body when the file is still the one `st` describes and its checksum holds.
  static std::optional<std::string> readFile(const std::string& index, const struct stat& st) {
    const int fd = open(index.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string file;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && same(opened, st)) {
      file.resize(static_cast<size_t>(st.st_size));
      const ssize_t n = pread(fd, file.data(), file.size(), 0);
      if (n != static_cast<ssize_t>(file.size())) file.clear();
    }
    close(fd);
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    uint64_t length = 0, sum = 0;
    std::memcpy(&length, file.data() + sizeof kMagic, sizeof length);
    std::memcpy(&sum, file.data() + sizeof kMagic + sizeof length, sizeof sum);
    std::string body = file.substr(kHeaderSize);
    if (body.size() != length || checksum(body) != sum) return std::nullopt;
    return body;
  }

  std::mutex mutex_;
  std::map<std::string, Read> read_;
};

// The index's body when it describes the store's files as they are now. Only an index the
// store's owner wrote, which nobody else may write, is believed: anyone who may write the
// folder could otherwise put answers beside a store they cannot change. (The file read is
// the one examined here: ReadIndexes reads it only while it is that file.)
std::optional<std::string> believedBody(const std::string& store, uid_t storeOwner) {
  static ReadIndexes* const indexes = new ReadIndexes;  // outlives every thread's last lookup
  const std::string index = classIndexPath(store);
  struct stat st {};
  if (lstat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != storeOwner || (st.st_mode & 022) != 0 ||
      size_t(st.st_size) < kHeaderSize)
    return std::nullopt;
  std::optional<std::string> body = indexes->bodyOf(index, st);
  if (!body) return std::nullopt;
  BodyReader reader(*body);
  std::string_view signature;
  if (!reader.text(signature) || signature != storeFileSignature(store)) return std::nullopt;
  return body;
}

// The body of the store's classes read from the store itself, written as its index where
// the folder allows. The lock is taken inside the read's call, after the store's own lock,
// in the order a commit takes them.
std::optional<std::string> bodyFromStore(const std::shared_ptr<Store>& store) {
  std::optional<std::string> body;
  const LONG status = store->run(false, [&](sqlite3* db) {
    IndexLock lock(store->path(), indexMode(store->shared()));
    std::string entries;
    const LONG read = classTree(db, entries);
    if (read != ERROR_SUCCESS) return read;
    body = bodyOf(storeFileSignature(store->path()), entries);
    if (lock.held()) writeIndex(store->path(), store->shared(), *body);
    return read;
  });
  if (status != ERROR_SUCCESS) return std::nullopt;
  return body;
}

// What a lookup reads of one store: its believed index, else the store; a store that does
// not exist is an empty registry.
std::optional<std::string> classesOf(bool machine) {
  std::shared_ptr<Store> store;
  if ((machine ? Store::machine(store) : Store::current(store)) != ERROR_SUCCESS) return std::nullopt;
  struct stat st {};
  if (stat(store->path().c_str(), &st) != 0) {
    if (errno == ENOENT) return bodyOf({}, {});
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  std::optional<std::string> body = believedBody(store->path(), st.st_uid);
  return body ? body : bodyFromStore(store);
}

}  // namespace

std::string classIndexPath(const std::string& path) { return path + "-classes"; }

LONG commitKeepingClassIndex(sqlite3* db, const Store& store) {
  IndexLock lock(store.path(), indexMode(store.shared()));
  std::string entries;
  const bool tree = classTree(db, entries) == ERROR_SUCCESS;
  // The old index goes before the commit: an index that exists never tells of a store
  // older than the one committed.
  if (unlink(classIndexPath(store.path()).c_str()) != 0 && errno != ENOENT) return statusFromErrno(errno);
  const LONG status = execute(db, "COMMIT");
  if (status == ERROR_SUCCESS && tree && lock.held())
    writeIndex(store.path(), store.shared(), bodyOf(storeFileSignature(store.path()), entries));
  return status;
}

IndexedValue findIndexedClassValue(LPCWSTR path, LPCWSTR name, DWORD& type, std::vector<BYTE>& data) {
  std::vector<Name> components;
  if (!path || splitKeyPath(path, components) != ERROR_SUCCESS || components.empty()) return IndexedValue::Unknown;
  const size_t nameLength = static_cast<size_t>(lstrlenW(name));
  if (nameLength > kMaxValueNameLength) return IndexedValue::Unknown;
  const std::string valueName = makeName(std::u16string_view(name ? name : u"", nameLength)).folded;
  std::string key;
  for (const Name& component : components) key += '\\' + component.folded;
  for (const bool machine : {false, true}) {
    const std::optional<std::string> body = classesOf(machine);
    if (!body) return IndexedValue::Unknown;
    BodyReader reader(*body);
    std::string_view signature;
    if (!reader.text(signature)) return IndexedValue::Unknown;
    const IndexedValue answer = answerFrom(reader, machine ? kMachineHive : kUserHive, key, valueName, type, data);
    if (answer != IndexedValue::NoKey) return answer;
  }
  return IndexedValue::NoKey;
}

}  // namespace quenbrook::registry
