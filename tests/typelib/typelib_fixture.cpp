/*
 * Gives the tests their input paths, set by build macros, and two kinds of per-test state: a
 * temporary directory and a loaded library. The test framework runs SetUp before each test and
 * TearDown after it, so tests share neither.
 */
#include "typelib_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string GeneratedTypeLibPath() { return QUENBROOK_TLB_PATH; }
std::string InterfaceDescriptionPath() { return QUENBROOK_IDL_PATH; }
std::string StdOle2DescriptionPath() { return QUENBROOK_STDOLE2_IDL_PATH; }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TempDirTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "typelib-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real directory name only
  // after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void TempDirTest::TearDown() { std::filesystem::remove_all(dir_); }

void QuenbrookTypeLibTest::SetUp() {
  ASSERT_EQ(LoadTypeLib(Utf16FromUtf8(GeneratedTypeLibPath()).c_str(), &lib_), S_OK);
}

void QuenbrookTypeLibTest::TearDown() {
  // Null if loading failed or the test has already released the library itself.
  if (lib_) lib_->Release();
}

// The match is exact, including case. The caller must release the result; null comes with a
// recorded test failure.
ITypeInfo* QuenbrookTypeLibTest::TypeInfoNamed(const char16_t* name) {
  for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
    BSTR found = nullptr;
    lib_->GetDocumentation(INT(i), &found, nullptr, nullptr, nullptr);
    bool same = found && std::u16string(found) == name;
    SysFreeString(found);
    ITypeInfo* info = nullptr;
    if (same && lib_->GetTypeInfo(i, &info) == S_OK) return info;
  }
  ADD_FAILURE() << "no type info of that name";
  return nullptr;
}
