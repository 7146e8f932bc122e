/*
 * Tests the conversions between UTF-16 and the thread's ANSI code page. ThreadLocaleScope picks
 * the code page for a test, so it must be in place before the first conversion. WideToAnsi can
 * fail for lack of room, while AnsiTextBuffer moves to the heap when its own storage is too small.
 */
#include "common/text_conversion.h"
#include "id3/ansi_text.h"

#include <gtest/gtest.h>
#include <qbplatform.h>

#include <string>

#include "support/thread_locale_scope.h"

TEST(TextConversion, NullInNullOut) {
  EXPECT_FALSE(AnsiToWide(nullptr).has_value());
  EXPECT_FALSE(WideToAnsi(nullptr).has_value());
  // No text becomes a null BSTR, not an empty one.
  EXPECT_EQ(AllocBstr(std::nullopt), nullptr);
  AnsiTextBuffer<128> buffer(nullptr);
  EXPECT_EQ(buffer.Text(), nullptr);
}

TEST(TextConversion, Windows1252RoundTripAndDefaultCharacter) {
  ThreadLocaleScope locale(kEnglishUs);
  EXPECT_EQ(*WideToAnsi(u"Bj\u00f6rk \u20ac"), "Bj\xf6rk \x80");
  EXPECT_EQ(*AnsiToWide("Bj\xf6rk \x80"), u"Bj\u00f6rk \u20ac");
  // A character the code page lacks becomes '?' and does not convert back.
  std::string ansi = *WideToAnsi(u"\u041d\u043e\u0447\u044c");
  EXPECT_EQ(ansi, "????");
  EXPECT_NE(*AnsiToWide(ansi.c_str()), u"\u041d\u043e\u0447\u044c");
}

TEST(TextConversion, ThreeByteCharactersUnderUtf8) {
  ThreadLocaleScope locale(LOCALE_PLATFORM_UTF8);
  // Two bytes per character are all WideToAnsi allows: one three-byte character still fits
  // with its terminator (3 + 1 <= 4), two of them do not.
  EXPECT_EQ(*WideToAnsi(u"\u20ac"), "\xe2\x82\xac");
  EXPECT_FALSE(WideToAnsi(u"\u20ac\u20ac").has_value());
  EXPECT_EQ(*AnsiToWide("\xe2\x82\xac\xe2\x82\xac"), u"\u20ac\u20ac");
  // The same text that WideToAnsi refused fits here: six bytes and a terminator.
  AnsiTextBuffer<128> buffer(u"\u20ac\u20ac");
  EXPECT_STREQ(buffer.Text(), "\xe2\x82\xac\xe2\x82\xac");
}

TEST(TextConversion, AnsiTextBufferSwitchesToTheHeapPastItsCapacity) {
  ThreadLocaleScope locale(kEnglishUs);
  struct Case {
    size_t characters;
    bool heap1024;
    bool heap128;
  } cases[] = {{31, false, false}, {32, false, true}, {255, false, true}, {256, true, true}};
  // The limits match four bytes for each character and the terminator: (31 + 1) * 4 = 128 still
  // fits the small buffer and 32 characters do not; (255 + 1) * 4 = 1024 does the same for the
  // large one.
  for (const Case& c : cases) {
    std::u16string text(c.characters, u'x');
    AnsiTextBuffer<1024> large(text.c_str());
    AnsiTextBuffer<128> small(text.c_str());
    EXPECT_EQ(large.OnHeap(), c.heap1024) << c.characters;
    EXPECT_EQ(small.OnHeap(), c.heap128) << c.characters;
    EXPECT_EQ(std::string(large.Text()), std::string(c.characters, 'x'));
    EXPECT_EQ(std::string(small.Text()), std::string(c.characters, 'x'));
  }
}
