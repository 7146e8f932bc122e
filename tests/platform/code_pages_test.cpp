/*
 * Pins down how MultiByteToWideChar and WideCharToMultiByte turn bytes into UTF-16 and back for
 * Windows-1252, UTF-8 and the system and thread code pages. Mapping tests go through ToWide and
 * ToBytes, which query the size, convert, and answer nullopt on failure, leaving the last error
 * for the test to read. Tests of terminated sources, short buffers and refused arguments call the
 * functions directly, since the helpers always pass a real length and a fitting buffer. Where an
 * error code matters, the last error is cleared before the call, so an older value cannot satisfy
 * the check.
 */
#include <qbplatform.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/thread_locale_scope.h"

namespace {

// Converts through a size query and a second call; nullopt (with the last error) on failure.
std::optional<std::u16string> ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
  // The length is explicit, so no terminating NUL is counted or converted. An empty string would
  // pass length 0, which the API refuses, and so comes back as nullopt rather than as empty text.
  const int size = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::u16string wide(needed, u'\0');
  // The second call has to fill exactly the size the first one announced. A mismatch is recorded
  // as a test failure, but the helper still returns what it has.
  EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), needed), needed);
  return wide;
}

// Leave usedDefault and defaultChar null for CP_UTF8: either one makes the call fail with
// ERROR_INVALID_PARAMETER, as RefusesBadParametersAndFlags checks. Both calls get the same
// pointers, so the size query is held to the same rules as the conversion.
std::optional<std::string> ToBytes(UINT codePage, const std::u16string& wide, DWORD flags = 0,
                                   BOOL* usedDefault = nullptr, const char* defaultChar = nullptr) {
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, defaultChar, usedDefault);
  if (needed == 0) return std::nullopt;
  std::string bytes(needed, '\0');
  EXPECT_EQ(WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), needed, defaultChar, usedDefault),
            needed);
  return bytes;
}

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

