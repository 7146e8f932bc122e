// Writes in place made together, sharing their flushes: each file ends wholly old or wholly
// new as the next reader sees it, whichever step of the group a kill interrupts, and each
// write's answer is that of the same write made alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "io/consistent_read.h"
#include "io/file_writer.h"
#include "io/write_journal.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

constexpr size_t kFileSize = 64 * 1024;
constexpr size_t kRegion = 20000;  // over five blocks
constexpr int kFiles = 5;

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The files of a group, each with its old bytes and the new bytes of its region.
struct Group {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<Bytes> old, fresh;
  Group() {
    for (int i = 0; i < kFiles; ++i) {
      paths.push_back(dir.File("song" + std::to_string(i) + ".mp3"));
      old.push_back(Pattern(kFileSize, static_cast<uint8_t>(2 * i + 1)));
      fresh.push_back(Pattern(kRegion, static_cast<uint8_t>(2 * i + 2)));
      WriteBytes(paths.back(), old.back());
    }
  }
  Bytes Written(int i) const {
    Bytes bytes = old[i];
    std::copy(fresh[i].begin(), fresh[i].end(), bytes.begin());
    return bytes;
  }
  // Writes every file's region together, each file open and locked as a writer has it;
  // `check(i)` is file i's last check.
  std::vector<int> WriteTogether(const std::function<bool(int)>& check) const {
    std::vector<int> fds;
    std::vector<JournaledWrite> writes;
    for (int i = 0; i < kFiles; ++i) {
      fds.push_back(open(paths[i].c_str(), O_RDWR | O_CLOEXEC));
      flock(fds.back(), LOCK_EX);
      writes.push_back(
          {paths[i], fds.back(), kFileSize, 0, fresh[i].data(), kRegion, kFileSize, [&check, i] { return check(i); }});
    }
    std::vector<int> results = WriteJournaledTogether(writes);
    for (int fd : fds) close(fd);
    return results;
  }
};

// Runs `work` in a child process and kills it once `moment` is true, if it has not ended by
// then; answers whether it was killed.
bool KilledWhen(const std::function<void()>& work, const std::function<bool()>& moment) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (moment()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
  }
  return WIFSIGNALED(status);
}

// After a kill: every file, once the next reader of the server has read it, is wholly old or
// wholly new, and no journal is left. Answers how many came out new.
int EachWhollyOldOrNew(const Group& group) {
  int fresh = 0;
  for (int i = 0; i < kFiles; ++i) {
    FileStatus info;
    EXPECT_TRUE(OpenForConsistentRead(group.paths[i], info).has_value()) << group.paths[i];
    EXPECT_FALSE(Exists(JournalPath(group.paths[i]))) << group.paths[i];
    const Bytes now = ReadBytes(group.paths[i]);
    EXPECT_TRUE(now == group.old[i] || now == group.Written(i)) << "a torn file: " << group.paths[i];
    fresh += now == group.Written(i);
  }
  return fresh;
}

TEST(GroupCommit, EveryWriteOfAGroupIsMadeAndNoJournalIsLeft) {
  Group group;
  const std::vector<int> results = group.WriteTogether([](int) { return true; });
  ASSERT_EQ(results, std::vector<int>(kFiles, 0));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(SameBytes(ReadBytes(group.paths[i]), group.Written(i))) << i;
    EXPECT_FALSE(Exists(JournalPath(group.paths[i])));
  }
}

TEST(GroupCommit, AWriteWhoseLastCheckFailsIsLeftOldAndTheOthersAreMade) {
  Group group;
  const std::vector<int> results = group.WriteTogether([](int i) { return i != 2; });
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(results[i], i == 2 ? kChangedBeforeWrite : 0) << i;
    EXPECT_TRUE(SameBytes(ReadBytes(group.paths[i]), i == 2 ? group.old[i] : group.Written(i))) << i;
    EXPECT_FALSE(Exists(JournalPath(group.paths[i])));
  }
}

