#include "io/write_journal.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "io/directory_entry.h"
#include "io/file_calls.h"
#include "io/extended_attributes.h"
#include "io/file_system_flush.h"
#include "io/positional_io.h"
#include "io/unique_fd.h"

namespace {
constexpr char kMagic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '3'};
// The second format covered one region only; a journal of it left by an older writer is
// still rolled back as a journal of one region.
constexpr char kOneRegionMagic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '2'};
// The first format recorded only the old bytes: it cannot tell an interrupted write from a
// later change, so it is never applied (ExamineOldFormat).
constexpr char kFirstMagic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '1'};
constexpr char kSuffix[] = ".quenbrook-journal";
constexpr char kSetAside[] = ".set-aside-";
constexpr const char* kMarker = kJournalMarker;
// Longer names are cut and told apart by a checksum of the whole name (NAME_MAX is 255).
constexpr size_t kLongestNameKept = 200;
// Pages are written whole or not at all (by a kill or a power loss), so each block of the
// region, aligned in the file, holds its old or its new bytes.
constexpr uint64_t kBlock = 4096;
constexpr size_t kBlockDigestSize = 16;
constexpr size_t kChunk = 256 * 1024;
// What a journal may hold beyond the file's own size: the old bytes of a tail that a write
// shortened (io/file_writer.cpp keeps no longer tails in place).
constexpr uint64_t kLargestShortening = 1024 * 1024;

// One region of a write: the tag at the start of a file, or the tags at its end.
struct Region {
  uint64_t offset;       // where the region begins
  uint64_t savedLength;  // the old bytes saved: [offset, offset + savedLength)
  uint64_t newLength;    // the new bytes written: [offset, offset + newLength)
};
// A write covers at most two regions of its file, rolled back together: the ID3v2 tag and
// the tail (ID3v1 record, Lyrics3) of one save.
constexpr size_t kMostRegions = 2;

// What the journal records, in the byte order of the machine that wrote it (a journal is
// only ever read back on the machine whose write it undoes). The digests of each block of
// each region's new bytes, region by region, and then each region's old bytes follow it.
struct Header {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  uint64_t oldSize;      // the file's length before the write
  uint64_t newSize;      // and after it
  uint64_t regionCount;  // 1 or 2, in the order they lie in the file, apart
  Region regions[kMostRegions];
  uint8_t digest[SHA256_DIGEST_SIZE];  // of all of the above, the block digests and the old bytes
};

// The header of the one-region format.
struct OneRegionHeader {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  uint64_t oldSize;
  uint64_t newSize;
  Region region;
  uint8_t digest[SHA256_DIGEST_SIZE];
};

struct FirstHeader {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  uint64_t oldSize;
  uint64_t offset;
  uint64_t length;
  uint32_t checksum;
  uint32_t unused;
};

uint64_t BlockCount(uint64_t offset, uint64_t length) {
  return length == 0 ? 0 : (offset + length - 1) / kBlock - offset / kBlock + 1;
}

uint64_t NextBoundary(uint64_t at) { return (at / kBlock + 1) * kBlock; }

void BlockDigest(const uint8_t* bytes, size_t length, uint8_t* out) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, length, bytes);
  sha256_digest(&context, kBlockDigestSize, out);
}

// The digests of the blocks of the new bytes, which lie at `offset` in the file.
std::vector<uint8_t> BlockDigests(uint64_t offset, const uint8_t* bytes, size_t length) {
  std::vector<uint8_t> digests(static_cast<size_t>(BlockCount(offset, length)) * kBlockDigestSize);
  uint8_t* out = digests.data();
  for (uint64_t at = offset, end = offset + length; at < end; out += kBlockDigestSize) {
    const uint64_t blockEnd = std::min(end, NextBoundary(at));
    BlockDigest(bytes + (at - offset), static_cast<size_t>(blockEnd - at), out);
    at = blockEnd;
  }
  return digests;
}

