/*
 * Replaces a file by way of a temporary sibling. WriteWholeFile resolves the target, creates the
 * sibling, copies the permission bits, writes, flushes, closes and renames, and a failed step
 * skips those after it and removes the sibling. The helpers report failure through errno, so it is
 * saved before another system call can overwrite it.
 */
#include "frame/whole_file_writer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kNameAttempts = 64;

// The file the bytes must end up in: a symbolic link is followed so it stays a link.
std::string TargetOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.bin" the part before the slash is empty, so the root is answered explicitly.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, exclusively created file in the target's directory (same file system, so the
// rename is atomic). Answers the descriptor or -1 with errno set.
int CreateSibling(const std::string& target, std::string& siblingPath) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // For "/m/a.bin" this yields names like "/m/.a.bin.123.tmp", hidden from plain listings.
  std::string prefix = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    siblingPath = prefix + std::to_string(random() % 1000000000ULL) + ".tmp";
    int fd = open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; other errors, such as a missing directory,
    // would repeat.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  // write may accept fewer bytes than asked, so the loop continues from where it stopped; a count
  // of zero succeeds at once and gives an empty file.
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress without an error would loop forever, so it is reported as EIO.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// An existing target keeps its permission bits.
void KeepMode(int fd, const std::string& target) {
  struct stat info;
  // The mask drops the file type: 0100640 becomes 0640. A new target keeps the mode that open gave
  // it.
  if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
}

void SyncDirectory(const std::string& target) {
  int fd = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

int WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t count) {
  if (path.empty()) return ENOENT;
  std::string target = TargetOf(path);
  std::string sibling;
  int fd = CreateSibling(target, sibling);
  if (fd < 0) return errno;
  KeepMode(fd, target);
  bool done = WriteAll(fd, bytes, count) && fsync(fd) == 0;
  int error = done ? 0 : errno;
  // close can report a late write error, which must stop the rename; an earlier error takes
  // precedence.
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && rename(sibling.c_str(), target.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(sibling.c_str());
    return error != 0 ? error : EIO;
  }
  // Flushes the directory entry, so that the rename itself survives a power loss. The new content
  // is already in place, so a failure here is not reported.
  SyncDirectory(target);
  return 0;
}
