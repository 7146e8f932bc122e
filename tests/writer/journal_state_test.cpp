// A journal is rolled back only over what its own interrupted write left: whatever else
// happened to the file since (another program's edit, a copy over it, a second name), and
// whatever a neighbour put in its place, no byte is written that no one asked for, and a
// reader that may not roll a journal back never reads a half-written file as whole.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

#include "io/consistent_read.h"
#include "io/file_writer.h"
#include "io/temporary_file.h"
#include "io/write_journal.h"
#include "support/killed_save.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

constexpr size_t kFileSize = 64 * 1024;
constexpr size_t kRegion = 20000;  // the tag a save rewrites in place, over five blocks
constexpr uint64_t kRegionStart = 0;
// A kill or a power loss leaves whole pages written: the first two of the region's five.
constexpr size_t kPartly = 2 * 4096;

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The names in `directory` that hold a journal set aside.
int SetAsideCount(const std::string& directory) {
  int count = 0;
  for (const std::string& name : Entries(directory)) count += name.find(".set-aside-") != std::string::npos;
  return count;
}

// Runs `work` in a child process and answers its exit status (or -1 when it was killed).
int InChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KilledSave(const std::string& path, uint64_t offset, const Bytes& fresh, size_t written,
                std::optional<uint64_t> newSize = std::nullopt) {
  ASSERT_TRUE(KillSaveInPlace(path, offset, fresh, written, newSize));
}

bool ReadsConsistently(const std::string& path, ReadRefusal* refusal = nullptr) {
  FileStatus info;
  return OpenForConsistentRead(path, info, refusal).has_value();
}

Bytes Applied(Bytes file, uint64_t offset, const Bytes& fresh, size_t count) {
  std::copy(fresh.begin(), fresh.begin() + static_cast<long>(count), file.begin() + static_cast<long>(offset));
  return file;
}

// What happens to the file after a killed save, before the next reader of the server.
struct Aftermath {
  const char* name;
  size_t written;  // of the new bytes, before the kill
  // Another program's doing; null for none. Answers the file it leaves.
  Bytes (*meddle)(const std::string& path, const Bytes& now);
  bool rolledBack;  // the next reader puts the old bytes back; otherwise it reads what is there
  // Journals set aside, or -1 when the new file may have an inode of its own (then the
  // journal is another file's, neither applied nor removed).
  int setAside;
};
void PrintTo(const Aftermath& c, std::ostream* os) { *os << c.name; }

// An edit in place of the tag's first bytes, as a tagger that does not lock writes it.
Bytes EditInPlace(const std::string& path, const Bytes& now) {
  Bytes edited = now;
  const Bytes title = Pattern(300, 77);
  std::copy(title.begin(), title.end(), edited.begin() + 10);
  WriteBytes(path, edited);
  return edited;
}
// A save of another program that grew the tag: the file is longer, everything moved.
Bytes GrownTag(const std::string& path, const Bytes& now) {
  Bytes grown = Pattern(5000, 78);
  grown.insert(grown.end(), now.begin(), now.end());
  WriteBytes(path, grown);
  return grown;
}
// `cp other.mp3 song.mp3`: the same inode, other bytes.
Bytes CopiedOver(const std::string& path, const Bytes&) {
  const Bytes other = Pattern(kFileSize / 2, 79);
  WriteBytes(path, other);
  return other;
}
// `rm song.mp3; cp other.mp3 song.mp3`: a new file, whose inode may be the old one's number.
Bytes RemovedAndCopied(const std::string& path, const Bytes&) {
  unlink(path.c_str());
  const Bytes other = Pattern(kFileSize, 80);
  WriteBytes(path, other);
  return other;
}

const Aftermath kAftermaths[] = {
    {"NothingWrittenNothingChanged", 0, nullptr, false, 0},
    {"HalfWrittenNothingChanged", kPartly, nullptr, true, 0},
    {"AllWrittenNothingChanged", kRegion, nullptr, true, 0},
    {"HalfWrittenThenEditedInPlace", kPartly, EditInPlace, false, 1},
    {"NothingWrittenThenEditedInPlace", 0, EditInPlace, false, 1},
    {"HalfWrittenThenTheTagGrew", kPartly, GrownTag, false, 1},
    {"HalfWrittenThenCopiedOver", kPartly, CopiedOver, false, 1},
    {"HalfWrittenThenRemovedAndCopied", kPartly, RemovedAndCopied, false, -1},
};

