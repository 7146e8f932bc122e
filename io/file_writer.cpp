#include "io/file_writer.h"

#include "io/unique_fd.h"
#include "io/directory_entry.h"
#include "io/extended_attributes.h"
#include "io/failure_trace.h"
#include "io/fault_injection.h"
#include "io/file_calls.h"
#include "io/file_lock.h"
#include "io/native_status.h"
#include "io/file_system_flush.h"
#include "io/positional_io.h"
#include "io/temporary_file.h"
#include "io/write_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kCopyChunk = 256 * 1024;
// The kernel copies as much as one call asks for: a call per chunk would cost more than the
// copying itself.
constexpr size_t kKernelCopyStep = size_t{1} << 30;
// End-of-file tags (Lyrics3 and ID3v1) are a few KB; a longer old tail is not kept in memory.
constexpr uint64_t kLargestTailKeptInMemory = 64 * 1024;
// A group of writes holds two descriptors per file while it runs (the file and its journal
// or new file): a group takes at most half of the descriptors the process may open beyond
// those kept for the rest of it, and no more than this many files; a larger batch goes in
// several groups.
constexpr size_t kLargestWriteGroup = 1024;
constexpr size_t kSmallestWriteGroup = 16;
constexpr rlim_t kDescriptorsKeptFree = 64;

size_t WriteGroupSize() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kLargestWriteGroup;
  const rlim_t room = limit.rlim_cur > kDescriptorsKeptFree ? (limit.rlim_cur - kDescriptorsKeptFree) / 2 : 0;
  return std::clamp(static_cast<size_t>(std::min<rlim_t>(room, kLargestWriteGroup)), kSmallestWriteGroup,
                    kLargestWriteGroup);
}

WriteResult Failure(WriteStatus status, int error) { return {status, error}; }

WriteResult WriteFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return Failure(WriteStatus::NoSpace, error);
    case EFBIG: return Failure(WriteStatus::TooLarge, error);
    default: return Failure(WriteStatus::IoError, error);
  }
}

WriteResult CreateFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Failure(WriteStatus::FileChanged, error);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return Failure(WriteStatus::NotWritable, error);
    default: return WriteFailure(error);
  }
}

