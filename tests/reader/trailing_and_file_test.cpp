// Reading tags from files, and locating the ID3v1 record and a Lyrics3 tag (v2.00 or v1).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "mp3gen.h"
#include "id3/tag_reader.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

const Id3v1 kRecord{"Title", "Artist", "Album", "2001", "Comment", 4, 12};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A Lyrics3 v1 tag: no size, the lyrics between the two markers.
Bytes lyricsVersion1() { return Text("LYRICSBEGIN[00:01]la la LYRICS200 in the textLYRICSEND"); }
Bytes lyrics() { return Lyrics3().field("IND", "10").field("LYR", "[00:01]la la").field("ETT", "Title").build(); }

TEST(TagFile, ReadsOnlyTheTagAndMatchesTheBufferReader) {
  TempDir dir;
  const Bytes tag = Tag(3).add(textFrame("TIT2", "From a file")).padding(100).build();
  const Bytes whole = assembleFile({tag, mpegFrames(10), lyrics(), id3v1(kRecord)});
  const auto path = dir.File("a.mp3");
  ASSERT_TRUE(writeFile(path, whole));

  const auto fromFile = tagreader::readTagFromFile(path);
  ASSERT_TRUE(fromFile.has_value());
  const auto fromBuffer = tagreader::readTag(whole.data(), whole.size());
  EXPECT_EQ(fromFile->tagEnd, tag.size());
  EXPECT_EQ(fromFile->frames.size(), 1u);
  EXPECT_EQ(fromFile->frames[0].id, "TIT2");
  EXPECT_EQ(fromFile->paddingSize, fromBuffer.paddingSize);
  EXPECT_TRUE(fromFile->anomalies.empty());

  // The same tag, cut off inside its padding.
  const auto cutPath = dir.File("cut.mp3");
  ASSERT_TRUE(writeFile(cutPath, Bytes(tag.begin(), tag.begin() + 40)));
  const auto cut = tagreader::readTagFromFile(cutPath);
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->has(tagreader::Anomaly::TagRunsPastEndOfFile));
  EXPECT_EQ(cut->bytesPresent, 40u);

  EXPECT_FALSE(tagreader::readTagFromFile(dir.File("missing.mp3")).has_value());
}

struct TrailingCase {
  const char* name;
  std::function<Bytes()> build;
  std::function<void(const tagreader::TrailingTags&, size_t fileSize)> check;
};
void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

const TrailingCase kTrailing[] = {
    {"None", [] { return mpegFrames(3); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasId3v1);
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_EQ(t.audioEnd, size);
     }},
    {"ShorterThanARecord", [] { return Bytes{'T', 'A', 'G'}; },
     [](const tagreader::TrailingTags& t, size_t) { EXPECT_FALSE(t.hasId3v1); }},
    {"Id3v1Only", [] { return assembleFile({{}, mpegFrames(3), {}, id3v1(kRecord)}); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasId3v1);
       EXPECT_EQ(t.id3v1Offset, size - 128);
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_FALSE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
    {"Lyrics3AndId3v1", [] { return assembleFile({{}, mpegFrames(3), lyrics(), id3v1(kRecord)}); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasId3v1);
       EXPECT_TRUE(t.hasLyrics3);
       EXPECT_EQ(t.lyrics3Version, 2);
       EXPECT_EQ(t.lyrics3Size, lyrics().size());
       EXPECT_EQ(t.lyrics3Offset, size - 128 - lyrics().size());
       EXPECT_EQ(t.audioEnd, t.lyrics3Offset);
     }},
    {"Lyrics3Version1AndId3v1", [] { return assembleFile({{}, mpegFrames(3), lyricsVersion1(), id3v1(kRecord)}); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasLyrics3);
       EXPECT_EQ(t.lyrics3Version, 1);
       EXPECT_EQ(t.lyrics3Size, lyricsVersion1().size());
       EXPECT_EQ(t.lyrics3Offset, size - 128 - lyricsVersion1().size());
       EXPECT_EQ(t.audioEnd, t.lyrics3Offset);
     }},
    {"Lyrics3Version1BeyondItsLimit",
     [] {
       Bytes tag = Text("LYRICSBEGIN");
       tag.resize(tag.size() + 5101, 'x');
       Bytes end = Text("LYRICSEND");
       tag.insert(tag.end(), end.begin(), end.end());
       return assembleFile({{}, mpegFrames(3), tag, id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_TRUE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
    {"Lyrics3WithWrongSize",
     [] { return assembleFile({{}, mpegFrames(3), Lyrics3().field("LYR", "x").sizeField(999999).build(), id3v1(kRecord)}); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_TRUE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
};

class TrailingTags : public testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingTags, LocatesBufferAndFileAlike) {
  const Bytes bytes = GetParam().build();
  GetParam().check(tagreader::locateTrailingTags(bytes.data(), bytes.size()), bytes.size());

  TempDir dir;
  const auto path = dir.File("t.mp3");
  ASSERT_TRUE(writeFile(path, bytes));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto fromFile = tagreader::locateTrailingTagsInFile(fd);
  ::close(fd);
  ASSERT_TRUE(fromFile.has_value());
  GetParam().check(*fromFile, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Files, TrailingTags, testing::ValuesIn(kTrailing),
                         [](const testing::TestParamInfo<TrailingCase>& info) { return std::string(info.param.name); });

}  // namespace
