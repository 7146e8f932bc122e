// Writing a changed stretch of bytes into an existing file without ever leaving it damaged.
//
// Every write opens the file, takes its exclusive advisory lock (flock, waiting up to
// kWriterPatience for another holder), rolls back a write in place that was interrupted
// before (io/write_journal.h), and then makes sure the path still names the file the
// caller linked (same device and inode) and, when the caller says what it read, that the
// file's tags are still those bytes. A failure at any moment, a kill or a power loss leaves
// the file wholly as it was or wholly written, and no partial file behind.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/content_fingerprint.h"
#include "io/file_handle.h"
#include "io/file_identity.h"
#include "io/write_status.h"

// What the caller last read of the file: a write goes ahead only while the file is still
// that one and, with a fingerprint, still holds those tags.
struct ExpectedFile {
  FileIdentity identity;
  std::optional<ContentFingerprint> content;
  ExpectedFile(const FileIdentity& identity) : identity(identity) {}
  ExpectedFile(const FileIdentity& identity, const ContentFingerprint& content)
      : identity(identity), content(content) {}
};

// Called with the file as written (open for reading and writing, at its path) while the
// writer still holds its lock, so that the caller can read back what it wrote before any
// other program can change it.
using WrittenFileReader = std::function<void(const OpenedFile& file)>;

enum class WriteMode {
  // Overwrite the region in the file itself, through the journal, when the new bytes are
  // exactly as long and the file can name its journal (io/write_journal.h). Otherwise as
  // NewFileOnly.
  AllowInPlace,
  // Always write the whole result to a new file beside the target and rename it over.
  NewFileOnly,
};

// Makes bytes [regionStart, regionStart + regionLength) of the file become `newBytes`,
// leaving everything before and after byte for byte as it was.
//
// The new-file way keeps a symbolic link a link (the file it points to is replaced), keeps
// the mode, the extended attributes (access control lists among them) and, where the
// process may, the owner and group. Like every atomic save it gives the directory entry a
// new inode: other hard links to the file keep the old content. While the new file is
// written, the old one is only share-locked, so readers are not kept waiting.
WriteResult ReplaceRegion(const std::string& path, const ExpectedFile& expected, uint64_t regionStart,
                          uint64_t regionLength, const uint8_t* newBytes, size_t newLength, WriteMode mode,
                          const WrittenFileReader& readBack = {});

// Makes the new bytes of a replacement from the file as the writer holds it (open, locked
// and checked), so that what the caller reads of it is what the write replaces; nothing
// refuses the write (WriteStatus::Refused, the file untouched).
using ComposeBytes = std::function<std::optional<std::vector<uint8_t>>(const OpenedFile& file)>;

// The tags at the end of the file rewritten by the same write as a region before them: the
// file is cut to its first `keepLength` bytes (counted before the write) and `bytes` appended.
struct TailRewrite {
  uint64_t keepLength;
  const uint8_t* bytes;
  size_t length;
};

// One replacement of a group (ReplaceRegionsTogether): the arguments of ReplaceRegion, or
// of WriteTail when `tail` (the region is then from regionStart, the length to keep, to the
// end of the file, whatever regionLength says); its new bytes either given (`newBytes`,
// `newLength`) or composed under the lock (`compose`).
struct RegionReplacement {
  std::string path;
  ExpectedFile expected;
  uint64_t regionStart;
  uint64_t regionLength;
  const uint8_t* newBytes;
  size_t newLength;
  WrittenFileReader readBack;
  WriteMode mode = WriteMode::AllowInPlace;
  bool tail = false;
  ComposeBytes compose = {};
  // A region (not a tail) may take the file's tail along: one write, one journal for both
  // (rolled back together), or one new file holding both.
  std::optional<TailRewrite> alsoTail = std::nullopt;
};
// As ReplaceRegion with the replacement's mode.
WriteResult ReplaceRegion(const RegionReplacement& replacement);
// The replacement WriteTail makes.
RegionReplacement TailReplacement(const std::string& path, const ExpectedFile& expected, uint64_t keepLength,
                                  const uint8_t* tailBytes, size_t tailLength, const WrittenFileReader& readBack = {});
// Makes each replacement as ReplaceRegion (or WriteTail) makes it, in groups of as many
// files as two descriptors each allow (half of the process's limit, up to 1024 files), with
// the flushes shared; a file a group holds already begins the next group. Those written in place go through
// one run of the journal's steps (every journal, one flush, every write, one flush, every
// journal removed, one flush: WriteJournaledTogether in io/write_journal.h); the others
// each write their new file, then all new files are flushed at once, renamed over their
// targets after each one's last check, and the renames flushed at once. Each file holds its
// exclusive lock until its write is durable and read back; the results, in order, are
// answered only once every write is. ReplaceRegion, RemoveRegion and WriteTail are a group
// of one, flushed file by file.
std::vector<WriteResult> ReplaceRegionsTogether(const std::vector<RegionReplacement>& replacements);

// Cuts bytes [regionStart, regionStart + regionLength) out of the file; what follows moves
// forward. Always through a new file, never by moving data inside the file.
WriteResult RemoveRegion(const std::string& path, const ExpectedFile& expected, uint64_t regionStart,
                         uint64_t regionLength, const WrittenFileReader& readBack = {});

// Cuts the file to its first `keepLength` bytes and appends `tailBytes`: the end-of-file
// tags. Done in the file itself, through the journal; a tail too big to journal, or a file
// that cannot name its journal, goes through a new file instead.
WriteResult WriteTail(const std::string& path, const ExpectedFile& expected, uint64_t keepLength,
                      const uint8_t* tailBytes, size_t tailLength, const WrittenFileReader& readBack = {});

// Makes the file at `path` hold exactly `bytes`: a new file beside it, checked and flushed,
// renamed over it only when complete, so a failure leaves an existing file as it was.
WriteResult WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length);
