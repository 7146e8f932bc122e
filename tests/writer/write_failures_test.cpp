// Writes that cannot be done: the right status, the file exactly as it was, nothing left over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "io/fault_injection.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

// SizeLimit and SizeLimitSignalIgnored run the edit in a child process, and Fault arms the seam in
// this one. The other values, apart from None, change the file, its lock or its file system before
// the edit starts.
enum class Obstacle { None, ReadOnly, Locked, Deleted, Replaced, DiskFull, SizeLimit, SizeLimitSignalIgnored, Fault };

// A call of the seam that fails on purpose (io/fault_injection.h): the Nth of its kind.
struct InjectedFault {
  // Rows without a fault keep these defaults, which are never armed: the test calls InjectFault
  // for Obstacle::Fault alone.
  FaultPoint point = FaultPoint::Write;
  unsigned nth = 0;
  int error = 0;
};

// An aggregate, so the table can use brace lists; fault comes last with a default so that most
// rows can leave it out.
struct Failure {
  const char* name;
  Obstacle obstacle;
  Edit edit;
  WriteStatus expected;
  InjectedFault fault = {};
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.name; }

// The full disk is a 256 KiB tmpfs: the fixture fits once, a copy of it does not.
constexpr uint64_t kFixtureSize = 160 * 1024;

// The sizes are chosen against kFixtureSize, 163840 bytes. RegionPastTheEnd starts at 163830 and
// takes 20 bytes, so it ends 10 past the end; SizeLimitSignalIgnored inserts one byte, giving
// 163841, one over the limit. The fault numbers count the writer's own calls, so a change in how
// many writes or flushes it makes, or in their order, can move a fault to another step.
const Failure kFailures[] = {
    {"RegionPastTheEnd", Obstacle::None, {Edit::Replace, kFixtureSize - 10, 20, 20}, WriteStatus::IoError},
    {"ReadOnlyInPlace", Obstacle::ReadOnly, {Edit::Replace, 0, 4096, 4096}, WriteStatus::NotWritable},
    {"ReadOnlyNewFile", Obstacle::ReadOnly, {Edit::Replace, 0, 4096, 8192}, WriteStatus::NotWritable},
    {"ReadOnlyTail", Obstacle::ReadOnly, {Edit::Tail, 0, 0, 128}, WriteStatus::NotWritable},
    {"LockedInPlace", Obstacle::Locked, {Edit::Replace, 0, 4096, 4096}, WriteStatus::InUse},
    {"LockedNewFile", Obstacle::Locked, {Edit::Replace, 0, 4096, 8192}, WriteStatus::InUse},
    {"LockedRemove", Obstacle::Locked, {Edit::Remove, 0, 4096, 0}, WriteStatus::InUse},
    {"LockedTail", Obstacle::Locked, {Edit::Tail, 0, 128, 128}, WriteStatus::InUse},
    {"DeletedNewFile", Obstacle::Deleted, {Edit::Replace, 0, 4096, 8192}, WriteStatus::FileChanged},
    {"DeletedTail", Obstacle::Deleted, {Edit::Tail, 0, 0, 128}, WriteStatus::FileChanged},
    {"ReplacedInPlace", Obstacle::Replaced, {Edit::Replace, 0, 4096, 4096}, WriteStatus::FileChanged},
    {"ReplacedNewFile", Obstacle::Replaced, {Edit::Remove, 0, 4096, 0}, WriteStatus::FileChanged},
    {"ReplacedTail", Obstacle::Replaced, {Edit::Tail, 0, 128, 128}, WriteStatus::FileChanged},
    {"DiskFullNewFile", Obstacle::DiskFull, {Edit::Replace, 0, 4096, 8192}, WriteStatus::NoSpace},
    // The kernel's own answer once; the other ways of meeting a full disk at the seam.
    {"DiskFullRemove",
     Obstacle::Fault,
     {Edit::Remove, 0, 4096, 0},
     WriteStatus::NoSpace,
     {FaultPoint::Write, 1, ENOSPC}},
    {"DiskFullTailAppend",
     Obstacle::Fault,
     {Edit::Tail, 0, 128, 64 * 1024},
     WriteStatus::NoSpace,
     {FaultPoint::Write, 2, ENOSPC}},
    {"QuotaFullInPlace",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 4096},
     WriteStatus::NoSpace,
     {FaultPoint::Write, 1, EDQUOT}},
    {"QuotaFullWhileTheRestIsCopied",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 8192},
     WriteStatus::NoSpace,
     {FaultPoint::Write, 2, EDQUOT}},
    {"WriteErrorInPlaceAfterTheJournal",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 4096},
     WriteStatus::IoError,
     {FaultPoint::Write, 3, EIO}},
    {"FailedFlushOfTheJournal",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 4096},
     WriteStatus::IoError,
     {FaultPoint::Flush, 1, EIO}},
    {"FailedFlushOfTheNewBytesInPlace",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 4096},
     WriteStatus::IoError,
     {FaultPoint::Flush, 3, EIO}},
    {"FailedFlushOfTheNewFile",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 8192},
     WriteStatus::IoError,
     {FaultPoint::Flush, 1, EIO}},
    {"FailedRenameInAGrowingWrite",
     Obstacle::Fault,
     {Edit::Replace, 0, 4096, 8192},
     WriteStatus::IoError,
     {FaultPoint::Rename, 1, EIO}},
    {"FailedRenameOfATailThroughANewFile",
     Obstacle::Fault,
     {Edit::Tail, 0, 80 * 1024, 128},
     WriteStatus::NotWritable,
     {FaultPoint::Rename, 1, EACCES}},

    {"SizeLimitNewFile", Obstacle::SizeLimit, {Edit::Replace, 0, 4096, 8192}, WriteStatus::TooLarge},
    {"SizeLimitTailAppend", Obstacle::SizeLimit, {Edit::Tail, 0, 128, 4096}, WriteStatus::TooLarge},
    {"SizeLimitSignalIgnored", Obstacle::SizeLimitSignalIgnored, {Edit::Replace, 0, 0, 1}, WriteStatus::TooLarge},
};

