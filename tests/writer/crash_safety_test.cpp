// Writes that are killed, raced or checked against what was read: the file is wholly old or
// wholly new as the next reader sees it, no change of another program is overwritten, no
// temporary outlives its process, and the new file keeps the old one's attributes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "support/temp_dir.h"
#include "io/consistent_read.h"
#include "io/temporary_file.h"
#include "io/write_journal.h"
#include "writer/writer_fixtures.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The fingerprint of the file with its first `head` bytes and its last `tail` bytes as tags.
ContentFingerprint FingerprintOfFile(const std::string& path, uint64_t head, uint64_t tail) {
  const int fd = open(path.c_str(), O_RDONLY);
  struct stat info;
  fstat(fd, &info);
  const auto size = static_cast<uint64_t>(info.st_size);
  std::optional<ContentFingerprint> fingerprint = FingerprintOf(fd, size, head, size - tail);
  close(fd);
  return fingerprint.value();
}

// Runs `write` in a child process and kills it once `moment` is true (or it ends by
// itself); answers whether it was killed before it finished.
template <class Write, class Moment>
bool KilledWhile(const Write& write, const Moment& moment) {
  const pid_t child = fork();
  if (child == 0) _exit(write() ? 0 : 1);
  int status = 0;
  for (int i = 0; i < 200000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    if (moment()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return WIFSIGNALED(status);
    }
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  return false;
}

uint64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

constexpr size_t kBigRegion = 2 * 1024 * 1024;
// A journal of a write of the big region: its header, a digest of each 4 KiB block of the new
// bytes and the old bytes.
constexpr uint64_t kJournalOfBigRegion = 96 + kBigRegion / 4096 * 16 + kBigRegion;

TEST(CrashSafety, AWriteInPlaceKilledWhileItsJournalExistsIsRolledBackByTheNextReader) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kBigRegion + 4096, 1);
  const Bytes fresh = Pattern(kBigRegion, 2);
  int rolledBack = 0;
  // The journal exists from before the first byte of the file changes until after the last.
  for (int trial = 0; trial < 6; ++trial) {
    WriteBytes(path, old);
    const FileIdentity identity = *IdentifyFile(path);
    const std::string journal = JournalPath(path);
    const uint64_t journalComplete = kJournalOfBigRegion;
    const bool duringJournal = trial % 2 == 0;
    const bool killed = KilledWhile(
        [&] {
          return ReplaceRegion(path, identity, 0, kBigRegion, fresh.data(), fresh.size(), WriteMode::AllowInPlace)
              .Succeeded();
        },
        [&] { return duringJournal ? Exists(journal) : SizeOf(journal) >= journalComplete; });
    if (!killed) continue;
    // A reader that may not write the file reads it as it is only when it is wholly old.
    {
      const int fd = open(path.c_str(), O_RDONLY);
      const bool asItIs = NothingToRollBack(path, fd);
      close(fd);
      if (asItIs) {
        EXPECT_TRUE(SameBytes(ReadBytes(path), old)) << "trial " << trial;
      }
    }
    FileStatus info;
    std::optional<FileHandle> reading = OpenForConsistentRead(path, info);
    ASSERT_TRUE(reading);
    reading.reset();
    EXPECT_FALSE(Exists(journal));
    const Bytes now = ReadBytes(path);
    Bytes written = old;
    std::copy(fresh.begin(), fresh.end(), written.begin());
    EXPECT_TRUE(now == old || now == written) << "a torn file after trial " << trial;
    rolledBack += now == old;
  }
  EXPECT_GT(rolledBack, 0) << "no trial was killed while its journal existed";
}