class KilledSaves : public testing::TestWithParam<Aftermath> {};

TEST_P(KilledSaves, TheNextReaderRollsBackOnlyAFileTheKilledSaveLeft) {
  const Aftermath& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 1);
  const Bytes fresh = Pattern(kRegion, 2);
  WriteBytes(path, old);
  KilledSave(path, kRegionStart, fresh, c.written);
  Bytes now = Applied(old, kRegionStart, fresh, c.written);
  if (c.meddle) now = c.meddle(path, now);

  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), c.rolledBack ? old : now));
  // A journal the file's state refutes is kept for the user, never applied.
  if (c.setAside >= 0) {
    EXPECT_FALSE(Exists(JournalPath(path)));
    EXPECT_EQ(SetAsideCount(dir.Path()), c.setAside);
  }
  // And a save then goes ahead on the file as it is.
  const Bytes bytes = Pattern(100, 3);
  ASSERT_TRUE(ReplaceRegion(path, *IdentifyFile(path), 0, 100, bytes.data(), bytes.size(), WriteMode::AllowInPlace)
                  .Succeeded());
  EXPECT_TRUE(SameBytes(ReadBytes(path), Applied(c.rolledBack ? old : now, 0, bytes, 100)));
}

INSTANTIATE_TEST_SUITE_P(Aftermaths, KilledSaves, testing::ValuesIn(kAftermaths),
                         [](const testing::TestParamInfo<Aftermath>& info) { return std::string(info.param.name); });

TEST(JournalState, AKilledSaveIsRolledBackThroughAHardLinkInAnotherFolder) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("b").c_str(), 0755), 0);
  const std::string path = dir.File("a/song.mp3");
  const std::string second = dir.File("b/other name.mp3");
  const Bytes old = Pattern(kFileSize, 4);
  const Bytes fresh = Pattern(kRegion, 5);
  WriteBytes(path, old);
  ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
  KilledSave(path, kRegionStart, fresh, kPartly);

  // Through the second name: the file names its journal.
  ASSERT_TRUE(ReadsConsistently(second));
  EXPECT_TRUE(SameBytes(ReadBytes(second), old));
  EXPECT_FALSE(Exists(JournalPath(path)));
  // A save through the second name, reported done, is never undone through the first.
  const Bytes bytes = Pattern(kRegion, 6);
  ASSERT_TRUE(ReplaceRegion(second, *IdentifyFile(second), kRegionStart, kRegion, bytes.data(), bytes.size(),
                            WriteMode::AllowInPlace)
                  .Succeeded());
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), Applied(old, kRegionStart, bytes, kRegion)));
}

TEST(JournalState, AKilledSaveIsRolledBackAfterARenameAwayAndBack) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
  const std::string path = dir.File("song.mp3");
  const std::string moved = dir.File("elsewhere/moved.mp3");
  const Bytes old = Pattern(kFileSize, 7);
  const Bytes fresh = Pattern(kRegion, 8);
  WriteBytes(path, old);
  KilledSave(path, kRegionStart, fresh, kPartly);
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  // Read under its new name, the half-written file is rolled back, not read torn.
  ASSERT_TRUE(ReadsConsistently(moved));
  EXPECT_TRUE(SameBytes(ReadBytes(moved), old));
  // Saved there, renamed back: the journal beside the old name is gone, nothing undoes it.
  const Bytes bytes = Pattern(kRegion, 9);
  ASSERT_TRUE(ReplaceRegion(moved, *IdentifyFile(moved), kRegionStart, kRegion, bytes.data(), bytes.size(),
                            WriteMode::AllowInPlace)
                  .Succeeded());
  ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), Applied(old, kRegionStart, bytes, kRegion)));
}

TEST(JournalState, AnAppendJournalWithADamagedHeaderIsNeverApplied) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(1024 * 1024, 10);
  const Bytes tail = Pattern(128, 11);
  WriteBytes(path, old);
  // An appended tail saves no old bytes; its journal is still checked whole.
  KilledSave(path, old.size(), tail, 0, old.size() + tail.size());
  const std::string journal = JournalPath(path);
  const int fd = open(journal.c_str(), O_RDWR);
  const uint64_t shorter = 1000;  // the old size, as damage might make it
  ASSERT_EQ(pwrite(fd, &shorter, sizeof shorter, 24), static_cast<ssize_t>(sizeof shorter));
  close(fd);
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
}

