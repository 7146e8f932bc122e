#include "io/temporary_file.h"

#include "io/directory_entry.h"
#include "io/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace {
constexpr char kMarker[] = ".quenbrook-";
// mkostemp needs six X at the end of its pattern, and OwnerOf accepts only this suffix length.
constexpr size_t kRandomLength = 6;
// Room left in a file name for the prefix, the process ID and the suffix (NAME_MAX is 255).
constexpr size_t kLongestNameInTemporary = 200;

std::string Prefix(const std::string& directory, const std::string& name) {
  // With a seven-digit process ID the longest name takes 1 + 200 + 11 + 7 + 1 + 6 = 226 bytes.
  return directory + "/." + name.substr(0, kLongestNameInTemporary) + kMarker + std::to_string(getpid()) + "-";
}

std::string CompleteCopyPath(const std::string& directory, const std::string& name) {
  return directory + "/." + name.substr(0, kLongestNameInTemporary) + kMarker + "complete";
}

bool IsRandomLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string suffix;
  for (size_t i = 0; i < kRandomLength; ++i) suffix += kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// The process ID of a temporary's name ".NAME.quenbrook-PID-XXXXXX" for the target `name`,
// or 0 for any other name.
pid_t OwnerOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name.substr(0, kLongestNameInTemporary) + kMarker;
  if (entry.size() <= prefix.size() + kRandomLength + 1 || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  const size_t digits = prefix.size();
  const size_t dash = entry.size() - kRandomLength - 1;
  if (entry[dash] != '-' || dash == digits || entry[digits] == '0') return 0;
  for (size_t i = dash + 1; i < entry.size(); ++i)
    if (!IsRandomLetter(entry[i])) return 0;
  pid_t pid = 0;
  for (size_t i = digits; i < dash; ++i) {
    if (entry[i] < '0' || entry[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  return pid;
}

// Signal 0 only probes; EPERM means the process exists under another user, so ESRCH alone counts
// as ended.
bool ProcessHasEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// A regular file of this user whose lock nobody holds (locks die with their process).
bool LeftByThisUser(int directoryFd, const char* entry) {
  UniqueFd fd(openat(directoryFd, entry, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
  return flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}
}  // namespace

TemporaryFile::~TemporaryFile() {
  if (!m_path.empty()) unlink(m_path.c_str());
}

int TemporaryFile::Create(const std::string& directory, const std::string& name) {
  m_directory = directory;
  m_name = name;
  // Linking in goes through /proc/self/fd; without it the file gets its name at once.
  if (access("/proc/self/fd", X_OK) == 0) {
    UniqueFd fd(open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.Get() >= 0) {
      flock(fd.Get(), LOCK_EX);
      m_fd = std::move(fd);
      return 0;
    }
    // File systems without unnamed files answer one of these; anything else is a real failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return errno;
  }
  std::string pattern = Prefix(directory, name) + std::string(kRandomLength, 'X');
  // mkostemp creates with O_CREAT | O_EXCL and mode 0600.
  UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  flock(fd.Get(), LOCK_EX);
  m_fd = std::move(fd);
  m_path = pattern;
  return 0;
}

int TemporaryFile::LinkIn() {
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd.Get());
  // Under the name the next reader looks for, unless another save holds it right now.
  RemoveLeftCopy(m_directory + "/" + m_name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path =
        attempt == 0 ? CompleteCopyPath(m_directory, m_name) : Prefix(m_directory, m_name) + RandomSuffix();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      m_path = path;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TemporaryFile::Commit(const std::string& target) {
  if (m_path.empty())
    if (int error = LinkIn()) return error;
  if (int error = RenameFile(m_path, target)) return error;
  m_path.clear();
  return 0;
}

void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  const int directoryFd = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const pid_t owner = OwnerOf(entry->d_name, name);
    if (owner <= 0 || owner == getpid() || !ProcessHasEnded(owner)) continue;
    if (LeftByThisUser(directoryFd, entry->d_name)) unlinkat(directoryFd, entry->d_name, 0);
  }
  closedir(listing);
  RemoveLeftCopy(directory + "/" + name);
}

void RemoveLeftCopy(const std::string& target) {
  const DirectoryEntry entry = SplitPath(target);
  const std::string path = CompleteCopyPath(entry.directory, entry.name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (LeftByThisUser(AT_FDCWD, path.c_str())) unlink(path.c_str());
}