bool Trusted(const struct stat& journal, const struct stat& file) {
  return journal.st_uid == geteuid() || journal.st_uid == file.st_uid || journal.st_uid == 0;
}

std::string AbsoluteJournalPath(const std::string& target) {
  std::string path = JournalPath(target);
  if (!path.empty() && path[0] == '/') return path;
  const DirectoryEntry entry = SplitPath(path);
  std::optional<std::string> directory = ResolvedPath(entry.directory);
  return directory ? *directory + "/" + entry.name : path;
}

std::optional<std::string> MarkedJournal(int fd) {
  char value[4096];
  const ssize_t length = fgetxattr(fd, kMarker, value, sizeof value);
  if (length <= 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

void RemoveMarker(int fd) { fremovexattr(fd, kMarker); }

// Removes the journal durably: a journal that came back after a power loss could roll back
// a later write (its block check would then refuse it, but it would be in the way).
int RemoveJournal(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  SyncDirectory(SplitPath(path).directory);
  return 0;
}

// Renames a stale journal out of the way, kept for the user; never applied. 0 or errno.
int SetAside(const std::string& path) {
  const std::string base = path + kSetAside + std::to_string(static_cast<long long>(time(nullptr)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    const int error = RenameWithoutReplacing(path, aside);
    if (error == 0) {
      SyncDirectory(SplitPath(path).directory);
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// A journal found for a file, opened and checked as far as its state needs.
struct FoundJournal {
  JournalState state = JournalState::None;
  std::string path;
  UniqueFd fd;
  Header header{};
  // The header as the journal holds it up to its digest (of the one-region format, or this).
  std::vector<uint8_t> headerBytes;
  uint64_t headerSize = sizeof(Header);
  std::vector<uint8_t> digests;  // every region's, in order
  bool marked = false;           // the file carries the marker (whichever journal it names)
  uint64_t SavedLength() const {
    uint64_t length = 0;
    for (uint64_t r = 0; r < header.regionCount; ++r) length += header.regions[r].savedLength;
    return length;
  }
  // Where region `r`'s old bytes lie in the journal, and its block digests in `digests`.
  uint64_t SavedStart(uint64_t r) const {
    uint64_t at = headerSize + digests.size();
    for (uint64_t k = 0; k < r; ++k) at += header.regions[k].savedLength;
    return at;
  }
  size_t DigestsStart(uint64_t r) const {
    uint64_t blocks = 0;
    for (uint64_t k = 0; k < r; ++k) blocks += BlockCount(header.regions[k].offset, header.regions[k].newLength);
    return static_cast<size_t>(blocks) * kBlockDigestSize;
  }
};

// Feeds `length` bytes of `fd` at `offset` to `use` in chunks; false when a read fails.
template <class Use>
bool ForEachChunk(int fd, uint64_t offset, uint64_t length, const Use& use) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, kChunk)));
  for (uint64_t done = 0; done < length;) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(length - done, kChunk));
    if (ReadAll(fd, buffer.data(), step, offset + done) != 0) return false;
    use(buffer.data(), step);
    done += step;
  }
  return true;
}

// The journal's digest begun: the header up to the digest itself, then the block digests;
// the saved bytes follow as they are read.
sha256_ctx JournalDigestStart(const std::vector<uint8_t>& headerBytes, const std::vector<uint8_t>& digests) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, headerBytes.size(), headerBytes.data());
  sha256_update(&context, digests.size(), digests.data());
  return context;
}

std::vector<uint8_t> HeaderBytes(const Header& header) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
  return std::vector<uint8_t>(bytes, bytes + offsetof(Header, digest));
}

// Whether the bytes the journal holds are those its digest was made of.
bool DigestHolds(FoundJournal& found) {
  const Header& header = found.header;
  sha256_ctx context = JournalDigestStart(found.headerBytes, found.digests);
  if (!ForEachChunk(found.fd.Get(), found.SavedStart(0), found.SavedLength(),
                    [&](const uint8_t* bytes, size_t length) { sha256_update(&context, length, bytes); }))
    return false;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return std::memcmp(digest, header.digest, sizeof digest) == 0;
}

