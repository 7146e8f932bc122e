#include "io/write_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/unique_fd.h"
#include "io/directory_entry.h"
#include "io/positional_io.h"

namespace {
constexpr char kMagic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '1'};
constexpr char kSuffix[] = ".quenbrook-journal";
// Longer names are cut and told apart by a checksum of the whole name (NAME_MAX is 255).
constexpr size_t kLongestNameKept = 200;

// What the journal records, in the byte order of the machine that wrote it (a journal is
// only ever read back on the machine whose write it undoes).
struct Header {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  uint64_t oldSize;  // the file's length before the write
  uint64_t offset;   // where the saved bytes go back
  uint64_t length;   // how many follow the header
  uint32_t checksum; // CRC-32 of the header up to here and of the saved bytes
  uint32_t unused;
};

uint32_t ChecksumOf(const Header& header, const uint8_t* bytes, size_t length) {
  uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(&header), offsetof(Header, checksum));
  return static_cast<uint32_t>(crc32_z(crc, bytes, length));
}

// Puts the saved bytes back and the old length, and flushes the file.
int Restore(int fd, const Header& header, const uint8_t* bytes) {
  if (int error = WriteAll(fd, bytes, static_cast<size_t>(header.length), header.offset)) return error;
  if (ftruncate(fd, static_cast<off_t>(header.oldSize)) != 0) return errno;
  if (fdatasync(fd) != 0) return errno;
  return 0;
}

// Removes the journal durably: a journal that came back after a power loss would roll back
// a later write.
int RemoveJournal(const std::string& target) {
  if (unlink(JournalPath(target).c_str()) != 0 && errno != ENOENT) return errno;
  SyncDirectory(SplitPath(target).directory);
  return 0;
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

bool JournalExists(const std::string& target) {
  struct stat info;
  return lstat(JournalPath(target).c_str(), &info) == 0;
}

int WriteJournaled(const std::string& target, int fd, uint64_t oldSize, uint64_t offset, const uint8_t* bytes,
                   size_t length, uint64_t newSize) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  // The bytes the write changes: its region, and with a new length everything after it.
  const uint64_t savedEnd = newSize == oldSize ? offset + length : oldSize;
  if (offset > oldSize || savedEnd > oldSize) return EINVAL;
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.device = info.st_dev;
  header.inode = info.st_ino;
  header.oldSize = oldSize;
  header.offset = offset;
  header.length = savedEnd - offset;
  std::vector<uint8_t> saved(static_cast<size_t>(header.length));
  if (int error = ReadAll(fd, saved.data(), saved.size(), offset)) return error;
  header.checksum = ChecksumOf(header, saved.data(), saved.size());

  const std::string journalPath = JournalPath(target);
  {
    UniqueFd journal(open(journalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (journal.Get() < 0) return errno;
    int error = WriteAll(journal.Get(), reinterpret_cast<const uint8_t*>(&header), sizeof header, 0);
    if (error == 0) error = WriteAll(journal.Get(), saved.data(), saved.size(), sizeof header);
    if (error == 0 && fsync(journal.Get()) != 0) error = errno;
    if (error != 0) {
      unlink(journalPath.c_str());
      return error;
    }
  }
  SyncDirectory(SplitPath(target).directory);

  int error = WriteAll(fd, bytes, length, offset);
  if (error == 0 && newSize < oldSize && ftruncate(fd, static_cast<off_t>(newSize)) != 0) error = errno;
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (error != 0) {
    // Undone at once; if that fails too, the journal stays and the next reader undoes it.
    if (Restore(fd, header, saved.data()) == 0) RemoveJournal(target);
    return error;
  }
  return RemoveJournal(target);
}

namespace {
// What a journal found beside a file says about it.
struct FoundJournal {
  int error = 0;         // the journal could not be examined
  bool present = false;  // there is one
  // It records a write of this file: complete, checked, of this device and inode.
  bool ofThisFile = false;
  // Made by this user, the file's owner or the superuser: anyone else who can make files in
  // the folder could otherwise have the next reader write bytes of theirs into the file.
  bool trusted = false;
  Header header{};
  std::vector<uint8_t> saved;
};

FoundJournal FindJournal(const std::string& target, int fd) {
  FoundJournal found;
  UniqueFd journal(open(JournalPath(target).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (journal.Get() < 0) {
    if (errno != ENOENT) found.error = errno;
    return found;
  }
  found.present = true;
  struct stat journalInfo, fileInfo;
  if (fstat(journal.Get(), &journalInfo) != 0 || fstat(fd, &fileInfo) != 0) {
    found.error = errno;
    return found;
  }
  if (!S_ISREG(journalInfo.st_mode)) {
    found.error = EINVAL;
    return found;
  }
  Header& header = found.header;
  const auto journalSize = static_cast<uint64_t>(journalInfo.st_size);
  bool complete = journalSize >= sizeof header &&
                  ReadAll(journal.Get(), reinterpret_cast<uint8_t*>(&header), sizeof header, 0) == 0 &&
                  std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.length == journalSize - sizeof header;
  if (complete) {
    found.saved.resize(static_cast<size_t>(header.length));
    complete = ReadAll(journal.Get(), found.saved.data(), found.saved.size(), sizeof header) == 0 &&
               header.checksum == ChecksumOf(header, found.saved.data(), found.saved.size());
  }
  found.ofThisFile = complete && header.device == static_cast<uint64_t>(fileInfo.st_dev) &&
                     header.inode == static_cast<uint64_t>(fileInfo.st_ino);
  found.trusted = journalInfo.st_uid == geteuid() || journalInfo.st_uid == fileInfo.st_uid || journalInfo.st_uid == 0;
  return found;
}
}  // namespace

int RollBackInterruptedWrite(const std::string& target, int fd) {
  FoundJournal found = FindJournal(target, fd);
  if (found.error != 0) return found.error;
  if (!found.present) return 0;
  if (!found.trusted) return EPERM;
  if (found.ofThisFile)
    if (int error = Restore(fd, found.header, found.saved.data())) return error;
  return RemoveJournal(target);
}

bool NothingToRollBack(const std::string& target, int fd) {
  FoundJournal found = FindJournal(target, fd);
  if (found.error != 0) return false;
  if (!found.ofThisFile) return true;
  struct stat info;
  if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != found.header.oldSize) return false;
  std::vector<uint8_t> now(found.saved.size());
  return ReadAll(fd, now.data(), now.size(), found.header.offset) == 0 && now == found.saved;
}