// Writes into the place the obstacle needs; a tmpfs where the disk must be full or
// read-only for root.
struct Place {
  // Declared first because directory is initialised from it, and because members are destroyed in
  // reverse order: the mount goes before the directory that holds it.
  TempDir temp;
  // Null when no mount is needed; the ReadOnly case uses this to choose between remounting and
  // chmod.
  std::unique_ptr<SmallMount> mount;
  std::string directory = temp.Path();
};

// Permission bits do not stop root from writing, so as root the read-only cases need a read-only
// file system instead of mode 0444.
bool NeedsMount(Obstacle obstacle) {
  return obstacle == Obstacle::DiskFull || (obstacle == Obstacle::ReadOnly && geteuid() == 0);
}

// Returns void because ASSERT_GE can only be used in such a function.
void FillUp(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const Bytes chunk(4096, 0xee);
  // A short write still counts as progress; the loop ends when write returns 0 or -1, which can
  // leave less than 4096 bytes free.
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  // A last byte at a time, until not even one more fits.
  while (write(fd, chunk.data(), 1) > 0) {
  }
  // The filler is closed but not removed, so it goes on holding the space during the edit.
  close(fd);
}

// Runs the edit in a child process whose file size limit is the fixture's size.
WriteStatus UnderSizeLimit(const Edit& edit, const std::string& path, const FileIdentity& identity, bool ignoreSignal) {
  // The limit is set in a child because it would otherwise stay on the test process, where an
  // unprivileged user cannot raise a lowered hard limit again.
  const pid_t child = fork();
  if (child == 0) {
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // EFBIG instead.
    if (ignoreSignal) signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFixtureSize, kFixtureSize};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    // The exit code carries the WriteStatus back to the parent, and 100 reports that setrlimit
    // failed. _exit skips the exit handlers and buffered output inherited from the parent.
    _exit(static_cast<int>(edit.PerformOn(path, identity, kFixtureSize).status));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A writer that lets SIGXFSZ end it fails here; the IoError returned below only gives the caller
  // a value.
  EXPECT_TRUE(WIFEXITED(status)) << "the writer was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WIFEXITED(status) ? static_cast<WriteStatus>(WEXITSTATUS(status)) : WriteStatus::IoError;
}

