// The registry test program's environment: every test gets a store of its own in a fresh
// temporary directory, so no test ever reaches the user's registry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "registry/registry_support.h"

namespace registry_test {

namespace {

std::string g_directory;

std::string temporaryRoot() {
  const char* tmp = getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

class TemporaryStore : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    std::string pattern = temporaryRoot() + "/quenbrook-registry-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      fprintf(stderr, "registry tests: cannot make a temporary directory\n");
      abort();
    }
    g_directory = pattern;
    setenv("QUENBROOK_REGISTRY", (g_directory + "/store/registry.db").c_str(), 1);
    // Refuse to run against anything but the temporary store.
    const char* named = getenv("QUENBROOK_REGISTRY");
    if (!named || std::string(named).rfind(temporaryRoot() + "/quenbrook-registry-", 0) != 0) {
      fprintf(stderr, "registry tests: QUENBROOK_REGISTRY is not a temporary store; refusing to run\n");
      abort();
    }
  }
  void OnTestEnd(const testing::TestInfo&) override {
    PlatformRegistryFailNthWrite(0);
    PlatformRegistrySetBusyTimeout(0);
    std::error_code ignored;
    std::filesystem::remove_all(g_directory, ignored);
  }
};

const bool g_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TemporaryStore);
  return true;
}();

void dumpKey(HKEY key, const std::string& path, std::ostringstream& out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD nameLength = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameLength = 16384;
    RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    out << path << " : " << std::string(name, name + nameLength) << " = " << type << ":";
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
    if (RegOpenKeyExW(key, name, 0, KEY_READ, sub.out()) == ERROR_SUCCESS) dumpKey(sub, child, out);
  }
}

}  // namespace

std::string testDirectory() { return g_directory; }
std::string storeFile() { return getenv("QUENBROOK_REGISTRY"); }

LONG create(HKEY root, const char16_t* path, Key& key, REGSAM access) {
  const LONG status = RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, key.out(), nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS);
  return status;
}

LONG setString(HKEY key, const char16_t* name, const char16_t* value) {
  const std::u16string v(value);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * sizeof(WCHAR)));
}

std::u16string readString(HKEY key, const char16_t* name) {
  WCHAR buffer[512] = {};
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

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace registry_test
