// Reading tags from files, and locating the tags at the end: the ID3v1 record, Lyrics3 v2.00
// and v1 tags, an APEv2 tag.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "mp3gen.h"
#include "id3/tag_reader.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

// Shared by the cases, which need just its presence and its fixed length of 128 bytes.
const Id3v1 kRecord{"Title", "Artist", "Album", "2001", "Comment", 4, 12};

// Builds the same bytes on each call, so the checks below can use lyrics().size() to work out
// offsets.
Bytes lyrics() { return Lyrics3().field("IND", "10").field("LYR", "[00:01]la la").field("ETT", "Title").build(); }
// Lyrics holding the other version's marker.
Bytes lyricsVersion1() { return lyrics3v1("[00:01]la la LYRICS200 in the text"); }
// A given sizeField replaces the size the tag states about itself, which lets a case claim more
// bytes than there are.
Bytes ape(bool withHeader, std::optional<uint32_t> sizeField = std::nullopt) {
  return apeTag("Songs", withHeader, sizeField);
}

// Reading from a path must agree with reading from memory, although here the tag is followed by
// audio, lyrics and a record that must not show up as frames or anomalies.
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
  // The tag header takes 10 bytes and the frame 10 + 1 + 11 = 22, so byte 40 lies eight bytes into
  // the padding: the frame is whole and just the tag is cut.
  ASSERT_TRUE(writeFile(cutPath, Bytes(tag.begin(), tag.begin() + 40)));
  const auto cut = tagreader::readTagFromFile(cutPath);
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(cut->has(tagreader::Anomaly::TagRunsPastEndOfFile));
  EXPECT_EQ(cut->bytesPresent, 40u);

  // A file that can't be opened gives no report at all, as distinct from a report that says no tag
  // is present.
  EXPECT_FALSE(tagreader::readTagFromFile(dir.File("missing.mp3")).has_value());
}

// The check receives the file size because the tags are found from the end backwards, and their
// offsets are easiest to state that way. It is run several times per case, so it must not change
// anything.
struct TrailingCase {
  const char* name;
  std::function<Bytes()> build;
  std::function<void(const tagreader::TrailingTags&, size_t fileSize)> check;
};
// Lets googletest print the case by its name.
void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

