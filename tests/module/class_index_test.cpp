// The class index beside each store answers class lookups only while it tells of the store
// as committed: every commit replaces it, and an index damaged or out of date with the
// store's files is made afresh from the store.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temporary_registry.h"

namespace {

const CLSID kClass = {0x5A6B7C8D, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};

void SetProgId(const char16_t* progId) {
  OLECHAR text[40];
  StringFromGUID2(kClass, text, 40);
  const std::u16string key = u"Software\\Classes\\CLSID\\" + std::u16string(text) + u"\\ProgID";
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const std::u16string value(progId);
  EXPECT_EQ(RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

std::u16string ProgIdOfClass() {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(kClass, &progId))) return u"(none)";
  std::u16string text(progId);
  CoTaskMemFree(progId);
  return text;
}

std::string IndexFile() { return test_registry::StoreFile() + "-classes"; }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ClassIndex, EveryCommitReplacesTheIndexAndLookupsSeeIt) {
  SetProgId(u"Quenbrook.First");
  const std::string first = Contents(IndexFile());
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.First");
  SetProgId(u"Quenbrook.Second");
  EXPECT_NE(Contents(IndexFile()), first);
  EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.Second");
}

TEST(ClassIndex, AnIndexOfAnEarlierStoreIsNotBelieved) {
  SetProgId(u"Quenbrook.First");
  const std::string first = Contents(IndexFile());
  SetProgId(u"Quenbrook.Second");
  std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << first;
  EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.Second");
}

TEST(ClassIndex, ADamagedIndexIsMadeAfreshFromTheStore) {
  SetProgId(u"Quenbrook.First");
  const std::string written = Contents(IndexFile());
  for (const std::string& damage : {std::string(), std::string("QBCLIDX1"), written.substr(0, written.size() - 1),
                                    std::string(written.size(), '\x5a')}) {
    std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << damage;
    EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.First");
    EXPECT_EQ(Contents(IndexFile()).substr(0, 8), "QBCLIDX1");
  }
}

// `index` with every "First" of its body made "Forge" (as UTF-16) and its checksum made to
// match, so that only who wrote the file can tell it from one the store's writer wrote.
std::string Forged(std::string index) {
  const std::string first("F\0i\0r\0s\0t\0", 10), forge("F\0o\0r\0g\0e\0", 10);
  for (size_t at = index.find(first); at != std::string::npos; at = index.find(first, at))
    index.replace(at, first.size(), forge);
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the body, past magic, length and sum
  for (size_t i = 24; i < index.size(); ++i) hash = (hash ^ static_cast<unsigned char>(index[i])) * 1099511628211ULL;
  std::memcpy(index.data() + 16, &hash, sizeof hash);
  return index;
}

TEST(ClassIndex, AnIndexThatOthersMayWriteIsNotBelieved) {
  SetProgId(u"Quenbrook.First");
  const std::string forged = Forged(Contents(IndexFile()));
  ASSERT_NE(forged, Contents(IndexFile()));
  std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << forged;
  EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.Forge");  // the store's own user wrote it: believed
  std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << forged;
  for (const mode_t mode : {0666, 0620}) {
    ASSERT_EQ(chmod(IndexFile().c_str(), mode), 0);
    EXPECT_EQ(ProgIdOfClass(), u"Quenbrook.First") << std::oct << mode;
    std::ofstream(IndexFile(), std::ios::binary | std::ios::trunc) << forged;
  }
}

}  // namespace