// Whether every byte of `bytes` is zero: a block past the old end that the write extended
// the file over but whose data a power loss did not keep.
bool AllZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

// Compares region `r` of the file with what the write was to leave there and what it
// replaced, block by block: Stale, Untouched (wholly old) or Interrupted.
JournalState StateOfRegion(const FoundJournal& found, uint64_t r, int fd, uint64_t size) {
  const Region& header = found.header.regions[r];
  const uint64_t savedEnd = header.offset + header.savedLength;
  const uint64_t newEnd = header.offset + header.newLength;
  const uint64_t regionEnd = std::max(savedEnd, newEnd);
  const uint64_t savedStart = found.SavedStart(r);
  const uint8_t* digests = found.digests.data() + found.DigestsStart(r);
  bool allOld = true;
  std::vector<uint8_t> now(kBlock), old(kBlock);
  size_t block = 0;
  for (uint64_t at = header.offset; at < regionEnd; ++block) {
    const uint64_t end = std::min(regionEnd, NextBoundary(at));
    // The file's bytes of the block as far as it holds them, and the old ones saved.
    const size_t held = at >= size ? 0 : static_cast<size_t>(std::min(end, size) - at);
    const size_t saved = at >= savedEnd ? 0 : static_cast<size_t>(std::min(end, savedEnd) - at);
    if (ReadAll(fd, now.data(), held, at) != 0) return JournalState::Stale;
    if (ReadAll(found.fd.Get(), old.data(), saved, savedStart + (at - header.offset)) != 0) return JournalState::Stale;
    // Old: the saved bytes, and past the old end nothing (or zeros).
    const bool isOld =
        held >= saved && std::memcmp(now.data(), old.data(), saved) == 0 && AllZero(now.data() + saved, held - saved);
    // New: the new bytes, and past the new end nothing (or the old bytes not yet cut off).
    const size_t fresh = at >= newEnd ? 0 : static_cast<size_t>(std::min(end, newEnd) - at);
    bool isNew = held >= fresh;
    if (isNew && fresh > 0) {
      uint8_t digest[kBlockDigestSize];
      BlockDigest(now.data(), fresh, digest);
      isNew = std::memcmp(digest, digests + block * kBlockDigestSize, kBlockDigestSize) == 0;
    }
    if (isNew && held > fresh)
      isNew = saved >= held && std::memcmp(now.data() + fresh, old.data() + fresh, held - fresh) == 0;
    if (!isOld && !isNew) return JournalState::Stale;
    allOld = allOld && isOld;
    at = end;
  }
  return allOld ? JournalState::Untouched : JournalState::Interrupted;
}

// The file against every region of the write: each region old or new, and the length old or new.
JournalState StateOfFile(const FoundJournal& found, int fd, uint64_t size) {
  const Header& header = found.header;
  if (size < std::min(header.oldSize, header.newSize) || size > std::max(header.oldSize, header.newSize))
    return JournalState::Stale;
  bool allOld = size == header.oldSize;
  for (uint64_t r = 0; r < header.regionCount; ++r) {
    const JournalState state = StateOfRegion(found, r, fd, size);
    if (state == JournalState::Stale) return state;
    allOld = allOld && state == JournalState::Untouched;
  }
  return allOld ? JournalState::Untouched : JournalState::Interrupted;
}