// A kill after every journal is durable, just before the k-th file is written (the earlier
// ones written, nothing flushed): every file is rolled back to its old bytes.
TEST(GroupCommit, AKillBeforeAnyWriteOfTheGroupIsFlushedLeavesEveryFileOld) {
  for (int k = 0; k < kFiles; ++k) {
    Group group;
    const bool killed = KilledWhen(
        [&] {
          group.WriteTogether([k](int i) {
            if (i == k) kill(getpid(), SIGKILL);
            return true;
          });
        },
        [] { return false; });
    ASSERT_TRUE(killed) << k;
    for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(Exists(JournalPath(group.paths[i]))) << k << " " << i;
    EXPECT_EQ(EachWhollyOldOrNew(group), 0) << "killed before file " << k;
  }
}

// Kills while the journals are written, and while they are removed: each file on its own
// is old or new.
TEST(GroupCommit, AKillWhileJournalsAreWrittenOrRemovedLeavesEachFileWhollyOldOrNew) {
  struct Moment {
    const char* name;
    std::function<bool(const Group&)> reached;
  };
  const std::vector<Moment> moments = {
      {"the first journal exists", [](const Group& g) { return Exists(JournalPath(g.paths[0])); }},
      {"the middle journal exists", [](const Group& g) { return Exists(JournalPath(g.paths[kFiles / 2])); }},
      {"the last journal exists", [](const Group& g) { return Exists(JournalPath(g.paths[kFiles - 1])); }},
      {"the first file is new",
       [](const Group& g) { return ReadBytes(g.paths[0]) == g.Written(0) && Exists(JournalPath(g.paths[0])); }},
      {"the first journal is gone",
       [](const Group& g) { return Exists(JournalPath(g.paths[kFiles - 1])) && !Exists(JournalPath(g.paths[0])); }},
  };
  for (const Moment& moment : moments) {
    Group group;
    KilledWhen([&] { group.WriteTogether([](int) { return true; }); }, [&] { return moment.reached(group); });
    EachWhollyOldOrNew(group);
    EXPECT_FALSE(HasFailure()) << "killed when " << moment.name;
  }
}

// Replacements made together answer what each would answer alone; the others are made,
// in place or through a new file, and read back under their lock.
TEST(GroupCommit, ReplacementsMadeTogetherAnswerAsEachAlone) {
  Group group;
  std::vector<RegionReplacement> replacements;
  for (int i = 0; i < kFiles; ++i)
    replacements.push_back({group.paths[i],
                            ExpectedFile(*IdentifyFile(group.paths[i]), FingerprintOfHead(group.paths[i], kRegion)),
                            0,
                            kRegion,
                            group.fresh[i].data(),
                            kRegion,
                            {}});
  // The third grows its region (a new file), the fourth's tags changed since they were read,
  // the fifth's name now names another file.
  const Bytes longer = Pattern(kRegion + 100, 40);
  replacements[2].newBytes = longer.data();
  replacements[2].newLength = longer.size();
  Bytes changed = group.old[3];
  changed[10] ^= 1;
  WriteBytes(group.paths[3], changed);
  const std::string other = group.dir.File("other.mp3");
  WriteBytes(other, group.old[4]);
  ASSERT_EQ(rename(other.c_str(), group.paths[4].c_str()), 0);
  std::vector<int> readBack(kFiles, 0);
  for (int i = 0; i < kFiles; ++i) replacements[i].readBack = [&readBack, i](const OpenedFile&) { ++readBack[i]; };

  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  const std::vector<WriteStatus> expected = {WriteStatus::Ok, WriteStatus::Ok, WriteStatus::Ok,
                                             WriteStatus::TagsChanged, WriteStatus::FileChanged};
  ASSERT_EQ(results.size(), expected.size());
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(results[i].status, expected[i]) << i;
    EXPECT_EQ(readBack[i], results[i].Succeeded() ? 1 : 0) << i;
    EXPECT_FALSE(Exists(JournalPath(group.paths[i])));
  }
  for (int i : {0, 1}) EXPECT_TRUE(SameBytes(ReadBytes(group.paths[i]), group.Written(i))) << i;
  Bytes grown = longer;
  grown.insert(grown.end(), group.old[2].begin() + kRegion, group.old[2].end());
  EXPECT_TRUE(SameBytes(ReadBytes(group.paths[2]), grown));
  EXPECT_TRUE(SameBytes(ReadBytes(group.paths[3]), changed));
  EXPECT_TRUE(SameBytes(ReadBytes(group.paths[4]), group.old[4]));
}

