// Where the registry store lives, and making its directory.
#pragma once
#include <windows.h>

#include <string>

namespace quenbrook::registry {

// The store's file name from the environment right now; empty when there is no way to
// name it (no variable set and no home directory).
std::string storePath();

// Creates the directories leading to `file` that are missing, each with mode 0700.
LONG makeParentDirectories(const std::string& file);

// The Win32 status for an errno value of a failed file operation.
LONG statusFromErrno(int error);

}  // namespace quenbrook::registry
