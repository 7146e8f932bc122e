#include "io/consistent_read.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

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

// Files of /proc announce 0 bytes and hold more, or fail to read.
bool NothingPastItsEnd(int fd, const struct stat& info) {
  uint8_t byte;
  return ReadSome(fd, &byte, 1, static_cast<uint64_t>(info.st_size)) == 0;
}

// Whether reading the file gives what its size announces: its first byte can be read and
// nothing lies past its end.
bool ReadsAsItsSize(int fd, const struct stat& info) {
  uint8_t byte;
  return NothingPastItsEnd(fd, info) && (info.st_size == 0 || ReadSome(fd, &byte, 1, 0) == 1);
}

struct timespec CoarseRealTime() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

std::atomic<ReadStartClock> g_readStartClock{&CoarseRealTime};

int64_t Nanoseconds(const struct timespec& time) { return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }

// How far apart two change times must be to be told apart: two ticks of the coarse clock the
// file systems stamp with, and no less than 20 ms.
int64_t ClockBlur() {
  static const int64_t blur = [] {
    struct timespec resolution {};
    const int64_t tick = clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 ? Nanoseconds(resolution) : 0;
    return std::max<int64_t>(2 * tick, 20'000'000);
  }();
  return blur;
}

bool SameStatus(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the file system stamps change times from this machine's clock: a network file
// system takes them from its server's, which may lag behind the clock the read starts by.
bool StampsWithThisClock(int fd) {
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC: return true;
    default: return false;
  }
}

std::optional<FileHandle> Refused(ReadRefusal why, ReadRefusal* refusal) {
  if (refusal) *refusal = why;
  return std::nullopt;
}
}  // namespace

const char* ReadRefusalText(ReadRefusal refusal) {
  switch (refusal) {
    case ReadRefusal::None: return "";
    case ReadRefusal::Unreadable: return "it could not be opened and read as a regular file";
    case ReadRefusal::InterruptedSave:
      return "a save of this file was interrupted; reading it needs write permission to roll that save back";
    case ReadRefusal::SaveUnderWay: return "another program keeps it locked while a save of it is under way";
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
    if (fstat(fd.Get(), &info) != 0 || !ReadsAsItsSize(fd.Get(), info))
      return Refused(ReadRefusal::Unreadable, refusal);
    if (locked == 0) RemoveLeftCopy(*target);
    status = FileStatusOf(info);
    return FileHandle(std::move(fd));
  }
  return Refused(last, refusal);
}

void SetReadStartClock(ReadStartClock clock) { g_readStartClock.store(clock ? clock : &CoarseRealTime); }

struct LockFreeRead::Snapshot {
  struct stat info;       // as opened
  struct timespec start;  // the coarse real-time clock before anything was read
  std::string path;
};

std::optional<LockFreeRead> OpenForLockFreeRead(const std::string& path) {
  auto read = std::make_shared<LockFreeRead::Snapshot>();
  read->start = g_readStartClock.load()();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0 || fstat(fd.Get(), &read->info) != 0 || !S_ISREG(read->info.st_mode)) return std::nullopt;
  if (!StampsWithThisClock(fd.Get())) return std::nullopt;
  // A change too recent to be told from one during the read is not worth reading for.
  if (Nanoseconds(read->start) - Nanoseconds(read->info.st_ctim) <= ClockBlur()) return std::nullopt;
  // Nothing may lie past its end (files of /proc); whether its first bytes read, the read of
  // its tags tells, and a failed read goes to the locked read, which refuses it.
  if (!NothingPastItsEnd(fd.Get(), read->info)) return std::nullopt;
  read->path = path;
  LockFreeRead opened;
  opened.status = FileStatusOf(read->info);
  opened.file = FileHandle(std::move(fd));
  opened.snapshot = std::move(read);
  return opened;
}

bool LockFreeReadHeld(const LockFreeRead& opened) {
  const LockFreeRead::Snapshot& read = *opened.snapshot;
  const int fd = opened.file.File().Descriptor();
  struct stat now;
  if (fstat(fd, &now) != 0 || !SameStatus(now, read.info)) return false;
  if (Nanoseconds(read.start) - Nanoseconds(now.st_ctim) <= ClockBlur()) return false;
  // A file replaced meanwhile is read anew, as under the lock: the path must still name it.
  // Its last part is then no link, and the journal is looked for beside it.
  struct stat named;
  if (lstat(read.path.c_str(), &named) != 0 || !SameFile(named, now)) return false;
  // A journal, or the marker that names one: only the locked read settles them. (A writer
  // sets the marker before it writes, which moves the change time as well.)
  if (JournalMayExist(read.path, fd)) return false;
  RemoveLeftCopy(read.path);
  return true;
}
