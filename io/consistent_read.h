// Opening a file to read its tags so that no save of the server is seen half done: a save
// that was interrupted is rolled back first (io/write_journal.h), and a shared lock is held
// for as long as the caller keeps the file open (io/file_lock.h).
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>

#include "io/unique_fd.h"

// The regular file `path` names, open for reading and share-locked, with `info` filled.
// Nothing when it cannot be opened or is no regular file, when its reads fail or it holds
// other bytes than its size says (files of /proc), or when an interrupted save cannot be
// rolled back (the file or its directory cannot be written by this process, or its lock is
// not obtained in time). A file whose lock another program keeps for all of the wait, with
// no save of the server under way, is read without the lock.
std::optional<UniqueFd> OpenForConsistentRead(const std::string& path, struct stat& info);
