/*
 * Finds the files that hold the user's and the machine's registry, creates the directories above
 * such a file, and turns errno values into Win32 statuses. Paths are worked out from the
 * environment on every call, and an empty user path means no location was found.
 */
#include "location.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <qbplatform.h>

namespace quenbrook::registry {

namespace {
std::string nonEmptyEnv(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeDirectory() {
  std::string home = nonEmptyEnv("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a return of 0 with found left null. The strings of entry live in
  // buffer, so pw_dir is copied into the result before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}
}  // namespace

std::string storePath() {
  std::string path = nonEmptyEnv("QUENBROOK_REGISTRY");
  if (!path.empty()) return path;
  // Relative XDG_DATA_HOME values are invalid and ignored.
  const std::string data = nonEmptyEnv("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') return data + "/quenbrook/registry.db";
  const std::string home = homeDirectory();
  // Going on with an empty home would name a file under the root directory,
  // /.local/share/quenbrook/registry.db.
  if (home.empty()) return {};
  return home + "/.local/share/quenbrook/registry.db";
}

std::string machineStorePath() {
  std::string path = nonEmptyEnv("QUENBROOK_MACHINE_REGISTRY");
  return path.empty() ? std::string(QUENBROOK_MACHINE_REGISTRY_DEFAULT) : path;
}

LONG statusFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

LONG makeParentDirectories(const std::string& file, mode_t mode) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_SUCCESS;
  const std::string dir = file.substr(0, slash);
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  if (errno != ENOENT) return statusFromErrno(errno);
  // Climbs until a directory exists, then creates on the way back: for /a/b/c.db with only /a
  // present, the inner call finds /a and /a/b is made here. Directories already there keep their
  // mode.
  const LONG parent = makeParentDirectories(dir, mode);
  if (parent != ERROR_SUCCESS) return parent;
  if (mkdir(dir.c_str(), mode) != 0) return errno == EEXIST ? ERROR_SUCCESS : statusFromErrno(errno);
  // The umask may have narrowed the mode; the directory gets the mode asked, not narrower.
  return chmod(dir.c_str(), mode) == 0 ? ERROR_SUCCESS : statusFromErrno(errno);
}

}  // namespace quenbrook::registry