// A journal of the first format: never applied. Removed when the file is wholly as it was
// before that journal's write (its length and the saved bytes), otherwise set aside.
JournalState ExamineFirstFormat(const FoundJournal& found, int fd, const struct stat& journal,
                                const struct stat& file) {
  FirstHeader header{};
  if (static_cast<uint64_t>(journal.st_size) < sizeof header ||
      ReadAll(found.fd.Get(), reinterpret_cast<uint8_t*>(&header), sizeof header, 0) != 0)
    return JournalState::Unfinished;
  if (header.device != static_cast<uint64_t>(file.st_dev) || header.inode != static_cast<uint64_t>(file.st_ino))
    return JournalState::None;
  if (header.length != static_cast<uint64_t>(journal.st_size) - sizeof header ||
      static_cast<uint64_t>(file.st_size) != header.oldSize || header.offset > header.oldSize ||
      header.length > header.oldSize - header.offset)
    return JournalState::Stale;
  std::vector<uint8_t> now(kChunk);
  bool same = true;
  uint64_t at = header.offset;
  const bool read =
      ForEachChunk(found.fd.Get(), sizeof header, header.length, [&](const uint8_t* bytes, size_t length) {
        same = same && ReadAll(fd, now.data(), length, at) == 0 && std::memcmp(now.data(), bytes, length) == 0;
        at += length;
      });
  return read && same ? JournalState::Untouched : JournalState::Stale;
}

// Reads the header of a journal of this format or of the one-region format; false when it
// has neither or is shorter than its header.
bool ReadHeader(FoundJournal& found, const char* magic, uint64_t journalSize) {
  const int fd = found.fd.Get();
  Header& header = found.header;
  if (std::memcmp(magic, kMagic, sizeof kMagic) == 0) {
    if (journalSize < sizeof header || ReadAll(fd, reinterpret_cast<uint8_t*>(&header), sizeof header, 0) != 0)
      return false;
    found.headerSize = sizeof header;
    found.headerBytes = HeaderBytes(header);
    return true;
  }
  OneRegionHeader one{};
  if (std::memcmp(magic, kOneRegionMagic, sizeof kOneRegionMagic) != 0 || journalSize < sizeof one ||
      ReadAll(fd, reinterpret_cast<uint8_t*>(&one), sizeof one, 0) != 0)
    return false;
  std::memcpy(header.magic, one.magic, sizeof header.magic);
  header.device = one.device;
  header.inode = one.inode;
  header.oldSize = one.oldSize;
  header.newSize = one.newSize;
  header.regionCount = 1;
  header.regions[0] = one.region;
  std::memcpy(header.digest, one.digest, sizeof header.digest);
  found.headerSize = sizeof one;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&one);
  found.headerBytes.assign(bytes, bytes + offsetof(OneRegionHeader, digest));
  return true;
}

// Examines the journal at `path` for the file open in `fd`.
FoundJournal ExamineAt(const std::string& path, int fd) {
  FoundJournal found;
  found.path = path;
  found.fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  // The usual case, no journal, needs nothing of the file.
  if (found.fd.Get() < 0 && errno == ENOENT) return found;
  const int openError = errno;
  struct stat journal, file;
  if (fstat(fd, &file) != 0) return found;
  if (found.fd.Get() < 0) {
    // A journal of a trusted user that this process may not read hides the file's state.
    if (openError != ELOOP && lstat(path.c_str(), &journal) == 0 && S_ISREG(journal.st_mode) && Trusted(journal, file))
      found.state = JournalState::Unreadable;
    return found;
  }
  if (fstat(found.fd.Get(), &journal) != 0) return found;
  // The owner, the kind and the size are looked at before a byte is read.
  if (!S_ISREG(journal.st_mode) || !Trusted(journal, file)) return found;
  const auto journalSize = static_cast<uint64_t>(journal.st_size);
  const auto fileSize = static_cast<uint64_t>(file.st_size);
  if (journalSize >
      sizeof(Header) + fileSize + (fileSize / kBlock + 2 * kMostRegions) * kBlockDigestSize + kLargestShortening) {
    found.state = JournalState::Stale;
    return found;
  }
  char magic[sizeof kMagic] = {};
  if (journalSize < sizeof magic || ReadAll(found.fd.Get(), reinterpret_cast<uint8_t*>(magic), sizeof magic, 0) != 0) {
    found.state = JournalState::Unfinished;
    return found;
  }
  if (std::memcmp(magic, kFirstMagic, sizeof magic) == 0) {
    found.state = ExamineFirstFormat(found, fd, journal, file);
    return found;
  }
  if (!ReadHeader(found, magic, journalSize)) {
    found.state = JournalState::Unfinished;
    return found;
  }
  const Header& header = found.header;
  if (header.device != static_cast<uint64_t>(file.st_dev) || header.inode != static_cast<uint64_t>(file.st_ino))
    return found;  // another file's, which its own names find
  bool sane = header.regionCount >= 1 && header.regionCount <= kMostRegions;
  uint64_t digestsSize = 0, savedSize = 0, previousEnd = 0;
  for (uint64_t r = 0; sane && r < header.regionCount; ++r) {
    const Region& region = header.regions[r];
    sane = region.offset >= previousEnd && region.offset <= header.oldSize &&
           region.savedLength <= header.oldSize - region.offset && region.offset <= header.newSize &&
           region.newLength <= header.newSize - region.offset && region.newLength <= journalSize * kBlock;
    if (!sane) break;
    previousEnd = region.offset + std::max(region.savedLength, region.newLength);
    digestsSize += BlockCount(region.offset, region.newLength) * kBlockDigestSize;
    savedSize += region.savedLength;
  }
  if (!sane || journalSize != found.headerSize + digestsSize + savedSize) {
    found.state = JournalState::Unfinished;
    return found;
  }
  found.digests.resize(static_cast<size_t>(digestsSize));
  if (ReadAll(found.fd.Get(), found.digests.data(), found.digests.size(), found.headerSize) != 0 ||
      !DigestHolds(found)) {
    found.state = JournalState::Unfinished;
    return found;
  }
  found.state = StateOfFile(found, fd, fileSize);
  return found;
}