// Two positions matter throughout. endTagsStart is where the first of the recognised end tags
// begins, an APEv2 tag included; audioEnd leaves out the lyrics and the record but not the APEv2
// tag, so the two differ when there is one.
const TrailingCase kTrailing[] = {
    {"None", [] { return mpegFrames(3); },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasId3v1);
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_FALSE(t.hasApe);
       // With no tags both positions are the file size, so a caller needs no special case.
       EXPECT_EQ(t.audioEnd, size);
       EXPECT_EQ(t.endTagsStart, size);
     }},
    {"ShorterThanARecord",
     [] {
       // The record's marker without the record: the file is shorter than 128 bytes, so looking
       // that far back from its end would start before the file.
       return Bytes{'T', 'A', 'G'};
     },
     [](const tagreader::TrailingTags& t, size_t) { EXPECT_FALSE(t.hasId3v1); }},
    {"Id3v1Only",
     [] {
       return assembleFile({{}, mpegFrames(3), {}, id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasId3v1);
       // An ID3v1 record is the last 128 bytes of the file.
       EXPECT_EQ(t.id3v1Offset, size - 128);
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_FALSE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
       EXPECT_EQ(t.endTagsStart, size - 128);
     }},
    {"Lyrics3AndId3v1",
     [] {
       return assembleFile({{}, mpegFrames(3), lyrics(), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasId3v1);
       EXPECT_TRUE(t.hasLyrics3);
       EXPECT_EQ(t.lyrics3Version, 2);
       EXPECT_EQ(t.lyrics3Size, lyrics().size());
       // Lyrics sit directly before the record, so both lengths are subtracted from the file size.
       EXPECT_EQ(t.lyrics3Offset, size - 128 - lyrics().size());
       EXPECT_EQ(t.audioEnd, t.lyrics3Offset);
       EXPECT_EQ(t.endTagsStart, t.lyrics3Offset);
     }},
    {"Lyrics3Version1AndId3v1",
     [] {
       return assembleFile({{}, mpegFrames(3), lyricsVersion1(), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasLyrics3);
       // The text contains LYRICS200, the end marker of version 2. The version must come from the
       // marker at the very end of the tag, not from a search through it.
       EXPECT_EQ(t.lyrics3Version, 1);
       EXPECT_EQ(t.lyrics3Size, lyricsVersion1().size());
       EXPECT_EQ(t.lyrics3Offset, size - 128 - lyricsVersion1().size());
       EXPECT_EQ(t.audioEnd, t.lyrics3Offset);
       EXPECT_EQ(t.endTagsStart, t.lyrics3Offset);
     }},
    {"Lyrics3Version1BeyondItsLimit",
     [] {
       // A version 1 tag carries no size, so its start is searched for backwards, within the
       // format's limit of 5100 bytes of text. This text is one byte longer.
       Bytes tag = textBytes("LYRICSBEGIN");
       tag.resize(tag.size() + 5101, 'x');
       Bytes end = textBytes("LYRICSEND");
       tag.insert(tag.end(), end.begin(), end.end());
       return assembleFile({{}, mpegFrames(3), tag, id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasLyrics3);
       // Lyrics whose start can't be found are noted as damaged but not located, so audioEnd stays
       // at the record and nothing before it is taken for a tag.
       EXPECT_TRUE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
    {"Lyrics3WithWrongSize",
     [] {
       // The stated size reaches back far beyond the start of this small file, so it can't lead to
       // a beginning marker.
       return assembleFile({{}, mpegFrames(3), Lyrics3().field("LYR", "x").sizeField(999999).build(), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_TRUE(t.lyrics3Damaged);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
    {"Lyrics3v1EndWithoutBegin",
     [] {
       // An end marker with no beginning before it. The search must stop at the start of the file
       // and report damage.
       return concat({mpegFrames(3), textBytes("la la LYRICSEND"), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasLyrics3);
       EXPECT_TRUE(t.lyrics3Damaged);
       EXPECT_EQ(t.endTagsStart, size - 128);
     }},
    {"ApeWithHeaderBeforeId3v1",
     [] {
       return concat({mpegFrames(3), ape(true), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasApe);
       EXPECT_EQ(t.apeSize, ape(true).size());
       EXPECT_EQ(t.apeOffset, size - 128 - ape(true).size());
       // The APEv2 tag counts as an end tag here, while audioEnd below stays at the record.
       EXPECT_EQ(t.endTagsStart, t.apeOffset);
       EXPECT_EQ(t.audioEnd, size - 128);
     }},
    {"ApeWithoutHeaderAtTheEnd",
     [] {
       // The header of an APEv2 tag is optional, so the tag must be found from its footer, here at
       // the very end of the file.
       return concat({mpegFrames(3), ape(false)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasId3v1);
       EXPECT_TRUE(t.hasApe);
       EXPECT_EQ(t.apeOffset, size - ape(false).size());
       EXPECT_EQ(t.endTagsStart, t.apeOffset);
       EXPECT_EQ(t.audioEnd, size);
     }},
    {"ApeBeforeLyrics3AndId3v1",
     [] {
       return concat({mpegFrames(3), ape(true), lyrics(), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_TRUE(t.hasLyrics3);
       EXPECT_TRUE(t.hasApe);
       // The tags are peeled off from the end: the record, then the lyrics, then the APEv2 tag.
       // Each one can be found only once the length of those behind it is known.
       EXPECT_EQ(t.apeOffset, size - 128 - lyrics().size() - ape(true).size());
       EXPECT_EQ(t.endTagsStart, t.apeOffset);
       EXPECT_EQ(t.audioEnd, t.lyrics3Offset);
     }},
    {"ApeBeforeLyrics3v1",
     [] {
       return concat({mpegFrames(3), ape(false), lyrics3v1("words"), id3v1(kRecord)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_EQ(t.lyrics3Version, 1);
       EXPECT_TRUE(t.hasApe);
       // As above, but the lyrics are version 1, whose length comes from the search and not from a
       // size field.
       EXPECT_EQ(t.apeOffset, size - 128 - lyrics3v1("words").size() - ape(false).size());
       EXPECT_EQ(t.endTagsStart, t.apeOffset);
     }},
    {"ApeSizePastTheStartOfTheFile",
     [] {
       // The footer is genuine but claims 100000 bytes in a file with 40 before the tag. The tag
       // is then ignored, which keeps the offset from wrapping below zero.
       return concat({Bytes(40, 'a'), ape(false, 100000)});
     },
     [](const tagreader::TrailingTags& t, size_t size) {
       EXPECT_FALSE(t.hasApe);
       EXPECT_EQ(t.endTagsStart, size);
     }},
};

// Has the same name as the reader's result type, which is why that type is written with its
// namespace in this file.
class TrailingTags : public testing::TestWithParam<TrailingCase> {};

// Applies one check to three ways of locating the tags: in memory, through a descriptor, and
// through file regions. A difference between them shows up as a failure of the same expectation.
TEST_P(TrailingTags, LocatesBufferAndFileAlike) {
  const Bytes bytes = GetParam().build();
  GetParam().check(tagreader::locateTrailingTags(bytes.data(), bytes.size()), bytes.size());

  TempDir dir;
  const auto path = dir.File("t.mp3");
  ASSERT_TRUE(writeFile(path, bytes));
  // This one descriptor serves both file lookups below and is closed at the end of the test.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto fromFile = tagreader::locateTrailingTagsInFile(OpenedFile(fd));
  ASSERT_TRUE(fromFile.has_value());
  GetParam().check(*fromFile, bytes.size());

  // Located through the regions of a link, which then hold every tag located in memory.
  FileRegions regions{OpenedFile(fd)};
  // The region lookup is given the file size by its caller, whereas the plain one above receives
  // just the open file.
  const auto held = tagreader::locateTrailingTagsInFile(regions, bytes.size());
  ASSERT_TRUE(held.has_value());
  GetParam().check(*held, bytes.size());
  // Without end tags the range would be empty, so there is nothing to ask for. Otherwise one held
  // block must cover everything from the first end tag to the end of the file.
  if (held->endTagsStart < bytes.size()) {
    EXPECT_NE(regions.Held(held->endTagsStart, bytes.size() - held->endTagsStart), nullptr);
  }
  // Confirms that the request above was answered from the regions already held and did not need
  // another read of the file.
  EXPECT_EQ(regions.Missed().fileReads, 0u);
  ::close(fd);
}

// Test names are taken from the case names, so two cases can't share one.
INSTANTIATE_TEST_SUITE_P(Files, TrailingTags, testing::ValuesIn(kTrailing),
                         [](const testing::TestParamInfo<TrailingCase>& info) { return std::string(info.param.name); });

}  // namespace
