// The regions of a file a link reads: held stretches served from memory, anything else
// through a small window, counted.
#include "io/file_regions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/unique_fd.h"
#include "support/temp_dir.h"

namespace {

class FileRegionsTest : public testing::Test {
 protected:
  void SetUp() override {
    content_.resize(100000);
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::string path = dir_.File("regions.bin");
    UniqueFd out(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_EQ(write(out.Get(), content_.data(), content_.size()), static_cast<ssize_t>(content_.size()));
    fd_ = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd_.Get(), 0);
  }
  std::vector<uint8_t> Read(FileRegions& regions, uint64_t offset, size_t size) {
    std::vector<uint8_t> bytes(size);
    bytes.resize(regions.Read(offset, bytes.data(), size));
    return bytes;
  }
  std::vector<uint8_t> Expected(uint64_t offset, size_t size) {
    size = std::min<size_t>(size, content_.size() - std::min<size_t>(offset, content_.size()));
    return std::vector<uint8_t>(content_.begin() + offset, content_.begin() + offset + size);
  }

  TempDir dir_;
  std::vector<uint8_t> content_;
  UniqueFd fd_;
};

TEST_F(FileRegionsTest, HeldStretchesAreReadOnceAndServedFromMemory) {
  FileRegions regions{OpenedFile(fd_.Get())};
  ASSERT_TRUE(regions.Hold(0, 10));
  ASSERT_TRUE(regions.Hold(10, 3000));     // touches the first: one stretch
  ASSERT_TRUE(regions.Hold(99000, 5000));  // past the end: as far as the file holds it
  ASSERT_TRUE(regions.Hold(98000, 1500));  // overlaps the last
  ASSERT_NE(regions.Held(0, 3010), nullptr);
  ASSERT_NE(regions.Held(98000, 2000), nullptr);
  EXPECT_EQ(regions.Held(98000, 2001), nullptr);
  EXPECT_EQ(regions.Held(3000, 20), nullptr);

  EXPECT_EQ(Read(regions, 5, 3000), Expected(5, 3000));
  EXPECT_EQ(Read(regions, 98500, 1500), Expected(98500, 1500));
  EXPECT_EQ(regions.Missed().requests, 0u);
  EXPECT_EQ(Read(regions, 99990, 100), Expected(99990, 100));  // short at the end of the file

  // Released bytes are read from the file again; the bytes around them stay held.
  regions.Release(1000, 1500);
  EXPECT_EQ(regions.Held(1000, 1), nullptr);
  EXPECT_NE(regions.Held(0, 1000), nullptr);
  EXPECT_NE(regions.Held(2500, 510), nullptr);
  EXPECT_EQ(Read(regions, 0, 3010), Expected(0, 3010));
  EXPECT_EQ(regions.Missed().fileBytes, 1500u);
  EXPECT_EQ(std::vector<uint8_t>(regions.Held(98000, 2000), regions.Held(98000, 2000) + 2000), Expected(98000, 2000));
}

TEST_F(FileRegionsTest, ReadsElsewhereGoThroughASmallWindowAndAreCounted) {
  FileRegions regions{OpenedFile(fd_.Get())};
  ASSERT_TRUE(regions.Hold(0, 1000));
  ASSERT_TRUE(regions.Hold(50000, 1000));
  const FileRegions::Misses before = FileRegions::MissedInProcess();
  // Small probes right after a held stretch share one read of the file.
  EXPECT_EQ(Read(regions, 1000, 4), Expected(1000, 4));
  EXPECT_EQ(Read(regions, 1004, 30), Expected(1004, 30));
  EXPECT_EQ(regions.Missed().requests, 2u);
  EXPECT_EQ(regions.Missed().fileReads, 1u);
  EXPECT_LE(regions.Missed().fileBytes, 4096u);
  // A read across held and unheld bytes gets them all, the window stopping at a held stretch.
  EXPECT_EQ(Read(regions, 900, 50200), Expected(900, 50200));
  EXPECT_EQ(Read(regions, 49990, 20), Expected(49990, 20));
  EXPECT_GT(regions.Missed().fileReads, 1u);
  const FileRegions::Misses after = FileRegions::MissedInProcess();
  EXPECT_EQ(after.requests - before.requests, regions.Missed().requests);
  EXPECT_EQ(after.fileBytes - before.fileBytes, regions.Missed().fileBytes);
}

TEST_F(FileRegionsTest, AWindowThatReadsGoOnThroughInOrderGrows) {
  FileRegions regions{OpenedFile(fd_.Get())};
  std::vector<uint8_t> walked;
  for (uint64_t at = 60000; at < content_.size(); ++at) {
    uint8_t byte = 0;
    ASSERT_TRUE(regions.ReadExactly(at, &byte, 1));
    walked.push_back(byte);
  }
  EXPECT_EQ(walked, Expected(60000, 40000));
  EXPECT_LE(regions.Missed().fileReads, 10u);  // 512 bytes, then twice as many each time
  // A probe elsewhere starts small again.
  const uint64_t before = regions.Missed().fileBytes;
  EXPECT_EQ(Read(regions, 100, 4), Expected(100, 4));
  EXPECT_LE(regions.Missed().fileBytes - before, 512u);
}

}  // namespace