// Replacements of every kind made together: a growing region and a region removed (each
// through a new file, their flushes and renames shared), a tail written in place and a tail
// cut off. Each file holds what its replacement alone would make of it, is read back once,
// and nothing is left beside it.
TEST(GroupCommit, GrowingRegionsAndTailsOfAGroupAreMadeAsEachAlone) {
  Group group;
  const Bytes grown = Pattern(kRegion + 3000, 41), record = Pattern(128, 42);
  std::vector<RegionReplacement> replacements;
  auto expected = [&](int i) {
    return ExpectedFile(*IdentifyFile(group.paths[i]), FingerprintOfHead(group.paths[i], kRegion));
  };
  replacements.push_back({group.paths[0], expected(0), 0, kRegion, grown.data(), grown.size(), {}});
  replacements.push_back({group.paths[1], expected(1), 0, kRegion, nullptr, 0, {}, WriteMode::NewFileOnly});
  replacements.push_back(TailReplacement(group.paths[2], expected(2), kFileSize - 128, record.data(), record.size()));
  replacements.push_back(TailReplacement(group.paths[3], expected(3), kFileSize, record.data(), record.size()));
  replacements.push_back(TailReplacement(group.paths[4], expected(4), kFileSize - 1000, nullptr, 0));
  std::vector<int> readBack(kFiles, 0);
  for (int i = 0; i < kFiles; ++i) replacements[i].readBack = [&readBack, i](const OpenedFile&) { ++readBack[i]; };

  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  std::vector<Bytes> made(kFiles);
  made[0] = grown;
  made[0].insert(made[0].end(), group.old[0].begin() + kRegion, group.old[0].end());
  made[1].assign(group.old[1].begin() + kRegion, group.old[1].end());
  made[2].assign(group.old[2].begin(), group.old[2].end() - 128);
  made[2].insert(made[2].end(), record.begin(), record.end());
  made[3] = group.old[3];
  made[3].insert(made[3].end(), record.begin(), record.end());
  made[4].assign(group.old[4].begin(), group.old[4].end() - 1000);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(results[i].Succeeded()) << i << ": " << WriteStatusName(results[i].status);
    EXPECT_EQ(readBack[i], 1) << i;
    EXPECT_TRUE(SameBytes(ReadBytes(group.paths[i]), made[i])) << i;
  }
  EXPECT_EQ(Entries(group.dir.Path()).size(), static_cast<size_t>(kFiles)) << "something was left beside the files";
}

// A group of growing replacements killed at each step: before any new file is in place,
// after the first one's rename, after the last one's. Each file is wholly old or wholly
// new, and nothing of the group's is left beside them once their next writer has run.
TEST(GroupCommit, AKillOfAGroupOfGrowingReplacementsLeavesEachFileWhollyOldOrNew) {
  struct Moment {
    const char* name;
    std::function<bool(const Group&)> reached;
  };
  auto grown = [](const Group& g, int i) { return ReadBytes(g.paths[i]).size() > kFileSize; };
  const std::vector<Moment> moments = {
      {"at once", [](const Group&) { return true; }},
      {"the first file is new", [grown](const Group& g) { return grown(g, 0); }},
      {"the last file is new", [grown](const Group& g) { return grown(g, kFiles - 1); }},
  };
  for (const Moment& moment : moments) {
    Group group;
    const Bytes longer = Pattern(kRegion + 5000, 43);
    KilledWhen(
        [&] {
          std::vector<RegionReplacement> replacements;
          for (int i = 0; i < kFiles; ++i)
            replacements.push_back({group.paths[i],
                                    ExpectedFile(*IdentifyFile(group.paths[i])),
                                    0,
                                    kRegion,
                                    longer.data(),
                                    longer.size(),
                                    {}});
          ReplaceRegionsTogether(replacements);
        },
        [&] { return moment.reached(group); });
    for (int i = 0; i < kFiles; ++i) {
      const Bytes now = ReadBytes(group.paths[i]);
      Bytes made = longer;
      made.insert(made.end(), group.old[i].begin() + kRegion, group.old[i].end());
      EXPECT_TRUE(now == group.old[i] || now == made) << "a torn file when killed " << moment.name << ": " << i;
      // The next save of the file removes whatever a killed one left of its name.
      EXPECT_TRUE(WriteWholeFile(group.paths[i], now.data(), now.size()).Succeeded());
    }
    EXPECT_EQ(Entries(group.dir.Path()).size(), static_cast<size_t>(kFiles))
        << "left beside when killed " << moment.name;
  }
}

