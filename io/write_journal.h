// The journal that makes a write in place all or nothing, whatever its size and whenever
// the writer is killed or the power fails.
//
// Before bytes of a file are overwritten in place, the bytes they replace and the file's
// length are written to a journal beside the file (".NAME.quenbrook-journal") and flushed,
// with its directory. Only then is the file written; once the new bytes are on disk the
// journal is removed. A journal found later belongs to a write that did not finish, and
// rolling it back puts the old bytes back: the file is then wholly as before that write.
// Every reader and writer of the server rolls back a journal it finds before it reads or
// writes the file, under the file's exclusive lock (io/file_lock.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The journal of the file at `target`, a path without symbolic links.
std::string JournalPath(const std::string& target);
bool JournalExists(const std::string& target);

// Makes bytes [offset, offset + length) of the file `bytes` and its size `newSize` (the
// same size, or offset + length for a new tail), through the journal. `fd` is the file at
// `target` of `oldSize` bytes, open for writing and exclusively locked. Answers 0 or the
// errno of the call that failed; after a failure the file is as it was, or, when even
// putting the old bytes back failed, its journal is left for the next reader to roll back.
int WriteJournaled(const std::string& target, int fd, uint64_t oldSize, uint64_t offset, const uint8_t* bytes,
                   size_t length, uint64_t newSize);

// Rolls back the write the journal of `target` records, if there is one, and removes the
// journal. `fd` is the file at `target`, open for writing and exclusively locked. A journal
// that was not completely written (the write it was for never began) or that belongs to
// another file is removed. 0 or errno; the journal stays when the rollback failed, and one
// made by a user other than this one, the file's owner or the superuser is never used
// (EPERM): it may be forged.
int RollBackInterruptedWrite(const std::string& target, int fd);

// Whether the file at `target` (open in `fd`, for reading) is wholly as before the write its
// journal records, so that it can be read without rolling the journal back: there is none,
// it was never completely written (the write did not begin), it belongs to another file,
// or the file still holds every byte it saved. For readers that may not write the file.
bool NothingToRollBack(const std::string& target, int fd);
