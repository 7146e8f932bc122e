// Every way of writing, reached through every kind of path: the file ends up holding
// exactly the edit, with its mode, owner and the way it is linked kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

#include "io/directory_entry.h"
#include "io/unique_fd.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

// Crosses 13 edits with 4 kinds of path, 52 tests in all, and compares the file on disk with the
// same edit applied in memory. The test sets up mode, links and owner first and records the file's
// state and the listing after that, so the set-up itself does not count as a change. The edit goes
// through path, while the checks look at file; the two differ when the path is a symbolic link.
constexpr uint64_t kFixtureSize = 300 * 1024;

struct WritePath {
  const char* name;
  Edit edit;
  // Decides two checks: whether the inode stays the same, and what a second hard link shows
  // afterwards.
  bool inPlace;  // the file keeps its inode
};
void PrintTo(const WritePath& writePath, std::ostream* os) { *os << writePath.name; }

// The tail rows differ in how much they replace: the short ones stay in place, while the last
// replaces 306200 of the 307200 bytes, leaves 1000 at the front and expects a new file.
const WritePath kWritePaths[] = {
    {"SameLengthInPlace", {Edit::Replace, 0, 4096, 4096}, true},
    {"SameLengthNewFileAsked", {Edit::Replace, 1000, 4096, 4096, WriteMode::NewFileOnly}, false},
    {"GrowsTheLeadingTag", {Edit::Replace, 0, 4096, 10000}, false},
    {"InsertsAtTheStart", {Edit::Replace, 0, 0, 2048}, false},
    {"ShrinksInTheMiddle", {Edit::Replace, 50000, 20000, 300}, false},
    {"RemovesTheLeadingTag", {Edit::Remove, 0, 10000, 0}, false},
    {"RemovesEverything", {Edit::Remove, 0, kFixtureSize, 0}, false},
    {"TailAppends", {Edit::Tail, 0, 0, 128}, true},
    {"TailOverwrites", {Edit::Tail, 0, 128, 128}, true},
    {"TailGrows", {Edit::Tail, 0, 128, 2000}, true},
    {"TailShrinks", {Edit::Tail, 0, 2000, 128}, true},
    {"TailRemoved", {Edit::Tail, 0, 128, 0}, true},
    {"LongTailGoesThroughANewFile", {Edit::Tail, 0, kFixtureSize - 1000, 128}, false},
};

enum class Reach { Plain, SymbolicLink, HardLink, ForeignOwner };

const char* ReachName(Reach reach) {
  switch (reach) {
    case Reach::Plain: return "Plain";
    case Reach::SymbolicLink: return "SymbolicLink";
    case Reach::HardLink: return "HardLink";
    case Reach::ForeignOwner: return "ForeignOwner";
  }
  return "";
}
void PrintTo(Reach reach, std::ostream* os) { *os << ReachName(reach); }

// Neither id is root's 0, so a new file that simply kept the owner of the root process would fail
// the checks. chown takes bare numbers and needs no account behind them.
constexpr uid_t kForeignUser = 12345;
constexpr gid_t kForeignGroup = 12345;

class WritePaths : public testing::TestWithParam<std::tuple<WritePath, Reach>> {};

TEST_P(WritePaths, TheFileHoldsExactlyTheEdit) {
  const auto& [writePath, reach] = GetParam();
  // Giving a file to another user takes root's privileges, so other users skip these combinations.
  if (reach == Reach::ForeignOwner && geteuid() != 0) GTEST_SKIP() << "keeping another owner needs root";
  TempDir dir;
  const std::string file = dir.File("song.mp3");
  const Bytes original = Pattern(kFixtureSize, 7);
  WriteBytes(file, original);
  // Set with chmod, so the mode does not depend on the umask of whoever runs the tests.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  std::string path = file;
  const std::string other = dir.File("other-name.mp3");
  if (reach == Reach::SymbolicLink) {
    path = dir.File("link.mp3");
    // The target is relative and is resolved from the link's own directory; the same text is
    // expected back at the end.
    std::filesystem::create_symlink("song.mp3", path);
  }
  if (reach == Reach::HardLink) {
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
  }
  if (reach == Reach::ForeignOwner) {
    ASSERT_EQ(chown(file.c_str(), kForeignUser, kForeignGroup), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // The listing already includes the symbolic or hard link made above.
  const auto entries = Entries(dir.Path());
  const auto identity = IdentifyFile(path);
  ASSERT_TRUE(identity);

  const WriteResult result = writePath.edit.PerformOn(path, *identity, kFixtureSize);

  ASSERT_EQ(result.status, WriteStatus::Ok) << "errno " << result.error;
  EXPECT_EQ(result.error, 0);
  // The expected bytes come from the untouched copy in memory, not from anything read back after
  // the write.
  const Bytes expected = writePath.edit.AppliedTo(original);
  EXPECT_TRUE(SameBytes(ReadBytes(file), expected));
  EXPECT_EQ(Entries(dir.Path()), entries) << "no temporary is left and nothing else appears";
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino == before.st_ino, writePath.inPlace);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (reach == Reach::SymbolicLink) {
    struct stat linkInfo;
    // lstat looks at the link itself. A writer that renamed its new file over the link would leave
    // a regular file here and the old bytes in song.mp3.
    ASSERT_EQ(lstat(path.c_str(), &linkInfo), 0);
    EXPECT_TRUE(S_ISLNK(linkInfo.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(path), "song.mp3");
  }
  if (reach == Reach::HardLink) {
    // Written in place, both names see the edit; a new file only replaces the one entry.
    EXPECT_TRUE(SameBytes(ReadBytes(other), writePath.inPlace ? expected : original));
  }
}

INSTANTIATE_TEST_SUITE_P(AllWays, WritePaths,
                         testing::Combine(testing::ValuesIn(kWritePaths),
                                          testing::Values(Reach::Plain, Reach::SymbolicLink, Reach::HardLink,
                                                          Reach::ForeignOwner)),
                         [](const testing::TestParamInfo<WritePaths::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + ReachName(std::get<1>(info.param));
                         });

// The writer finds the file's journal beside the file itself: the name of the open file is
// the path without symbolic links, through a link to the file or to a folder on the way, and
// a file removed since it was opened has none but what resolving the path gives.
TEST(OpenFilePath, TheOpenFilesNameIsThePathWithoutSymbolicLinks) {
  TempDir dir;
  const std::string folder = dir.File("real");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string file = folder + "/song.mp3";
  WriteBytes(file, Pattern(100, 1));
  ASSERT_EQ(symlink(file.c_str(), dir.File("link.mp3").c_str()), 0);
  ASSERT_EQ(symlink(folder.c_str(), dir.File("linked").c_str()), 0);
  const std::string real = ResolvedPath(file).value();
  for (const std::string& path : {file, dir.File("link.mp3"), dir.File("linked") + "/song.mp3"}) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.Get(), 0) << path;
    EXPECT_EQ(ResolvedPathOfOpenFile(fd.Get(), path), real) << path;
  }
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const std::string other = folder + "/other.mp3";
  ASSERT_EQ(rename(file.c_str(), other.c_str()), 0);
  WriteBytes(file, Pattern(100, 2));
  // The open file is now other.mp3; the name given resolves to the new file.
  EXPECT_EQ(ResolvedPathOfOpenFile(fd.Get(), file), ResolvedPath(other).value());
  ASSERT_EQ(unlink(other.c_str()), 0);
  EXPECT_EQ(ResolvedPathOfOpenFile(fd.Get(), file), real);
}

}  // namespace
