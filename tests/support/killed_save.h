// A save in place killed part-way, for the tests of what the next reader makes of it. Only
// for test areas that link the I/O room (io/write_journal.h).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/write_journal.h"

// Leaves the file at `path` as a save in place that was killed after writing the first
// `written` of its new bytes `fresh` at `offset` leaves it: the journal complete and durable,
// the new bytes partly in the file (a kill or a power loss leaves whole 4 KiB pages).
// `newSize` differs from the file's size for a tail; `written` beyond the new bytes' length
// means all of them. Answers whether the journal is there.
inline bool KillSaveInPlace(const std::string& path, uint64_t offset, const std::vector<uint8_t>& fresh, size_t written,
                            std::optional<uint64_t> newSize = std::nullopt) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    struct stat info;
    fstat(fd, &info);
    const auto size = static_cast<uint64_t>(info.st_size);
    WriteJournaled(path, fd, size, offset, fresh.data(), fresh.size(), newSize.value_or(size), [&] {
      if (written > 0) pwrite(fd, fresh.data(), std::min(written, fresh.size()), static_cast<off_t>(offset));
      kill(getpid(), SIGKILL);
      return false;
    });
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  struct stat journal;
  return WIFSIGNALED(status) && stat(JournalPath(path).c_str(), &journal) == 0;
}
