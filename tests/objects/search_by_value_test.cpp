/*
 * Exercises FindFrameString and FindFrameINT32, which look for a frame by its ID and the value of
 * one field and can create the frame when none matches. Most tests link a generated file or start
 * from an empty tag, search through FindText or FindNumber, which also check the HRESULT, and turn
 * the frame found into an index with PositionOf. The tag remembers where the last hit was and the
 * next search goes on from there, so the order of searches on one tag can decide the result. Frame
 * counts show whether a search added anything.
 */
#include <gtest/gtest.h>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/search_support.h"
#include "support/temp_dir.h"

using mp3gen::Bom;
using mp3gen::Encoding;

namespace {
const eID3FieldTypes kNoSuchField = static_cast<eID3FieldTypes>(200);

// One frame per encoding, so a hit names the encoding that was read.
std::vector<mp3gen::Frame> EncodingFrames() {
  // The tests address these frames by position, so inserting or moving one shifts the expected
  // numbers. Björk stands under two IDs, which shows whether a search keeps to the ID asked for.
  return {mp3gen::textFrame("TIT2", "Björk"),                                     // 0 ISO-8859-1
          mp3gen::textFrame("TIT2", "Ночь", Encoding::Utf16, Bom::LittleEndian),  // 1
          mp3gen::textFrame("TIT2", "Ночь b", Encoding::Utf16, Bom::BigEndian),   // 2
          mp3gen::textFrame("TIT2", "Grüß", Encoding::Utf8),                      // 3 (even byte count)
          mp3gen::textFrame("TIT2", "odd", Encoding::Utf8),                       // 4 (odd byte count)
          mp3gen::textFrame("TIT2", ""),                                          // 5 empty
          mp3gen::commentFrame(Encoding::Utf16, "eng", "desc", "Comment"),        // 6
          mp3gen::textFrame("TALB", "Björk"),                                     // 7
          mp3gen::popularimeterFrame("a@b.c", 7, 9),                              // 8
          mp3gen::popularimeterFrame("z@b.c", 200, 0xFFFFFFFFu)};                 // 9
}

CComPtr<IVellumFrame> FindText(IVellumTag* tag, eID3FrameTypes id, eID3FieldTypes field, BSTR text,
                               VARIANT_BOOL create = VARIANT_FALSE, HRESULT expected = S_OK) {
  CComPtr<IVellumFrame> frame;
  // A miss is a success too: S_OK with no frame, so callers must look at the returned pointer to
  // tell it from a hit.
  EXPECT_EQ(tag->FindFrameString(id, field, text, create, &frame), expected);
  return frame;
}
CComPtr<IVellumFrame> FindNumber(IVellumTag* tag, eID3FrameTypes id, eID3FieldTypes field, LONG value,
                                 VARIANT_BOOL create = VARIANT_FALSE, HRESULT expected = S_OK) {
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->FindFrameINT32(id, field, value, create, &frame), expected);
  return frame;
}
}  // namespace

TEST(SearchByValue, TextMatchesAsCharactersWhateverTheEncoding) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTagVersion(dir.File("t.mp3"), 3, EncodingFrames()));
  ASSERT_EQ(FrameCount(tag), 10);
  struct Case {
    const char* name;
    eID3FrameTypes frame;
    eID3FieldTypes field;
    const char* text;  // null: a null BSTR
    LONG position;     // -1: no frame
  } cases[] = {
      {"ISO-8859-1", ID3_TITLE, ID3_FIELD_TEXT, "Björk", 0},
      {"other letter case", ID3_TITLE, ID3_FIELD_TEXT, "björk", -1},
      {"a prefix", ID3_TITLE, ID3_FIELD_TEXT, "Björ", -1},
      {"UTF-16 little-endian", ID3_TITLE, ID3_FIELD_TEXT, "Ночь", 1},
      {"UTF-16 big-endian", ID3_TITLE, ID3_FIELD_TEXT, "Ночь b", 2},
      {"UTF-8", ID3_TITLE, ID3_FIELD_TEXT, "Grüß", 3},
      {"UTF-8 of odd length", ID3_TITLE, ID3_FIELD_TEXT, "odd", 4},
      {"empty text", ID3_TITLE, ID3_FIELD_TEXT, "", 5},
      {"null text", ID3_TITLE, ID3_FIELD_TEXT, nullptr, 5},
      {"only frames of the ID", ID3_ALBUM, ID3_FIELD_TEXT, "Björk", 7},
      {"frames lacking the field", ID3_TITLE, ID3_FIELD_DESCRIPTION, "Björk", -1},
      {"a number field", ID3_POPULARIMETER, ID3_FIELD_RATING, "7", -1},
      {"UTF-16 description", ID3_COMMENT, ID3_FIELD_DESCRIPTION, "desc", 6},
      {"the 8-bit e-mail field", ID3_POPULARIMETER, ID3_FIELD_EMAIL, "z@b.c", 9},
      {"undefined frame ID", static_cast<eID3FrameTypes>(3), ID3_FIELD_TEXT, "Björk", -1},
  };
  for (const Case& c : cases) {
    // Default-constructed, this holds a null BSTR, which the null-text row passes as it is; it has
    // to find the same empty frame as the empty text does.
    CComBSTR text;
    if (c.text != nullptr) text = Bstr(c.text);
    CComPtr<IVellumFrame> frame = FindText(tag, c.frame, c.field, text);
    // Within its ID, a text in this table matches one frame at most, so the position left by
    // earlier rows can't alter a result.
    EXPECT_EQ(PositionOf(tag, frame), c.position) << c.name;
  }
  EXPECT_EQ(FrameCount(tag), 10);
}

