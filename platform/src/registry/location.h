// Where the registry store lives, and making its directory.
#pragma once
#include <sys/types.h>
#include <windows.h>

#include <string>

namespace quenbrook::registry {

// The store's file name from the environment right now; empty when there is no way to
// name it (no variable set and no home directory).
std::string storePath();

// The machine's store (HKEY_LOCAL_MACHINE): QUENBROOK_MACHINE_REGISTRY, else
// /var/lib/quenbrook/registry.db.
std::string machineStorePath();

// Creates the directories leading to `file` that are missing, each with `mode` (0700 for a
// user's store, 0755 for the machine's, which every user reads).
LONG makeParentDirectories(const std::string& file, mode_t mode = 0700);

// The Win32 status for an errno value of a failed file operation.
LONG statusFromErrno(int error);

}  // namespace quenbrook::registry
