// A write that rewrites the tag at the start of a file and its tail at the end goes through
// one journal: a kill at any moment leaves both regions rolled back together, a file changed
// since in either region is never rolled back, and a replacement that takes the tail along
// makes in one write what the two writes alone would make.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "io/consistent_read.h"
#include "io/content_fingerprint.h"
#include "io/file_identity.h"
#include "io/file_writer.h"
#include "io/write_journal.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

constexpr size_t kFileSize = 64 * 1024 + 1000;  // the tail starts inside a block
constexpr size_t kTag = 10000;                  // the tag at the start, over three blocks
constexpr size_t kOldTail = 128;

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool ReadsConsistently(const std::string& path) {
  FileStatus info;
  return OpenForConsistentRead(path, info).has_value();
}

int SetAsideCount(const std::string& directory) {
  int count = 0;
  for (const std::string& name : Entries(directory)) count += name.find(".set-aside-") != std::string::npos;
  return count;
}

// How far a two-region write had gone when it was killed (a kill or a power loss leaves
// whole pages): bytes of the new tag written, whether the new tail was written, and cut.
struct TwoRegionCrash {
  const char* name;
  size_t newTail;
  size_t tagWritten;
  bool tailWritten, cut;
};
void PrintTo(const TwoRegionCrash& c, std::ostream* os) { *os << c.name; }

const TwoRegionCrash kCrashes[] = {
    {"NothingWritten", 128, 0, false, false},
    {"PartOfTheTagWritten", 128, 4096, false, false},
    {"TheTagWrittenNotTheTail", 128, kTag, false, false},
    {"TheTailWrittenNotTheTag", 128, 0, true, false},
    {"BothWritten", 128, kTag, true, false},
    {"AnAppendedRecordWrittenWithTheTag", 256, kTag, true, false},
    {"AShorterTailWrittenAndCut", 0, kTag, true, true},
    {"AShorterTailWrittenNotCut", 0, 4096, true, false},
};

class TwoRegionCrashes : public testing::TestWithParam<TwoRegionCrash> {};

// Kills a write of `tag` over the start and `tail` over the last kOldTail bytes of the file
// at `path`, after `c`'s part of it.
void KillTwoRegionWrite(const std::string& path, const Bytes& tag, const Bytes& tail, const TwoRegionCrash& c) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    const uint64_t keep = kFileSize - kOldTail;
    JournaledWrite write{path, fd, kFileSize, 0, tag.data(), tag.size(), keep + tail.size(), [&] {
                           if (c.tagWritten > 0) pwrite(fd, tag.data(), c.tagWritten, 0);
                           if (c.tailWritten) pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(keep));
                           if (c.cut) ftruncate(fd, static_cast<off_t>(keep + tail.size()));
                           kill(getpid(), SIGKILL);
                           return false;
                         }};
    write.second = WrittenRegion{keep, tail.data(), tail.size()};
    WriteJournaledTogether({write});
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

TEST_P(TwoRegionCrashes, EveryStateAKilledWriteOfTheTagAndTheTailCanLeaveIsRolledBackWhole) {
  const TwoRegionCrash& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 50);
  WriteBytes(path, old);
  KillTwoRegionWrite(path, Pattern(kTag, 51), Pattern(c.newTail, 52), c);
  ASSERT_TRUE(Exists(JournalPath(path)));
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
  EXPECT_FALSE(Exists(JournalPath(path)));
  EXPECT_EQ(SetAsideCount(dir.Path()), 0);
}

INSTANTIATE_TEST_SUITE_P(States, TwoRegionCrashes, testing::ValuesIn(kCrashes),
                         [](const testing::TestParamInfo<TwoRegionCrash>& info) {
                           return std::string(info.param.name);
                         });

// After the kill another program rewrote one of the regions: the journal is stale whichever
// region it was, set aside, and the file is read as that program left it.
TEST(TwoRegionWrite, AChangeToEitherRegionAfterAKillSetsTheJournalAside) {
  for (const uint64_t changedAt : {uint64_t{100}, uint64_t{kFileSize - 10}}) {
    TempDir dir;
    const std::string path = dir.File("song.mp3");
    WriteBytes(path, Pattern(kFileSize, 53));
    KillTwoRegionWrite(path, Pattern(kTag, 54), Pattern(128, 55), {"half", 128, 4096, false, false});
    Bytes meddled = ReadBytes(path);
    meddled[changedAt] ^= 0xFF;
    WriteBytes(path, meddled);
    ASSERT_TRUE(ReadsConsistently(path));
    EXPECT_TRUE(SameBytes(ReadBytes(path), meddled)) << changedAt;
    EXPECT_EQ(SetAsideCount(dir.Path()), 1) << changedAt;
  }
}