class WriteFailures : public testing::TestWithParam<Failure> {};

// Each row goes through the same steps: write the fixture, identify it, put the obstacle in place,
// list the directory, perform the edit, then compare status, listing and contents.
TEST_P(WriteFailures, LeaveTheFileAsItWas) {
  const Failure& failure = GetParam();
  Place place;
  if (NeedsMount(failure.obstacle)) {
    place.directory = place.temp.File("small");
    place.mount = std::make_unique<SmallMount>(place.directory, "256k");
    // Mounting needs privileges the test run may not have, so the row is skipped rather than
    // failed.
    if (!place.mount->Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const std::string path = place.directory + "/song.mp3";
  // What the file at path should hold at the end; the Replaced case swaps it for the other file's
  // bytes.
  Bytes remaining = Pattern(kFixtureSize, 3);
  WriteBytes(path, remaining);
  // Taken before the obstacle, so in the Deleted and Replaced cases the edit carries the identity
  // of a file no longer at this path.
  const auto identity = IdentifyFile(path);
  ASSERT_TRUE(identity);

  int lockFd = -1;
  switch (failure.obstacle) {
    case Obstacle::None:
    case Obstacle::SizeLimit:
    case Obstacle::SizeLimitSignalIgnored: break;
    case Obstacle::ReadOnly:
      if (place.mount)
        ASSERT_TRUE(place.mount->RemountReadOnly());
      else
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      break;
    case Obstacle::Locked:
      // flock belongs to the open file description, so this lock conflicts with one taken through
      // another open of the file, even in the same process. A read-only descriptor is enough for
      // LOCK_EX.
      lockFd = open(path.c_str(), O_RDONLY);
      ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
      break;
    case Obstacle::Deleted:
      ASSERT_EQ(unlink(path.c_str()), 0);
      remaining.clear();
      break;
    case Obstacle::Replaced:
      // The same length as the original, so size alone does not give the change away. Both files
      // exist until the rename, so their inode numbers differ.
      remaining = Pattern(kFixtureSize, 99);
      WriteBytes(path + ".new", remaining);
      ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
      break;
    case Obstacle::DiskFull: FillUp(place.directory + "/filler"); break;
    // Armed only now, after the fixture is written and identified, just before the edit.
    case Obstacle::Fault: InjectFault(failure.fault.point, failure.fault.nth, failure.fault.error); break;
  }
  // Listed after the obstacle, so the filler counts as expected and a deleted file does not.
  const auto entries = Entries(place.directory);

  WriteStatus status;
  if (failure.obstacle == Obstacle::SizeLimit || failure.obstacle == Obstacle::SizeLimitSignalIgnored)
    status = UnderSizeLimit(failure.edit, path, *identity, failure.obstacle == Obstacle::SizeLimitSignalIgnored);
  else
    status = failure.edit.PerformOn(path, *identity, kFixtureSize).status;
  // Cleared before the checks, so a fault that was not reached cannot carry over into a later
  // test.
  ClearFaults();

  EXPECT_EQ(status, failure.expected);
  EXPECT_EQ(Entries(place.directory), entries) << "no partial file is left and nothing appears";
  if (failure.obstacle == Obstacle::Deleted)
    EXPECT_FALSE(IdentifyFile(path));
  else
    EXPECT_TRUE(SameBytes(ReadBytes(path), remaining));
  // Closing the descriptor releases the lock, which had to be held throughout the edit.
  if (lockFd >= 0) close(lockFd);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AllObstacles, WriteFailures, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