TEST(JournalState, AnInterruptedAppendIsCutBackToTheOldLength) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 12);
  Bytes tail = Pattern(128, 13);
  WriteBytes(path, old);
  KilledSave(path, old.size(), tail, tail.size(), old.size() + tail.size());
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
}

// A tail written in place: where it starts, how long the old one was, how long the new one
// is, and how far the write had gone when the power failed.
struct TailCrash {
  const char* name;
  size_t oldTail, newTail;
  bool written, cut;  // the new bytes are in the file; the file was cut to its new length
};
void PrintTo(const TailCrash& c, std::ostream* os) { *os << c.name; }

const TailCrash kTailCrashes[] = {
    {"GrowingNothingWritten", 128, 300, false, false},   {"GrowingWritten", 128, 300, true, false},
    {"ShrinkingNothingWritten", 300, 128, false, false}, {"ShrinkingWrittenNotCut", 300, 128, true, false},
    {"ShrinkingWrittenAndCut", 300, 128, true, true},    {"SameLengthWritten", 200, 200, true, false},
    {"OverABlockBoundary", 6000, 9000, true, false},
};

class TailCrashes : public testing::TestWithParam<TailCrash> {};

TEST_P(TailCrashes, EveryStateAnInterruptedTailCanLeaveIsRolledBack) {
  const TailCrash& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize + 1000, 36);  // the tail starts inside a block
  const Bytes tail = Pattern(c.newTail, 37);
  const uint64_t keep = old.size() - c.oldTail;
  WriteBytes(path, old);
  InChild([&] {
    const int fd = open(path.c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    WriteJournaled(path, fd, old.size(), keep, tail.data(), tail.size(), keep + tail.size(), [&] {
      if (c.written) pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(keep));
      if (c.cut) ftruncate(fd, static_cast<off_t>(keep + tail.size()));
      kill(getpid(), SIGKILL);
      return false;
    });
    return 0;
  });
  ASSERT_TRUE(Exists(JournalPath(path)));
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
  EXPECT_EQ(SetAsideCount(dir.Path()), 0);
}

INSTANTIATE_TEST_SUITE_P(Tails, TailCrashes, testing::ValuesIn(kTailCrashes),
                         [](const testing::TestParamInfo<TailCrash>& info) { return std::string(info.param.name); });

TEST(JournalState, AKilledSaveBesideANeighboursPlantIsStillRolledBack) {
  if (geteuid() != 0) GTEST_SKIP() << "a neighbour's file needs root to give it its owner";
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 38);
  WriteBytes(path, old);
  WriteBytes(JournalPath(path), Pattern(100, 39));
  ASSERT_EQ(chown(JournalPath(path).c_str(), 12345, 12345), 0);
  // The save journals under a name of its own, which the file names.
  KillSaveInPlace(path, kRegionStart, Pattern(kRegion, 40), kPartly);
  ASSERT_FALSE(SameBytes(ReadBytes(path), old)) << "the killed save had begun writing";
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
  const std::set<std::string> expected{"song.mp3", ".song.mp3.quenbrook-journal"};
  EXPECT_EQ(Entries(dir.Path()), expected);
}

TEST(JournalState, AChangeJustBeforeTheFirstWriteIsNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 14);
  WriteBytes(path, old);
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const Bytes fresh = Pattern(kRegion, 15);
  // Another program that does not lock writes the audio while the journal is flushed: the
  // change time moved, so the write does not go ahead even though the tags are as read.
  const uint8_t changed = 0xEE;
  const int answer = WriteJournaled(path, fd, old.size(), 0, fresh.data(), fresh.size(), old.size(), [&] {
    pwrite(fd, &changed, 1, kFileSize - 1);
    return true;
  });
  close(fd);
  EXPECT_EQ(answer, kChangedBeforeWrite);
  Bytes expected = old;
  expected.back() = changed;
  EXPECT_TRUE(SameBytes(ReadBytes(path), expected));
  EXPECT_FALSE(Exists(JournalPath(path)));
}

// A process of another user, for the readers that may not write the file.
constexpr uid_t kNobody = 65534;

int AsNobody(const std::function<bool()>& work) {
  return InChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
    return work() ? 0 : 1;
  });
}

