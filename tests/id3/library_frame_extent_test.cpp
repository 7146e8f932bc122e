// What the server knows of how much of a frame the tag library reads without asking the
// library's parse: every frame it vouches for is one the parse reads whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "id3/file_image.h"
#include "id3/library_frame_extent.h"

namespace {
using Bytes = std::vector<uint8_t>;

FileImage InMemory(const Bytes& bytes) {
  FileImage image;
  image.Append(bytes);
  return image;
}

// Contents of a frame after its encoding byte: text, NULs, byte-order marks, odd lengths,
// and bytes of every value from a small generator.
std::vector<Bytes> Contents() {
  std::vector<Bytes> contents = {{},
                                 {'a'},
                                 {'a', 'b'},
                                 {'a', 'b', 'c'},
                                 {0},
                                 {0, 0},
                                 {0, 0, 0},
                                 {'a', 0},
                                 {'a', 0, 'b', 0},
                                 {0, 'a'},
                                 {0xFF, 0xFE},
                                 {0xFF, 0xFE, 'a', 0},
                                 {0xFE, 0xFF, 0, 'a'},
                                 {0xFF, 0xFE, 'a', 0, 0, 0},
                                 {0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 'b', 0},
                                 {0xFF},
                                 {0xFF, 0xFE, 'a'}};
  uint32_t state = 12345;
  for (size_t length = 1; length <= 24; ++length)
    for (int round = 0; round < 6; ++round) {
      Bytes bytes;
      for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Half of them from a few values that mean something to a text parse.
        const uint8_t pick = static_cast<uint8_t>(state >> 16);
        static const uint8_t kTelling[] = {0, 0, 0xFF, 0xFE, 'a', '/', 0x0A, 0x80};
        bytes.push_back(round % 2 ? kTelling[pick % 8] : pick);
      }
      contents.push_back(bytes);
    }
  return contents;
}

TEST(LibraryFrameExtent, EveryFrameTheReaderVouchesForTheLibraryReadsWhole) {
  // The text frames the library knows, and some it does not (ID3v2.4's, made-up ones).
  const char* ids[] = {"TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDAT", "TDLY", "TENC", "TEXT", "TFLT", "TIME",
                       "TIT1", "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMED", "TOAL", "TOFN", "TOLY", "TOPE",
                       "TORY", "TOWN", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPUB", "TRCK", "TRDA", "TRSN",
                       "TRSO", "TSIZ", "TSRC", "TSSE", "TYER", "TXXX", "TDRC", "TSOP", "TCMP", "TIPL", "TZZZ"};
  const uint16_t flagSets[] = {0x0000, 0x8000, 0x4000, 0x2000, 0xE000, 0x0020, 0x0040};
  const std::vector<Bytes> contents = Contents();
  int vouched = 0, cases = 0;
  for (const char* id : ids)
    for (uint8_t encoding : {0, 1, 2, 3, 4, 0xFF})
      for (uint16_t flags : flagSets)
        for (const Bytes& content : contents) {
          Bytes data{encoding};
          data.insert(data.end(), content.begin(), content.end());
          // A group byte where the flags announce one.
          const Bytes extras = (flags & 0x0020) ? Bytes{7} : Bytes{};
          FileImage image = InMemory(data);
          ++cases;
          if (!LibraryReadsWhole(id, flags, extras, image)) continue;
          ++vouched;
          FileImage parsed = InMemory(data);
          ASSERT_EQ(ParsedFrameExtent(id, flags, extras, parsed), data.size())
              << id << " flags " << flags << " encoding " << int{encoding} << " of " << data.size() << " bytes";
        }
  // Most text frames are vouched for; the others are measured.
  EXPECT_GT(vouched, cases / 20);
  EXPECT_LT(vouched, cases / 2);
}

TEST(LibraryFrameExtent, FramesTheReaderCannotTellAreMeasured) {
  struct Case {
    const char* what;
    const char* id;
    uint16_t flags;
    Bytes extras, data;
  } cases[] = {
      {"a frame of other fields", "COMM", 0, {}, {0, 'e', 'n', 'g', 0, 'x'}},
      {"a user text frame", "TXXX", 0, {}, {0, 'd', 0, 'v'}},
      {"an encoding the library does not read", "TIT2", 0, {}, {3, 'a'}},
      {"half a UTF-16 code unit", "TIT2", 0, {}, {1, 0xFF, 0xFE, 'a'}},
      {"no text after the encoding", "TIT2", 0, {}, {0}},
      {"a group byte", "TIT2", 0x0020, {7}, {0, 'a'}},
      {"encryption", "TIT2", 0x0040, {}, {0, 'a'}},
  };
  for (const Case& c : cases) {
    FileImage image = InMemory(c.data);
    EXPECT_FALSE(LibraryReadsWhole(c.id, c.flags, c.extras, image)) << c.what;
  }
}
}  // namespace
