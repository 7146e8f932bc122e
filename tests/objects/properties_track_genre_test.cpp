/*
 * Stores track and genre texts from tables in small MP3 files, links a tag to each and compares
 * the number the property gives with the table's. Texts with a Latin-1 form are stored as Latin-1
 * and as UTF-16, because the answer must not depend on the encoding. Puts are checked on a tag
 * made without a file, and the genre names are checked in both directions.
 */
#include <gtest/gtest.h>
#include <id3/globals.h>

#include <cstring>
#include <vector>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"
#include "id3/genre_names.h"

using mp3gen::Encoding;
using mp3gen::textFrame;

TEST(PropertiesTrackGenre, TrackIsTheLeadingNumberOfTheTrackText) {
  struct Case {
    const char* text;
    LONG track;
  };
  // Reading stops at the first character that is no digit, so "12x" gives 12, and a number too
  // large for a LONG gives 2147483647. A U+FEFF in front hides the number. The last literal is
  // split because "\xbf9" would be one longer hex escape.
  const Case cases[] = {{"7", 7},
                        {"7/12", 7},
                        {"", 0},
                        {"x", 0},
                        {"12x", 12},
                        {"/3", 0},
                        {" 5", 5},
                        {"-3", -3},
                        {"99999999999", 2147483647},
                        {"\xef\xbb\xbf"
                         "9",
                         0}};
  TempDir dir;
  for (const Case& c : cases)
    for (Encoding encoding : {Encoding::Latin1, Encoding::Utf16}) {
      if (encoding == Encoding::Latin1 && c.text[0] == '\xef') continue;  // U+FEFF has no Latin-1 form
      CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("t.mp3"), {textFrame("TRCK", c.text, encoding)}));
      EXPECT_EQ(Track(tag), c.track) << c.text << " encoding " << static_cast<int>(encoding);
    }
  // -1 tells a tag without a track frame from one whose text holds no number, which gives 0.
  EXPECT_EQ(Track(NewTag()), -1);
}

TEST(PropertiesTrackGenre, GenreFromTheContentTypeText) {
  struct Case {
    const char* text;
    LONG genre;
  };
  // A number needs its opening bracket but not the closing one, and is not held to the name table:
  // "(300)" gives 300. Names match by exact case, so "Rock" is 17 while "rock" is 255, the answer
  // for no genre.
  const Case cases[] = {{"(17)", 17},      {"(13)Pop", 13}, {"17", 255},   {"Rock", 17},           {"", 255},
                        {"(abc)", 255},    {"rock", 255},   {"(17", 17},   {"(300)", 300},         {"(-1)", -1},
                        {"Synthpop", 147}, {"Blues", 0},    {"(RX)", 255}, {"Christian Rock", 141}};
  TempDir dir;
  for (LCID locale : {kEnglishUs, static_cast<LCID>(LOCALE_PLATFORM_UTF8)}) {
    ThreadLocaleScope thread(locale);
    for (const Case& c : cases)
      for (Encoding encoding : {Encoding::Latin1, Encoding::Utf16})
        for (const char* mark : {"", "\xef\xbb\xbf"}) {
          if (encoding == Encoding::Latin1 && *mark) continue;  // U+FEFF has no Latin-1 form
          // Unlike the track, the genre must come out the same with a U+FEFF in front.
          std::string text = std::string(mark) + c.text;
          CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("g.mp3"), {textFrame("TCON", text, encoding)}));
          EXPECT_EQ(Genre(tag), c.genre) << '"' << c.text << "\" encoding " << static_cast<int>(encoding)
                                         << (*mark ? " with U+FEFF" : "") << " locale " << locale;
        }
  }
  EXPECT_EQ(Genre(NewTag()), 255);
}

TEST(PropertiesTrackGenre, PutsWriteTheirFrames) {
  CComPtr<IVellumTag> tag = NewTag();
  struct Case {
    LONG put, get;
  } tracks[] = {{0, 0}, {7, 7}, {2147483647, 2147483647}};
  for (const Case& c : tracks) {
    ASSERT_EQ(tag->put_Track(c.put), S_OK);
    EXPECT_EQ(Track(tag), c.get) << c.put;
  }
  for (LONG genre : {0L, 17L, 147L}) {
    ASSERT_EQ(tag->put_Genre(genre), S_OK);
    EXPECT_EQ(Genre(tag), genre);
  }
  // Each put replaced the frame before it.
  EXPECT_EQ(FrameCount(tag), 2);
}

TEST(PropertiesTrackGenre, GenreNamesAreDistinctAndSpelledAsTheListHasThem) {
  // A name listed twice would give one number for two positions and fail at one of them.
  for (size_t i = 0; i < kGenreNames.size(); ++i) EXPECT_EQ(GenreNumber(kGenreNames[i]), static_cast<int>(i));
  // The spellings where lists of ID3v1 genres differ.
  EXPECT_EQ(GenreName(67), "Psychadelic");
  EXPECT_EQ(GenreName(141), "Christian Rock");
  EXPECT_EQ(GenreName(144), "Trash Metal");
  EXPECT_EQ(GenreName(148), "");
  EXPECT_EQ(GenreName(-1), "");
  EXPECT_EQ(GenreNumber("Christian Rock "), -1);
}
