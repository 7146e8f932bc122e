// The ID3v1 record fills the gaps of the ID3v2 tag only: a save writes a frame Link made
// from the record only where the tag holds no frame of its kind (any comment counts, so
// the record's comment never becomes a second one), while the gets answer as before.
#include <gtest/gtest.h>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"

using mp3gen::commentFrame;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {
mp3gen::Bytes Record() { return mp3gen::id3v1({"Record title", "Record artist", "Record album", "1999", "Old", 3, 1}); }
}  // namespace

TEST(Id3v1Merge, ASaveWritesTheRecordsFramesOnlyWhereTheTagHasNoneOfTheirKind) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  struct Case {
    const char* name;
    std::vector<mp3gen::Frame> frames;
    std::u16string comment;  // what the Comment get answers, before and after the save
    std::string comments;    // the file's comment frames after the save, as mutagen reads them
    std::string artist;      // the file's TPE1 after the save
  };
  const Case cases[] = {
      {"a plain comment of its own",
       {textFrame("TIT2", "t"), commentFrame(Encoding::Utf16, "eng", "", "Own")},
       u"Own",
       R"js([["", "eng", "Own"]])js",
       "Record artist"},
      {"only a described comment",
       {textFrame("TIT2", "t"), commentFrame(Encoding::Latin1, "eng", "iTunNORM", " 0000017A")},
       u" 0000017A",
       R"js([["iTunNORM", "eng", " 0000017A"]])js",
       "Record artist"},
      {"no comment: the record's fills the gap",
       {textFrame("TIT2", "t")},
       u"Old",
       R"js([["ID3v1 Comment", "XXX", "Old"]])js",
       "Record artist"},
      {"a composer stands for the artist",
       {textFrame("TIT2", "t"), textFrame("TCOM", "Composer"), commentFrame(Encoding::Latin1, "eng", "", "Own")},
       u"Own",
       R"js([["", "eng", "Own"]])js",
       "<none>"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTaggedFile(dir.File("v1.mp3"), c.frames, {}, Record());
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), c.comment);
    tag = LinkedTag(path);
    ASSERT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
    EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), c.comment);
    EXPECT_EQ(MutagenComments(path), c.comments);
    EXPECT_EQ(MutagenText(path, "TPE1"), c.artist);
    EXPECT_EQ(MutagenText(path, "TALB"), "Record album") << "a gap is filled";
    EXPECT_EQ(Shown(Get(LinkedTag(path), TextProperty::Comment)), c.comment) << "a second link reads the same";
  }
}

TEST(Id3v1Merge, FramesTheHostAddsTakeThePlaceOfTheRecordsOnASave) {
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("v1.mp3"), {textFrame("TIT2", "t")}, {}, Record());
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), u"Old");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), u"Record artist");
  // A described comment and a composer of the host's own, beside those the record gave.
  CComPtr<IVellumFrame> comment;
  ASSERT_EQ(tag->FindFrameString(ID3_COMMENT, ID3_FIELD_DESCRIPTION, CComBSTR(u"mine"), VARIANT_TRUE, &comment), S_OK);
  ASSERT_EQ(FieldOf(comment, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Mine")), S_OK);
  CComPtr<IVellumFrame> composer = AddFrame(tag, ID3_COMPOSER);
  ASSERT_EQ(FieldOf(composer, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Composer")), S_OK);
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  const std::string comments = MutagenComments(path);
  EXPECT_NE(comments.find("Mine"), std::string::npos) << comments;
  EXPECT_EQ(comments.find("ID3v1 Comment"), std::string::npos) << comments;
  EXPECT_EQ(MutagenText(path, "TPE1"), "<none>");
  EXPECT_EQ(MutagenText(path, "TCOM"), "Composer");
  EXPECT_EQ(MutagenText(path, "TALB"), "Record album");
  // The session still reads the record's frames where it read them.
  EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), u"Record artist");
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(tag->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}
