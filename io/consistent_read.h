// Opening a file to read its tags so that no save of the server is seen half done: a save
// that was interrupted is rolled back first (io/write_journal.h), and a shared lock is held
// for as long as the caller keeps the file open (io/file_lock.h).
#pragma once
#include <ctime>
#include <memory>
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

// A read without the lock, checked after it, as a cheaper first try of the consistent read:
// the file is opened, the coarse clock and the file's status taken, the caller reads, and
// LockFreeReadHeld then tells whether what it read is what the locked read would have read.
// A writer of the server holds the exclusive lock and changes the file's change time, so a
// write that overlaps the read moves the change time past the read's start; a change made
// within one tick of the clock before the read began cannot be told from an older one, so
// a file changed that recently is read again under the lock. So is a file that may have a
// journal: only the locked read settles it.
struct LockFreeRead {
  FileHandle file;
  FileStatus status;  // as opened
  // What LockFreeReadHeld compares the file with (the kernel's status as opened, the clock
  // before anything was read, the path): the seam's own.
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot;
};
// The file open for a lock-free read, or nothing when it is no regular file that reads as
// its size, changed too recently, or lies on a file system that may stamp its change times
// from another machine's clock (a network file system): the caller then takes
// OpenForConsistentRead.
std::optional<LockFreeRead> OpenForLockFreeRead(const std::string& path);
// Whether nothing changed the file from before `read` began until now, the change before it
// lies further back than the clock can blur, the path still names it (not through a
// symbolic link: a link is read under the lock) and no journal may exist.
bool LockFreeReadHeld(const LockFreeRead& read);

// The clock of the lock-free read's start, which tests replace to put a read within the
// tick of a change (nullptr restores the system's coarse real-time clock).
using ReadStartClock = struct timespec (*)();
void SetReadStartClock(ReadStartClock clock);
