// The new file a save writes beside its target, which can never outlive the process that
// made it.
//
// Where the file system allows, it is an unnamed file (O_TMPFILE) that has no name until it
// is complete: Commit links it in (through /proc/self/fd) under a hidden name and renames
// that over the target at once. Otherwise it is a hidden file ".NAME.quenbrook-PID-XXXXXX"
// from the start. Either way the file is locked (flock) while its process lives, and the
// next temporary made in the same directory removes the named ones that a process which
// has ended left behind (killed between creating and renaming them).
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

// Removes the named temporaries in `directory` whose process has ended: the process ID in
// the name is not running and nobody holds the file's lock.
void RemoveStaleTemporaries(const std::string& directory);