TEST(CrashSafety, AJournalOfAnotherUserIsNeitherRolledBackNorInTheWay) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the journal another owner needs root";
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const std::string journal = JournalPath(path);
  const Bytes fresh = Pattern(kBigRegion, 14);
  for (int trial = 0; trial < 20; ++trial) {
    WriteBytes(path, Pattern(kBigRegion, 15));
    const FileIdentity identity = *IdentifyFile(path);
    KilledWhile(
        [&] {
          return ReplaceRegion(path, identity, 0, kBigRegion, fresh.data(), fresh.size(), WriteMode::AllowInPlace)
              .Succeeded();
        },
        [&] { return SizeOf(journal) >= kJournalOfBigRegion; });
    if (SizeOf(journal) < kJournalOfBigRegion) continue;
    // Anyone who may make files in the folder could have written it.
    ASSERT_EQ(chown(journal.c_str(), 12345, 12345), 0);
    const Bytes before = ReadBytes(path);
    FileStatus info;
    OpenForConsistentRead(path, info);
    EXPECT_TRUE(SameBytes(ReadBytes(path), before));
    EXPECT_TRUE(Exists(journal));
    const Bytes bytes = Pattern(16, 16);
    EXPECT_TRUE(ReplaceRegion(path, identity, 0, 16, bytes.data(), bytes.size(), WriteMode::AllowInPlace).Succeeded());
    Bytes written = before;
    std::copy(bytes.begin(), bytes.end(), written.begin());
    EXPECT_TRUE(SameBytes(ReadBytes(path), written));
    EXPECT_TRUE(Exists(journal));
    return;
  }
  GTEST_SKIP() << "no save was killed with its journal complete";
}

TEST(CrashSafety, AGrowingWriteKilledAnyTimeLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kBigRegion * 4, 3);
  WriteBytes(path, old);
  const auto entries = Entries(dir.Path());
  const Bytes tag = Pattern(20000, 4);
  for (int trial = 0; trial < 5; ++trial) {
    const FileIdentity identity = *IdentifyFile(path);
    const auto start = std::chrono::steady_clock::now();
    const auto delay = std::chrono::milliseconds(2 + trial * 7);
    KilledWhile(
        [&] {
          return ReplaceRegion(path, identity, 0, 4096, tag.data(), tag.size(), WriteMode::AllowInPlace).Succeeded();
        },
        [&] { return std::chrono::steady_clock::now() - start > delay; });
    Bytes expected(tag);
    expected.insert(expected.end(), old.begin() + 4096, old.end());
    const Bytes now = ReadBytes(path);
    if (now != old) {
      // Finished before the kill: the whole edit, and the next trial starts from it again.
      ASSERT_TRUE(SameBytes(now, expected));
      WriteBytes(path, old);
    }
    // Unnamed until complete: nothing is left beside the file, whenever the kill came, but
    // for a kill in the moment between naming the complete copy and renaming it, whose
    // copy the next write beside it removes.
    for (const std::string& name : Entries(dir.Path())) {
      if (entries.count(name)) continue;
      EXPECT_TRUE(SameBytes(ReadBytes(dir.File(name)), expected)) << "trial " << trial << ": " << name;
      RemoveStaleTemporaries(dir.Path(), "song.mp3");
    }
    EXPECT_EQ(Entries(dir.Path()), entries) << "trial " << trial;
  }
}

TEST(CrashSafety, NamedTemporariesOfEndedProcessesAreRemovedByTheNextWrite) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(10000, 5));
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string stale = dir.File(".song.mp3.quenbrook-" + std::to_string(ended) + "-abcdef");
  const std::string ofLiveProcess = dir.File(".song.mp3.quenbrook-" + std::to_string(getppid()) + "-abcdef");
  const std::string locked = dir.File(".other.mp3.quenbrook-" + std::to_string(ended) + "-ghijkl");
  const std::string notOurs = dir.File(".song.mp3.quenbrook-XYZ");
  for (const std::string& name : {stale, ofLiveProcess, locked, notOurs}) WriteBytes(name, {1, 2, 3});
  // A temporary still locked belongs to a process elsewhere (another machine on a network
  // file system), whatever its process ID says here.
  const int lock = open(locked.c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  const Bytes tag = Pattern(20000, 6);
  ASSERT_TRUE(
      ReplaceRegion(path, *IdentifyFile(path), 0, 100, tag.data(), tag.size(), WriteMode::AllowInPlace).Succeeded());
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(ofLiveProcess));
  EXPECT_TRUE(Exists(locked));
  EXPECT_TRUE(Exists(notOurs));
  close(lock);
}

