/*
 * Checks the play counts and ratings a tag object keeps in popularimeter frames, one frame per
 * address, and the numbers it keeps as decimal text in user text frames. The tests mostly build a
 * small MP3 in a temporary directory, link a tag object to it and go through the COM properties.
 * The tests of the puts take the file's bytes before linking and compare them at the end, so a put
 * that wrote the file would fail there. The helpers check the HRESULT themselves and return the
 * value for the test to compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "objects/object_support.h"
#include "objects/search_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Encoding;

namespace {
// The count starts at -7, a value no test expects, so a getter that returns without writing its
// output is noticed. This holds for refused addresses too: with E_INVALIDARG the tests still
// expect 0 here, not -7.
LONG PlayCount(IVellumTag* tag, const std::string& address, HRESULT expected = S_OK) {
  LONG count = -7;
  EXPECT_EQ(tag->get_PlayCount(Bstr(address), &count), expected) << address;
  return count;
}
SHORT Popularity(IVellumTag* tag, const std::string& address, HRESULT expected = S_OK) {
  SHORT rating = -7;
  EXPECT_EQ(tag->get_Popularity(Bstr(address), &rating), expected) << address;
  return rating;
}
double LastPlayed(IVellumTag* tag) { return PropertyValue(tag, &IVellumTag::get_LastPlayed); }
double TagCreated(IVellumTag* tag) { return PropertyValue(tag, &IVellumTag::get_TagCreated); }
double PercentVolumeAdjust(IVellumTag* tag) { return PropertyValue(tag, &IVellumTag::get_PercentVolumeAdjust); }
// A search without a match is S_OK with a null frame, so the answer comes from the pointer and not
// from the HRESULT. VARIANT_FALSE keeps the search from making the frame it looks for.
bool HasUserText(IVellumTag* tag, const std::string& text) {
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->FindFrameString(ID3_USERTEXT, ID3_FIELD_TEXT, Bstr(text), VARIANT_FALSE, &frame), S_OK);
  return frame != nullptr;
}
}  // namespace

TEST(Counters, OnePopularimeterPerAddressMatchedByteForByte) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTagVersion(
      dir.File("p.mp3"), 3,
      {mp3gen::popularimeterFrame("a@b.c", 7, 9), mp3gen::popularimeterFrame("été@x.org", 255, 0x80000000u),
       mp3gen::popularimeterFrame("", 3, 4)}));
  EXPECT_EQ(PlayCount(tag, "a@b.c"), 9);
  EXPECT_EQ(Popularity(tag, "a@b.c"), 7);
  // 0x80000000 is 2147483648, one more than a LONG can hold, so the caller sees -2147483648.
  EXPECT_EQ(PlayCount(tag, "été@x.org"), static_cast<LONG>(0x80000000u));  // the 32-bit pattern
  EXPECT_EQ(Popularity(tag, "été@x.org"), 255);
  EXPECT_EQ(PlayCount(tag, ""), 4);
  LONG count = -7;
  EXPECT_EQ(tag->get_PlayCount(nullptr, &count), S_OK);  // null: the empty address
  EXPECT_EQ(count, 4);
  // Other case, a trailing space and an absent address all miss: there is no folding or trimming.
  // A miss is S_OK with 0, not an error.
  for (const char* other : {"A@b.c", "a@b.c ", "x@y"}) {
    EXPECT_EQ(PlayCount(tag, other), 0) << other;
    EXPECT_EQ(Popularity(tag, other), 0) << other;
  }
  // No ISO-8859-1 form, so no such frame can exist.
  EXPECT_EQ(PlayCount(tag, "ф@x", E_INVALIDARG), 0);
  EXPECT_EQ(Popularity(tag, "ф@x", E_INVALIDARG), 0);
  EXPECT_EQ(tag->get_PlayCount(Bstr("a"), nullptr), E_POINTER);
  EXPECT_EQ(tag->get_Popularity(Bstr("a"), nullptr), E_POINTER);
  // Still the three frames of the file: asking for an unknown or refused address creates none.
  EXPECT_EQ(FrameCount(tag), 3);
}

TEST(Counters, PutsCreateOneFrameAndChangeOnlyMemory) {
  TempDir dir;
  std::string path = WriteTagVersion(dir.File("q.mp3"), 3, {mp3gen::popularimeterFrame("a@b.c", 7, 9)});
  const std::vector<uint8_t> before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);

  EXPECT_EQ(tag->put_PlayCount(Bstr("a@b.c"), 10), S_OK);
  EXPECT_EQ(tag->put_PlayCount(Bstr("née@x"), 2147483647), S_OK);
  EXPECT_EQ(tag->put_Popularity(Bstr("née@x"), 128), S_OK);
  EXPECT_EQ(tag->put_Popularity(Bstr("r@x"), 0), S_OK);
  EXPECT_EQ(FrameCount(tag), 3);
  EXPECT_EQ(PlayCount(tag, "a@b.c"), 10);
  EXPECT_EQ(Popularity(tag, "a@b.c"), 7);
  EXPECT_EQ(PlayCount(tag, "née@x"), 2147483647);
  EXPECT_EQ(Popularity(tag, "née@x"), 128);
  EXPECT_EQ(PlayCount(tag, "r@x"), 0);

  // 0 and 255 are the ends of the one-byte rating, so a SHORT must come back without a sign
  // change.
  for (SHORT rating : {0, 1, 255}) {
    EXPECT_EQ(tag->put_Popularity(Bstr("a@b.c"), rating), S_OK);
    EXPECT_EQ(Popularity(tag, "a@b.c"), rating);
  }
  // The loop left 255. Going back to 7 gives the refused puts below, which pass 1, a different
  // value to leave untouched.
  EXPECT_EQ(tag->put_Popularity(Bstr("a@b.c"), 7), S_OK);
  // Addresses the e-mail field cannot hold are refused and change nothing.
  EXPECT_EQ(tag->put_PlayCount(Bstr("ф@x"), 1), E_INVALIDARG);
  EXPECT_EQ(tag->put_Popularity(Bstr("ф@x"), 1), E_INVALIDARG);
  EXPECT_EQ(Popularity(tag, "a@b.c"), 7);
  EXPECT_EQ(FrameCount(tag), 3);

  // The e-mail field holds the address's ISO-8859-1 bytes.
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->FindFrameString(ID3_POPULARIMETER, ID3_FIELD_EMAIL, Bstr("née@x"), VARIANT_FALSE, &frame), S_OK);
  EXPECT_TRUE(frame);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(DatedValues, ReadFromTheTxxxWithTheExactDescription) {
  TempDir dir;
  // The frame with the lower-case description comes first, so a lookup that ignored case would
  // answer 1.0 instead of 45000.25. The last text shows that leading blanks are skipped and that
  // reading stops at the first character that is no part of the number.
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTagVersion(dir.File("d.mp3"), 3,
                                {mp3gen::userTextFrame(Encoding::Latin1, "lastplayed", "1.0"),
                                 mp3gen::userTextFrame(Encoding::Latin1, "LastPlayed", "45000.2500000"),
                                 mp3gen::userTextFrame(Encoding::Utf16, "TagCreated", "2.0"),
                                 mp3gen::userTextFrame(Encoding::Latin1, "PercentVolAdj", "  -12.5xyz")}));
  EXPECT_DOUBLE_EQ(LastPlayed(tag), 45000.25);
  EXPECT_EQ(TagCreated(tag), 0);  // its description is UTF-16
  EXPECT_DOUBLE_EQ(PercentVolumeAdjust(tag), -12.5);
  EXPECT_EQ(tag->get_LastPlayed(nullptr), E_POINTER);

  // A text and the number read from it. Only decimal notation counts: 0x10 gives 0 because reading
  // ends at the x, and inf and the overflowing 1e999 give 0 instead of infinity. An empty text is
  // 0 as well, unlike a missing frame, for which the volume adjustment is 100.
  struct Case {
    const char* text;
    double value;
  } parsed[] = {{"abc", 0}, {"", 0},     {"+3.5", 3.5}, {"1e3", 1000}, {"0x10", 0},
                {"inf", 0}, {".5", 0.5}, {"\t7", 7},    {"1e999", 0},  {"+-1", 0}};
  for (const Case& c : parsed) {
    CComPtr<IVellumTag> other = LinkedTag(
        WriteTagVersion(dir.File("v.mp3"), 3, {mp3gen::userTextFrame(Encoding::Latin1, "PercentVolAdj", c.text)}));
    EXPECT_EQ(PercentVolumeAdjust(other), c.value) << c.text;
  }
  CComPtr<IVellumTag> empty = NewTag();
  EXPECT_EQ(LastPlayed(empty), 0);
  EXPECT_EQ(TagCreated(empty), 0);
  EXPECT_EQ(PercentVolumeAdjust(empty), 100);  // no frame: the default
}

TEST(DatedValues, PutsStoreSevenDecimalsAndChangeOnlyMemory) {
  TempDir dir;
  std::string path = WriteTagVersion(dir.File("w.mp3"), 3,
                                     {mp3gen::userTextFrame(Encoding::Latin1, "LastPlayed", "1.0"),
                                      mp3gen::userTextFrame(Encoding::Latin1, "lastplayed", "2.0")});
  const std::vector<uint8_t> before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // A value and the text stored for it, rounded to seven decimals: 123456789.123456789 ends in
  // .1234568, and 1e-8 becomes zero. Large values are written out in full without an exponent, so
  // 9e30 takes 31 digits before the point.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{45000.5, "45000.5000000"},
               {-1.25, "-1.2500000"},
               {1e-8, "0.0000000"},
               {0, "0.0000000"},
               {123456789.123456789, "123456789.1234568"},
               {9e30, "8999999999999999897486646837248.0000000"}};
  for (const Case& c : cases) {
    EXPECT_EQ(tag->put_LastPlayed(c.value), S_OK) << c.text;
    EXPECT_TRUE(HasUserText(tag, c.text)) << c.text;
    // The expected number is parsed from the stored text, not taken from the value put, because
    // rounding loses digits: after 1e-8 the property reads 0.
    double expected = 0;
    std::sscanf(c.text, "%lf", &expected);
    EXPECT_EQ(LastPlayed(tag), expected) << c.text;
  }
  EXPECT_EQ(FrameCount(tag), 2);  // replaced in place, the other case untouched
  EXPECT_TRUE(HasUserText(tag, "2.0"));

  EXPECT_EQ(tag->put_TagCreated(40000.75), S_OK);
  EXPECT_EQ(tag->put_PercentVolumeAdjust(-3), S_OK);
  // Neither description was in the tag, so the two puts add a frame each to the two LastPlayed
  // spellings.
  EXPECT_EQ(FrameCount(tag), 4);
  EXPECT_EQ(TagCreated(tag), 40000.75);
  EXPECT_EQ(PercentVolumeAdjust(tag), -3);

  // Values whose text is no number or would not fit are refused and change nothing.
  for (double refused : {1e40, -1e31, std::numeric_limits<double>::infinity(), std::nan("")}) {
    // 9e30 was stored above, while -1e31 is already too large.
    EXPECT_EQ(tag->put_LastPlayed(refused), E_INVALIDARG) << refused;
    EXPECT_EQ(tag->put_PercentVolumeAdjust(refused), E_INVALIDARG) << refused;
  }
  // On a tag without the frame, a refused put must not leave a newly made, empty one behind.
  CComPtr<IVellumTag> fresh = NewTag();
  EXPECT_EQ(fresh->put_TagCreated(1e40), E_INVALIDARG);
  EXPECT_EQ(FrameCount(fresh), 0);
  EXPECT_EQ(FrameCount(tag), 4);
  EXPECT_EQ(TagCreated(tag), 40000.75);
  EXPECT_EQ(ReadBytes(path), before);
}