// The journal of the file: the one its marker names, else the one beside the name used.
FoundJournal FindJournal(const std::string& target, int fd) {
  const std::string beside = AbsoluteJournalPath(target);
  std::optional<std::string> marked = MarkedJournal(fd);
  if (marked && *marked != beside) {
    FoundJournal found = ExamineAt(*marked, fd);
    found.marked = true;
    if (found.state != JournalState::None) return found;
  }
  FoundJournal found = ExamineAt(beside, fd);
  found.marked = marked.has_value();
  return found;
}

// Puts the saved bytes back and the old length, and flushes the file.
int Restore(int fd, const FoundJournal& found) {
  const Header& header = found.header;
  for (uint64_t r = 0; r < header.regionCount; ++r) {
    const Region& region = header.regions[r];
    int error = 0;
    uint64_t at = region.offset;
    if (!ForEachChunk(found.fd.Get(), found.SavedStart(r), region.savedLength,
                      [&](const uint8_t* bytes, size_t length) {
                        if (error == 0) error = WriteAll(fd, bytes, length, at);
                        at += length;
                      }))
      return EIO;
    if (error != 0) return error;
  }
  if (ftruncate(fd, static_cast<off_t>(header.oldSize)) != 0) return errno;
  return FlushFileData(fd);
}

// Acts on the journal found for the file, open for writing and exclusively locked.
int Settle(FoundJournal& found, int fd) {
  switch (found.state) {
    case JournalState::None: break;
    case JournalState::Interrupted:
      if (int error = Restore(fd, found)) return error;
      [[fallthrough]];
    case JournalState::Unfinished:
    case JournalState::Untouched:
      if (int error = RemoveJournal(found.path)) return error;
      break;
    case JournalState::Unreadable: return EACCES;
    case JournalState::Stale:
      // One left in place could match the file again after a later write (the same edit
      // made once more) and undo it: a writer that cannot move it does not write.
      if (int error = SetAside(found.path)) return error;
      break;
  }
  RemoveMarker(fd);
  return 0;
}

