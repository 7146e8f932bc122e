// The fault hook of the seam: the Nth call of a kind fails once with the chosen error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Arms faults through the two routes the tests use and checks which call meets them. The first two
// tests call InjectFault in this process and watch the answers of single file calls. The later
// ones put a spec in QUENBROOK_IO_FAULT and start a test program filtered down to the whole-file
// test, whose printed status line tells the parent what the write met. The variable must be set
// before the child starts, and is unset again before the results are judged.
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
  // The cases share one file, and their order matters: Write leaves the 64 bytes that Read then
  // asks for. The rename names the same path twice, so it can be repeated.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    // Armed at 2, the three calls answer 0, the error, 0. The last one shows the fault is spent,
    // so nothing carries over into the next case.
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
  // The fault was armed for the first rename, so without this call the rename below would answer
  // EIO.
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
  // With a fault armed a failed write is expected, so the test still passes and the child exits
  // with 0; the parent judges by the printed status.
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
        RunProgram(ThisProgram(), {"--gtest_filter=FaultInjection.AWholeFileIsWrittenUnlessTheEnvironmentArmsAFault"},
                   scratch.Path());
    unsetenv("QUENBROOK_IO_FAULT");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.status), std::string::npos) << run.out;
  }
}

// A program that runs with more rights than whoever starts it (here: raised capabilities,
// started by an ordinary user) is not told by its caller where its writes fail.
TEST(FaultInjection, TheEnvironmentArmsNothingInAPrivilegedProcess) {
  if (geteuid() != 0 || access("/usr/sbin/setcap", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root, setcap and setpriv to start a privileged program as another user";
  TempDir scratch;
  // The copy is run as user 65534, who needs search permission on this directory to reach it.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
  const std::string copy = scratch.File("privileged_tests");
  // The capability is set on a copy, leaving the running test binary as it was.
  WriteBytes(copy, ReadBytes("/proc/self/exe"));
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  const ProgramRun raised = RunProgram("/usr/sbin/setcap", {"cap_chown+ep", copy}, scratch.Path());
  if (raised.status != 0) GTEST_SKIP() << "this file system keeps no capabilities: " << raised.err;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Copied before setenv below, which may invalidate the pointer getenv returned; afterwards the
  // pointer only tells set from unset.
  const std::string kept = sanitizer ? sanitizer : "";
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // a privileged process cannot be traced for leaks
  setenv("QUENBROOK_IO_FAULT", "write:1:ENOSPC", 1);
  const ProgramRun run = RunProgram("/usr/bin/setpriv",
                                    {"--reuid=65534", "--regid=65534", "--clear-groups", copy,
                                     "--gtest_filter=FaultInjection.AWholeFileIsWrittenUnlessTheEnvironmentArmsAFault"},
                                    scratch.Path());
  unsetenv("QUENBROOK_IO_FAULT");
  if (sanitizer)
    setenv("ASAN_OPTIONS", kept.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(run.status, 0) << run.err;
  // The same spec gives "no space" in the ordinary child above, so "ok" here means it was ignored.
  EXPECT_NE(run.out.find("status: ok"), std::string::npos) << run.out << run.err;
}