// What another program does to the file between the caller's read and its write.
enum class Meddling { None, HeadChanged, TailChanged, Appended, AudioChanged };
struct LostUpdateCase {
  const char* name;
  Meddling meddling;
  Edit edit;
  WriteStatus expected;
};
void PrintTo(const LostUpdateCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kFileSize = 200 * 1024;
constexpr uint64_t kHead = 4096;
constexpr uint64_t kTail = 128;

const LostUpdateCase kLostUpdates[] = {
    {"UnchangedInPlace", Meddling::None, {Edit::Replace, 0, kHead, kHead}, WriteStatus::Ok},
    {"UnchangedNewFile", Meddling::None, {Edit::Replace, 0, kHead, 2 * kHead}, WriteStatus::Ok},
    {"UnchangedTail", Meddling::None, {Edit::Tail, 0, kTail, kTail}, WriteStatus::Ok},
    {"AudioChangedIsNoTagChange", Meddling::AudioChanged, {Edit::Replace, 0, kHead, kHead}, WriteStatus::Ok},
    {"HeadChangedInPlace", Meddling::HeadChanged, {Edit::Replace, 0, kHead, kHead}, WriteStatus::TagsChanged},
    {"HeadChangedNewFile", Meddling::HeadChanged, {Edit::Replace, 0, kHead, 2 * kHead}, WriteStatus::TagsChanged},
    {"HeadChangedRemove", Meddling::HeadChanged, {Edit::Remove, 0, kHead, 0}, WriteStatus::TagsChanged},
    {"TailChangedInPlace", Meddling::TailChanged, {Edit::Replace, 0, kHead, kHead}, WriteStatus::TagsChanged},
    {"TailChangedTail", Meddling::TailChanged, {Edit::Tail, 0, kTail, kTail}, WriteStatus::TagsChanged},
    {"AppendedTail", Meddling::Appended, {Edit::Tail, 0, kTail, kTail}, WriteStatus::TagsChanged},
    {"AppendedNewFile", Meddling::Appended, {Edit::Replace, 0, kHead, 2 * kHead}, WriteStatus::TagsChanged},
};

class LostUpdates : public testing::TestWithParam<LostUpdateCase> {};

TEST_P(LostUpdates, AWriteGoesAheadOnlyOnTheTagsItsCallerRead) {
  const LostUpdateCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(kFileSize, 8));
  const FileIdentity identity = *IdentifyFile(path);
  const ExpectedFile expected(identity, FingerprintOfFile(path, kHead, kTail));

  // Changed in place, as another program's in-place save does.
  const int fd = open(path.c_str(), O_RDWR);
  const uint8_t changed = 0xEE;
  switch (c.meddling) {
    case Meddling::None: break;
    case Meddling::HeadChanged: pwrite(fd, &changed, 1, 100); break;
    case Meddling::TailChanged: pwrite(fd, &changed, 1, kFileSize - 10); break;
    case Meddling::Appended: pwrite(fd, &changed, 1, kFileSize); break;
    case Meddling::AudioChanged: pwrite(fd, &changed, 1, kFileSize / 2); break;
  }
  close(fd);
  const Bytes before = ReadBytes(path);

  const Bytes bytes = c.edit.NewBytes();
  uint64_t readBack = 0;
  const WrittenFileReader reader = [&readBack](const OpenedFile& written) { readBack = written.Status().value().size; };
  WriteResult result;
  switch (c.edit.kind) {
    case Edit::Replace:
      result =
          ReplaceRegion(path, expected, c.edit.start, c.edit.length, bytes.data(), bytes.size(), c.edit.mode, reader);
      break;
    case Edit::Remove: result = RemoveRegion(path, expected, c.edit.start, c.edit.length, reader); break;
    case Edit::Tail:
      result = WriteTail(path, expected, before.size() - c.edit.length, bytes.data(), bytes.size(), reader);
      break;
  }
  EXPECT_EQ(result.status, c.expected);
  if (c.expected == WriteStatus::Ok) {
    EXPECT_TRUE(SameBytes(ReadBytes(path), c.edit.AppliedTo(before)));
    EXPECT_EQ(readBack, c.edit.AppliedTo(before).size()) << "the written file is read back";
  } else {
    EXPECT_TRUE(SameBytes(ReadBytes(path), before));
    EXPECT_EQ(readBack, 0u);
  }
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"song.mp3"});
}

