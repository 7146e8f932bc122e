/*
 * Translates the results of the descriptor-level helpers into bools, optionals and FileStatus,
 * dropping the error number on the way.
 */
#include "io/file_handle.h"

#include "io/native_status.h"
#include "io/positional_io.h"

FileStatus FileStatusOf(const struct stat& info) {
  // A negative st_size would turn into a huge number in the unsigned cast, so it counts as 0.
  return {IdentityOf(info), info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0, S_ISREG(info.st_mode)};
}

bool OpenedFile::ReadExactly(uint8_t* data, size_t length, uint64_t offset) const {
  return ReadAll(m_fd, data, length, offset) == 0;
}

std::optional<size_t> OpenedFile::ReadSomeAt(uint8_t* data, size_t length, uint64_t offset) const {
  const ssize_t got = ReadSome(m_fd, data, length, offset);
  if (got < 0) return std::nullopt;
  return static_cast<size_t>(got);
}

std::optional<FileStatus> OpenedFile::Status() const {
  const std::optional<struct stat> info = StatusOf(m_fd);
  if (!info) return std::nullopt;
  return FileStatusOf(*info);
}

// The leading :: picks the free function; without it this member would call itself.
FileHandle FileHandle::OpenForReading(const std::string& path) { return FileHandle(::OpenForReading(path)); }