// A match requires the frame to have the field: title frames have no rating, and a search for
// rating 0 must not find them.
TEST(SearchByValue, NumbersMatchIntegerFields) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTagVersion(dir.File("n.mp3"), 3, EncodingFrames()));
  struct Case {
    const char* name;
    eID3FrameTypes frame;
    eID3FieldTypes field;
    // LONG is signed, so the counter 0xFFFFFFFF has to be asked for as -1, the same 32 bits.
    LONG value;
    LONG position;
  } cases[] = {
      {"rating", ID3_POPULARIMETER, ID3_FIELD_RATING, 200, 9},
      {"counter as a 32-bit pattern", ID3_POPULARIMETER, ID3_FIELD_COUNTER, -1, 9},
      {"counter", ID3_POPULARIMETER, ID3_FIELD_COUNTER, 9, 8},
      {"no such value", ID3_POPULARIMETER, ID3_FIELD_RATING, 8, -1},
      {"text encoding", ID3_TITLE, ID3_FIELD_TEXTENC, 1, 1},
      {"a text field", ID3_POPULARIMETER, ID3_FIELD_EMAIL, 7, -1},
      {"frames lacking the field", ID3_TITLE, ID3_FIELD_RATING, 0, -1},
  };
  // The rows depend on their order. Frames 1 and 2 are both UTF-16 (encoding 1); the last hit
  // before that row is frame 8, so the search goes on through 9 and 0 and meets 1 first. Right
  // after a hit on 1 it would return 2.
  for (const Case& c : cases)
    EXPECT_EQ(PositionOf(tag, FindNumber(tag, c.frame, c.field, c.value)), c.position) << c.name;
}

// Text of every ID3v2.4 encoding reaches the library as UTF-16 (or as stored), and the
// searches find it.
TEST(SearchByValue, EveryEncodingOfAVersion24TagMatches) {
  TempDir dir;
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTagVersion(dir.File("v24.mp3"), 4,
                                {mp3gen::textFrame("TIT2", "Björk"), mp3gen::textFrame("TIT2", "Ночь", Encoding::Utf16),
                                 mp3gen::textFrame("TIT2", "Ночь", Encoding::Utf16, Bom::BigEndian),
                                 mp3gen::textFrame("TIT2", "Grüß", Encoding::Utf8)}));
  EXPECT_EQ(FrameCount(tag), 4);
  // The first search for Ночь stops at frame 1 and the second goes on from there to the big-endian
  // frame 2, so the order of the rows matters.
  const std::pair<const char*, LONG> found[] = {{"Björk", 0}, {"Ночь", 1}, {"Ночь", 2}, {"Grüß", 3}};
  for (const auto& [text, position] : found)
    EXPECT_EQ(PositionOf(tag, FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, Bstr(text))), position) << text;
}

