// Which file a path or a descriptor names: its device and inode, the one identity the
// server keeps of a file it linked and checks before it writes.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, following symbolic links; nothing when it cannot
// be examined.
std::optional<FileIdentity> IdentifyFile(const std::string& path);
