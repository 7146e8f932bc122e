// Lookups read the store through a read-only connection; the first write of the process
// replaces it with a writable one, and each sees what the other and other programs commit.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "registry/registry_support.h"

using namespace registry_test;

namespace {
LONG ReadValue(const char16_t* name, std::u16string& text) {
  text.clear();
  Key key;
  LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QB", 0, KEY_READ, key.out());
  if (status != ERROR_SUCCESS) return status;
  char16_t buffer[64] = {};
  DWORD size = sizeof buffer - sizeof(char16_t);
  status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (status == ERROR_SUCCESS) text = buffer;
  return status;
}

LONG WriteValue(const char16_t* name, const std::u16string& text) {
  Key key;
  LONG status =
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

TEST(StoreReading, LookupsThenWritesThenLookups) {
  std::u16string text;
  EXPECT_EQ(ReadValue(u"a", text), ERROR_FILE_NOT_FOUND) << "no store yet: an empty registry";
  ASSERT_EQ(WriteValue(u"a", u"one"), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(u"a", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"one");
  // A process that only looks up, then writes in the middle of its lookups.
  const std::string file = storeFile();
  setenv("QUENBROOK_REGISTRY", (file + ".elsewhere").c_str(), 1);
  EXPECT_EQ(ReadValue(u"a", text), ERROR_FILE_NOT_FOUND);
  setenv("QUENBROOK_REGISTRY", file.c_str(), 1);
  EXPECT_EQ(ReadValue(u"a", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"one");
  ASSERT_EQ(WriteValue(u"a", u"two"), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(u"a", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"two");
  ASSERT_EQ(WriteValue(u"b", u"three"), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(u"b", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"three");
}
}  // namespace