TEST(SearchByValue, RepeatedSearchesCycleAndShareThePositionWithFindFrame) {
  TempDir dir;
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTagVersion(dir.File("c.mp3"), 3,
                                {mp3gen::textFrame("TIT2", "Same"), mp3gen::textFrame("TIT2", "Other"),
                                 mp3gen::textFrame("TIT2", "Same", Encoding::Utf16)}));
  CComBSTR same = Bstr("Same");
  std::vector<LONG> positions;
  // Each search starts after the last hit and wraps at the end: 0, then past Other at 1 to 2, then
  // round to 0.
  for (int i = 0; i < 3; ++i) positions.push_back(PositionOf(tag, FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, same)));
  EXPECT_EQ(positions, (std::vector<LONG>{0, 2, 0}));

  // A miss keeps the position; FindFrame goes on from the last hit.
  EXPECT_FALSE(FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, Bstr("none")));
  CComPtr<IVellumFrame> next;
  // FindFrame takes a title frame whatever its text. Going on from 0 it returns 1; had the miss
  // reset the position, it would return 0 again.
  ASSERT_EQ(tag->FindFrame(ID3_TITLE, VARIANT_FALSE, &next), S_OK);
  EXPECT_EQ(PositionOf(tag, next), 1);
  EXPECT_EQ(PositionOf(tag, FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, same)), 2);
}

TEST(SearchByValue, CreatesTheFrameOnlyForVariantTrue) {
  CComPtr<IVellumTag> tag = NewTag();
  CComBSTR night = Bstr("Ночь");
  // VARIANT_TRUE is -1, so a plain 1 is not it and must count as a search without creation: S_OK,
  // no frame, nothing added.
  EXPECT_FALSE(FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, night, 1));
  EXPECT_FALSE(FindNumber(tag, ID3_POPULARIMETER, ID3_FIELD_RATING, 42, 1));
  EXPECT_EQ(FrameCount(tag), 0);

  CComPtr<IVellumFrame> title = FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, night, VARIANT_TRUE);
  ASSERT_TRUE(title);
  EXPECT_EQ(FrameId(title), ID3_TITLE);
  CComPtr<IVellumFrame> url = FindText(tag, ID3_WWWUSER, ID3_FIELD_URL, Bstr("http://x/é"), VARIANT_TRUE);
  CComPtr<IVellumFrame> rating = FindNumber(tag, ID3_POPULARIMETER, ID3_FIELD_RATING, 42, VARIANT_TRUE);
  ASSERT_TRUE(url && rating);
  ASSERT_EQ(FrameCount(tag), 3);

  // Each new frame holds the value: the searches find them without creating more.
  EXPECT_EQ(PositionOf(tag, FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, night, VARIANT_TRUE)), 0);
  EXPECT_EQ(PositionOf(tag, FindText(tag, ID3_WWWUSER, ID3_FIELD_URL, Bstr("http://x/é"), VARIANT_TRUE)), 1);
  EXPECT_EQ(PositionOf(tag, FindNumber(tag, ID3_POPULARIMETER, ID3_FIELD_RATING, 42, VARIANT_TRUE)), 2);
  EXPECT_EQ(PositionOf(tag, FindNumber(tag, ID3_TITLE, ID3_FIELD_TEXTENC, 1)), 0);  // stored as UTF-16
  EXPECT_EQ(FrameCount(tag), 3);
}

TEST(SearchByValue, FailedCreationAttachesNothing) {
  CComPtr<IVellumTag> tag = NewTag();
  CComBSTR text = Bstr("x");
  struct Case {
    const char* name;
    // Held as a callable so that the search runs after the sentinel is installed, not while the
    // table is built.
    std::function<CComPtr<IVellumFrame>()> find;
    bool record;  // an error record: the failure report, or why the value was refused
  } cases[] = {
      {"text field absent",
       [&] { return FindText(tag, ID3_TITLE, ID3_FIELD_DESCRIPTION, text, VARIANT_TRUE, E_UNEXPECTED); }, true},
      {"field number outside the library's",
       [&] { return FindText(tag, ID3_TITLE, kNoSuchField, text, VARIANT_TRUE, E_UNEXPECTED); }, true},
      {"number field absent",
       [&] { return FindNumber(tag, ID3_TITLE, ID3_FIELD_RATING, 1, VARIANT_TRUE, E_UNEXPECTED); }, true},
      {"undefined frame ID",
       [&] { return FindText(tag, static_cast<eID3FrameTypes>(95), ID3_FIELD_TEXT, text, VARIANT_TRUE); }, false},
      {"frame ID out of range",
       [&] { return FindNumber(tag, static_cast<eID3FrameTypes>(1000), ID3_FIELD_TEXTENC, 0, VARIANT_TRUE); }, false},
      {"8-bit field, text beyond ISO-8859-1",
       [&] { return FindText(tag, ID3_POPULARIMETER, ID3_FIELD_EMAIL, Bstr("ф@x"), VARIANT_TRUE, E_INVALIDARG); },
       true},
  };
  for (const Case& c : cases) {
    // Planted first to show whether the call leaves a record of its own: if the sentinel is still
    // there afterwards, it left none, as expected for the frame IDs that give S_OK and no frame.
    InstallSentinelRecord();
    EXPECT_FALSE(c.find()) << c.name;
    ErrorRecord record = TakeErrorRecord();
    EXPECT_EQ(record.description != u"sentinel", c.record) << c.name;
    if (c.record) {
      EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumTag)) << c.name;
    }
    EXPECT_EQ(FrameCount(tag), 0) << c.name;
  }
}

