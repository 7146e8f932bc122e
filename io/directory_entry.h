// A file's directory entry: the directory it is in and its name there, and making changes
// of that directory durable.
#pragma once
#include <optional>
#include <string>

struct DirectoryEntry {
  std::string directory;  // "." for a bare name, "/" for the root
  std::string name;
};
DirectoryEntry SplitPath(const std::string& path);

// The absolute path without symbolic links of what `path` names; nothing (errno set) when
// it cannot be resolved.
std::optional<std::string> ResolvedPath(const std::string& path);
// The same for `path`, open in `fd`: the name the kernel keeps for the open file when it
// still names that file (one call where resolving takes one per part of the path), else
// ResolvedPath.
std::optional<std::string> ResolvedPathOfOpenFile(int fd, const std::string& path);

// Flushes the directory itself, so that names created, renamed or removed in it survive a
// power loss. Best effort: the change itself is already made.
void SyncDirectory(const std::string& directory);
