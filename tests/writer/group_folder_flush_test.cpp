// A group's rename of a new file over its target is durable only once that target's folder
// is flushed: the folders the writer flushes are watched at the kernel's door (fsync of a
// directory), every call still made.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "io/fault_injection.h"
#include "io/file_writer.h"
#include "support/temp_dir.h"
#include "writer/writer_fixtures.h"

namespace {
std::mutex g_flushedMutex;
std::vector<std::string> g_flushedFolders;

std::vector<std::string> FlushedFolders() {
  std::lock_guard<std::mutex> hold(g_flushedMutex);
  return g_flushedFolders;
}
}  // namespace

// Every fsync of this test program: a folder's is noted, then the call is made.
extern "C" int fsync(int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length > 0) {
      std::lock_guard<std::mutex> hold(g_flushedMutex);
      g_flushedFolders.emplace_back(path, static_cast<size_t>(length));
    }
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

TEST(GroupFolderFlush, TheOneCopyAGroupRenamesHasItsOwnFolderFlushed) {
  TempDir dir;
  const std::vector<std::string> folders = {dir.File("first"), dir.File("second")};
  std::vector<std::string> paths;
  const Bytes old = Pattern(8192, 1), grown = Pattern(4096, 2);
  std::vector<RegionReplacement> replacements;
  for (const std::string& folder : folders) {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    paths.push_back(folder + "/song.mp3");
    WriteBytes(paths.back(), old);
  }
  for (const std::string& path : paths)
    replacements.push_back({path, ExpectedFile(*IdentifyFile(path)), 0, 1024, grown.data(), grown.size(), {}});
  {
    std::lock_guard<std::mutex> hold(g_flushedMutex);
    g_flushedFolders.clear();
  }
  // The first copy's write fails: only the second file is renamed.
  InjectFault(FaultPoint::Write, 1, ENOSPC);
  const std::vector<WriteResult> results = ReplaceRegionsTogether(replacements);
  ClearFaults();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, WriteStatus::NoSpace);
  ASSERT_TRUE(results[1].Succeeded()) << WriteStatusName(results[1].status);
  EXPECT_TRUE(SameBytes(ReadBytes(paths[0]), old));
  const std::vector<std::string> flushed = FlushedFolders();
  char second[PATH_MAX];
  ASSERT_NE(realpath(folders[1].c_str(), second), nullptr);
  EXPECT_NE(std::find(flushed.begin(), flushed.end(), std::string(second)), flushed.end());
}

}  // namespace
