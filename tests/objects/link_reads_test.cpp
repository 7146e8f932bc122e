// What a Link reads of the file: its tags, and the few bytes the tag library probes next to
// them, never the audio. The audio of these files is a hole of 64 MiB between a few MPEG
// frames after the ID3v2 tag and a few before the tags at the end, so a Link that read it
// would show in the bytes the process read (/proc/self/io).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "mp3gen.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

using namespace mp3gen;

namespace {
constexpr off_t kHole = 64 << 20;
// What the library may be handed beyond the tags: its probes for an MPEG frame and for the
// markers of the tags at the end.
constexpr uint64_t kProbes = 8192;

uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

struct LinkReadCase {
  const char* name;
  const char* title;
  std::vector<Frame> frames;
  Bytes lyrics3;
  Bytes id3v1;
  bool v1;
  bool lyrics;  // what HasLyrics answers: the library reports Lyrics3 v1 tags only
  size_t padding = 512;
};
void PrintTo(const LinkReadCase& c, std::ostream* os) { *os << c.name; }

Bytes Record() { return id3v1(Id3v1{"Record title", "Artist", "Album", "1999", "", 3, 1}); }
Bytes LyricsV2() { return Lyrics3().field("LYR", std::string(3000, 'l')).build(); }
Bytes LyricsV1() {
  const std::string tag = "LYRICSBEGIN" + std::string(4000, 'w') + "LYRICSEND";
  return Bytes(tag.begin(), tag.end());
}
Bytes Picture() {
  Bytes bytes(300000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  return bytes;
}

const LinkReadCase kCases[] = {
    {"Id3v2Only", "Only a tag", {textFrame("TIT2", "Only a tag")}, {}, {}, false, false},
    {"Id3v2AndId3v1",
     "Two tags",
     {textFrame("TIT2", "Two tags"), textFrame("TPE1", "Someone", Encoding::Utf16)},
     {},
     Record(),
     true,
     false},
    {"Lyrics3v2AndId3v1", "With lyrics", {textFrame("TIT2", "With lyrics")}, LyricsV2(), Record(), true, false},
    {"Lyrics3v1AndId3v1", "Older lyrics", {textFrame("TIT2", "Older lyrics")}, LyricsV1(), Record(), true, true},
    {"LargePicture",
     "A cover",
     {textFrame("TIT2", "A cover"), pictureFrame("image/png", 3, "cover", Picture())},
     {},
     Record(),
     true,
     false},
    // Padding past what a link keeps in memory: read once for its layout, then let go.
    {"LargePadding", "Much room", {textFrame("TIT2", "Much room")}, {}, Record(), true, false, 3 << 20},
};

class LinkReads : public testing::TestWithParam<LinkReadCase> {};

TEST_P(LinkReads, ReadTheTagsAndNotTheAudio) {
  const LinkReadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("holey.mp3");
  Tag tag(3);
  for (const Frame& frame : c.frames) tag.add(frame);
  const Bytes head = assembleFile({tag.padding(c.padding).build(), mpegFrames(4), {}, {}});
  const Bytes tail = assembleFile({{}, mpegFrames(4), c.lyrics3, c.id3v1});
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kHole), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  CComPtr<IVellumTag> linked = NewTag();
  const uint64_t before = BytesReadByProcess();
  ASSERT_EQ(LinkTag(linked, path), S_OK);
  const uint64_t read = BytesReadByProcess() - before;
  EXPECT_LE(read, tag.build().size() + c.lyrics3.size() + c.id3v1.size() + kProbes);

  // What was read is the tags, whole.
  EXPECT_GE(FrameCount(linked), static_cast<LONG>(c.frames.size()));
  CComBSTR title;
  ASSERT_EQ(linked->get_Title(&title), S_OK);
  ASSERT_NE(title.m_str, nullptr);
  EXPECT_EQ(std::u16string(title.m_str), Utf16FromUtf8(c.title));
  VARIANT_BOOL v1 = VARIANT_FALSE, lyrics = VARIANT_FALSE;
  EXPECT_EQ(linked->get_HasV1Tag(&v1), S_OK);
  EXPECT_EQ(linked->get_HasLyrics(&lyrics), S_OK);
  EXPECT_EQ(v1 == VARIANT_TRUE, c.v1);
  EXPECT_EQ(lyrics == VARIANT_TRUE, c.lyrics);
}

INSTANTIATE_TEST_SUITE_P(Files, LinkReads, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LinkReadCase>& info) { return std::string(info.param.name); });
}  // namespace
