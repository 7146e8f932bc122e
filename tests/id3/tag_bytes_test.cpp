// The ID3v2.3 bytes beneath the objects: the tag a save builds around the rendered frames,
// its unsynchronisation, and the repaired tag the library is handed at a link, each shown
// byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "id3/file_frames.h"
#include "id3/library_io.h"
#include "id3/tag_reader.h"
#include "id3/tag_repair.h"
#include "io/file_regions.h"
#include "mp3gen.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mp3gen::concat;

// A v2.3 frame as a file holds it: ID, big-endian size, flags 0, data.
Bytes StoredFrame(const char* id, const Bytes& data) {
  Bytes frame(id, id + 4);
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(data.size() >> shift));
  frame.insert(frame.end(), {0, 0});
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

const Bytes kTitleHi = StoredFrame("TIT2", {0, 'H', 'i'});  // 13 bytes

TEST(TagBuild, TheHeaderSizeAndPaddingAreWrittenAsTheFormatSays) {
  struct Case {
    const char* what;
    Bytes frames;
    size_t minimumSize;
    Bytes expected;
  } cases[] = {
      {"no frames", {}, 0, {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}},
      {"frames, no padding asked", kTitleHi, 0, concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13}, kTitleHi})},
      {"padded with zeros up to the whole size", kTitleHi, 32,
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 22}, kTitleHi, Bytes(9, 0)})},
      {"frames beyond the size asked: no padding", kTitleHi, 20,
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13}, kTitleHi})},
      // 200 = 1 * 128 + 72: seven bits to a size byte.
      {"the size is a synchsafe integer", Bytes(200, 'A'), 0,
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 1, 72}, Bytes(200, 'A')})},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildTag(c.frames, false, c.minimumSize), c.expected) << c.what;
}

