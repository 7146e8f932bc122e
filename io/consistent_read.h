// Opening a file to read its tags so that no save of the server is seen half done: a save
// that was interrupted is rolled back first (io/write_journal.h), and a shared lock is held
// for as long as the caller keeps the file open (io/file_lock.h).
#pragma once
#include <optional>
#include <string>

#include "io/file_handle.h"

// Why a consistent read could not begin.
enum class ReadRefusal {
  None,
  // It cannot be opened or is no regular file, its reads fail or it holds other bytes than
  // its size says (files of /proc).
  Unreadable,
  // A save of it was interrupted and has touched it, and this process may not roll that
  // save back (the file or its directory cannot be written by it).
  InterruptedSave,
  // Another program keeps it locked while a journal shows a save of the server under way.
  SaveUnderWay,
};

// A short English text of the refusal, for the reason a link keeps.
const char* ReadRefusalText(ReadRefusal refusal);

// The regular file `path` names, open for reading and share-locked, with `status` filled;
// nothing, with the reason in `refusal` when given, when it cannot be read consistently. A
// file whose lock another program keeps for all of the wait, with no save of the server under
// way, is read without the lock. When this process may write the folder, it also removes the
// complete copy a power loss left of a save that replaced the file (io/temporary_file.h).
std::optional<FileHandle> OpenForConsistentRead(const std::string& path, FileStatus& status,
                                                ReadRefusal* refusal = nullptr);
