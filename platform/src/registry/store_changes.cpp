#include "store_changes.h"

#include <sys/stat.h>

#include <atomic>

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

std::string storeFilesSignature() { return storeFileSignature(storePath()) + storeFileSignature(machineStorePath()); }

}  // namespace quenbrook::registry
