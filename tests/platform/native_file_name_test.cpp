#include <qbplatform.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "support/thread_locale_scope.h"

namespace {

std::optional<std::string> NativeW(const std::u16string& name) {
  const int needed = PlatformNativeFileNameW(name.c_str(), nullptr, 0);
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
  EXPECT_EQ(NativeA("Caf\xE9 \x80.mp3"), "Caf\xC3\xA9 \xE2\x82\xAC.mp3");
  ThreadLocaleScope utf8(LOCALE_PLATFORM_UTF8);
  EXPECT_EQ(NativeA("Caf\xC3\xA9.mp3"), "Caf\xC3\xA9.mp3");
  SetLastError(0);
  EXPECT_EQ(NativeA("Caf\xE9.mp3"), std::nullopt);  // not UTF-8
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(NativeFileName, BufferConventions) {
  char buffer[8];
  SetLastError(0);
  EXPECT_EQ(PlatformNativeFileNameW(u"\u00E9t\u00E9.mp3", buffer, 8), 10);  // size needed, NUL included
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(PlatformNativeFileNameW(u"a.mp3", buffer, 6), 5);
  EXPECT_STREQ(buffer, "a.mp3");
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
    SetLastError(0);
    EXPECT_EQ(PlatformNativeFileNameW(name, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(PlatformNativeFileNameA(nullptr, buffer, 8), 0);
  EXPECT_EQ(PlatformNativeFileNameA("a", nullptr, 8), 0);
}

TEST(NativeFileName, NamesTheFileTheFileSystemSees) {
  namespace fs = std::filesystem;
  const fs::path directory = fs::temp_directory_path() / ("quenbrook-native-name-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  const std::optional<std::string> path = NativeA((directory.string() + "/Caf\xE9.mp3").c_str());
  ASSERT_TRUE(path);
  std::FILE* file = std::fopen(path->c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fs::exists(directory / fs::path(u8"Caf\u00E9.mp3")));
  fs::remove_all(directory);
}

}  // namespace
