#include <gtest/gtest.h>
#include <id3/globals.h>

#include <cstring>
#include <vector>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"
#include "tag/genre_names.h"

using mp3gen::Encoding;
using mp3gen::textFrame;

TEST(PropertiesTrackGenre, TrackIsTheLeadingNumberOfTheTrackText) {
  struct Case {
    const char* text;
    LONG track;
  };
  const Case cases[] = {{"7", 7},   {"7/12", 7}, {"", 0},           {"x", 0},
                        {"12x", 12}, {"/3", 0},  {"99999999999", 0}, {"\xef\xbb\xbf" "9", 9}};
  TempDir dir;
  for (const Case& c : cases)
    for (Encoding encoding : {Encoding::Latin1, Encoding::Utf16}) {
      if (encoding == Encoding::Latin1 && c.text[0] == '\xef') continue;  // U+FEFF has no Latin-1 form
      CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("t.mp3"), {textFrame("TRCK", c.text, encoding)}));
      EXPECT_EQ(Track(tag), c.track) << c.text << " encoding " << static_cast<int>(encoding);
    }
  EXPECT_EQ(Track(NewTag()), 0);
}

TEST(PropertiesTrackGenre, GenreFromTheContentTypeText) {
  struct Case {
    const char* text;
    LONG genre;
  };
  const Case cases[] = {{"(17)", 17},  {"(17)Rock", 17},       {"17", 17},       {"Rock", 17},
                        {"", 255},     {"(abc)", -1},          {"rock", -1},     {"(17", -1},
                        {"(300)", -1}, {"Christian Rock ", 141}, {"Synthpop", 147}, {"Blues", 0}};
  TempDir dir;
  for (LCID locale : {kEnglishUs, static_cast<LCID>(LOCALE_PLATFORM_UTF8)}) {
    ThreadLocaleScope thread(locale);
    for (const Case& c : cases)
      for (Encoding encoding : {Encoding::Latin1, Encoding::Utf16})
        for (const char* mark : {"", "\xef\xbb\xbf"}) {
          if (encoding == Encoding::Latin1 && *mark) continue;  // U+FEFF has no Latin-1 form
          std::string text = std::string(mark) + c.text;
          CComPtr<IVellumTag> tag =
              LinkedTag(WriteTaggedFile(dir.File("g.mp3"), {textFrame("TCON", text, encoding)}));
          EXPECT_EQ(Genre(tag), c.genre) << '"' << c.text << "\" encoding " << static_cast<int>(encoding)
                                          << (*mark ? " with U+FEFF" : "") << " locale " << locale;
        }
  }
  EXPECT_EQ(Genre(NewTag()), 255);
}

TEST(PropertiesTrackGenre, PutsWriteTheirFramesAndRefuseValuesOutsideTheirRange) {
  CComPtr<IVellumTag> tag = NewTag();
  EXPECT_EQ(tag->put_Track(-1), E_INVALIDARG);
  EXPECT_EQ(tag->put_Genre(-1), E_INVALIDARG);
  EXPECT_EQ(tag->put_Genre(256), E_INVALIDARG);
  EXPECT_EQ(FrameCount(tag), 0);

  for (LONG track : {0L, 7L, 2147483647L}) {
    ASSERT_EQ(tag->put_Track(track), S_OK);
    EXPECT_EQ(Track(tag), track);
  }
  for (LONG genre : {0L, 17L, 147L, 200L, 255L}) {
    ASSERT_EQ(tag->put_Genre(genre), S_OK);
    EXPECT_EQ(Genre(tag), genre);
  }
  // Each put replaced the frame before it.
  EXPECT_EQ(FrameCount(tag), 2);
}

TEST(PropertiesTrackGenre, GenreNamesAreTheLibrarysTable) {
  ASSERT_EQ(kGenreNames.size(), static_cast<size_t>(ID3_NR_OF_V1_GENRES));
  for (size_t i = 0; i < kGenreNames.size(); ++i) {
    EXPECT_EQ(kGenreNames[i], std::string_view(ID3_v1_genre_description[i])) << i;
    EXPECT_EQ(GenreNumber(kGenreNames[i]), static_cast<int>(i));
  }
  EXPECT_EQ(GenreName(148), "");
  EXPECT_EQ(GenreName(-1), "");
  EXPECT_EQ(GenreNumber("Christian Rock"), -1);
}
