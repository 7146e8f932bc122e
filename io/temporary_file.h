// The new file a save writes beside its target, which can never outlive the process that
// made it.
//
// Where the file system allows, it is an unnamed file (O_TMPFILE) that has no name until it
// is complete: Commit links it in (through /proc/self/fd) under the hidden name
// ".NAME.quenbrook-complete" and renames that over the target at once. Otherwise it is a
// hidden file ".NAME.quenbrook-PID-XXXXXX" from the start. Either way the file is locked
// (flock) while its process lives. The next temporary made for the same name removes the
// named ones of that name that a process of this user which has ended left behind (killed
// between creating and renaming them), and the next reader of the file removes a complete
// copy a power loss left between linking it in and renaming it.
#pragma once
#include <string>

#include "io/unique_fd.h"

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes the file in `directory` for the target named `name` there, mode 0600. 0 or errno.
  int Create(const std::string& directory, const std::string& name);
  int Fd() const { return m_fd.Get(); }
  // Puts the complete file in place of `target` (a path in the same directory). 0 or errno;
  // on failure the target is untouched.
  int Commit(const std::string& target);

 private:
  int LinkIn();
  UniqueFd m_fd;
  std::string m_directory, m_name;
  std::string m_path;  // the hidden name it has, while it has one
};

// Removes the named temporaries of the target `name` in `directory` that are exactly of the
// form this writer gives them, owned by this process's user, whose process has ended: the
// process ID in the name is not running and nobody holds the file's lock; and the complete
// copy a save of that name left (RemoveLeftCopy).
void RemoveStaleTemporaries(const std::string& directory, const std::string& name);

// Removes the complete copy of a save of the file at `target` that was linked in but never
// renamed over it (a power loss in between): one of this user's that nobody holds locked.
void RemoveLeftCopy(const std::string& target);
