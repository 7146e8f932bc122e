#include "io/consistent_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/directory_entry.h"
#include "io/file_lock.h"
#include "io/positional_io.h"
#include "io/write_journal.h"

namespace {
// Attempts when the file is replaced, or a writer dies, between opening and locking.
constexpr int kAttempts = 4;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Rolls back the interrupted save of the file at `target`, which `path` names.
bool RollBack(const std::string& path, const std::string& target, const struct stat& info) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat writable;
  if (fd.Get() < 0 || fstat(fd.Get(), &writable) != 0 || !SameFile(writable, info)) return false;
  if (LockWithin(fd.Get(), LockMode::Exclusive, kReaderPatience) != 0) return false;
  return RollBackInterruptedWrite(target, fd.Get()) == 0;
}

// Where the file's journal is looked for: beside the file itself, so beside the target of a
// symbolic link. A path whose last part is no link names the file's own directory entry,
// through whatever links its directories go; only a link needs resolving.
std::optional<std::string> JournalTarget(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) == 0 && !S_ISLNK(entry.st_mode)) return path;
  return ResolvedPath(path);
}

// Whether reading the file gives what its size announces: its first byte can be read and
// nothing lies past its end. Files of /proc announce 0 bytes and hold more, or fail to read.
bool ReadsAsItsSize(int fd, const struct stat& info) {
  uint8_t byte;
  if (ReadSome(fd, &byte, 1, static_cast<uint64_t>(info.st_size)) != 0) return false;
  return info.st_size == 0 || ReadSome(fd, &byte, 1, 0) == 1;
}
}  // namespace

std::optional<UniqueFd> OpenForConsistentRead(const std::string& path, struct stat& info) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::optional<std::string> target = JournalTarget(path);
    if (!target) return std::nullopt;
    // A reader that may not write the file reads it only when there is nothing to roll back.
    if (JournalExists(*target) && !RollBack(path, *target, info) && !NothingToRollBack(*target, fd.Get()))
      return std::nullopt;
    const int locked = LockWithin(fd.Get(), LockMode::Shared, kReaderPatience);
    // A lock held that long is another program's: while it holds it no writer of the server
    // can begin, and one that is writing in place has its journal beside the file. Without
    // a journal the file is read unlocked, as a file of programs that lock it for long.
    if (locked == EWOULDBLOCK && JournalExists(*target)) return std::nullopt;
    if (locked != 0 && locked != EWOULDBLOCK) return std::nullopt;
    // Under the shared lock no writer is at work: a journal now is one a writer left when it
    // died, and a file replaced meanwhile is read anew.
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || !SameFile(now, info)) continue;
    if (JournalExists(*target) && !NothingToRollBack(*target, fd.Get())) continue;
    if (fstat(fd.Get(), &info) != 0 || !ReadsAsItsSize(fd.Get(), info)) return std::nullopt;
    return fd;
  }
  return std::nullopt;
}
