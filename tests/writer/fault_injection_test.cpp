// The fault hook of the seam: the Nth call of a kind fails once with the chosen error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "io/fault_injection.h"
#include "io/file_calls.h"
#include "io/positional_io.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

TEST(FaultInjection, OnlyTheNthCallOfItsKindFailsAndOnlyOnce) {
  TempDir dir;
  const int fd = open(dir.File("f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const Bytes bytes = Pattern(64, 1);
  Bytes read(64);
  struct Case {
    FaultPoint point;
    int error;
    std::function<int()> call;
  } cases[] = {
      {FaultPoint::Write, ENOSPC, [&] { return WriteAll(fd, bytes.data(), bytes.size(), 0); }},
      {FaultPoint::Read, EIO, [&] { return ReadAll(fd, read.data(), read.size(), 0); }},
      {FaultPoint::Flush, EIO, [&] { return FlushFile(fd); }},
      {FaultPoint::Rename, EXDEV, [&] { return RenameFile(dir.File("f"), dir.File("f")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    InjectFault(c.point, 2, c.error);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(c.call(), c.error);
    EXPECT_EQ(c.call(), 0);
  }
  close(fd);
}

TEST(FaultInjection, FaultsOfOtherKindsAndClearedFaultsAreNotMet) {
  TempDir dir;
  const int fd = open(dir.File("f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const Bytes bytes = Pattern(64, 1);
  InjectFault(FaultPoint::Rename, 1, EIO);
  EXPECT_EQ(WriteAll(fd, bytes.data(), bytes.size(), 0), 0);
  EXPECT_EQ(FlushFile(fd), 0);
  ClearFaults();
  EXPECT_EQ(RenameFile(dir.File("f"), dir.File("g")), 0);
  close(fd);
}

// What the child process below writes, with the fault the environment arms (if any).
TEST(FaultInjection, AWholeFileIsWrittenUnlessTheEnvironmentArmsAFault) {
  TempDir dir;
  const Bytes bytes = Pattern(4096, 2);
  const WriteResult result = WriteWholeFile(dir.File("whole"), bytes.data(), bytes.size());
  std::cout << "status: " << WriteStatusName(result.status) << "\n";
  if (std::getenv("QUENBROOK_IO_FAULT") == nullptr) {
    EXPECT_TRUE(result.Succeeded());
  }
}

TEST(FaultInjection, TheEnvironmentArmsAFaultForAChildProcess) {
  struct Case {
    const char* value;
    const char* status;
  } cases[] = {
      {"write:1:ENOSPC", "status: no space"},
      {"flush:1:EIO", "status: I/O error"},
      {"rename:1:EACCES", "status: not writable"},
      {"write:2:ENOSPC", "status: ok"},  // a whole file of one write makes no second
      {"write:x:ENOSPC", "status: ok"},  // not understood: nothing armed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir scratch;
    setenv("QUENBROOK_IO_FAULT", c.value, 1);
    const ProgramRun run =
        RunProgram(ThisProgram(),
                   {"--gtest_filter=FaultInjection.AWholeFileIsWrittenUnlessTheEnvironmentArmsAFault"}, scratch.Path());
    unsetenv("QUENBROOK_IO_FAULT");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.status), std::string::npos) << run.out;
  }
}