TEST(SearchByValue, FieldIdsTheLibraryDoesNotKnowFailOnceAFrameOfTheIdIsExamined) {
  CComPtr<IVellumTag> tag = NewTag();
  CComBSTR text = Bstr("x");
  for (eID3FieldTypes field : {kNoSuchField, static_cast<eID3FieldTypes>(24), static_cast<eID3FieldTypes>(-1)}) {
    // With no title frame and no creation the field is never looked at, so even an unknown one
    // gives S_OK. With creation the field is needed for the new value, so the call fails and the
    // frame is not attached.
    EXPECT_FALSE(FindText(tag, ID3_TITLE, field, text, VARIANT_FALSE));  // no frame to examine
    EXPECT_FALSE(FindNumber(tag, ID3_TITLE, field, 1, VARIANT_TRUE, E_UNEXPECTED));
    EXPECT_EQ(FrameCount(tag), 0);
  }
  // One title frame is now there to be examined, so the same unknown field fails even without
  // creation.
  ASSERT_TRUE(FindText(tag, ID3_TITLE, ID3_FIELD_TEXT, text, VARIANT_TRUE));
  InstallSentinelRecord();
  EXPECT_FALSE(FindText(tag, ID3_TITLE, kNoSuchField, text, VARIANT_FALSE, E_UNEXPECTED));
  ErrorRecord record = TakeErrorRecord();
  EXPECT_EQ(record.description, u"An unexpected error has occurred");
  EXPECT_FALSE(FindNumber(tag, ID3_TITLE, static_cast<eID3FieldTypes>(24), 0, VARIANT_FALSE, E_UNEXPECTED));
  EXPECT_EQ(FrameCount(tag), 1);
}

TEST(SearchByValue, AFieldOfAnotherKindKeepsItsInitialValue) {
  CComPtr<IVellumTag> tag = NewTag();
  // Text for a number field and a number for a text field: the frame is made, its field untouched.
  ASSERT_TRUE(FindText(tag, ID3_POPULARIMETER, ID3_FIELD_RATING, Bstr("7"), VARIANT_TRUE));
  // The text 7 was not converted to a number: a search for 0 finds the frame, as its rating kept
  // the starting value.
  EXPECT_TRUE(FindNumber(tag, ID3_POPULARIMETER, ID3_FIELD_RATING, 0, VARIANT_FALSE));
  ASSERT_TRUE(FindNumber(tag, ID3_TITLE, ID3_FIELD_TEXT, 1, VARIANT_TRUE));
  // A field that holds no number counts as 0.
  EXPECT_TRUE(FindNumber(tag, ID3_TITLE, ID3_FIELD_TEXT, 0, VARIANT_FALSE));
  EXPECT_EQ(FrameCount(tag), 2);
}

TEST(SearchByValue, NullResultPointerIsRefused) {
  CComPtr<IVellumTag> tag = NewTag();
  // A null text is accepted in other searches, so the null result pointer is what gets refused.
  // That happens before anything is created: even with VARIANT_TRUE the tag stays empty.
  EXPECT_EQ(tag->FindFrameString(ID3_TITLE, ID3_FIELD_TEXT, nullptr, VARIANT_TRUE, nullptr), E_POINTER);
  EXPECT_EQ(tag->FindFrameINT32(ID3_TITLE, ID3_FIELD_TEXTENC, 0, VARIANT_TRUE, nullptr), E_POINTER);
  EXPECT_EQ(FrameCount(tag), 0);
}
