// The read without the lock holds only when it cannot have seen a save half done: nothing
// changed the file during it, the change before it lies further back than the clock can
// blur, and no journal may exist; anything else sends the reader to the locked read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "io/consistent_read.h"
#include "io/positional_io.h"
#include "io/write_journal.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {

struct timespec g_now;
struct timespec InjectedNow() {
  return g_now;
}

struct timespec ChangeTimeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_ctim;
}

// `nanoseconds` after `time`.
struct timespec After(struct timespec time, int64_t nanoseconds) {
  const int64_t total = time.tv_nsec + nanoseconds;
  time.tv_sec += total / 1000000000;
  time.tv_nsec = total % 1000000000;
  return time;
}

class LockFreeRead : public testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(m_path, Pattern(8192, 3));
    SetClock(After(ChangeTimeOf(m_path), 1000000000));  // a second after the last change
  }
  void TearDown() override { SetReadStartClock(nullptr); }
  static void SetClock(struct timespec now) {
    g_now = now;
    SetReadStartClock(&InjectedNow);
  }
  // Reads the file as a reader does between opening and checking.
  static void ReadIt(const ::LockFreeRead& read) {
    Bytes bytes(8192);
    EXPECT_TRUE(read.file.File().ReadExactly(bytes.data(), bytes.size(), 0));
  }

  TempDir m_dir;
  std::string m_path = m_dir.File("song.mp3");
};

TEST_F(LockFreeRead, HoldsForAFileLastChangedWellBeforeTheReadBegan) {
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  ReadIt(*read);
  EXPECT_TRUE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, AFileChangedWithinTheClocksBlurBeforeTheReadIsReadUnderTheLock) {
  // The same tick, and a few milliseconds later: a write in place then could leave every
  // time stamp as it was.
  for (int64_t later : {int64_t{0}, int64_t{1000000}, int64_t{15000000}}) {
    SetClock(After(ChangeTimeOf(m_path), later));
    EXPECT_FALSE(OpenForLockFreeRead(m_path)) << later << " ns after the change";
  }
}

TEST_F(LockFreeRead, AWriteRacingTheReadMakesItFail) {
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  {
    // Another writer grows the file while the reader reads it.
    const int fd = open(m_path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "more", 4), 4);
    close(fd);
  }
  ReadIt(*read);
  EXPECT_FALSE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, AWriteWhoseChangeTimeIsNewerThanTheReadsStartMakesItFail) {
  // A write in place of the same length moves the change time only, past the read's start.
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  struct timespec later = After(ChangeTimeOf(m_path), 2000000000);
  struct timespec times[2] = {later, later};
  ASSERT_EQ(utimensat(AT_FDCWD, m_path.c_str(), times, 0), 0);
  EXPECT_FALSE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, AFileReplacedDuringTheReadMakesItFail) {
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  const std::string other = m_dir.File("new.mp3");
  WriteBytes(other, Pattern(8192, 3));
  ASSERT_EQ(rename(other.c_str(), m_path.c_str()), 0);
  EXPECT_FALSE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, AJournalBesideTheFileBeforeOrDuringTheReadSendsItToTheLockedRead) {
  const std::string journal = JournalPath(m_path);
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  WriteBytes(journal, Bytes(16, 0));
  EXPECT_FALSE(LockFreeReadHeld(*read));
  std::optional<::LockFreeRead> again = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(LockFreeReadHeld(*again));
}

TEST_F(LockFreeRead, AFileThatNamesAJournalInItsAttributeIsReadUnderTheLock) {
  if (setxattr(m_path.c_str(), kJournalMarker, "/elsewhere", 10, 0) != 0) GTEST_SKIP() << "no extended attributes here";
  SetClock(After(ChangeTimeOf(m_path), 1000000000));
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(m_path);
  ASSERT_TRUE(read);
  EXPECT_FALSE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, AFileReadThroughASymbolicLinkIsReadUnderTheLock) {
  const std::string link = m_dir.File("link.mp3");
  ASSERT_EQ(symlink(m_path.c_str(), link.c_str()), 0);
  std::optional<::LockFreeRead> read = OpenForLockFreeRead(link);
  ASSERT_TRUE(read);
  EXPECT_FALSE(LockFreeReadHeld(*read));
}

TEST_F(LockFreeRead, OnlyRegularFilesThatReadAsTheirSizeAreReadWithoutTheLock) {
  SetClock(After(ChangeTimeOf(m_path), int64_t{3600} * 1000000000));
  EXPECT_FALSE(OpenForLockFreeRead(m_dir.Path()));
  EXPECT_FALSE(OpenForLockFreeRead(m_dir.File("missing.mp3")));
  // A file of /proc announces no bytes and holds some.
  EXPECT_FALSE(OpenForLockFreeRead("/proc/self/status"));
}

}  // namespace
