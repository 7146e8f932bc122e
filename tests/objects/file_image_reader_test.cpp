// The file image the tag library reads through: its end is hard, whatever the library does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/unique_fd.h"
#include "mp3gen.h"
#include "support/temp_dir.h"
#include "tag/library_io.h"

namespace {
// Reads as the library's loops do: until the reader says it is at its end.
size_t ReadToEnd(ID3_Reader& reader) {
  size_t total = 0;
  ID3_Reader::char_type buffer[7];
  for (int calls = 0; !reader.atEnd() && calls < 1000000; ++calls) total += reader.readChars(buffer, sizeof buffer);
  return total;
}
}  // namespace

TEST(FileImageReader, ServesTheHeadThenTheFileAfterWhatItReplaces) {
  TempDir dir;
  std::string path = dir.File("image.bin");
  ASSERT_TRUE(mp3gen::writeFile(path, mp3gen::Bytes{'o', 'l', 'd', '1', '2', '3'}));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const std::vector<uint8_t> head = {'n', 'e', 'w', '!'};
  FileImageReader reader(fd.Get(), 6, head, 3, 1000);
  std::vector<uint8_t> bytes(10);
  EXPECT_EQ(reader.readChars(bytes.data(), bytes.size()), 7u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "new!123");
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.Stopped());
}

TEST(FileImageReader, StopsAtItsEndWhenTheFileNoLongerHoldsIt) {
  TempDir dir;
  std::string path = dir.File("shrunk.bin");
  ASSERT_TRUE(mp3gen::writeFile(path, mp3gen::Bytes(100, 'x')));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const std::vector<uint8_t> head;
  FileImageReader reader(fd.Get(), 100000, head, 0, 1000000);  // the size taken before the file shrank
  EXPECT_EQ(ReadToEnd(reader), 100u);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_TRUE(reader.Stopped());
}

TEST(FileImageReader, StopsForGoodWhenItsWorkIsSpent) {
  const std::vector<uint8_t> head(64, 'h');
  FileImageReader reader(-1, head.size(), head, head.size(), 20);
  ID3_Reader::char_type byte;
  // A loop that stands still: one byte forward, one back, for ever.
  int rounds = 0;
  while (!reader.atEnd() && rounds < 1000000) {
    reader.readChars(&byte, 1);
    reader.setCur(0);
    ++rounds;
  }
  EXPECT_LT(rounds, 20);
  EXPECT_TRUE(reader.Stopped());
  EXPECT_EQ(reader.setCur(0), reader.getEnd());  // no way back
  EXPECT_EQ(reader.readChars(&byte, 1), 0u);
  EXPECT_EQ(reader.peekChar(), ID3_Reader::END_OF_READER);
}
