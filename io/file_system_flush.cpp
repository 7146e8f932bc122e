/*
 * Keeps one descriptor per device and flushes through each, stopping at the first error.
 */
#include "io/file_system_flush.h"

#include "io/file_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

int FlushFileSystemsOf(const std::vector<int>& fds) {
  std::vector<std::pair<dev_t, int>> systems;
  for (int fd : fds) {
    struct stat info;
    if (fstat(fd, &info) != 0) return errno;
    // Descriptors on devices 8, 8 and 9 leave two entries, so two flushes.
    if (std::none_of(systems.begin(), systems.end(), [&](const auto& s) { return s.first == info.st_dev; }))
      systems.emplace_back(info.st_dev, fd);
  }
  for (const auto& system : systems)
    if (int error = FlushFileSystem(system.second)) return error;
  return 0;
}