// Under a low descriptor limit a batch goes in groups that fit it: every file is written,
// none fails for want of a descriptor.
TEST(GroupCommit, ABatchLargerThanTheDescriptorLimitAllowsIsWrittenInGroupsThatFit) {
  TempDir dir;
  constexpr int kMany = 100;
  std::vector<std::string> paths;
  const Bytes old = Pattern(8192, 5), fresh = Pattern(4096, 6);
  std::vector<RegionReplacement> replacements;
  for (int i = 0; i < kMany; ++i) {
    paths.push_back(dir.File("song" + std::to_string(i) + ".mp3"));
    WriteBytes(paths.back(), old);
    replacements.push_back({paths.back(), ExpectedFile(*IdentifyFile(paths.back())), 0, 4096, fresh.data(), 4096, {}});
  }
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 128;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  Bytes written = old;
  std::copy(fresh.begin(), fresh.end(), written.begin());
  for (int i = 0; i < kMany; ++i) {
    EXPECT_TRUE(results[i].Succeeded()) << i << ": " << WriteStatusName(results[i].status);
    EXPECT_TRUE(SameBytes(ReadBytes(paths[i]), written)) << i;
  }
}

// Two replacements of one file in a group (two tags linked to it, or to it and a link to it)
// answer as the two made alone one after the other: the second sees the file as the first
// left it, and is not kept waiting on the first one's lock.
TEST(GroupCommit, TwoReplacementsOfOneFileAnswerAsMadeOneAfterTheOther) {
  Group group;
  const std::string link = group.dir.File("link.mp3");
  ASSERT_EQ(symlink(group.paths[0].c_str(), link.c_str()), 0);
  const ExpectedFile asRead(*IdentifyFile(group.paths[0]), FingerprintOfHead(group.paths[0], kRegion));
  const Bytes second = Pattern(kRegion, 77);
  const std::vector<RegionReplacement> replacements = {
      {group.paths[0], asRead, 0, kRegion, group.fresh[0].data(), kRegion, {}},
      {group.paths[1], ExpectedFile(*IdentifyFile(group.paths[1])), 0, kRegion, group.fresh[1].data(), kRegion, {}},
      {link, asRead, 0, kRegion, second.data(), kRegion, {}},
      {group.paths[0], ExpectedFile(*IdentifyFile(group.paths[0])), 0, kRegion, second.data(), kRegion, {}}};
  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Succeeded()) << WriteStatusName(results[0].status);
  EXPECT_TRUE(results[1].Succeeded()) << WriteStatusName(results[1].status);
  EXPECT_EQ(results[2].status, WriteStatus::TagsChanged) << WriteStatusName(results[2].status);
  EXPECT_TRUE(results[3].Succeeded()) << WriteStatusName(results[3].status);
  Bytes last = group.old[0];
  std::copy(second.begin(), second.end(), last.begin());
  EXPECT_TRUE(SameBytes(ReadBytes(group.paths[0]), last));
  EXPECT_TRUE(SameBytes(ReadBytes(group.paths[1]), group.Written(1)));
}

}  // namespace