// Going past the file size limit raises SIGXFSZ, which by default ends the process. It is
// blocked on this thread while writing, so the write fails with EFBIG instead; one raised
// meanwhile is taken off the pending set before the old mask comes back.
class FileSizeSignalBlock {
 public:
  FileSizeSignalBlock() {
    sigemptyset(&m_signal);
    sigaddset(&m_signal, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &m_signal, &m_previousMask);
    m_wasPending = IsPending();
  }
  ~FileSizeSignalBlock() {
    if (!m_wasPending && IsPending()) {
      const timespec now{};
      sigtimedwait(&m_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
  }
  FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
  FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

 private:
  static bool IsPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
  }
  sigset_t m_signal;
  sigset_t m_previousMask;
  bool m_wasPending = false;
};

bool KernelCannotCopy(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// Copies `length` bytes at `from` in `in` to `to` in `out`: in the kernel where it can,
// otherwise through a buffer.
int CopyRange(int in, uint64_t from, int out, uint64_t to, uint64_t length) {
  while (length > 0) {
    auto inOffset = static_cast<off_t>(from);
    auto outOffset = static_cast<off_t>(to);
    const size_t step = length < kKernelCopyStep ? static_cast<size_t>(length) : kKernelCopyStep;
    if (int fault = InjectedFault(FaultPoint::Write)) return fault;
    const ssize_t copied = copy_file_range(in, &inOffset, out, &outOffset, step, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      if (KernelCannotCopy(errno)) break;
      return errno;
    }
    if (copied == 0) return EIO;
    from += static_cast<uint64_t>(copied);
    to += static_cast<uint64_t>(copied);
    length -= static_cast<uint64_t>(copied);
  }
  std::vector<uint8_t> buffer;
  while (length > 0) {
    const size_t step = length < kCopyChunk ? static_cast<size_t>(length) : kCopyChunk;
    buffer.resize(step);
    if (int error = ReadAll(in, buffer.data(), step, from)) return error;
    if (int error = WriteAll(out, buffer.data(), step, to)) return error;
    from += step;
    to += step;
    length -= step;
  }
  return 0;
}

// The target file, open for writing and locked, at its path without symbolic links.
struct LockedTarget {
  UniqueFd fd;
  struct stat info {};
  std::string target;
};

WriteResult LockFailure(int error) {
  return error == EWOULDBLOCK ? Failure(WriteStatus::InUse, error) : Failure(WriteStatus::IoError, error);
}

// The file open in `fd`, of status `info`, still holds the tags the caller read.
WriteResult CheckContent(int fd, const struct stat& info, const ExpectedFile& expected) {
  if (!expected.content) return {};
  const ContentFingerprint& content = *expected.content;
  if (static_cast<uint64_t>(info.st_size) != content.size ||
      FingerprintOf(fd, content.size, content.headLength, content.tailStart) != content)
    return Failure(WriteStatus::TagsChanged, 0);
  return {};
}

// Checked under the exclusive lock: the path still names the file, and its tags are still
// the bytes the caller read.
WriteResult CheckExpected(const LockedTarget& linked, const ExpectedFile& expected) {
  if (IdentifyFile(linked.target) != expected.identity) return Failure(WriteStatus::FileChanged, 0);
  return CheckContent(linked.fd.Get(), linked.info, expected);
}

// Opens `path` for writing if it names the expected file, locks it, rolls back an
// interrupted write and checks that the file is still what the caller read. Opened without
// blocking, so that a FIFO put in its place cannot hang the caller.
WriteResult OpenLinkedFile(const std::string& path, const ExpectedFile& expected, LockedTarget& linked) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return CreateFailure(errno);
  struct stat info;
  if (fstat(fd.Get(), &info) != 0) return Failure(WriteStatus::IoError, errno);
  if (!(IdentityOf(info) == expected.identity)) return Failure(WriteStatus::FileChanged, 0);
  if (!S_ISREG(info.st_mode)) return Failure(WriteStatus::IoError, EINVAL);
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failure(WriteStatus::IoError, errno);
  // The file a symbolic link points to is the one written, and its journal lies beside it.
  std::optional<std::string> target = ResolvedPathOfOpenFile(fd.Get(), path);
  if (!target) return CreateFailure(errno);
  if (int error = LockWithin(fd.Get(), LockMode::Exclusive, kWriterPatience)) return LockFailure(error);
  if (int error = RollBackInterruptedWrite(*target, fd.Get())) return CreateFailure(error);
  if (fstat(fd.Get(), &info) != 0) return Failure(WriteStatus::IoError, errno);
  linked.fd = std::move(fd);
  linked.info = info;
  linked.target = *target;
  return CheckExpected(linked, expected);
}

// The writer's last check before the first byte of a write in place: the path still names
// the file and it still holds the tags the caller read.
LastCheck StillAsRead(const LockedTarget& linked, const ExpectedFile& expected) {
  return [&linked, &expected] {
    struct stat now;
    if (fstat(linked.fd.Get(), &now) != 0 || IdentifyFile(linked.target) != expected.identity) return false;
    return CheckContent(linked.fd.Get(), now, expected).Succeeded();
  };
}

// The result of a write in place from the journal's answer; nothing where the file cannot
// name its journal (a file system without extended attributes): the caller writes a new
// file instead.
std::optional<WriteResult> InPlaceResult(int error) {
  if (error == kJournalNotFindable) return std::nullopt;
  if (error == kChangedBeforeWrite) return Failure(WriteStatus::TagsChanged, 0);
  if (error != 0) return CreateFailure(error);
  return WriteResult{};
}

// Gives the new file the original's owner, group, mode and extended attributes. The owner
// can only be kept by a privileged process; the group also by an owner who belongs to it.
// Ownership goes first: changing it clears the set-user-ID and set-group-ID bits. The access
// control list, an extended attribute, comes last and agrees with the mode it was set with.
WriteResult TakeOverOwnership(int from, int fd, const struct stat& original) {
  if (fchown(fd, original.st_uid, original.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  if (fchmod(fd, original.st_mode & 07777) != 0) return Failure(WriteStatus::IoError, errno);
  if (from >= 0)
    if (int error = CopyExtendedAttributes(from, fd)) return WriteFailure(error);
  return {};
}

// The new file of a replacement through a new file: written and given the old file's
// owner, mode and attributes, not yet flushed nor in place.
struct NewCopy {
  TemporaryFile temporary;
  std::string directory;
  struct stat copied {};  // the old file as it was when the copy began
};

// Writes the changed file as a new file in the target's directory. Meanwhile the old one
// is only share-locked: readers may read it, writers may not change it.
WriteResult WriteNewCopy(const LockedTarget& linked, uint64_t start, uint64_t length, const uint8_t* newBytes,
                         size_t newLength, const std::optional<TailRewrite>& tail, NewCopy& copy) {
  const DirectoryEntry entry = SplitPath(linked.target);
  RemoveStaleTemporaries(entry.directory, entry.name);
  copy.directory = entry.directory;
  copy.copied = linked.info;
  if (int error = copy.temporary.Create(entry.directory, entry.name)) return CreateFailure(error);
  const int in = linked.fd.Get();
  const int out = copy.temporary.Fd();
  const uint64_t tailStart = start + length;
  const uint64_t keptEnd = tail ? tail->keepLength : static_cast<uint64_t>(linked.info.st_size);
  const uint64_t tailLength = keptEnd - tailStart;
  if (int error = LockWithin(in, LockMode::Shared, kWriterPatience)) return LockFailure(error);
  if (int error = CopyRange(in, 0, out, 0, start)) return WriteFailure(error);
  if (int error = WriteAll(out, newBytes, newLength, start)) return WriteFailure(error);
  if (int error = CopyRange(in, tailStart, out, start + newLength, tailLength)) return WriteFailure(error);
  if (tail)
    if (int error = WriteAll(out, tail->bytes, tail->length, start + newLength + tailLength))
      return WriteFailure(error);
  // Owner, mode and attributes before the flush: no crash state shows the temporary's.
  return TakeOverOwnership(in, out, linked.info);
}

// Renames the flushed new copy over the target. The rename replaces only this directory
// entry: other hard links keep the old content, the price of never exposing a half-written
// file. The lock was given up for a moment while it changed to shared: another writer may
// have written the file meanwhile (and been killed doing so), and the copy would not hold
// its change. Any write, rollback or change of attributes moves the change time.
WriteResult PutCopyInPlace(LockedTarget& linked, const ExpectedFile& expected, NewCopy& copy) {
  const int in = linked.fd.Get();
  if (int error = LockWithin(in, LockMode::Exclusive, kWriterPatience)) return LockFailure(error);
  if (int error = RollBackInterruptedWrite(linked.target, in)) return CreateFailure(error);
  if (fstat(in, &linked.info) != 0) return Failure(WriteStatus::IoError, errno);
  if (WriteResult unchanged = CheckExpected(linked, expected); !unchanged.Succeeded()) return unchanged;
  if (linked.info.st_size != copy.copied.st_size || linked.info.st_ctim.tv_sec != copy.copied.st_ctim.tv_sec ||
      linked.info.st_ctim.tv_nsec != copy.copied.st_ctim.tv_nsec)
    return Failure(WriteStatus::TagsChanged, 0);
  if (int error = copy.temporary.Commit(linked.target)) return CreateFailure(error);
  return {};
}

// One file flushed on its own, or many with their file systems at once. 0 or errno.
int FlushFiles(const std::vector<int>& fds) {
  if (fds.size() == 1) return FlushFile(fds.front());
  return FlushFileSystemsOf(fds);
}

// The new bytes of a replacement: the caller's, or composed from the file it holds locked.
struct NewBytes {
  std::optional<std::vector<uint8_t>> composed;
  const uint8_t* data = nullptr;
  size_t length = 0;
};

// A replacement of a group, its file open and locked: the region it replaces (a tail's
// measured in the file) and whether it is written in place.
struct LinkedReplacement {
  LockedTarget linked;
  uint64_t regionLength = 0;
  bool inPlace = false;
  uint64_t newSize = 0;
  NewBytes bytes;
};

// Opens and checks the file of `r`, composes its new bytes where it composes them, and
// decides how it is written.
WriteResult Prepare(const RegionReplacement& r, LinkedReplacement& to) {
  if (WriteResult opened = OpenLinkedFile(r.path, r.expected, to.linked); !opened.Succeeded()) return opened;
  const auto size = static_cast<uint64_t>(to.linked.info.st_size);
  if (r.regionStart > size) return Failure(WriteStatus::IoError, EINVAL);
  to.regionLength = r.tail ? size - r.regionStart : r.regionLength;
  if (to.regionLength > size - r.regionStart) return Failure(WriteStatus::IoError, EINVAL);
  if (r.compose) {
    to.bytes.composed = r.compose(OpenedFile(to.linked.fd.Get()));
    if (!to.bytes.composed) return Failure(WriteStatus::Refused, 0);
    to.bytes.data = to.bytes.composed->data();
    to.bytes.length = to.bytes.composed->size();
  } else {
    to.bytes.data = r.newBytes;
    to.bytes.length = r.newLength;
  }
  if (r.tail) {
    to.inPlace = to.regionLength <= kLargestTailKeptInMemory;
    to.newSize = r.regionStart + to.bytes.length;
  } else {
    to.inPlace = r.mode == WriteMode::AllowInPlace && to.bytes.length == to.regionLength;
    to.newSize = size;
  }
  if (r.alsoTail) {
    const TailRewrite& tail = *r.alsoTail;
    if (r.tail || tail.keepLength < r.regionStart + to.regionLength || tail.keepLength > size)
      return Failure(WriteStatus::IoError, EINVAL);
    to.inPlace = to.inPlace && size - tail.keepLength <= kLargestTailKeptInMemory;
    to.newSize = tail.keepLength + tail.length;
  }
  return {};
}

// The replacements `throughNew` of a group (indices into `replacements`, `to` from
// `first`), each through a new file: every copy written, the copies flushed together,
// each renamed over its target after its last check, the renames flushed together, and
// only then read back.
void ReplaceThroughNewFiles(const std::vector<RegionReplacement>& replacements, std::vector<LinkedReplacement>& to,
                            size_t first, const std::vector<size_t>& throughNew, std::vector<WriteResult>& results) {
  std::vector<NewCopy> copies(throughNew.size());
  std::vector<int> written;
  for (size_t k = 0; k < throughNew.size(); ++k) {
    const size_t i = throughNew[k];
    const RegionReplacement& r = replacements[i];
    const LinkedReplacement& target = to[i - first];
    results[i] = WriteNewCopy(target.linked, r.regionStart, target.regionLength, target.bytes.data, target.bytes.length,
                              r.alsoTail, copies[k]);
    if (results[i].Succeeded()) written.push_back(copies[k].temporary.Fd());
  }
  const int flushed = written.empty() ? 0 : FlushFiles(written);
  std::vector<int> renamed;
  const std::string* renamedIn = nullptr;  // the folder of the last copy renamed
  for (size_t k = 0; k < throughNew.size(); ++k) {
    const size_t i = throughNew[k];
    if (!results[i].Succeeded()) continue;
    results[i] = flushed != 0 ? WriteFailure(flushed)
                              : PutCopyInPlace(to[i - first].linked, replacements[i].expected, copies[k]);
    if (results[i].Succeeded()) {
      renamed.push_back(copies[k].temporary.Fd());
      renamedIn = &copies[k].directory;
    }
  }
  // Best effort, as for every directory flush: the renames are made. (The one copy renamed
  // need not be the first: those before it may have failed.)
  if (renamed.size() == 1)
    SyncDirectory(*renamedIn);
  else if (!renamed.empty())
    FlushFileSystemsOf(renamed);
  // Each new file is locked by its temporary until the copies go.
  for (size_t k = 0; k < throughNew.size(); ++k) {
    const size_t i = throughNew[k];
    if (results[i].Succeeded() && replacements[i].readBack)
      replacements[i].readBack(OpenedFile(copies[k].temporary.Fd()));
  }
}

// The process's file mode creation mask, read without changing it (umask() would change it
// for every thread for a moment).
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// A failed write traced with its status and the failed call's error (io/failure_trace.h).
WriteResult Traced(const char* operation, const std::string& path, const WriteResult& result) {
  if (result.Succeeded() || !FailureTraceOn()) return result;
  const std::string where = std::string(operation) + " of " + path;
  const std::string reason = result.error != 0 ? std::strerror(result.error) : "no call failed";
  TraceFailure(where.c_str(), WriteStatusName(result.status), reason.c_str());
  return result;
}

}  // namespace

WriteResult ReplaceRegion(const std::string& path, const ExpectedFile& expected, uint64_t regionStart,
                          uint64_t regionLength, const uint8_t* newBytes, size_t newLength, WriteMode mode,
                          const WrittenFileReader& readBack) {
  return ReplaceRegionsTogether({{path, expected, regionStart, regionLength, newBytes, newLength, readBack, mode}})
      .front();
}

WriteResult ReplaceRegion(const RegionReplacement& replacement) {
  return ReplaceRegionsTogether({replacement}).front();
}

RegionReplacement TailReplacement(const std::string& path, const ExpectedFile& expected, uint64_t keepLength,
                                  const uint8_t* tailBytes, size_t tailLength, const WrittenFileReader& readBack) {
  return {path, expected, keepLength, 0, tailBytes, tailLength, readBack, WriteMode::AllowInPlace, true};
}

std::vector<WriteResult> ReplaceRegionsTogether(const std::vector<RegionReplacement>& replacements) {
  std::vector<WriteResult> results(replacements.size());
  FileSizeSignalBlock signalBlock;
  const size_t groupSize = WriteGroupSize();
  for (size_t first = 0, end = 0; first < replacements.size(); first = end) {
    // A group holds each file once: another replacement of a file begins the next group, so
    // it finds the file as the one before left it (as if made after it, alone) instead of
    // waiting on the lock the group holds.
    std::vector<FileIdentity> files;
    while (end < replacements.size() && end - first < groupSize &&
           std::find(files.begin(), files.end(), replacements[end].expected.identity) == files.end())
      files.push_back(replacements[end++].expected.identity);
    // Each file open, locked and checked; those that can go in place go together.
    std::vector<LinkedReplacement> to(end - first);
    std::vector<size_t> inPlace, throughNew;
    for (size_t i = first; i < end; ++i) {
      results[i] = Prepare(replacements[i], to[i - first]);
      if (results[i].Succeeded()) (to[i - first].inPlace ? inPlace : throughNew).push_back(i);
    }
    std::vector<JournaledWrite> writes;
    for (size_t i : inPlace) {
      const RegionReplacement& r = replacements[i];
      const LinkedReplacement& target = to[i - first];
      writes.push_back({target.linked.target, target.linked.fd.Get(), static_cast<uint64_t>(target.linked.info.st_size),
                        r.regionStart, target.bytes.data, target.bytes.length, target.newSize,
                        StillAsRead(target.linked, r.expected)});
      if (r.alsoTail)
        writes.back().second = WrittenRegion{r.alsoTail->keepLength, r.alsoTail->bytes, r.alsoTail->length};
    }
    const std::vector<int> answers = WriteJournaledTogether(writes);
    for (size_t k = 0; k < inPlace.size(); ++k) {
      const size_t i = inPlace[k];
      std::optional<WriteResult> result = InPlaceResult(answers[k]);
      // A file that cannot name its journal goes through a new file.
      if (!result)
        throughNew.push_back(i);
      else if ((results[i] = *result).Succeeded() && replacements[i].readBack)
        replacements[i].readBack(OpenedFile(to[i - first].linked.fd.Get()));
    }
    ReplaceThroughNewFiles(replacements, to, first, throughNew, results);
  }
  for (size_t i = 0; i < results.size(); ++i)
    Traced(replacements[i].tail ? "tail write" : "replacement", replacements[i].path, results[i]);
  return results;
}

WriteResult RemoveRegion(const std::string& path, const ExpectedFile& expected, uint64_t regionStart,
                         uint64_t regionLength, const WrittenFileReader& readBack) {
  return ReplaceRegion(path, expected, regionStart, regionLength, nullptr, 0, WriteMode::NewFileOnly, readBack);
}

WriteResult WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length) {
  return Traced("whole-file write", path, [&]() -> WriteResult {
    // An existing file (through a symbolic link, its target) is replaced and keeps its mode,
    // owner and extended attributes; a new one is made with the usual permissions.
    const std::string target = ResolvedPath(path).value_or(path);
    const DirectoryEntry entry = SplitPath(target);
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return Failure(WriteStatus::NotWritable, EISDIR);
    // Read for its extended attributes; a file this process cannot read has none it could copy.
    UniqueFd original(exists ? open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1);
    RemoveStaleTemporaries(entry.directory, entry.name);

    TemporaryFile temporary;
    if (int error = temporary.Create(entry.directory, entry.name)) return CreateFailure(error);
    {
      FileSizeSignalBlock signalBlock;
      if (int error = WriteAll(temporary.Fd(), bytes, length, 0)) return WriteFailure(error);
    }
    if (exists) {
      if (WriteResult owned = TakeOverOwnership(original.Get(), temporary.Fd(), info); !owned.Succeeded()) return owned;
    } else {
      if (fchmod(temporary.Fd(), 0666 & ~ProcessUmask()) != 0) return Failure(WriteStatus::IoError, errno);
    }
    if (int error = FlushFile(temporary.Fd())) return WriteFailure(error);
    if (int error = temporary.Commit(target)) return CreateFailure(error);
    SyncDirectory(entry.directory);
    return {};
  }());
}

WriteResult WriteTail(const std::string& path, const ExpectedFile& expected, uint64_t keepLength,
                      const uint8_t* tailBytes, size_t tailLength, const WrittenFileReader& readBack) {
  return ReplaceRegionsTogether({TailReplacement(path, expected, keepLength, tailBytes, tailLength, readBack)}).front();
}
