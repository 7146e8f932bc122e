// Writing a changed stretch of bytes into an existing file without ever leaving it damaged.
//
// Every write first makes sure the path still names the file the caller linked (same device
// and inode), opens it for writing and takes an exclusive advisory lock (flock) for the whole
// write. A failure at any moment leaves the file as it was and no partial file behind.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which file a path names, as the caller saw it when it read the file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, following symbolic links; nothing when it cannot
// be examined.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

enum class WriteStatus {
  Ok,
  FileChanged,  // the path no longer names the linked file: deleted, or replaced by another
  NotWritable,  // the file or its directory cannot be written: read-only, permissions
  InUse,        // another program holds an advisory lock on the file
  NoSpace,      // the disk or the quota is full
  TooLarge,     // the result exceeds the file size limit of the process or the file system
  IoError,      // anything else, including a region that lies outside the file
};

struct WriteResult {
  WriteStatus status = WriteStatus::Ok;
  int error = 0;  // errno of the call that failed; 0 on success
  bool Succeeded() const { return status == WriteStatus::Ok; }
};

// A short English name of the status, for diagnostics.
const char* WriteStatusName(WriteStatus status);

enum class WriteMode {
  // Overwrite the region in the file itself when the new bytes are exactly as long; the old
  // bytes are put back if the write fails. Otherwise as NewFileOnly.
  AllowInPlace,
  // Always write the whole result to a new file beside the target and rename it over.
  NewFileOnly,
};

// Makes bytes [regionStart, regionStart + regionLength) of the file become `newBytes`,
// leaving everything before and after byte for byte as it was.
//
// The new-file way keeps a symbolic link a link (the file it points to is replaced), keeps
// the mode and, where the process may, the owner and group. Like every atomic save it gives
// the directory entry a new inode: other hard links to the file keep the old content.
WriteResult ReplaceRegion(const std::string& path, const FileIdentity& expected, uint64_t regionStart,
                          uint64_t regionLength, const uint8_t* newBytes, size_t newLength, WriteMode mode);

// Cuts bytes [regionStart, regionStart + regionLength) out of the file; what follows moves
// forward. Always through a new file, never by moving data inside the file.
WriteResult RemoveRegion(const std::string& path, const FileIdentity& expected, uint64_t regionStart,
                         uint64_t regionLength);

// Cuts the file to its first `keepLength` bytes and appends `tailBytes`: the end-of-file
// tags. Done in the file itself, keeping the old tail in memory to put it back if the write
// fails; a tail too big to keep that way goes through a new file instead.
// Makes the file at `path` hold exactly `bytes`: a new file beside it, checked and flushed,
// renamed over it only when complete, so a failure leaves an existing file as it was.
WriteResult WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length);

WriteResult WriteTail(const std::string& path, const FileIdentity& expected, uint64_t keepLength,
                      const uint8_t* tailBytes, size_t tailLength);