TEST(Windows1252, MapsLikeWindowsBothWays) {
  struct Case {
    unsigned char byte;
    char16_t wide;
  };
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character of their own in 1252. They map to the
  // control of the same value and are accepted even under MB_ERR_INVALID_CHARS, while 0x80 becomes
  // U+20AC.
  const Case cases[] = {
      {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
      {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
    EXPECT_EQ(ToWide(1252, std::string(1, char(c.byte)), MB_ERR_INVALID_CHARS), std::u16string(1, c.wide));
    // Starts as TRUE so that the check below proves the call cleared it.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToBytes(1252, std::u16string(1, c.wide), 0, &usedDefault), std::string(1, char(c.byte)));
    EXPECT_FALSE(usedDefault);
  }
  // The round trip over bytes 1 to 255 can only succeed if no two of them share a wide character.
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += char(b);
  const std::optional<std::u16string> wide = ToWide(CP_ACP, everyByte);
  ASSERT_TRUE(wide);
  EXPECT_EQ(ToBytes(CP_ACP, *wide), everyByte);
}

TEST(Windows1252, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  };
  // Each text holds a character without a 1252 byte, so the flag must be set in each case. U+0080
  // is one of them because byte 0x80 is taken by the euro sign, whereas U+0081 does have a byte.
  // The emoji is two UTF-16 units, yet gives a single question mark.
  const Case cases[] = {
      {u"a\u0100b", "a?b"},           // Latin Extended-A
      {u"\u4E2D", "?"},               // CJK
      {Units({0x0080}), "?"},         // a C1 control that 1252 replaces with the euro sign
      {u"x\U0001F600", "x?"},         // one character, one default character
      {Units({0xD800, u'z'}), "?z"},  // lone surrogate
  };
  for (const Case& c : cases) {
    BOOL usedDefault = FALSE;
    EXPECT_EQ(ToBytes(1252, c.wide, 0, &usedDefault), c.bytes);
    EXPECT_TRUE(usedDefault);
  }
  BOOL usedDefault = FALSE;
  // The caller's own default character takes the place of the question mark.
  EXPECT_EQ(ToBytes(CP_ACP, u"\u0100", WC_NO_BEST_FIT_CHARS, &usedDefault, "*"), "*");
  EXPECT_TRUE(usedDefault);
}

TEST(Utf8, DecodesWellFormedTextAndReplacesEachIllFormedStretch) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  };
  // One U+FFFD stands for the longest start of a valid sequence, or else for a single byte. E2 82
  // is such a start, so two bytes give one replacement. C0 can start nothing, ED may not be
  // followed by A0, nor F4 by 90, so there each byte gets its own: two, three and four. The
  // literal before "A" is split because the A would otherwise be read as another hex digit of
  // \x82.
  const Case cases[] = {
      {"A\xE2\x82\xAC", u"A\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC3", u"\uFFFD"},  // cut short
      {"\xE2\x82"
       "A",
       u"\uFFFDA"},                                       // cut short, then ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.wide);
    // Derived from the expected text, which works as long as no case feeds in a genuine U+FFFD.
    const bool wellFormed = c.wide.find(u'\uFFFD') == std::u16string::npos;
    SetLastError(0);
    // 65001 is the numeric value of CP_UTF8. In strict mode the size query already fails, so
    // ToWide returns before a second call could touch the last error.
    EXPECT_EQ(ToWide(65001, c.bytes, MB_ERR_INVALID_CHARS).has_value(), wellFormed);
    if (!wellFormed) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

TEST(Utf8, EncodesAndReplacesLoneSurrogatesUnlessAskedToFail) {
  EXPECT_EQ(ToBytes(CP_UTF8, u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A high surrogate at the end, a low one with nothing before it, and two high ones in a row.
  const std::u16string lone[] = {Units({0xD800}), Units({0xDC00, u'a'}), Units({u'a', 0xDBFF, 0xDBFF})};
  for (const std::u16string& wide : lone) {
    const std::optional<std::string> replaced = ToBytes(CP_UTF8, wide);
    ASSERT_TRUE(replaced);
    // EF BF BD is U+FFFD in UTF-8. Only its presence is checked, not how many replacements there
    // are.
    EXPECT_NE(replaced->find("\xEF\xBF\xBD"), std::string::npos);
    SetLastError(0);
    EXPECT_FALSE(ToBytes(CP_UTF8, wide, WC_ERR_INVALID_CHARS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(Conversion, TerminatedSourceCountsItsNulAndSizesAreQueried) {
  // Length -1 reads up to the NUL and converts it too: "abc" needs 3 + 1 units, and the euro sign
  // 3 + 1 bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  WCHAR wide[4];
  ASSERT_EQ(MultiByteToWideChar(1252, 0, "\x80xy", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"\u20ACxy");
  char bytes[4];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, bytes, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(bytes, "\xE2\x82\xAC");
}

TEST(Conversion, TooSmallBufferFails) {
  WCHAR wide[3];
  SetLastError(0);
  // Four units are needed and three are offered. The answer is 0, not the count of what would have
  // fitted.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char bytes[2];
  SetLastError(0);
  // Length 1 leaves the NUL out, but the euro sign alone takes three bytes and the buffer has two.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, bytes, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Conversion, RefusesBadParametersAndFlags) {
  WCHAR wide[8];
  char bytes[8];
  BOOL used = FALSE;
  struct Case {
    const char* what;
    std::function<int()> call;
    DWORD error;
  };
  // Each case spoils one thing in an otherwise valid call, so the error can be pinned on it.
  // Unsuitable flags give ERROR_INVALID_FLAGS, the rest ERROR_INVALID_PARAMETER.
  // WC_ERR_INVALID_CHARS is refused for 1252 although UTF-8 accepts it. The lambdas hold the
  // buffers by reference and run only in the loop below, after the last error is cleared.
  const Case cases[] = {
      {"null source", [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"zero length", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"length -2", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"size without buffer", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 8); },
       ERROR_INVALID_PARAMETER},
      {"unknown code page", [&] { return MultiByteToWideChar(437, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"composite", [&] { return MultiByteToWideChar(1252, MB_COMPOSITE, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {"precomposed UTF-8", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"null wide source", [&] { return WideCharToMultiByte(CP_ACP, 0, nullptr, 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 used flag", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"strict 1252",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Conversion, ThreadCodePageFollowsTheThreadLocale) {
  // Relies on the thread still having its starting locale, whose code page encodes the euro sign
  // in one byte; under the scope below the same character takes three.
  EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"\u20AC"), "\x80");
  ThreadLocaleScope utf8(LOCALE_PLATFORM_UTF8);
  EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(ToBytes(CP_ACP, u"\u20AC"), "\x80");  // the system code page does not change
}

}  // namespace
