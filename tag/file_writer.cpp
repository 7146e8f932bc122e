#include "tag/file_writer.h"

#include "common/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kCopyChunk = 256 * 1024;
// End-of-file tags (Lyrics3 and ID3v1) are a few KB; a longer old tail is not kept in memory.
constexpr uint64_t kLargestTailKeptInMemory = 64 * 1024;
// Room left in a file name for the temporary's prefix and suffix (NAME_MAX is 255).
constexpr size_t kLongestNameInTemporary = 200;

WriteResult Failure(WriteStatus status, int error) { return {status, error}; }

WriteResult WriteFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return Failure(WriteStatus::NoSpace, error);
    case EFBIG:
      return Failure(WriteStatus::TooLarge, error);
    default:
      return Failure(WriteStatus::IoError, error);
  }
}

WriteResult CreateFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Failure(WriteStatus::FileChanged, error);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return Failure(WriteStatus::NotWritable, error);
    default:
      return WriteFailure(error);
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

// Each returns 0 or the errno of the call that failed.
int WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    length -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return 0;
}

int ReadAll(int fd, uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t got = pread(fd, data, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;  // the file became shorter under us
    data += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return 0;
}

bool KernelCannotCopy(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// Copies `length` bytes at `from` in `in` to `to` in `out`: in the kernel where it can,
// otherwise through a buffer.
int CopyRange(int in, uint64_t from, int out, uint64_t to, uint64_t length) {
  while (length > 0) {
    auto inOffset = static_cast<off_t>(from);
    auto outOffset = static_cast<off_t>(to);
    const size_t step = length < kCopyChunk ? static_cast<size_t>(length) : kCopyChunk;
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

// The linked file, open for writing and locked.
struct LinkedFile {
  UniqueFd fd;
  struct stat info {};
};

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// Opens `path` for writing if it still names the expected file, and locks it. Opened
// without blocking, so that a FIFO put in its place cannot hang the caller.
WriteResult OpenLinkedFile(const std::string& path, const FileIdentity& expected, LinkedFile& linked) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return CreateFailure(errno);
  struct stat info;
  if (fstat(fd.Get(), &info) != 0) return Failure(WriteStatus::IoError, errno);
  if (!(IdentityOf(info) == expected)) return Failure(WriteStatus::FileChanged, 0);
  if (!S_ISREG(info.st_mode)) return Failure(WriteStatus::IoError, EINVAL);
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failure(WriteStatus::IoError, errno);
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Failure(WriteStatus::InUse, errno);
    // A file system without advisory locks is written unlocked.
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    return Failure(WriteStatus::IoError, errno);
  }
  linked.fd = std::move(fd);
  linked.info = info;
  return {};
}

bool RegionLiesInFile(const LinkedFile& linked, uint64_t start, uint64_t length) {
  const auto size = static_cast<uint64_t>(linked.info.st_size);
  return start <= size && length <= size - start;
}

// Overwrites the region with bytes of the same length, putting the old ones back on failure.
WriteResult OverwriteInPlace(const LinkedFile& linked, uint64_t start, const uint8_t* newBytes, size_t length) {
  const int fd = linked.fd.Get();
  std::vector<uint8_t> old(length);
  if (int error = ReadAll(fd, old.data(), length, start)) return Failure(WriteStatus::IoError, error);
  FileSizeSignalBlock signalBlock;
  int error = WriteAll(fd, newBytes, length, start);
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (error == 0) return {};
  WriteAll(fd, old.data(), length, start);
  fdatasync(fd);
  return WriteFailure(error);
}

// The temporary beside the target, removed again unless it was renamed over the target.
class Temporary {
 public:
  ~Temporary() {
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  WriteResult Create(const std::string& directory, const std::string& name) {
    std::string pattern = directory + "/." + name.substr(0, kLongestNameInTemporary) + ".quenbrook-XXXXXX";
    // mkostemp creates with O_CREAT | O_EXCL and mode 0600.
    UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0) return CreateFailure(errno);
    m_fd = std::move(fd);
    m_path = pattern;
    return {};
  }
  int Fd() const { return m_fd.Get(); }
  const std::string& Path() const { return m_path; }
  void Committed() { m_path.clear(); }

 private:
  UniqueFd m_fd;
  std::string m_path;
};

// Gives the new file the original's owner, group and mode. The owner can only be kept by a
// privileged process; the group also by an owner who belongs to it. Ownership goes first:
// changing it clears the set-user-ID and set-group-ID bits.
WriteResult TakeOverOwnership(int fd, const struct stat& original) {
  if (fchown(fd, original.st_uid, original.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  if (fchmod(fd, original.st_mode & 07777) != 0) return Failure(WriteStatus::IoError, errno);
  return {};
}

// The directory fsync makes the rename itself durable. The new content is already in place
// when it fails, so the write still counts as done.
void SyncDirectory(const std::string& directory) {
  UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) fsync(fd.Get());
}

// Writes the changed file as a new file in the same directory and renames it over the
// target. The rename replaces only this directory entry: other hard links keep the old
// content, the price of never exposing a half-written file.
WriteResult ReplaceThroughNewFile(const std::string& path, const LinkedFile& linked, uint64_t start,
                                  uint64_t length, const uint8_t* newBytes, size_t newLength) {
  // The file a symbolic link points to is replaced, so that the link stays a link.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return CreateFailure(errno);
  const std::string target(resolved);
  free(resolved);
  const size_t slash = target.rfind('/');
  const std::string directory = slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = target.substr(slash + 1);

  const FileIdentity expected = IdentityOf(linked.info);
  if (IdentifyFile(target) != expected) return Failure(WriteStatus::FileChanged, 0);

  Temporary temporary;
  if (WriteResult created = temporary.Create(directory, name); !created.Succeeded()) return created;
  const int in = linked.fd.Get();
  const int out = temporary.Fd();
  const uint64_t tailStart = start + length;
  const uint64_t tailLength = static_cast<uint64_t>(linked.info.st_size) - tailStart;
  {
    FileSizeSignalBlock signalBlock;
    if (int error = CopyRange(in, 0, out, 0, start)) return WriteFailure(error);
    if (int error = WriteAll(out, newBytes, newLength, start)) return WriteFailure(error);
    if (int error = CopyRange(in, tailStart, out, start + newLength, tailLength)) return WriteFailure(error);
    if (fsync(out) != 0) return WriteFailure(errno);
  }
  if (WriteResult owned = TakeOverOwnership(out, linked.info); !owned.Succeeded()) return owned;

  if (IdentifyFile(target) != expected) return Failure(WriteStatus::FileChanged, 0);
  if (rename(temporary.Path().c_str(), target.c_str()) != 0) return CreateFailure(errno);
  temporary.Committed();
  SyncDirectory(directory);
  return {};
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

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

const char* WriteStatusName(WriteStatus status) {
  switch (status) {
    case WriteStatus::Ok:
      return "ok";
    case WriteStatus::FileChanged:
      return "file changed";
    case WriteStatus::NotWritable:
      return "not writable";
    case WriteStatus::InUse:
      return "in use";
    case WriteStatus::NoSpace:
      return "no space";
    case WriteStatus::TooLarge:
      return "too large";
    case WriteStatus::IoError:
      return "I/O error";
  }
  return "unknown";
}

WriteResult ReplaceRegion(const std::string& path, const FileIdentity& expected, uint64_t regionStart,
                          uint64_t regionLength, const uint8_t* newBytes, size_t newLength, WriteMode mode) {
  LinkedFile linked;
  if (WriteResult opened = OpenLinkedFile(path, expected, linked); !opened.Succeeded()) return opened;
  if (!RegionLiesInFile(linked, regionStart, regionLength)) return Failure(WriteStatus::IoError, EINVAL);
  if (mode == WriteMode::AllowInPlace && newLength == regionLength)
    return OverwriteInPlace(linked, regionStart, newBytes, newLength);
  return ReplaceThroughNewFile(path, linked, regionStart, regionLength, newBytes, newLength);
}

WriteResult RemoveRegion(const std::string& path, const FileIdentity& expected, uint64_t regionStart,
                         uint64_t regionLength) {
  return ReplaceRegion(path, expected, regionStart, regionLength, nullptr, 0, WriteMode::NewFileOnly);
}

WriteResult WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length) {
  // An existing file (through a symbolic link, its target) is replaced and keeps its mode
  // and owner; a new one is made with the usual permissions.
  std::string target = path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    free(resolved);
  }
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat original;
  const bool exists = stat(target.c_str(), &original) == 0;
  if (exists && !S_ISREG(original.st_mode)) return Failure(WriteStatus::NotWritable, EISDIR);

  Temporary temporary;
  if (WriteResult created = temporary.Create(directory, name); !created.Succeeded()) return created;
  {
    FileSizeSignalBlock signalBlock;
    if (int error = WriteAll(temporary.Fd(), bytes, length, 0)) return WriteFailure(error);
    if (fsync(temporary.Fd()) != 0) return WriteFailure(errno);
  }
  if (exists) {
    if (WriteResult owned = TakeOverOwnership(temporary.Fd(), original); !owned.Succeeded()) return owned;
  } else {
    if (fchmod(temporary.Fd(), 0666 & ~ProcessUmask()) != 0) return Failure(WriteStatus::IoError, errno);
  }
  if (rename(temporary.Path().c_str(), target.c_str()) != 0) return CreateFailure(errno);
  temporary.Committed();
  SyncDirectory(directory);
  return {};
}

WriteResult WriteTail(const std::string& path, const FileIdentity& expected, uint64_t keepLength,
                      const uint8_t* tailBytes, size_t tailLength) {
  LinkedFile linked;
  if (WriteResult opened = OpenLinkedFile(path, expected, linked); !opened.Succeeded()) return opened;
  const auto oldSize = static_cast<uint64_t>(linked.info.st_size);
  if (keepLength > oldSize) return Failure(WriteStatus::IoError, EINVAL);
  const uint64_t oldTailLength = oldSize - keepLength;
  if (oldTailLength > kLargestTailKeptInMemory)
    return ReplaceThroughNewFile(path, linked, keepLength, oldTailLength, tailBytes, tailLength);

  const int fd = linked.fd.Get();
  std::vector<uint8_t> oldTail(static_cast<size_t>(oldTailLength));
  if (int error = ReadAll(fd, oldTail.data(), oldTail.size(), keepLength)) return Failure(WriteStatus::IoError, error);
  FileSizeSignalBlock signalBlock;
  // Written first and cut afterwards, so the file is never without a tail in between.
  int error = WriteAll(fd, tailBytes, tailLength, keepLength);
  const uint64_t newSize = keepLength + tailLength;
  if (error == 0 && newSize < oldSize && ftruncate(fd, static_cast<off_t>(newSize)) != 0) error = errno;
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (error == 0) return {};
  // The old tail goes back over bytes the file already had, so it needs no new space.
  WriteAll(fd, oldTail.data(), oldTail.size(), keepLength);
  ftruncate(fd, static_cast<off_t>(oldSize));
  fdatasync(fd);
  return WriteFailure(error);
}