// A journal of the one-region format an older writer left is still rolled back.
TEST(TwoRegionWrite, AJournalOfTheOneRegionFormatIsStillRolledBack) {
  TempDir dir;
  const std::string path = dir.File("song.mp3");
  const Bytes old = Pattern(kFileSize, 56);
  const Bytes fresh = Pattern(kTag, 57);
  Bytes now = old;
  std::copy(fresh.begin(), fresh.begin() + 4096, now.begin());
  WriteBytes(path, now);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  struct {
    char magic[8] = {'Q', 'B', 'J', 'R', 'N', 'L', '0', '2'};
    uint64_t device, inode, oldSize, newSize, offset, savedLength, newLength;
    uint8_t digest[SHA256_DIGEST_SIZE];
  } header;
  header.device = info.st_dev;
  header.inode = info.st_ino;
  header.oldSize = header.newSize = kFileSize;
  header.offset = 0;
  header.savedLength = header.newLength = kTag;
  Bytes digests;
  for (size_t at = 0; at < kTag; at += 4096) {
    uint8_t digest[16];
    sha256_ctx block;
    sha256_init(&block);
    sha256_update(&block, std::min<size_t>(4096, kTag - at), fresh.data() + at);
    sha256_digest(&block, sizeof digest, digest);
    digests.insert(digests.end(), digest, digest + sizeof digest);
  }
  sha256_ctx whole;
  sha256_init(&whole);
  sha256_update(&whole, offsetof(decltype(header), digest), reinterpret_cast<const uint8_t*>(&header));
  sha256_update(&whole, digests.size(), digests.data());
  sha256_update(&whole, kTag, old.data());
  sha256_digest(&whole, sizeof header.digest, header.digest);
  Bytes journal(reinterpret_cast<const uint8_t*>(&header), reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  journal.insert(journal.end(), digests.begin(), digests.end());
  journal.insert(journal.end(), old.begin(), old.begin() + kTag);
  WriteBytes(JournalPath(path), journal);
  ASSERT_TRUE(ReadsConsistently(path));
  EXPECT_TRUE(SameBytes(ReadBytes(path), old));
  EXPECT_FALSE(Exists(JournalPath(path)));
}

// A replacement that takes the tail along, in place (the tag keeps its length) and through
// a new file (the tag grows), with a record replaced, appended and cut off: each file holds
// what the replacement and the tail write alone would make, with nothing left beside it.
TEST(TwoRegionWrite, AReplacementThatTakesTheTailAlongMakesWhatBothWritesWouldMake) {
  struct Case {
    size_t newTag, keepFromEnd, newTail;
  };
  const Case cases[] = {
      {kTag, 128, 128}, {kTag, 0, 128}, {kTag, 128, 0}, {kTag + 3000, 128, 128}, {kTag + 3000, 0, 128}};
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<Bytes> olds, tags, tails;
  std::vector<RegionReplacement> replacements;
  for (size_t i = 0; i < std::size(cases); ++i) {
    paths.push_back(dir.File("song" + std::to_string(i) + ".mp3"));
    olds.push_back(Pattern(kFileSize, static_cast<uint8_t>(60 + i)));
    tags.push_back(Pattern(cases[i].newTag, static_cast<uint8_t>(70 + i)));
    tails.push_back(Pattern(cases[i].newTail, static_cast<uint8_t>(80 + i)));
    WriteBytes(paths[i], olds[i]);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    replacements.push_back({paths[i],
                            ExpectedFile(*IdentifyFile(paths[i]), FingerprintOfHead(paths[i], kTag)),
                            0,
                            kTag,
                            tags[i].data(),
                            tags[i].size(),
                            {}});
    replacements.back().alsoTail = TailRewrite{kFileSize - cases[i].keepFromEnd, tails[i].data(), tails[i].size()};
  }
  for (const bool together : {true, false}) {
    std::vector<WriteResult> results;
    if (together)
      results = ReplaceRegionsTogether(replacements);
    else
      results.push_back(ReplaceRegion(replacements.front()));
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_TRUE(results[i].Succeeded()) << i << ": " << WriteStatusName(results[i].status);
      Bytes made = tags[i];
      made.insert(made.end(), olds[i].begin() + kTag, olds[i].end() - static_cast<long>(cases[i].keepFromEnd));
      made.insert(made.end(), tails[i].begin(), tails[i].end());
      EXPECT_TRUE(SameBytes(ReadBytes(paths[i]), made)) << i;
    }
    EXPECT_EQ(Entries(dir.Path()).size(), std::size(cases)) << "something was left beside the files";
    // Once more, alone, over the first file as the group left it.
    olds[0] = ReadBytes(paths[0]);
    replacements[0].expected = ExpectedFile(*IdentifyFile(paths[0]), FingerprintOfHead(paths[0], kTag));
    replacements[0].alsoTail->keepLength = olds[0].size() - cases[0].keepFromEnd;
  }
}

}  // namespace
