// The open file as the rooms above the seam see it: no descriptor, no struct stat, no errno.
// `OpenedFile` names a file open for the length of a call (the writer's file under its lock,
// a file being linked); `FileHandle` owns one and closes it when it goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/file_identity.h"
#include "io/unique_fd.h"

// What the callers above the seam read of a file's status.
struct FileStatus {
  FileIdentity identity;
  uint64_t size = 0;
  bool regular = false;  // a regular file (not a directory, FIFO, device)
};

class OpenedFile {
 public:
  // `fd` stays open while this is used; made by the seam, and by tests of it.
  explicit OpenedFile(int fd) : m_fd(fd) {}
  // Exactly `length` bytes at `offset`, or false (a failed read, the end of the file first).
  bool ReadExactly(uint8_t* data, size_t length, uint64_t offset) const;
  // Up to `length` bytes at `offset`: the count read (0 at the end), nothing when the read fails.
  std::optional<size_t> ReadSomeAt(uint8_t* data, size_t length, uint64_t offset) const;
  // The file's status; nothing when it cannot be examined.
  std::optional<FileStatus> Status() const;
  // For io/ itself.
  int Descriptor() const { return m_fd; }

 private:
  int m_fd;
};

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(UniqueFd fd) : m_fd(std::move(fd)) {}
  // The file `path` names, opened for reading; not open when it cannot be opened.
  static FileHandle OpenForReading(const std::string& path);
  bool IsOpen() const { return m_fd.Get() >= 0; }
  OpenedFile File() const { return OpenedFile(m_fd.Get()); }

 private:
  UniqueFd m_fd;
};
