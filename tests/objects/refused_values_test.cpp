// Values a frame cannot hold are refused, not stored wrapped: the member answers
// E_INVALIDARG with a record saying why, and neither the tag nor the file changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::textFrame;

namespace {
// The beginning shared by the descriptions of refusals; the cases give only the reason that
// follows it.
const std::u16string kRefused = u"The value was refused: ";

// The call answers E_INVALIDARG and leaves a record of `iid` saying `why`.
void ExpectRefusal(const std::function<HRESULT()>& call, const IID& iid, const std::u16string& why) {
  // Puts a known record in place first, so a call that fails without leaving its own cannot pass
  // on one from an earlier case.
  InstallSentinelRecord();
  EXPECT_EQ(call(), E_INVALIDARG);
  ErrorRecord record = TakeErrorRecord();
  EXPECT_EQ(record.description, kRefused + why);
  EXPECT_TRUE(IsEqualGUID(record.iid, iid));
}

std::string PopularimeterOf(const std::string& path) {
  // Gives the first POPM line, so a file used with it should hold a single such frame.
  for (const std::string& line : MutagenFrames(path))
    if (line.rfind("POPM(", 0) == 0) return line;
  return "<none>";
}
}  // namespace

TEST(RefusedValues, PropertyPutsTheFramesWouldKeepWrappedAreRefusedAndChangeNothing) {
  TempDir dir;
  // The starting values differ from those a wrapped put would leave, so a put that got through
  // shows in the reads after the loop.
  const std::string path = WriteTaggedFile(dir.File("r.mp3"), {mp3gen::popularimeterFrame("a@b.c", 7, 9),
                                                               textFrame("TRCK", "5/12"), textFrame("TCON", "(17)")});
  const std::vector<uint8_t> before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComBSTR address(OLESTR("a@b.c"));
  // In one byte a rating of 300 would wrap to 44, 256 to 0 and -1 to 255. Genre 148 is the first
  // number past the names; 255 is refused too, although get_Genre answers it for a tag without a
  // genre.
  struct Case {
    const char* name;
    std::function<HRESULT()> put;
    std::u16string why;
  } cases[] = {
      {"rating 300", [&] { return tag->put_Popularity(address, 300); }, u"a rating outside 0 to 255"},
      {"rating 256", [&] { return tag->put_Popularity(address, 256); }, u"a rating outside 0 to 255"},
      {"rating -1", [&] { return tag->put_Popularity(address, -1); }, u"a rating outside 0 to 255"},
      {"play count -1", [&] { return tag->put_PlayCount(address, -1); }, u"a negative play count"},
      {"track -3", [&] { return tag->put_Track(-3); }, u"a negative track number"},
      {"genre 148", [&] { return tag->put_Genre(148); }, u"a genre outside the name table (0 to 147)"},
      {"genre 255", [&] { return tag->put_Genre(255); }, u"a genre outside the name table (0 to 147)"},
      {"genre -1", [&] { return tag->put_Genre(-1); }, u"a genre outside the name table (0 to 147)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusal(c.put, IID_IVellumTag, c.why);
  }
  SHORT rating = 0;
  LONG count = 0;
  EXPECT_EQ(tag->get_Popularity(address, &rating), S_OK);
  EXPECT_EQ(tag->get_PlayCount(address, &count), S_OK);
  EXPECT_EQ(rating, 7);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(Track(tag), 5);
  EXPECT_EQ(Genre(tag), 17);
  EXPECT_EQ(FrameCount(tag), 3);
  // Starts as true, so the check fails if the getter leaves it unset.
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(tag->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(ReadBytes(path), before) << "the track and genre puts write at once when they take a value";

  // The bounds themselves are taken.
  EXPECT_EQ(tag->put_Popularity(address, 255), S_OK);
  EXPECT_EQ(tag->put_PlayCount(address, 0), S_OK);
  EXPECT_EQ(tag->put_Track(0), S_OK);
  EXPECT_EQ(tag->put_Genre(147), S_OK);
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  // The checks above need no mutagen and have already run; only the look at the saved frames is
  // skipped.
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(PopularimeterOf(path), "POPM(email='a@b.c', rating=255, count=0)");
  // Putting the track replaces the leading number and keeps the total: "5/12" becomes "0/12".
  EXPECT_EQ(MutagenTexts(path, "TRCK"), R"([["0/12"]])");
  // The genre is stored as its number in brackets. The raw string needs the delimiter x because
  // the text itself contains a bracket followed by a quote, which would end a plain one.
  EXPECT_EQ(MutagenTexts(path, "TCON"), R"x([["(147)"]])x");
}

TEST(RefusedValues, FieldLongPutsOutsideWhatTheFieldsBytesHoldAreRefused) {
  TempDir dir;
  const std::string path =
      WriteTaggedFile(dir.File("f.mp3"), {mp3gen::pictureFrame("image/png", 3, "cover", {1, 2, 3}),
                                          mp3gen::popularimeterFrame("a@b.c", 7, 9), mp3gen::playCounterFrame(5)});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // These pointers keep the fields alive for the whole test, since the table below holds them as
  // raw pointers.
  CComPtr<IVellumField> encoding = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXTENC);
  CComPtr<IVellumField> pictureType = FieldOf(ItemAt(tag, 0), ID3_FIELD_PICTURETYPE);
  CComPtr<IVellumField> rating = FieldOf(ItemAt(tag, 1), ID3_FIELD_RATING);
  CComPtr<IVellumField> counter = FieldOf(ItemAt(tag, 2), ID3_FIELD_COUNTER);
  // Must outlive the table, which keeps pointers into this string rather than copies.
  const std::u16string oneByte = u"a number outside 0 to 255 for a one-byte field";
  struct Case {
    const char* name;
    IVellumField* field;
    LONG value;
    const char16_t* why;  // null: taken
  } cases[] = {
      {"encoding 4", encoding, 4, u"a text encoding outside 0 to 3"},
      {"encoding -1", encoding, -1, u"a text encoding outside 0 to 3"},
      {"encoding 3", encoding, 3, nullptr},
      {"encoding 0", encoding, 0, nullptr},
      {"picture type 256", pictureType, 256, oneByte.c_str()},
      {"picture type -1", pictureType, -1, oneByte.c_str()},
      {"picture type 255", pictureType, 255, nullptr},
      {"picture type 4", pictureType, 4, nullptr},
      {"rating 300", rating, 300, oneByte.c_str()},
      {"rating 200", rating, 200, nullptr},
      // A four-byte counter holds every 32-bit pattern: -1 is 4294967295.
      {"counter -1", counter, -1, nullptr},
      {"counter 12", counter, 12, nullptr},
  };
  // The cases run in order on the same fields, so the last value taken for a field is what the
  // save writes: picture type 4, rating 200 and counter 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, because a value taken earlier changes what a refusal has to leave
    // in place.
    const LONG held = LongOf(c.field);
    if (c.why != nullptr) {
      ExpectRefusal([&] { return c.field->put_Long(c.value); }, IID_IVellumField, c.why);
      EXPECT_EQ(LongOf(c.field), held);
    } else {
      EXPECT_EQ(c.field->put_Long(c.value), S_OK);
      // The counter's -1 comes back as -1, since a LONG shows the same 32 bits with a sign.
      EXPECT_EQ(LongOf(c.field), c.value);
    }
  }
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  std::vector<std::string> frames = MutagenFrames(path);
  // Frames are checked by position, in the order they were written to the file; the POPM play
  // count of 9 was never put and has to survive the rating puts.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[0].find("type=<PictureType.COVER_BACK: 4>"), std::string::npos) << frames[0];
  EXPECT_EQ(frames[1], "POPM(email='a@b.c', rating=200, count=9)");
  EXPECT_EQ(frames[2], "PCNT(count=12)");
}