// Creates the journal file: beside the file, or, when that name is taken (by a journal set
// aside in vain, or a neighbour's file), under a name of its own that the marker gives.
UniqueFd CreateJournal(const std::string& beside, std::string& path) {
  path = beside;
  UniqueFd journal(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (journal.Get() >= 0 || errno != EEXIST) return journal;
  path = beside + "-XXXXXX";
  return UniqueFd(mkostemp(path.data(), O_CLOEXEC));
}

// Writes the header, the block digests and the old bytes (made durable by the caller).
int FillJournal(int journal, int fd, Header& header, const std::vector<uint8_t>& digests) {
  sha256_ctx context = JournalDigestStart(HeaderBytes(header), digests);
  if (int error = WriteAll(journal, digests.data(), digests.size(), sizeof header)) return error;
  uint64_t at = sizeof header + digests.size();
  for (uint64_t r = 0; r < header.regionCount; ++r) {
    int error = 0;
    if (!ForEachChunk(fd, header.regions[r].offset, header.regions[r].savedLength,
                      [&](const uint8_t* bytes, size_t length) {
                        sha256_update(&context, length, bytes);
                        if (error == 0) error = WriteAll(journal, bytes, length, at);
                        at += length;
                      }))
      return EIO;
    if (error != 0) return error;
  }
  sha256_digest(&context, sizeof header.digest, header.digest);
  // The header last: a journal cut short by a kill or a power loss fails its digest.
  return WriteAll(journal, reinterpret_cast<const uint8_t*>(&header), sizeof header, 0);
}

// The journal belongs to the file's owner and can be read by whoever may read the file, so
// that they can tell that an unchanged file needs nothing rolled back.
// (An access control list goes along, as the new file of a growing save takes it over.)
void ShareLikeTheFile(int journal, int fd, const struct stat& file) {
  if (fchown(journal, file.st_uid, file.st_gid) != 0) fchown(journal, static_cast<uid_t>(-1), file.st_gid);
  fchmod(journal, (file.st_mode & 0444) | 0600);
  CopyExtendedAttributes(fd, journal);
}

// The regions of a write, in the order they lie in the file.
std::vector<WrittenRegion> RegionsOf(const JournaledWrite& write) {
  std::vector<WrittenRegion> regions{{write.offset, write.bytes, write.length}};
  if (write.second) regions.push_back(*write.second);
  return regions;
}

// One write in place on its way through its journal.
struct WriteUnderWay {
  const JournaledWrite* write;
  FoundJournal journal;   // path, descriptor, header and block digests
  struct stat marked {};  // the file once it named its journal
  int error = 0;
  bool written = false;  // the new bytes went into the file
};

// Writes the journal of `w` and marks the file with it; nothing is flushed yet.
int BeginJournal(WriteUnderWay& w) {
  const JournaledWrite& write = *w.write;
  struct stat info;
  if (fstat(write.fd, &info) != 0) return errno;
  Header& header = w.journal.header;
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.device = info.st_dev;
  header.inode = info.st_ino;
  header.oldSize = write.oldSize;
  header.newSize = write.newSize;
  const std::vector<WrittenRegion> regions = RegionsOf(write);
  header.regionCount = regions.size();
  uint64_t previousEnd = 0;
  for (size_t r = 0; r < regions.size(); ++r) {
    const WrittenRegion& region = regions[r];
    // The bytes the write changes: each region, and with a new length everything after the last.
    const bool last = r + 1 == regions.size();
    const uint64_t savedEnd = last && write.newSize != write.oldSize ? write.oldSize : region.offset + region.length;
    if (region.offset < previousEnd || region.offset > write.oldSize || savedEnd > write.oldSize ||
        region.offset + region.length > write.newSize || (!last && savedEnd > regions[r + 1].offset))
      return EINVAL;
    header.regions[r] = {region.offset, savedEnd - region.offset, region.length};
    previousEnd = std::max<uint64_t>(savedEnd, region.offset + region.length);
    const std::vector<uint8_t> digests = BlockDigests(region.offset, region.bytes, region.length);
    w.journal.digests.insert(w.journal.digests.end(), digests.begin(), digests.end());
  }

  std::string path;
  w.journal.fd = CreateJournal(AbsoluteJournalPath(write.target), path);
  if (w.journal.fd.Get() < 0) return errno;
  w.journal.path = path;
  ShareLikeTheFile(w.journal.fd.Get(), write.fd, info);
  // The file names its journal before a byte of it changes, for its other names.
  if (fsetxattr(write.fd, kMarker, w.journal.path.data(), w.journal.path.size(), 0) != 0) {
    const int error = errno;
    unlink(w.journal.path.c_str());
    w.journal.path.clear();
    return error == ENOTSUP || error == EPERM ? kJournalNotFindable : error;
  }
  if (fstat(write.fd, &w.marked) != 0) return errno;
  return FillJournal(w.journal.fd.Get(), write.fd, header, w.journal.digests);
}

// The last check, at the last moment, and the write itself (not flushed yet).
int CheckAndWrite(WriteUnderWay& w) {
  const JournaledWrite& write = *w.write;
  // Nothing may have changed the file since it named its journal (every write moves the
  // change time), and it still holds what was read.
  if (write.stillAsRead && !write.stillAsRead()) return kChangedBeforeWrite;
  struct stat now;
  if (fstat(write.fd, &now) != 0) return errno;
  if (now.st_size != w.marked.st_size || now.st_ctim.tv_sec != w.marked.st_ctim.tv_sec ||
      now.st_ctim.tv_nsec != w.marked.st_ctim.tv_nsec)
    return kChangedBeforeWrite;
  w.written = true;
  for (const WrittenRegion& region : RegionsOf(write))
    if (int error = WriteAll(write.fd, region.bytes, region.length, region.offset)) return error;
  if (write.newSize < write.oldSize && ftruncate(write.fd, static_cast<off_t>(write.newSize)) != 0) return errno;
  return 0;
}

// Takes back a write that failed before its new bytes were durable: the journal goes when
// the file never changed, or once the old bytes are back; if putting them back fails, the
// journal stays and the next reader undoes it.
void Abandon(WriteUnderWay& w, int error) {
  w.error = error;
  if (w.journal.path.empty()) return;
  if (w.written) {
    if (Restore(w.write->fd, w.journal) == 0 && RemoveJournal(w.journal.path) == 0) RemoveMarker(w.write->fd);
    return;
  }
  unlink(w.journal.path.c_str());
  RemoveMarker(w.write->fd);
}

// The flushes of a lone write: its journal with its folder and the file's marker, then the
// file's new bytes, then the folder without the journal.
struct EachFileFlushed {
  int Journals(std::vector<WriteUnderWay>& writes) const {
    for (WriteUnderWay& w : writes) {
      if (w.error != 0) continue;
      if (int error = FlushFile(w.journal.fd.Get())) {
        Abandon(w, error);
        continue;
      }
      SyncDirectory(SplitPath(w.journal.path).directory);
      // The marker is durable with the file's metadata.
      if (int error = FlushFile(w.write->fd)) Abandon(w, error);
    }
    return 0;
  }
  int Writes(std::vector<WriteUnderWay>& writes) const {
    for (WriteUnderWay& w : writes)
      if (w.error == 0)
        if (int error = FlushFileData(w.write->fd)) Abandon(w, error);
    return 0;
  }
  void Removals(std::vector<WriteUnderWay>& writes) const {
    for (WriteUnderWay& w : writes)
      if (w.error == 0) SyncDirectory(SplitPath(w.journal.path).directory);
  }
};

// The flushes of a group: each one flushes every file system the group's files and journals
// are on once (syncfs), whatever the number of files.
struct FileSystemsFlushed {
  static int Flush(const std::vector<WriteUnderWay>& writes) {
    std::vector<int> fds;
    for (const WriteUnderWay& w : writes)
      if (w.error == 0) fds.insert(fds.end(), {w.write->fd, w.journal.fd.Get()});
    return FlushFileSystemsOf(fds);
  }
  int Journals(std::vector<WriteUnderWay>& writes) const { return Flush(writes); }
  int Writes(std::vector<WriteUnderWay>& writes) const { return Flush(writes); }
  void Removals(std::vector<WriteUnderWay>& writes) const { Flush(writes); }
};

// Every write's journal, the journals flushed, every write, the writes flushed, every
// journal removed, the removals flushed: each write's result (0 or why it failed) is known
// only once all of it is durable.
template <class Flushes>
std::vector<int> RunJournaledWrites(const std::vector<JournaledWrite>& writes, const Flushes& flushes) {
  std::vector<WriteUnderWay> underWay(writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    underWay[i].write = &writes[i];
    if (int error = BeginJournal(underWay[i])) Abandon(underWay[i], error);
  }
  const auto everyOneFailing = [&](int error) {
    for (WriteUnderWay& w : underWay)
      if (w.error == 0) Abandon(w, error);
  };
  if (int error = flushes.Journals(underWay)) everyOneFailing(error);
  for (WriteUnderWay& w : underWay)
    if (w.error == 0)
      if (int error = CheckAndWrite(w)) Abandon(w, error);
  if (int error = flushes.Writes(underWay)) everyOneFailing(error);
  // The marker goes with its journal, in the flush that makes the removal durable: a
  // journal left by a crash before that flush is still found beside the file's name, and
  // the write it belongs to was not yet answered.
  for (WriteUnderWay& w : underWay) {
    if (w.error == 0 && unlink(w.journal.path.c_str()) != 0 && errno != ENOENT) w.error = errno;
    if (w.error == 0) RemoveMarker(w.write->fd);
  }
  flushes.Removals(underWay);
  std::vector<int> results;
  for (WriteUnderWay& w : underWay) results.push_back(w.error);
  return results;
}
}  // namespace

