#include "io/directory_entry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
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

std::optional<std::string> ResolvedPathOfOpenFile(int fd, const std::string& path) {
  char name[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), name, sizeof name);
  struct stat opened, named;
  // A file removed, outside this process's root or under a name too long comes back as no
  // absolute path of it; the name it gives must still lead to the open file.
  if (length > 0 && static_cast<size_t>(length) < sizeof name && name[0] == '/' && fstat(fd, &opened) == 0) {
    std::string target(name, static_cast<size_t>(length));
    if (lstat(target.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      return target;
  }
  return ResolvedPath(path);
}
