// Helpers of the registry tests. Every test gets a store of its own (support/temporary_registry).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "registry/registry_support.h"
#include "support/temporary_registry.h"

namespace registry_test {

namespace {

// The store itself comes from support/temporary_registry; the test hooks are reset here.
class ResetHooks : public testing::EmptyTestEventListener {
  // Runs after every test, also one that an ASSERT cut short, so a failure count or timeout a test
  // left set does not reach the next one.
  void OnTestEnd(const testing::TestInfo&) override {
    PlatformRegistryFailNthWrite(0);
    PlatformRegistrySetBusyTimeout(0);
  }
};

// Initialised before main, so the listener is in place when the first test runs. The listener list
// owns the object and deletes it.
const bool g_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ResetHooks);
  return true;
}();

// Goes depth first: the key's values, then each subkey's own line followed directly by that
// subkey's contents. The caller's path is the prefix of every line.
void dumpKey(HKEY key, const std::string& path, std::ostringstream& out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD nameLength = 16384, type = 0, size = 0;
    // With no data buffer this call only reports the data size; the call below fetches the bytes.
    // It also overwrites nameLength with the name's length, so the capacity must be set again in
    // between.
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameLength = 16384;
    RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    out << path << " : " << std::string(name, name + nameLength) << " = " << type << ":";
    // The unsigned type keeps bytes from 0x80 up from printing as negative ints. Bytes are not
    // padded: a UTF-16 'c' reads "63 0".
    for (unsigned char c : data) out << std::hex << int(c) << std::dec << ' ';
    out << '\n';
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string child = path + "\\" + std::string(name, name + nameLength);
    out << child << '\n';
    Key sub;
    // A subkey that cannot be opened keeps its line but shows no contents.
    if (RegOpenKeyExW(key, name, 0, KEY_READ, sub.out()) == ERROR_SUCCESS) dumpKey(sub, child, out);
  }
}

}  // namespace

std::string testDirectory() { return test_registry::Directory(); }
std::string storeFile() { return test_registry::StoreFile(); }
std::string machineStoreFile() { return test_registry::MachineStoreFile(); }

LONG create(HKEY root, const char16_t* path, Key& key, REGSAM access) {
  const LONG status = RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, key.out(), nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS);
  return status;
}

LONG setString(HKEY key, const char16_t* name, const char16_t* value) {
  const std::u16string v(value);
  // The size is in bytes and counts the terminator: u"one" is stored as (3 + 1) * 2 = 8 bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * sizeof(WCHAR)));
}

std::u16string readString(HKEY key, const char16_t* name) {
  WCHAR buffer[512] = {};
  // One character of the zeroed buffer is held back, so the text ends even if the stored value has
  // no terminator.
  DWORD size = sizeof buffer - sizeof(WCHAR), type = 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS) {
    const std::string s = "<" + std::to_string(status) + ">";
    return std::u16string(s.begin(), s.end());
  }
  return std::u16string(buffer);
}

std::string dump() {
  std::ostringstream out;
  dumpKey(HKEY_LOCAL_MACHINE, "HKLM", out);
  dumpKey(HKEY_CURRENT_USER, "HKCU", out);
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace registry_test
