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

// Holds the bytes in memory with no file behind them, so the callers can compare a frame's extent
// with the size of the vector they passed.
FileImage InMemory(const Bytes& bytes) {
  FileImage image;
  image.Append(bytes);
  return image;
}

// Contents of a frame after its encoding byte: text, NULs, byte-order marks, odd lengths,
// and bytes of every value from a small generator.
std::vector<Bytes> Contents() {
  // The empty entry becomes a frame of nothing but its encoding byte. The lists below cover each
  // layout whole and cut short at different fields, because the sweep pairs every one of them with
  // every frame ID, matching or not.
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
                                 {0xFF, 0xFE, 'a'},
                                 // Comments and lyrics: a language, a description, the text.
                                 {'e', 'n', 'g', 0, 'x'},
                                 {'e', 'n', 'g', 'd', 0, 'x', 'y'},
                                 {'e', 'n', 'g', 0},
                                 {'e', 'n', 'g', 'd'},
                                 {'e', 'n'},
                                 {'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'x', 0},
                                 {'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'x'},
                                 {'e', 'n', 'g', 0, 0, 'x', 0},
                                 {'e', 'n', 'g', 'd', 0, 0, 0, 'x', 0},
                                 // Pictures: a MIME type, a picture type, a description, the data.
                                 {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 'd', 0, 0x89, 'P', 'N', 'G'},
                                 {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 'd', 0},
                                 {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3},
                                 {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0},
                                 {'-', '-', '>', 0, 0, 0, 'h', 't', 't', 'p'},
                                 {0, 0, 0, 0x89},
                                 {'p', 'n', 'g', 0, 3, 0xFF, 0xFE, 'd', 0, 0, 0, 0x89, 'P'},
                                 {'p', 'n', 'g', 0, 3, 0xFF, 0xFE, 'd', 0, 0, 0x89, 'P'},
                                 {'p', 'n', 'g', 0, 3, 'd', 0, 0, 0x89, 0, 0}};
  // A fixed seed gives the same contents on every run, so a failing combination can be reproduced.
  uint32_t state = 12345;
  // Ten contents for each length from 1 to 32, 320 in all, so odd and even lengths are equally
  // covered for the UTF-16 cases.
  for (size_t length = 1; length <= 32; ++length)
    for (int round = 0; round < 10; ++round) {
      Bytes bytes;
      for (size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The byte is then
        // taken from bits 16 to 23, since the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        // Half of them from a few values that mean something to a text parse.
        const uint8_t pick = static_cast<uint8_t>(state >> 16);
        // Zero is listed twice, so that two picks in eight are a terminator or half of one.
        static const uint8_t kTelling[] = {0, 0, 0xFF, 0xFE, 'a', '/', 0x0A, 0x80};
        // Odd rounds choose from the table, even rounds take the generated byte as it is.
        bytes.push_back(round % 2 ? kTelling[pick % 8] : pick);
      }
      contents.push_back(bytes);
    }
  return contents;
}

// Sweeps every combination of ID, encoding byte, flags and content. Only one direction is checked:
// where the reader vouches, the parse must reach the end of the data. A refusal is simply skipped,
// as it claims nothing about the frame.
TEST(LibraryFrameExtent, EveryFrameTheReaderVouchesForTheLibraryReadsWhole) {
  // The text frames the library knows, and some it does not (ID3v2.4's, made-up ones).
  const char* ids[] = {"TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDAT", "TDLY", "TENC", "TEXT", "TFLT", "TIME", "TIT1",
                       "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMED", "TOAL", "TOFN", "TOLY", "TOPE", "TORY", "TOWN",
                       "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPUB", "TRCK", "TRDA", "TRSN", "TRSO", "TSIZ", "TSRC",
                       "TSSE", "TYER", "TXXX", "TDRC", "TSOP", "TCMP", "TIPL", "TZZZ",
                       // Comments, lyrics and pictures, and frames of other layouts.
                       "COMM", "USLT", "APIC", "WXXX", "GEOB", "USER", "PCNT", "POPM", "PRIV", "UFID"};
  const uint16_t flagSets[] = {0x0000, 0x8000, 0x4000, 0x2000, 0xE000, 0x0020, 0x0040};
  const std::vector<Bytes> contents = Contents();
  int vouched = 0, cases = 0;
  for (const char* id : ids)
    for (uint8_t encoding : {0, 1, 2, 3, 4, 0xFF})
      for (uint16_t flags : flagSets)
        for (const Bytes& content : contents) {
          // The encoding byte goes in front for every ID. In frames whose layout has none, such as
          // UFID or PRIV, it is just the first byte of the data.
          Bytes data{encoding};
          data.insert(data.end(), content.begin(), content.end());
          // A group byte where the flags announce one.
          const Bytes extras = (flags & 0x0020) ? Bytes{7} : Bytes{};
          FileImage image = InMemory(data);
          ++cases;
          if (!LibraryReadsWhole(id, flags, extras, image)) continue;
          ++vouched;
          // The parse gets an image of its own, untouched by the call above.
          FileImage parsed = InMemory(data);
          // An assertion, so the first mismatch ends the sweep instead of being repeated for
          // thousands of similar combinations.
          ASSERT_EQ(ParsedFrameExtent(id, flags, extras, parsed), data.size())
              << id << " flags " << flags << " encoding " << int{encoding} << " of " << data.size() << " bytes";
        }
  // Many frames are vouched for; the others are measured.
  EXPECT_GT(vouched, cases / 50);
  // Under half, because most of the sweep is mismatched or damaged; a new list of well-formed
  // contents could shift this share and need the bound reconsidered.
  EXPECT_LT(vouched, cases / 2);
}

// The sweep would not notice if one common form stopped being vouched for. Here each must be, with
// no flags and no extra bytes, and the parse must agree on its length.
TEST(LibraryFrameExtent, TextCommentsAndPicturesOfTheUsualFormsAreVouchedFor) {
  struct Case {
    const char* what;
    const char* id;
    Bytes data;
  } cases[] = {
      {"a title", "TIT2", {0, 'a'}},
      {"a UTF-16 title", "TIT2", {1, 0xFF, 0xFE, 'a', 0}},
      {"a comment", "COMM", {0, 'e', 'n', 'g', 0, 'x'}},
      {"a UTF-16 comment", "COMM", {1, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'x', 0}},
      {"lyrics", "USLT", {0, 'e', 'n', 'g', 'd', 0, 'l', 'a'}},
      {"a picture", "APIC", {0, 'p', 'n', 'g', 0, 3, 'd', 0, 0x89, 'P', 'N', 'G'}},
      {"a picture with a UTF-16 description", "APIC", {1, 'p', 'n', 'g', 0, 3, 0xFF, 0xFE, 'd', 0, 0, 0, 0x89}},
      {"a user text", "TXXX", {0, 'd', 0, 'v'}},
      {"a UTF-16 user text", "TXXX", {1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'v', 0}},
      {"a user link", "WXXX", {0, 'd', 0, 'h', 't', 't', 'p'}},
      {"a unique file identifier", "UFID", {'o', 0, '1', '2'}},
      {"a private frame", "PRIV", {'o', 0, 0xBC, 0}},
  };
  for (const Case& c : cases) {
    FileImage image = InMemory(c.data);
    EXPECT_TRUE(LibraryReadsWhole(c.id, 0, {}, image)) << c.what;
    EXPECT_EQ(ParsedFrameExtent(c.id, 0, {}, image), c.data.size()) << c.what;
  }
}

// Checks that length alone changes neither answer, with sizes on both sides of 64 and 256 and one
// far beyond. The tail holds no zero byte, so the only terminator is the one in the head: UFID
// with a length of 64 is 'o', 0 and 64 bytes of data, 66 in all.
TEST(LibraryFrameExtent, LongIdentifiersLinksAndPrivateDataAreReadWhole) {
  for (size_t length : {64, 65, 255, 256, 300, 5000}) {
    const Bytes tail(length, 'x');
    struct Case {
      const char* id;
      Bytes head;
    } cases[] = {{"UFID", {'o', 0}}, {"PRIV", {'o', 0}}, {"WXXX", {0, 'd', 0}}, {"TXXX", {0, 'd', 0}}};
    for (const Case& c : cases) {
      Bytes data = c.head;
      data.insert(data.end(), tail.begin(), tail.end());
      FileImage image = InMemory(data);
      EXPECT_TRUE(LibraryReadsWhole(c.id, 0, {}, image)) << c.id << " " << length;
      FileImage parsed = InMemory(data);
      EXPECT_EQ(ParsedFrameExtent(c.id, 0, {}, parsed), data.size()) << c.id << " " << length;
    }
  }
}

// Only the refusal is checked here; how far the parse gets in these frames is left open. In the
// UTF-16 comment the description starts at offset 4 and its zeros lie at offsets 5 and 6. Read in
// pairs, that is {'d', 0} and {0, 'x'}, so no pair is a terminator and the description has no end.
TEST(LibraryFrameExtent, FramesTheReaderCannotTellAreMeasured) {
  struct Case {
    const char* what;
    const char* id;
    uint16_t flags;
    Bytes extras, data;
  } cases[] = {
      {"a frame of other fields", "GEOB", 0, {}, {0, 'm', 0, 'f', 0, 'd', 0, 'x'}},
      {"a comment without its description's end", "COMM", 0, {}, {0, 'e', 'n', 'g', 'd'}},
      {"a comment without text", "COMM", 0, {}, {0, 'e', 'n', 'g', 0}},
      {"a picture without data", "APIC", 0, {}, {0, 'p', 'n', 'g', 0, 3, 'd', 0}},
      {"a UTF-16 comment whose description ends at an odd byte", "COMM", 0, {}, {1, 'e', 'n', 'g', 'd', 0, 0, 'x', 0}},
      {"a user text frame without its description's end", "TXXX", 0, {}, {0, 'd', 'v'}},
      {"a user text frame without text", "TXXX", 0, {}, {0, 'd', 0}},
      {"a private frame without its owner's end", "PRIV", 0, {}, {'o', 'w', 'n'}},
      {"an identifier without data", "UFID", 0, {}, {'o', 0}},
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
