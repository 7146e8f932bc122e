#include <gtest/gtest.h>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"

using mp3gen::textFrame;

namespace {
const std::u16string kMark(1, u'\uFEFF');
}  // namespace

TEST(PropertiesFile, EveryPropertyRoundTripsThroughTheFile) {
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("r.mp3"), {textFrame("TIT2", "Old"), textFrame("TXXX", "keep")});
  const std::pair<TextProperty, std::u16string> texts[] = {
      {TextProperty::Title, u"Ночь \u00e9"}, {TextProperty::Artist, u"Bj\u00f6rk"},
      {TextProperty::Album, u"Homogenic"},   {TextProperty::Comment, u"A comment \u20ac"},
      {TextProperty::Year, u"1997"},
  };
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    for (const auto& [property, text] : texts) ASSERT_EQ(Put(tag, property, text), S_OK) << NameOf(property);
    // Within the session the values read as the puts stored them, with U+FEFF in front.
    for (const auto& [property, text] : texts) EXPECT_EQ(Get(tag, property), kMark + text) << NameOf(property);
    ASSERT_EQ(tag->put_Track(7), S_OK);
    ASSERT_EQ(tag->put_Genre(17), S_OK);
  }
  // The file holds each value right after the encoding's byte-order mark, so a new link
  // reads it without the U+FEFF the put kept in front of it.
  CComPtr<IVellumTag> reread = LinkedTag(path);
  for (const auto& [property, text] : texts) {
    std::optional<std::u16string> read = Get(reread, property);
    ASSERT_TRUE(read) << NameOf(property);
    EXPECT_EQ(*read, text) << NameOf(property);
  }
  EXPECT_EQ(Track(reread), 7);
  EXPECT_EQ(Genre(reread), 17);
  // The old title was replaced, the other frame kept: 7 properties and TXXX.
  EXPECT_EQ(FrameCount(reread), 8);
}

TEST(PropertiesFile, OtherSoftwareReadsThePlainValues) {
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("m.mp3"), {textFrame("TIT2", "Old")});
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(Put(tag, TextProperty::Title, u"Ночь \u00e9"), S_OK);
    ASSERT_EQ(Put(tag, TextProperty::Comment, u"Note"), S_OK);
    ASSERT_EQ(tag->put_Track(12), S_OK);
    ASSERT_EQ(tag->put_Genre(17), S_OK);
  }
  // One byte-order mark, the encoding's: no U+FEFF in the text other software reads.
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"js([["\u041d\u043e\u0447\u044c \u00e9"]])js");
  EXPECT_EQ(MutagenTexts(path, "COMM"), R"js([["Note"]])js");
  EXPECT_EQ(MutagenTexts(path, "TRCK"), R"js([["12"]])js");
  EXPECT_EQ(MutagenTexts(path, "TCON"), R"js([["(17)"]])js");
}

TEST(PropertiesFile, UnicodeTextSurvivesLaterPutsBesideAnId3v1Record) {
  TempDir dir;
  mp3gen::Id3v1 record;
  record.title = "Old title";
  record.genre = 17;
  std::string path = WriteTaggedFile(dir.File("v1.mp3"), {textFrame("TALB", "Album")}, {}, mp3gen::id3v1(record));
  ASSERT_EQ(Put(LinkedTag(path), TextProperty::Title, u"Ночь \u00e9"), S_OK);
  ASSERT_EQ(LinkedTag(path)->put_Genre(79), S_OK);
  CComPtr<IVellumTag> reread = LinkedTag(path);
  EXPECT_EQ(Get(reread, TextProperty::Title), u"Ночь \u00e9");
  EXPECT_EQ(Genre(reread), 79);
  EXPECT_EQ(MutagenTexts(path, "TIT2"), R"js([["\u041d\u043e\u0447\u044c \u00e9"]])js");
}
