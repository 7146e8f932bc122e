#include "io/consistent_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/directory_entry.h"
#include "io/file_lock.h"
#include "io/native_status.h"
#include "io/positional_io.h"
#include "io/temporary_file.h"
#include "io/write_journal.h"

namespace {
// Attempts when the file is replaced, or a writer dies, between opening and locking.
constexpr int kAttempts = 4;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Settles the journal of the file at `target`, which `path` names: rolls an interrupted save
// back, removes a finished journal, sets a stale one aside.
void RollBack(const std::string& path, const std::string& target, const struct stat& info) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat writable;
  if (fd.Get() < 0 || fstat(fd.Get(), &writable) != 0 || !SameFile(writable, info)) return;
  if (LockWithin(fd.Get(), LockMode::Exclusive, kReaderPatience) != 0) return;
  RollBackInterruptedWrite(target, fd.Get());
}

// Where the file's journal is looked for: beside the file itself, so beside the target of a
// symbolic link. A path whose last part is no link names the file's own directory entry,
// through whatever links its directories go; only a link needs resolving. (The journal a
// write through another name made is named by the file itself.)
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

std::optional<FileHandle> Refused(ReadRefusal why, ReadRefusal* refusal) {
  if (refusal) *refusal = why;
  return std::nullopt;
}
}  // namespace

const char* ReadRefusalText(ReadRefusal refusal) {
  switch (refusal) {
    case ReadRefusal::None:
      return "";
    case ReadRefusal::Unreadable:
      return "it could not be opened and read as a regular file";
    case ReadRefusal::InterruptedSave:
      return "a save of this file was interrupted; reading it needs write permission to roll that save back";
    case ReadRefusal::SaveUnderWay:
      return "another program keeps it locked while a save of it is under way";
  }
  return "";
}

std::optional<FileHandle> OpenForConsistentRead(const std::string& path, FileStatus& status, ReadRefusal* refusal) {
  struct stat info;
  if (refusal) *refusal = ReadRefusal::None;
  ReadRefusal last = ReadRefusal::Unreadable;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
      return Refused(ReadRefusal::Unreadable, refusal);
    std::optional<std::string> target = JournalTarget(path);
    if (!target) return Refused(ReadRefusal::Unreadable, refusal);
    // A reader that may not write the file cannot roll back; it judges the file under the
    // shared lock below, once no writer is at work.
    if (ExamineJournal(*target, fd.Get()) != JournalState::None) RollBack(path, *target, info);
    const int locked = LockWithin(fd.Get(), LockMode::Shared, kReaderPatience);
    // A lock held that long is another program's: while it holds it no writer of the server
    // can begin, and one that is writing in place has its journal beside the file. Without
    // a journal the file is read unlocked, as a file of programs that lock it for long.
    if (locked == EWOULDBLOCK && ExamineJournal(*target, fd.Get()) != JournalState::None)
      return Refused(ReadRefusal::SaveUnderWay, refusal);
    if (locked != 0 && locked != EWOULDBLOCK) return Refused(ReadRefusal::Unreadable, refusal);
    // Under the shared lock no writer is at work: a journal now is one a writer left when it
    // died, and a file replaced meanwhile is read anew. A reader that may not write the file
    // reads it only when the interrupted save never touched it, or when the file changed
    // since.
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || !SameFile(now, info)) continue;
    if (!NothingToRollBack(*target, fd.Get())) {
      last = ReadRefusal::InterruptedSave;
      continue;
    }
    if (fstat(fd.Get(), &info) != 0 || !ReadsAsItsSize(fd.Get(), info)) return Refused(ReadRefusal::Unreadable, refusal);
    if (locked == 0) RemoveLeftCopy(*target);
    status = FileStatusOf(info);
    return FileHandle(std::move(fd));
  }
  return Refused(last, refusal);
}
