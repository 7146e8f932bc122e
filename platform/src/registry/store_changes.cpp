#include "store_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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

// The head of the store's class index (its body's length and checksum), or a mark that there
// is none: every commit that keeps the index removes it first and writes a new one, so this
// changes with each commit that changes the classes, however fast commits follow each other.
void appendIndexHead(const std::string& store, std::string& signature) {
  char head[kClassIndexHeadSize] = {};
  const int fd = open(classIndexPath(store).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const bool read = fd >= 0 && pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
  if (fd >= 0) close(fd);
  signature += read ? '\1' : '\0';
  if (read) signature.append(head, sizeof head);
}

}  // namespace

std::string storeFilesSignature() {
  std::string signature;
  for (const std::string& store : {storePath(), machineStorePath()}) {
    signature += storeFileSignature(store);
    appendIndexHead(store, signature);
  }
  return signature;
}

}  // namespace quenbrook::registry