TEST(JournalState, AReaderThatMayNotRollBackReadsOnlyAFileTheSaveNeverTouched) {
  if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 16);
  const Bytes fresh = Pattern(kRegion, 17);
  WriteBytes(path, old);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  KilledSave(path, kRegionStart, fresh, 0);
  // The journal goes with the file: whoever may read the file may read it.
  struct stat journal;
  ASSERT_EQ(stat(JournalPath(path).c_str(), &journal), 0);
  EXPECT_EQ(journal.st_mode & 0777, 0644u);
  EXPECT_EQ(AsNobody([&] { return ReadsConsistently(path); }), 0) << "an untouched file reads";

  ASSERT_TRUE(ReadsConsistently(path));
  KilledSave(path, kRegionStart, fresh, kPartly);
  EXPECT_EQ(AsNobody([&] {
              ReadRefusal refusal = ReadRefusal::None;
              return !ReadsConsistently(path, &refusal) && refusal == ReadRefusal::InterruptedSave;
            }),
            0)
      << "a half-written file is refused, with its reason";
  EXPECT_TRUE(SameBytes(ReadBytes(path), Applied(old, kRegionStart, fresh, kPartly)));
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
}

TEST(JournalState, AReaderThatMayNotReadTheJournalDoesNotGuess) {
  if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(kFileSize, 34));
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  KilledSave(path, kRegionStart, Pattern(kRegion, 35), 0);
  // As a journal of an earlier version was made: the superuser's alone.
  ASSERT_EQ(chmod(JournalPath(path).c_str(), 0600), 0);
  EXPECT_EQ(AsNobody([&] {
              ReadRefusal refusal = ReadRefusal::None;
              return !ReadsConsistently(path, &refusal) && refusal == ReadRefusal::InterruptedSave;
            }),
            0);
}

TEST(JournalState, ASaveOfTheSuperuserLeavesAJournalTheFilesOwnerCanRollBack) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
  TempDir dir;
  ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 18);
  WriteBytes(path, old);
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  KilledSave(path, kRegionStart, Pattern(kRegion, 19), kPartly);
  struct stat journal;
  ASSERT_EQ(stat(JournalPath(path).c_str(), &journal), 0);
  EXPECT_EQ(journal.st_uid, kNobody);
  EXPECT_EQ(AsNobody([&] { return ReadsConsistently(path); }), 0);
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
  EXPECT_FALSE(Exists(JournalPath(path)));
}

// What a neighbour may plant where the file's journal would be.
enum class Plant { Crafted, Empty, Truncated, Symlink, Fifo, HugeSparse };
struct PlantCase {
  const char* name;
  Plant plant;
};
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

const PlantCase kPlants[] = {
    {"Crafted", Plant::Crafted}, {"Empty", Plant::Empty}, {"Truncated", Plant::Truncated},
    {"Symlink", Plant::Symlink}, {"Fifo", Plant::Fifo},   {"HugeSparse", Plant::HugeSparse},
};