INSTANTIATE_TEST_SUITE_P(AllMeddlings, LostUpdates, testing::ValuesIn(kLostUpdates),
                         [](const testing::TestParamInfo<LostUpdateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CrashSafety, AWriterWaitsAMomentForAnotherHoldersLock) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(kFileSize, 9));
  const int lock = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  std::thread release([lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(lock);
  });
  const Bytes bytes = Pattern(kHead, 10);
  const WriteResult result =
      ReplaceRegion(path, *IdentifyFile(path), 0, kHead, bytes.data(), bytes.size(), WriteMode::AllowInPlace);
  release.join();
  EXPECT_EQ(result.status, WriteStatus::Ok);
}

TEST(CrashSafety, AReaderWaitsForAnotherProgramsLockThenReadsUnlessASaveIsUnderWay) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(kFileSize, 13));
  const int lock = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  FileStatus info;
  EXPECT_TRUE(OpenForConsistentRead(path, info));
  // A journal beside a locked file: a save of the server is writing it.
  WriteBytes(JournalPath(path), {1});
  EXPECT_FALSE(OpenForConsistentRead(path, info));
  close(lock);
  // Unlocked, the same journal is one a killed save left: not a complete one, so the file
  // was never written and the journal is only removed.
  const Bytes before = ReadBytes(path);
  EXPECT_TRUE(OpenForConsistentRead(path, info));
  EXPECT_FALSE(Exists(JournalPath(path)));
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(CrashSafety, TheNewFileKeepsExtendedAttributesAndTheAccessControlList) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(kFileSize, 11));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string comment = "kept";
  if (setxattr(path.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  // An access list granting user 4242 read access: the user, named user, group, mask and
  // other entries of the kernel's version-2 format.
  const uint32_t acl[] = {2,           0x00060001u, 0xffffffffu, 0x00040002u, 4242,       0x00040004u,
                          0xffffffffu, 0x00040010u, 0xffffffffu, 0x00000020u, 0xffffffffu};
  const bool withAcl = setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  struct stat before;
  stat(path.c_str(), &before);

  const Bytes bytes = Pattern(2 * kHead, 12);
  ASSERT_TRUE(ReplaceRegion(path, *IdentifyFile(path), 0, kHead, bytes.data(), bytes.size(), WriteMode::AllowInPlace)
                  .Succeeded());
  struct stat after;
  stat(path.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  char value[64] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.comment", value, sizeof value), static_cast<ssize_t>(comment.size()));
  EXPECT_EQ(std::string(value), comment);
  if (withAcl) {
    uint32_t copied[16] = {};
    ASSERT_EQ(getxattr(path.c_str(), "system.posix_acl_access", copied, sizeof copied),
              static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(copied, acl, sizeof acl), 0);
  }
}

TEST(CrashSafety, FilesWhoseReadsFailOrWhoseSizeIsWrongAreNotReadAsEmpty) {
  for (const char* path : {"/proc/self/mem", "/proc/self/status"}) {
    FileStatus info;
    EXPECT_FALSE(OpenForConsistentRead(path, info)) << path;
  }
}

}  // namespace
