/*
 * Takes device and inode from stat for a path or fstat for a descriptor; a failed call gives
 * nullopt.
 */
#include "io/file_identity.h"

#include "io/native_status.h"

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

std::optional<struct stat> StatusOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return std::nullopt;
  return info;
}
