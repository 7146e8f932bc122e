/*
 * Wraps the flush and rename calls so that each first asks the fault hook and returns its error at
 * once, leaving the file untouched, and otherwise passes the call's result through Answer.
 */
#include "io/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "io/fault_injection.h"

namespace {
// Must take the call's result directly: another call in between could overwrite errno.
int Answer(int result) { return result == 0 ? 0 : errno; }
}  // namespace

int FlushFile(int fd) {
  if (int fault = InjectedFault(FaultPoint::Flush)) return fault;
  return Answer(fsync(fd));
}

int FlushFileData(int fd) {
  if (int fault = InjectedFault(FaultPoint::Flush)) return fault;
  return Answer(fdatasync(fd));
}

int FlushFileSystem(int fd) {
  if (int fault = InjectedFault(FaultPoint::Flush)) return fault;
  return Answer(syncfs(fd));
}

int RenameFile(const std::string& from, const std::string& to) {
  if (int fault = InjectedFault(FaultPoint::Rename)) return fault;
  return Answer(rename(from.c_str(), to.c_str()));
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (int fault = InjectedFault(FaultPoint::Rename)) return fault;
  // The kernel checks and renames in one step, so no file can appear at `to` in between.
  return Answer(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}
