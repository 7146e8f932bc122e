// The file image the tag library reads through: its end is hard, whatever the library does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "io/unique_fd.h"
#include "mp3gen.h"
#include "support/temp_dir.h"
#include "id3/file_image.h"
#include "id3/library_io.h"

namespace {
// Reads as the library's loops do: until the reader says it is at its end.
size_t ReadToEnd(ID3_Reader& reader) {
  size_t total = 0;
  ID3_Reader::char_type buffer[7];
  for (int calls = 0; !reader.atEnd() && calls < 1000000; ++calls) total += reader.readChars(buffer, sizeof buffer);
  return total;
}
}  // namespace

TEST(FileImageReader, ServesPiecesInMemoryAndOfTheFileInOrder) {
  TempDir dir;
  std::string path = dir.File("image.bin");
  mp3gen::Bytes content(20000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(mp3gen::writeFile(path, content));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  FileRegions file{OpenedFile(fd.Get())};
  FileImage image(&file);
  image.Append(mp3gen::Bytes{'n', 'e', 'w'});
  image.AppendFileRange(100, 10000);
  image.AppendZeros(2);
  image.AppendFileRange(3, 5);
  FileImage part(&file);  // large parts stay in the file, small ones are copied
  part.AppendPart(image, 1, 10004);
  part.AppendPart(image, 10004, 4);
  part.Overwrite(0, {'E'});

  mp3gen::Bytes expected = {'e', 'w'};
  expected.insert(expected.end(), content.begin() + 100, content.begin() + 10100);
  expected.insert(expected.end(), {0, 0, 0, content[3], content[4], content[5]});
  expected[0] = 'E';
  ASSERT_EQ(part.Size(), expected.size());
  FileImageReader reader(part, 1000000);
  mp3gen::Bytes read(expected.size() + 10);
  size_t total = 0;
  while (!reader.atEnd()) total += reader.readChars(read.data() + total, 777);
  read.resize(total);
  EXPECT_EQ(read, expected);
  EXPECT_FALSE(reader.Stopped());
  reader.setCur(5);
  EXPECT_EQ(reader.peekChar(), content[103]);
}

TEST(FileImageReader, StopsAtItsEndWhenTheFileNoLongerHoldsIt) {
  TempDir dir;
  std::string path = dir.File("shrunk.bin");
  ASSERT_TRUE(mp3gen::writeFile(path, mp3gen::Bytes(100, 'x')));
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  FileRegions file{OpenedFile(fd.Get())};
  FileImage image(&file);
  image.AppendFileRange(0, 100000);  // the size taken before the file shrank
  FileImageReader reader(image, 1000000);
  EXPECT_EQ(ReadToEnd(reader), 100u);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_TRUE(reader.Stopped());
}

TEST(FileImageReader, StopsForGoodWhenItsWorkIsSpent) {
  FileImage image;
  image.AppendZeros(64);
  FileImageReader reader(image, 20);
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
