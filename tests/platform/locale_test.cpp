/*
 * Checks the locale and code page functions of a platform whose default locale is US English with
 * code page 1252. The thread's locale is the shared state: SetThreadLocale changes it for one
 * thread, and CP_THREAD_ACP conversions follow it. GetLocaleInfoW is then asked for the code page
 * of several locales, both as text and as a number. Tests that change the main thread's locale do
 * so under a ThreadLocaleScope.
 */
#include <qbplatform.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/thread_locale_scope.h"

namespace {

constexpr LCID kEnglishUS = 0x0409;
constexpr LCID kGerman = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), SORT_DEFAULT);

TEST(Locale, DefaultsAreEnglishUnitedStatesWith1252) {
  EXPECT_EQ(GetSystemDefaultLCID(), kEnglishUS);
  EXPECT_EQ(GetUserDefaultLCID(), kEnglishUS);
  EXPECT_EQ(GetThreadLocale(), kEnglishUS);
  EXPECT_EQ(GetACP(), 1252u);
}

TEST(Locale, SetThreadLocaleResolvesAliasesAndRefusesNonLocales) {
  ThreadLocaleScope restore(kEnglishUS);
  const struct {
    LCID given;
    LCID stored;
  } accepted[] = {{kGerman, kGerman},
                  {LOCALE_SYSTEM_DEFAULT, kEnglishUS},
                  {LOCALE_USER_DEFAULT, kEnglishUS},
                  {LOCALE_PLATFORM_UTF8, LOCALE_PLATFORM_UTF8},
                  {LOCALE_INVARIANT, LOCALE_INVARIANT}};
  for (const auto& c : accepted) {
    EXPECT_TRUE(SetThreadLocale(c.given));
    EXPECT_EQ(GetThreadLocale(), c.stored);
  }
  // The accepted cases end with LOCALE_INVARIANT, so that is the value a refused call must leave
  // in place; reordering them breaks this check.
  for (LCID refused : {LCID(0), LCID(LOCALE_NEUTRAL), LCID(0x00F00409)}) {
    SetLastError(0);
    EXPECT_FALSE(SetThreadLocale(refused));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadLocale(), LOCALE_INVARIANT);  // unchanged
  }
}

TEST(Locale, EachThreadHasItsOwnLocale) {
  ThreadLocaleScope utf8(LOCALE_PLATFORM_UTF8);
  LCID seen = 0;
  int euroBytes = 0;
  std::thread other([&] {
    seen = GetThreadLocale();
    // A null buffer asks for the size. The euro sign takes one byte in 1252 but three in UTF-8, so
    // 1 shows that the new thread did not inherit the UTF-8 locale.
    euroBytes = WideCharToMultiByte(CP_THREAD_ACP, 0, u"\u20AC", 1, nullptr, 0, nullptr, nullptr);
    SetThreadLocale(kGerman);
  });
  other.join();
  EXPECT_EQ(seen, kEnglishUS);
  EXPECT_EQ(euroBytes, 1);
  EXPECT_EQ(GetThreadLocale(), LOCALE_PLATFORM_UTF8);
}

TEST(Locale, AnsiCodePageInformation) {
  const struct {
    LCID locale;
    const char16_t* text;
    DWORD number;
  } cases[] = {{kEnglishUS, u"1252", 1252},
               {kGerman, u"1252", 1252},
               {LOCALE_USER_DEFAULT, u"1252", 1252},
               {LOCALE_PLATFORM_UTF8, u"65001", 65001}};
  for (const auto& c : cases) {
    const int length = static_cast<int>(std::char_traits<char16_t>::length(c.text)) + 1;
    WCHAR text[8];
    EXPECT_EQ(GetLocaleInfoW(c.locale, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), length);
    ASSERT_EQ(GetLocaleInfoW(c.locale, LOCALE_IDEFAULTANSICODEPAGE, text, 8), length);
    EXPECT_EQ(std::u16string(text), c.text);

    DWORD number = 0;
    WCHAR numberBuffer[2];
    // The number is a DWORD laid over two WCHARs, hence a length of 2 with no NUL.
    EXPECT_EQ(GetLocaleInfoW(c.locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, nullptr, 0), 2);
    ASSERT_EQ(GetLocaleInfoW(c.locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, numberBuffer, 2), 2);
    // Copied because a WCHAR buffer need not be aligned for a DWORD.
    std::memcpy(&number, numberBuffer, sizeof number);
    EXPECT_EQ(number, c.number);
  }
  WCHAR small[2];
  SetLastError(0);
  // The text "1252" and its NUL need 5 characters.
  EXPECT_EQ(GetLocaleInfoW(kEnglishUS, LOCALE_IDEFAULTANSICODEPAGE, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(0, LOCALE_IDEFAULTANSICODEPAGE, small, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Locale, ValidCodePagesAre1252AndUtf8) {
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  for (UINT other : {0u, 437u, 1250u, 65000u}) EXPECT_FALSE(IsValidCodePage(other));
}

}  // namespace