std::string JournalPath(const std::string& target) {
  DirectoryEntry entry = SplitPath(target);
  std::string name = entry.name;
  if (name.size() > kLongestNameKept) {
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "-%08lx",
                  static_cast<unsigned long>(crc32_z(0, reinterpret_cast<const Bytef*>(name.data()), name.size())));
    name = name.substr(0, kLongestNameKept) + checksum;
  }
  return entry.directory + "/." + name + kSuffix;
}

JournalState ExamineJournal(const std::string& target, int fd) { return FindJournal(target, fd).state; }

int WriteJournaled(const std::string& target, int fd, uint64_t oldSize, uint64_t offset, const uint8_t* bytes,
                   size_t length, uint64_t newSize, const LastCheck& stillAsRead) {
  std::vector<JournaledWrite> one{{target, fd, oldSize, offset, bytes, length, newSize, stillAsRead}};
  return RunJournaledWrites(one, EachFileFlushed{}).front();
}

std::vector<int> WriteJournaledTogether(const std::vector<JournaledWrite>& writes) {
  // A file system's flush also flushes what others left dirty there: one file is cheaper
  // flushed on its own.
  if (writes.size() == 1) return RunJournaledWrites(writes, EachFileFlushed{});
  return RunJournaledWrites(writes, FileSystemsFlushed{});
}

int RollBackInterruptedWrite(const std::string& target, int fd) {
  // A file can have a journal beside the name used and another one its marker names.
  for (int round = 0; round < 3; ++round) {
    FoundJournal found = FindJournal(target, fd);
    if (found.state == JournalState::None) {
      if (found.marked) RemoveMarker(fd);
      return 0;
    }
    if (int error = Settle(found, fd)) return error;
  }
  return 0;
}

bool JournalMayExist(const std::string& target, int fd) {
  if (fgetxattr(fd, kMarker, nullptr, 0) >= 0 || (errno != ENODATA && errno != ENOTSUP)) return true;
  struct stat journal;
  return lstat(JournalPath(target).c_str(), &journal) == 0 || errno != ENOENT;
}

bool NothingToRollBack(const std::string& target, int fd) {
  const JournalState state = FindJournal(target, fd).state;
  return state != JournalState::Interrupted && state != JournalState::Unreadable;
}
