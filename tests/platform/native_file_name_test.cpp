/*
 * Checks the conversions between wide, eight-bit and native file names, where the native form is a
 * byte string and the wide form is UTF-16. The helpers wrap the C-style calls in the usual two
 * steps, a size query and then a fill, and turn a result of zero into an empty optional so that
 * tests can compare whole names. Bytes that are not UTF-8 travel in the wide form as lone
 * surrogates, and the tests hold the two directions to being exact inverses for such names. Error
 * codes are read from the thread's last error, so a test clears it before a call whose code it
 * checks. The last test goes through real files, to show that the converted bytes are the name the
 * file system knows.
 */
#include <qbplatform.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "support/thread_locale_scope.h"

namespace {

// The two calls count differently: the size query includes the NUL, while the fill returns the
// length without it. For a five-byte name the query gives 6 and the fill 5, so the string is
// allocated with room for the NUL and then cut by one.
std::optional<std::string> NativeW(const std::u16string& name) {
  const int needed = PlatformNativeFileNameW(name.c_str(), nullptr, 0);
  // Zero can't be the size of a name, since even the shortest needs room for its NUL, so it stands
  // for failure.
  if (needed == 0) return std::nullopt;
  std::string path(needed, '\0');
  EXPECT_EQ(PlatformNativeFileNameW(name.c_str(), path.data(), needed), needed - 1);
  path.resize(needed - 1);
  return path;
}

std::optional<std::string> NativeA(const std::string& name) {
  const int needed = PlatformNativeFileNameA(name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::string path(needed, '\0');
  EXPECT_EQ(PlatformNativeFileNameA(name.c_str(), path.data(), needed), needed - 1);
  path.resize(needed - 1);
  return path;
}

TEST(NativeFileName, WideNamesBecomeUtf8) {
  // One character for each UTF-8 length above one byte: two for U+00E9, three for U+20AC and four
  // for U+1F3B5, which is a surrogate pair in the wide string and must be joined before it is
  // encoded.
  EXPECT_EQ(NativeW(u"/tmp/Caf\u00E9 \u20AC \U0001F3B5.mp3"), "/tmp/Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5.mp3");
  const std::u16string unpaired[] = {std::u16string(u"a") + char16_t(0xD800) + u"b.mp3",
                                     std::u16string(u"a") + char16_t(0xDC00)};
  for (const std::u16string& name : unpaired) {
    SetLastError(0);
    EXPECT_EQ(NativeW(name), std::nullopt);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(NativeFileName, EightBitNamesAreReadInTheThreadCodePage) {
  // Under the thread's starting locale, E9 and 80 are read as in Windows-1252, giving U+00E9 and
  // U+20AC.
  EXPECT_EQ(NativeA("Caf\xE9 \x80.mp3"), "Caf\xC3\xA9 \xE2\x82\xAC.mp3");
  // From here to the end of the test the thread reads names as UTF-8: C3 A9 passes through
  // unchanged, and a lone E9 is an error instead of a letter.
  ThreadLocaleScope utf8(LOCALE_PLATFORM_UTF8);
  EXPECT_EQ(NativeA("Caf\xC3\xA9.mp3"), "Caf\xC3\xA9.mp3");
  SetLastError(0);
  EXPECT_EQ(NativeA("Caf\xE9.mp3"), std::nullopt);  // not UTF-8
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

// The inverse of NativeW, with the same size convention, but counted in UTF-16 units.
std::optional<std::u16string> Wide(const std::string& native) {
  const int needed = PlatformWideFileName(native.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::u16string wide(needed, u'\0');
  EXPECT_EQ(PlatformWideFileName(native.c_str(), wide.data(), needed), needed - 1);
  wide.resize(needed - 1);
  return wide;
}

// A byte that is not part of valid UTF-8 becomes the unit DC00 plus its value, so E9 travels as
// DCE9. In a malformed sequence all the bytes are escaped one by one, as the overlong and
// surrogate rows show.
TEST(NativeFileName, NamesThatAreNotUtf8TravelEscaped) {
  struct Case {
    const char* native;
    std::u16string wide;
  } cases[] = {
      {"/m/Caf\xE9.mp3", std::u16string(u"/m/Caf") + char16_t(0xDCE9) + u".mp3"},  // Latin-1
      {"Caf\xC3\xA9 \xE9", std::u16string(u"Caf\u00E9 ") + char16_t(0xDCE9)},      // UTF-8 and Latin-1 mixed
      {"\xC3", std::u16string(1, char16_t(0xDCC3))},                               // a sequence cut short
      {"\xC0\x80", {char16_t(0xDCC0), char16_t(0xDC80)}},                          // an overlong form
      {"\xED\xB2\x80", {char16_t(0xDCED), char16_t(0xDCB2), char16_t(0xDC80)}},    // an encoded surrogate
      {"\xF4\x90\x80\x80", {char16_t(0xDCF4), char16_t(0xDC90), char16_t(0xDC80), char16_t(0xDC80)}},  // past U+10FFFF
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(Wide(c.native), c.wide);
    // The way back must restore the exact bytes, or a file with such a name could not be opened
    // again.
    EXPECT_EQ(NativeW(c.wide), c.native);
  }
  // Escaped bytes that read as UTF-8 are the wide form of no name: that name's form is U+00E9.
  SetLastError(0);
  // Unescaped, these units would give C3 A9, the valid UTF-8 of U+00E9. Accepting them would give
  // one native name two wide forms.
  EXPECT_EQ(NativeW({char16_t(0xDCC3), char16_t(0xDCA9)}), std::nullopt);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(PlatformWideFileName("", nullptr, 0), 0);
}

TEST(NativeFileName, BufferConventions) {
  char buffer[8];
  SetLastError(0);
  // The name takes 2 + 1 + 2 + 4 = 9 bytes in UTF-8, and the NUL makes 10. A buffer that is too
  // small yields the needed size, so a caller must compare the result with its buffer size to tell
  // this from success.
  EXPECT_EQ(PlatformNativeFileNameW(u"\u00E9t\u00E9.mp3", buffer, 8), 10);  // size needed, NUL included
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Six bytes are an exact fit for five characters and the NUL.
  EXPECT_EQ(PlatformNativeFileNameW(u"a.mp3", buffer, 6), 5);
  EXPECT_STREQ(buffer, "a.mp3");
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
    SetLastError(0);
    EXPECT_EQ(PlatformNativeFileNameW(name, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(PlatformNativeFileNameA(nullptr, buffer, 8), 0);
  // A null buffer is a size query when the size is 0; with a size of 8 it is an error.
  EXPECT_EQ(PlatformNativeFileNameA("a", nullptr, 8), 0);
}

TEST(NativeFileName, NamesTheFileTheFileSystemSees) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path directory = fs::temp_directory_path() / ("quenbrook-native-name-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  const std::optional<std::string> path = NativeA((directory.string() + "/Caf\xE9.mp3").c_str());
  ASSERT_TRUE(path);
  std::FILE* file = std::fopen(path->c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Looks the file up by its UTF-8 name, independently of the string that created it.
  EXPECT_TRUE(fs::exists(directory / fs::path(u8"Caf\u00E9.mp3")));
  // A Latin-1 name, through its wide form and back.
  const std::string latin1 = directory.string() + "/Caf\xE9 latin.mp3";
  std::FILE* created = std::fopen(latin1.c_str(), "wb");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  // The file on disk has the raw byte E9 in its name. The space after it can't continue a UTF-8
  // sequence, so the byte must be escaped for the name to survive the round trip.
  const std::optional<std::u16string> wide = Wide(latin1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(NativeW(*wide), latin1);
  fs::remove_all(directory);
}

}  // namespace
