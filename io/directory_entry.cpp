/*
 * Splits paths as plain text, while resolving and flushing ask the file system.
 */
#include "io/directory_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "io/unique_fd.h"

DirectoryEntry SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/a" gives "/" and "a"; "dir/" gives "dir" and an empty name.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void SyncDirectory(const std::string& directory) {
  UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) fsync(fd.Get());
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which is freed below.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string target(resolved);
  free(resolved);
  return target;
}