// Unsynchronisation: a zero after each 0xFF that a zero or a byte of 0xE0 and above follows
// (what would read as the start of an MPEG frame or of such an escape), and after a final
// 0xFF; the header's flag 0x80 says so and its size counts the zeros.
TEST(TagBuild, UnsynchronisationEscapesWhatCouldReadAsASync) {
  struct Case {
    const char* what;
    Bytes frames;
    size_t minimumSize;
    Bytes body;  // after the 10-byte header
  } cases[] = {
      {"0xFF before 0xE0", {0xFF, 0xE0}, 0, {0xFF, 0x00, 0xE0}},
      {"0xFF before 0xFB (an MPEG frame's second byte)", {0xFF, 0xFB, 0x90}, 0, {0xFF, 0x00, 0xFB, 0x90}},
      {"0xFF before a zero", {0xFF, 0x00}, 0, {0xFF, 0x00, 0x00}},
      {"0xFF before a byte below 0xE0 stays", {0xFF, 0xDF, 0xFF, 0x7F}, 0, {0xFF, 0xDF, 0xFF, 0x7F}},
      {"a final 0xFF", {'A', 0xFF}, 0, {'A', 0xFF, 0x00}},
      {"two in a row", {0xFF, 0xFF}, 0, {0xFF, 0x00, 0xFF, 0x00}},
      {"nothing to escape", {'A', 'B'}, 0, {'A', 'B'}},
      {"padding counted after the escapes", {0xFF}, 16, {0xFF, 0x00, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Bytes expected = concat({{'I', 'D', '3', 3, 0, 0x80, 0, 0, 0, static_cast<uint8_t>(c.body.size())}, c.body});
    EXPECT_EQ(BuildTag(c.frames, true, c.minimumSize), expected) << c.what;
  }
}

// The file of a test: `bytes` with some audio after them.
struct TestFile {
  TempDir dir;
  std::string path;
  int fd = -1;
  uint64_t size = 0;
  explicit TestFile(const Bytes& tag) : path(dir.File("song.mp3")) {
    const Bytes file = mp3gen::assembleFile({tag, mp3gen::mpegFrames(4), {}, {}});
    EXPECT_TRUE(mp3gen::writeFile(path, file));
    size = file.size();
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
  }
  ~TestFile() { close(fd); }
};

// What a save writes with unsynchronisation on reads back with the server's reader as
// exactly the frames it built the tag from, and the body with its unsynchronisation undone
// is those frames and the padding.
TEST(TagBuild, AnUnsynchronisedTagReadsBackAsItsFrames) {
  const Bytes title = StoredFrame("TIT2", {0, 0xFF, 0xE0, 0xFF});  // Latin-1 "ÿàÿ"
  const Bytes priv = StoredFrame("PRIV", {'o', 0, 0xFF, 0x00, 0xFF, 0xFB, 0xFF});
  const Bytes frames = concat({title, priv});
  const std::vector<RenderedFrame> rendered = {{"TIT2", 0, title.size()}, {"PRIV", title.size(), priv.size()}};
  const Bytes tag = BuildTag(frames, true, 96);
  EXPECT_TRUE(ReadsBackFrameForFrame(tag, rendered));

  TestFile file(tag);
  const auto report = tagreader::readTagFromFile(OpenedFile(file.fd));
  ASSERT_TRUE(report && report->present);
  EXPECT_TRUE(report->unsynchronised);
  EXPECT_TRUE(report->anomalies.empty());
  ASSERT_EQ(report->frames.size(), 2u);
  EXPECT_EQ(report->frames[1].id, "PRIV");
  EXPECT_EQ(report->frames[1].tagOffset, title.size());
  EXPECT_EQ(report->frames[1].declaredSize, 7u);
  // Four zeros went in (after 0xFF 0xE0, 0xFF 0x00, 0xFF 0xFB and the final 0xFF) and the
  // padding fills the rest of the 96 bytes.
  FileRegions regions{OpenedFile(file.fd)};
  FileImage body = TagBody(regions, *report, file.size);
  EXPECT_EQ(body.Bytes(0, static_cast<size_t>(body.Size())), concat({frames, Bytes(96 - 10 - frames.size() - 4, 0)}));
}

// What mutagen, a reader of its own, reads from the file: its lines, or "no-mutagen".
std::string MutagenFrames(const std::string& path) {
  const auto script = std::filesystem::path(__FILE__).parent_path() / "mutagen_frames.py";
  const std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script.string() + "' '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string output;
  char buffer[4096];
  while (pipe && !feof(pipe.get())) output.append(buffer, fread(buffer, 1, sizeof buffer, pipe.get()));
  return output;
}

TEST(TagBuild, AnotherReaderReadsTheUnsynchronisedFramesAsBuilt) {
  const Bytes frames = concat(
      {StoredFrame("TIT2", {0, 0xFF, 0xE0, 0xFF}), StoredFrame("PRIV", {'o', 0, 0xFF, 0x00, 0xFF, 0xFB, 0xE0, 0xFF})});
  TestFile file(BuildTag(frames, true, 64));
  const std::string seen = MutagenFrames(file.path);
  if (seen == "no-mutagen\n") GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(seen, "version=2.3\nTIT2=\u00ff\u00e0\u00ff\nPRIV:o=ff00fffbe0ff\n");
}

// The tag the library is handed in place of a v2.3 tag: the frames the reader read, as the
// library can read them, and zero padding; no unsynchronisation, no extended header.
TEST(TagRepair, TheLibraryIsHandedOnlyWhatItCanRead) {
  using mp3gen::Frame;
  using mp3gen::Tag;
  const Bytes album = StoredFrame("TALB", {0, 'A', 'l'});
  struct Case {
    const char* what;
    Bytes tag;
    Bytes expected;
    size_t framesLeftOut;
  } cases[] = {
      {"a sound tag passes as it is", Tag(3).add(Frame("TIT2", {0, 'H', 'i'})).padding(4).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 17}, kTitleHi, Bytes(4, 0)}), 0},
      {"unsynchronisation undone and its flag cleared",
       Tag(3).unsynchronise().add(Frame("TIT2", {0, 0xFF, 0xE0})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13}, StoredFrame("TIT2", {0, 0xFF, 0xE0})}), 0},
      {"the extended header left out", Tag(3).extendedHeader().add(Frame("TIT2", {0, 'H', 'i'})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13}, kTitleHi}), 0},
      {"UTF-8 text recoded as UTF-16", Tag(3).add(Frame("TIT2", {3, 0xC3, 0xA9})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 15}, StoredFrame("TIT2", {1, 0xFF, 0xFE, 0xE9, 0})}), 0},
      {"UTF-16BE strings recoded as UTF-16, each with its mark",
       Tag(3).add(Frame("TXXX", {2, 0, 'a', 0, 0, 0xFE, 0xFF, 0, 'b'})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 21},
               StoredFrame("TXXX", {1, 0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 'b', 0})}),
       0},
      {"a compressed frame inflated and its flag cleared",
       Tag(3).add(Frame("TIT2", {0, 'H', 'i'}).compressed()).add(Frame("TALB", {0, 'A', 'l'})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 26}, kTitleHi, album}), 0},
      {"a compressed frame that does not inflate to its size left out",
       Tag(3).add(Frame("TIT2", {0, 'H', 'i'}).compressed(100)).add(Frame("TALB", {0, 'A', 'l'})).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13}, album}), 1},
      {"non-zero padding handed over as zeros",
       Tag(3).add(Frame("TIT2", {0, 'H', 'i'})).afterFrames({0, 0, 'X', 'Y'}).build(),
       concat({{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 17}, kTitleHi, Bytes(4, 0)}), 0},
  };
  for (const Case& c : cases) {
    TestFile file(c.tag);
    const auto report = tagreader::readTagFromFile(OpenedFile(file.fd));
    ASSERT_TRUE(report && report->present) << c.what;
    ASSERT_TRUE(NeedsRepair(*report)) << c.what;
    FileRegions regions{OpenedFile(file.fd)};
    FileImage body = TagBody(regions, *report, file.size);
    RepairedTag repaired = RepairTag(body, *report);
    EXPECT_EQ(repaired.image.Bytes(0, static_cast<size_t>(repaired.image.Size())), c.expected) << c.what;
    EXPECT_EQ(repaired.framesLeftOut, c.framesLeftOut) << c.what;
  }
}

// A frame stored compressed is remembered by its ID and place among the frames of that ID,
// so the save compresses it again.
TEST(TagRepair, CompressedFramesAreRememberedForTheSave) {
  using mp3gen::Frame;
  const Bytes tag = mp3gen::Tag(3)
                        .add(Frame("TXXX", {0, 'a', 0, 'b'}))
                        .add(Frame("TXXX", {0, 'c', 0, 'd'}).compressed())
                        .add(Frame("TIT2", {0, 'H', 'i'}).compressed())
                        .build();
  TestFile file(tag);
  const auto report = tagreader::readTagFromFile(OpenedFile(file.fd));
  ASSERT_TRUE(report);
  FileRegions regions{OpenedFile(file.fd)};
  FileImage body = TagBody(regions, *report, file.size);
  const RepairedTag repaired = RepairTag(body, *report);
  const std::vector<std::pair<std::string, size_t>> expected = {{"TXXX", 1}, {"TIT2", 0}};
  EXPECT_EQ(repaired.compressedFrames, expected);
}

}  // namespace
