#include "store_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "class_index.h"
#include "location.h"

namespace quenbrook::registry {

namespace {

std::atomic<uint64_t> changes{0};

void appendFileState(const std::string& path, std::string& signature) {
  signature += path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    signature += '\0';
    return;
  }
  const uint64_t fields[] = {uint64_t(st.st_dev),         uint64_t(st.st_ino),          uint64_t(st.st_size),
                             uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec), uint64_t(st.st_ctim.tv_sec),
                             uint64_t(st.st_ctim.tv_nsec)};
  signature.append(reinterpret_cast<const char*>(fields), sizeof fields);
}

}  // namespace

void noteStoreChange() { changes.fetch_add(1, std::memory_order_acq_rel); }

uint64_t storeChanges() { return changes.load(std::memory_order_acquire); }

std::string storeFileSignature(const std::string& path) {
  std::string signature;
  appendFileState(path, signature);
  appendFileState(path + "-wal", signature);
  return signature;
}

namespace {

// Which file is the store's class index now (device and inode), or a mark that there is
// none. Every commit that keeps the index removes it first and writes a new file, and the
// file last seen here is held open, so its inode number cannot pass to the next one: the
// identity changes with each such commit, however fast commits follow each other.
// `slot` is the store's place (the user's, the machine's): one file is held for each.
void appendIndexIdentity(size_t slot, const std::string& store, std::string& signature) {
  struct Held {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  static std::mutex mutex;
  static Held held[2];  // open until the process ends
  const std::string index = classIndexPath(store);
  struct stat now {};
  if (stat(index.c_str(), &now) != 0) {
    signature += '\0';
    return;
  }
  std::lock_guard hold(mutex);
  Held& file = held[slot];
  if (file.fd < 0 || file.dev != now.st_dev || file.ino != now.st_ino) {
    if (file.fd >= 0) close(file.fd);
    file = Held{};
    // Whatever is in place when opened, which is then the file named below.
    const int fd = open(index.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
      if (fd >= 0) close(fd);
      signature += '\0';
      return;
    }
    file = Held{fd, opened.st_dev, opened.st_ino};
  }
  const uint64_t identity[] = {uint64_t(file.dev), uint64_t(file.ino)};
  signature += '\1';
  signature.append(reinterpret_cast<const char*>(identity), sizeof identity);
}

}  // namespace

std::string storeFilesSignature() {
  std::string signature;
  const std::string stores[] = {storePath(), machineStorePath()};
  for (size_t slot = 0; slot < 2; ++slot) {
    signature += storeFileSignature(stores[slot]);
    appendIndexIdentity(slot, stores[slot], signature);
  }
  return signature;
}

}  // namespace quenbrook::registry