class PlantedJournals : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedJournals, ANeighboursFileWhereTheJournalGoesNeitherBlocksNorChangesAnything) {
  if (geteuid() != 0) GTEST_SKIP() << "a neighbour's file needs root to give it its owner";
  const PlantCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
  const std::string path = dir.File("song.mp3");
  const std::string journal = JournalPath(path);
  const Bytes old = Pattern(kFileSize, 20);
  WriteBytes(path, old);
  switch (c.plant) {
    case Plant::Crafted: {
      // A real journal of a half-written save, handed to the neighbour.
      KilledSave(path, kRegionStart, Pattern(kRegion, 21), 0);
      break;
    }
    case Plant::Empty: WriteBytes(journal, {}); break;
    case Plant::Truncated: WriteBytes(journal, Pattern(40, 22)); break;
    case Plant::Symlink: ASSERT_EQ(symlink(path.c_str(), journal.c_str()), 0); break;
    case Plant::Fifo: ASSERT_EQ(mkfifo(journal.c_str(), 0666), 0); break;
    case Plant::HugeSparse: {
      const int fd = open(journal.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
      close(fd);
      break;
    }
  }
  ASSERT_EQ(lchown(journal.c_str(), 12345, 12345), 0);
  // The crafted one claims the file holds what the neighbour wants rolled back.
  const Bytes meddled = c.plant == Plant::Crafted ? Applied(old, 0, Pattern(kRegion, 23), kRegion) : old;
  WriteBytes(path, meddled);

  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), meddled));
  const Bytes bytes = Pattern(kRegion, 24);
  ASSERT_TRUE(ReplaceRegion(path, *IdentifyFile(path), kRegionStart, kRegion, bytes.data(), bytes.size(),
                            WriteMode::AllowInPlace)
                  .Succeeded());
  const Bytes tail = Pattern(128, 25);
  ASSERT_TRUE(WriteTail(path, *IdentifyFile(path), kFileSize, tail.data(), tail.size()).Succeeded());
  Bytes expected = Applied(meddled, kRegionStart, bytes, kRegion);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), expected));
  EXPECT_TRUE(Exists(journal)) << "the neighbour's file stays theirs";
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedJournals, testing::ValuesIn(kPlants),
                         [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

TEST(JournalState, AJournalOfTheFirstFormatIsNeverApplied) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 26);
  struct FirstHeader {
    char magic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '1'};
    uint64_t device, inode, oldSize, offset, length;
    uint32_t checksum = 0, unused = 0;
  };
  for (const bool fileAsSaved : {true, false}) {
    WriteBytes(path, old);
    struct stat info;
    stat(path.c_str(), &info);
    FirstHeader header;
    header.device = info.st_dev;
    header.inode = info.st_ino;
    header.oldSize = kFileSize;
    header.offset = 0;
    header.length = 100;
    Bytes journal(reinterpret_cast<const uint8_t*>(&header), reinterpret_cast<const uint8_t*>(&header + 1));
    const Bytes saved = fileAsSaved ? Bytes(old.begin(), old.begin() + 100) : Pattern(100, 27);
    journal.insert(journal.end(), saved.begin(), saved.end());
    WriteBytes(JournalPath(path), journal);
    ASSERT_TRUE(ReadsConsistently(path));
    EXPECT_TRUE(SameBytes(ReadBytes(path), old));
    EXPECT_FALSE(Exists(JournalPath(path)));
    EXPECT_EQ(SetAsideCount(dir.Path()), fileAsSaved ? 0 : 1);
  }
}

TEST(JournalState, CleanUpRemovesOnlyTheWritersOwnTemporariesOfThisFile) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  WriteBytes(path, Pattern(10000, 28));
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string pid = std::to_string(ended);
  const std::string own = dir.File(".song.mp3.quenbrook-" + pid + "-abcdef");
  // Look-alikes: another file's, of another form, a user's own file of that shape.
  const std::string others[] = {
      dir.File(".notes.txt.quenbrook-" + pid + "-abcdef"), dir.File(".song.mp3.quenbrook-" + pid + "-abc"),
      dir.File(".song.mp3.quenbrook-" + pid + "-ab.def"),  dir.File(".song.mp3.quenbrook-x" + pid + "-abcdef"),
      dir.File(".X.quenbrook-" + pid + "-abcdef"),
  };
  WriteBytes(own, {1});
  for (const std::string& name : others) WriteBytes(name, {2});
  std::string ofAnotherUser;
  if (geteuid() == 0) {
    ofAnotherUser = dir.File(".song.mp3.quenbrook-" + pid + "-ghijkl");
    WriteBytes(ofAnotherUser, {3});
    ASSERT_EQ(chown(ofAnotherUser.c_str(), 12345, 12345), 0);
  }
  const Bytes tag = Pattern(20000, 29);
  ASSERT_TRUE(
      ReplaceRegion(path, *IdentifyFile(path), 0, 100, tag.data(), tag.size(), WriteMode::NewFileOnly).Succeeded());
  EXPECT_FALSE(Exists(own));
  for (const std::string& name : others) EXPECT_TRUE(Exists(name)) << name;
  if (!ofAnotherUser.empty()) {
    EXPECT_TRUE(Exists(ofAnotherUser));
  }
}

TEST(JournalState, TheNextReaderRemovesACompleteCopyAPowerLossLeftBehind) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(10000, 30);
  WriteBytes(path, old);
  const std::string copy = dir.File(".song.mp3.quenbrook-complete");
  WriteBytes(copy, Pattern(12000, 31));
  // One a save still holds (locked) is that save's.
  const int held = open(copy.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(Exists(copy));
  close(held);
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_FALSE(Exists(copy));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
}

}  // namespace
