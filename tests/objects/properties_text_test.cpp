/*
 * Writes small files with chosen frames, links tag objects to them and checks how the text
 * properties map to frames: which frame answers a get, how its bytes become UTF-16, and which
 * frames a put replaces, adds or removes. Expected values are compared through Shown, with kNone
 * for a property that has no value and kPutMark for the U+FEFF a put stores in front of its text.
 * A tag object remembers its search position between calls, so the order of gets on one object can
 * matter, and many cases link a fresh one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"

using mp3gen::commentFrame;
using mp3gen::Encoding;
using mp3gen::textFrame;

// The rank of the IDs decides, not the order in the file: TCOM stands first in two of the cases
// and still loses to TPE1 or TPE3. A frame with empty text counts as found, so an empty TPE1 hides
// the TPE2 behind it.
TEST(PropertiesText, ArtistIsTheFirstPerformerOrComposerFrameWithText) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> frames;
    std::u16string artist;
  };
  const std::vector<Case> cases = {
      {"only TPE2", {{"TPE2", "Band"}}, u"Band"},
      {"TPE1 before TCOM", {{"TCOM", "Composer"}, {"TPE1", "Lead"}}, u"Lead"},
      {"only TCOM", {{"TCOM", "Composer"}}, u"Composer"},
      {"TPE3 before TCOM", {{"TCOM", "Composer"}, {"TPE3", "Conductor"}}, u"Conductor"},
      {"an empty TPE1 is a text", {{"TPE1", ""}, {"TPE2", "Band"}}, u""},
      {"all empty", {{"TPE1", ""}, {"TCOM", ""}}, u""},
      {"TPE4 is no artist", {{"TPE4", "Remixer"}}, kNone},
      {"no frames", {}, kNone},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<mp3gen::Frame> frames;
    for (const auto& [id, text] : c.frames) frames.push_back(textFrame(id, text));
    // With a title always there, kNone in the last two cases means that no artist frame was found,
    // not that the file had no tag.
    frames.push_back(textFrame("TIT2", "keeps the tag non-empty"));
    CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("a.mp3"), frames));
    EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), c.artist) << c.name;
  }
}

// Unlike the artist, an empty Latin-1 comment is passed over and the search goes on to the next
// COMM frame.
TEST(PropertiesText, CommentIsTheFirstCommentFrameWithTextAmongElevenSearches) {
  TempDir dir;
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTaggedFile(dir.File("c.mp3"), {commentFrame(Encoding::Latin1, "eng", "", ""),
                                                    commentFrame(Encoding::Utf16, "eng", "", "Second \xc3\xa9")}));
  EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), u"Second \u00e9");

  // Twelve comment frames, only the last with text: one get looks at eleven of them.
  std::vector<mp3gen::Frame> frames;
  // Eleven empty comments use up the whole allowance of one get, which leaves "late" as the
  // twelfth, just out of its reach.
  for (int i = 0; i < 11; ++i) frames.push_back(commentFrame(Encoding::Latin1, "eng", "", ""));
  frames.push_back(commentFrame(Encoding::Latin1, "eng", "", "late"));
  tag = LinkedTag(WriteTaggedFile(dir.File("d.mp3"), frames));
  EXPECT_FALSE(Get(tag, TextProperty::Comment).has_value());
  // The second get goes on from where the first stopped. Starting again at the front, it would
  // meet the same eleven empty frames and find nothing, so these two gets must stay in this order
  // on one object.
  EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), u"late");

  // An empty UTF-16 comment is a text: it ends the search.
  tag = LinkedTag(WriteTaggedFile(dir.File("e.mp3"), {commentFrame(Encoding::Utf16, "eng", "", ""),
                                                      commentFrame(Encoding::Latin1, "eng", "", "later")}));
  EXPECT_EQ(Shown(Get(tag, TextProperty::Comment)), u"");
}

// The encoding byte 0x00 says ISO-8859-1, yet the thread's locale decides how the bytes are read.
// One file is linked under two locales, with the link and the gets inside the same scope, so the
// result does not hang on which of them converts.
TEST(PropertiesText, EightBitTextReadsThroughTheThreadCodePage) {
  TempDir dir;
  // "Bjö" as Latin-1 bytes and as UTF-8 bytes, both in frames that say ISO-8859-1.
  mp3gen::Frame latin1("TIT2", {0x00, 'B', 'j', 0xF6});
  mp3gen::Frame utf8Bytes("TALB", {0x00, 'B', 'j', 0xC3, 0xB6});
  std::string path = WriteTaggedFile(dir.File("e.mp3"), {latin1, utf8Bytes});
  {
    ThreadLocaleScope locale(kEnglishUs);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), u"Bj\u00f6");
    // The two UTF-8 bytes C3 B6 are read one by one here and become two characters, U+00C3 and
    // U+00B6.
    EXPECT_EQ(Shown(Get(tag, TextProperty::Album)), u"Bj\u00c3\u00b6");
  }
  {
    ThreadLocaleScope locale(LOCALE_PLATFORM_UTF8);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // A lone F6 is not valid UTF-8, so it turns into the replacement character, while C3 B6 below
    // joins into one U+00F6.
    EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), u"Bj\ufffd");
    EXPECT_EQ(Shown(Get(tag, TextProperty::Album)), u"Bj\u00f6");
  }
}

// The title's text itself begins with EF BB BF, the UTF-8 form of U+FEFF, so the frame holds that
// mark as text besides the one of the encoding. Only the encoding's mark is taken off; the other
// reaches the caller. The album shows that a big-endian mark is obeyed and dropped as well.
TEST(PropertiesText, UnicodeTextReadsAsStoredWithItsLeadingMark) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(
      dir.File("u.mp3"), {textFrame("TIT2", "\xef\xbb\xbf\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", Encoding::Utf16),
                          textFrame("TALB", "Album", Encoding::Utf16, mp3gen::Bom::BigEndian),
                          textFrame("TYER", "1997", Encoding::Utf16)}));
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), kPutMark + u"\u041d\u043e\u0447\u044c");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Album)), u"Album");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Year)), u"1997");
}

TEST(PropertiesText, APutReplacesTheFirstFrameOfItsIdAndRemovesTheOthers) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(
      dir.File("p.mp3"), {textFrame("TIT2", "One"), textFrame("TPE2", "Band"), textFrame("TIT2", "Two")}));
  CComPtr<IVellumFrame> first;
  // This search leaves the tag's position on the first title, so the gets below start with a
  // search under way.
  ASSERT_EQ(tag->FindFrame(ID3_TITLE, VARIANT_FALSE, &first), S_OK);
  ASSERT_TRUE(first);
  // Whatever the search position, the gets read the first title, and the put replaces it.
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), u"One");
  // Asked again to show that a get does not step on to "Two".
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), u"One");
  ASSERT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  // Three frames become two: the first TIT2 is replaced, the second goes and TPE2 stays.
  EXPECT_EQ(FrameCount(tag), 2) << "the second title is removed";
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), kPutMark + u"New");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), kPutMark + u"New");

  // The artist put writes into the first performer frame present: here the band frame.
  ASSERT_EQ(Put(tag, TextProperty::Artist, u"Lead"), S_OK);
  // The count stays at 2 because the text went into TPE2; a new TPE1 would have made it 3.
  EXPECT_EQ(FrameCount(tag), 2);
  EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), kPutMark + u"Lead");
  // With none of the performer frames, the composer frame is replaced; with none at all a
  // lead performer frame is added.
  tag = LinkedTag(WriteTaggedFile(dir.File("r.mp3"), {textFrame("TCOM", "Composer")}));
  ASSERT_EQ(Put(tag, TextProperty::Artist, u"X"), S_OK);
  EXPECT_EQ(FrameCount(tag), 1);
  CComPtr<IVellumFrame> composer;
  EXPECT_EQ(tag->FindFrame(ID3_COMPOSER, VARIANT_FALSE, &composer), S_OK);
  // Finding TCOM again, with the count still 1, shows that the put kept the frame's ID and did not
  // turn it into a TPE1.
  EXPECT_TRUE(composer);
  tag = NewTag();
  ASSERT_EQ(Put(tag, TextProperty::Artist, u"Y"), S_OK);
  CComPtr<IVellumFrame> lead;
  EXPECT_EQ(tag->FindFrame(ID3_LEADARTIST, VARIANT_FALSE, &lead), S_OK);
  EXPECT_TRUE(lead);

  // A frame object over a replaced frame is stale.
  tag = LinkedTag(WriteTaggedFile(dir.File("q.mp3"), {textFrame("TIT2", "Only")}));
  // The frame object must be taken before the put, since it has to stand for the frame that the
  // put replaces.
  CComPtr<IVellumFrame> title;
  ASSERT_EQ(tag->FindFrame(ID3_TITLE, VARIANT_FALSE, &title), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"Newer"), S_OK);
  EXPECT_EQ(FrameCount(tag), 1);
  eID3FrameTypes id = ID3_TITLE;
  // The tag still has one title, but the old object does not pass over to it: its calls fail.
  EXPECT_NE(title->get_ID(&id), S_OK);
  // The failed call may leave an error record on this thread; taking it keeps it from later tests.
  TakeErrorRecord();
}

// No file is linked, so the puts must succeed and be readable from memory alone. The text mixes a
// Latin and a Cyrillic letter, which no single-byte Western code page could hold.
TEST(PropertiesText, PutsOnAnUnlinkedTagChangeMemoryOnly) {
  CComPtr<IVellumTag> tag = NewTag();
  const TextProperty all[] = {TextProperty::Artist, TextProperty::Album, TextProperty::Title, TextProperty::Comment,
                              TextProperty::Year};
  for (TextProperty property : all) {
    EXPECT_EQ(Shown(Get(tag, property)), kNone) << NameOf(property);
    ASSERT_EQ(Put(tag, property, u"V\u00e9 \u041d"), S_OK) << NameOf(property);
    EXPECT_EQ(Shown(Get(tag, property)), kPutMark + u"V\u00e9 \u041d") << NameOf(property);
    // An empty put leaves a frame holding just the mark, not a missing value.
    ASSERT_EQ(Put(tag, property, u""), S_OK) << NameOf(property);
    EXPECT_EQ(Shown(Get(tag, property)), kPutMark) << NameOf(property);
  }
  // Ten puts on five properties leave five frames, so the second put on a property replaced its
  // frame.
  EXPECT_EQ(FrameCount(tag), 5);
  // A null BSTR is by COM convention an empty string, so this put behaves like the one with u""
  // and does not remove the title.
  EXPECT_EQ(tag->put_Title(nullptr), S_OK);
  EXPECT_EQ(Shown(Get(tag, TextProperty::Title)), kPutMark);
}

// The tag is new and has no frames, so the refusal does not depend on there being a value to
// return.
TEST(PropertiesText, NullResultPointersAreRefused) {
  CComPtr<IVellumTag> tag = NewTag();
  EXPECT_EQ(tag->get_Artist(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Album(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Title(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Comment(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Year(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Track(nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Genre(nullptr), E_POINTER);
}
