// The journal that makes a write in place all or nothing, whatever its size and whenever
// the writer is killed or the power fails, and that can never undo anything but that write.
//
// Before bytes of a file are overwritten in place, the bytes they replace, the file's old
// length, the new length and a digest of each 4 KiB block of the new bytes are written to a
// journal beside the file (".NAME.quenbrook-journal") and flushed, with its directory; the
// file carries the journal's path in an extended attribute, so that its other names (hard
// links, a rename) find it too. Only then is the file written; once the new bytes are on
// disk the journal is removed. A journal found later belongs to a write that did not finish.
// It is rolled back only while the file is in a state that write can have left (its length
// old or new, every block of the region old or new); a file in any other state was changed
// since, and the journal is stale: it is set aside (renamed, never applied) and the file is
// read as it is. Every reader and writer of the server rolls back a journal it finds before
// it reads or writes the file, under the file's exclusive lock (io/file_lock.h).
//
// A journal is only looked at when it was made by this user, the file's owner or the
// superuser (anyone else who may make files in the folder could forge one), is a regular
// file, and is no larger than the file's region it can save: a neighbour's file of that name
// is ignored, never applied and never in the way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The extended attribute that names a file's journal while a write in place is under way;
// a copy of the file never takes it over (io/extended_attributes.h).
constexpr char kJournalMarker[] = "user.quenbrook.journal";

// The journal of the file at `target`, a path without symbolic links, as a save through
// that name first tries to name it.
std::string JournalPath(const std::string& target);

// What a journal of the server says about the file it was found for.
enum class JournalState {
  None,         // no journal of this file's that the server may use
  Unfinished,   // one whose write never began (it was never completely written): removed
  Untouched,    // the file is wholly as before the journal's write
  Interrupted,  // the file is as that write can have left it: rolled back
  Stale,        // the file changed since (or it cannot be told): set aside, never applied
  Unreadable,   // one this process may not read: the file's state cannot be told
};
// The state of the journal of the file at `target`, open in `fd` for reading.
JournalState ExamineJournal(const std::string& target, int fd);

// Answered by WriteJournaled when the last check before the first byte is written failed.
constexpr int kChangedBeforeWrite = -1;
// Answered by WriteJournaled, before anything is written, on a file system where a file
// cannot carry the name of its journal: its other names would not find the journal.
constexpr int kJournalNotFindable = -2;

// Called once the journal is durable, just before the first byte of the file is written:
// whether the file is still as its caller read it. (The writer itself has checked by then
// that the file's size and change time are still those it found when it named the journal.)
using LastCheck = std::function<bool()>;

// Makes bytes [offset, offset + length) of the file `bytes` and its size `newSize` (the
// same size, or offset + length for a new tail), through the journal. `fd` is the file at
// `target` of `oldSize` bytes, open for writing and exclusively locked. Answers 0, one of
// the two constants above, or the errno of the call that failed; after a failure the file
// is as it was, or, when even putting the old bytes back failed, its journal is left for
// the next reader to roll back.
int WriteJournaled(const std::string& target, int fd, uint64_t oldSize, uint64_t offset, const uint8_t* bytes,
                   size_t length, uint64_t newSize, const LastCheck& stillAsRead);

// New bytes of a write: [offset, offset + length) of the file become `bytes`.
struct WrittenRegion {
  uint64_t offset;
  const uint8_t* bytes;
  size_t length;
};

// One write of a group: the arguments of WriteJournaled, and perhaps a second region
// further on in the same file, journalled with the first and rolled back with it: the tail
// of a save that also rewrites its tag at the start. With a second region the first keeps
// its length, and the second is the one that may change the file's (to offset + length).
struct JournaledWrite {
  std::string target;
  int fd;
  uint64_t oldSize;
  uint64_t offset;
  const uint8_t* bytes;
  size_t length;
  uint64_t newSize;
  LastCheck stillAsRead;
  std::optional<WrittenRegion> second = std::nullopt;
};
// Makes every write of `writes` as WriteJournaled makes each (the files distinct, each open
// and exclusively locked), with the flushes shared: every journal is written, the file
// systems flushed once, every file written, flushed once, every journal removed, flushed
// once. Answers each write's result as WriteJournaled would, in their order, only once all
// of it is durable; each file recovers alone after a kill or a power loss at any step. The
// group holds two descriptors per write while it runs.
std::vector<int> WriteJournaledTogether(const std::vector<JournaledWrite>& writes);

// Acts on the journal of `target`, if there is one: rolls an interrupted write back, removes
// an unfinished or untouched journal, sets a stale one aside. `fd` is the file at `target`,
// open for writing and exclusively locked. 0 or errno; the journal stays when that failed.
int RollBackInterruptedWrite(const std::string& target, int fd);

// Whether the file at `target` (open in `fd`, for reading) can be read as it is without
// rolling its journal back: there is none the server may use, its write never began or
// never touched the file, or the file changed since. For readers that may not write it.
bool NothingToRollBack(const std::string& target, int fd);
// Whether the file at `target`, open in `fd`, may have a journal: it carries the marker, or
// anything is in the place of the journal beside it. Cheaper than ExamineJournal, for a
// reader that falls back on the locked read whenever it answers true.
bool JournalMayExist(const std::string& target, int fd);
