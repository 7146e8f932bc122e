// Shared by the type library tests: the generated Quenbrook.tlb, text conversion and a
// temporary directory of the test's own.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/utf16.h"

std::string GeneratedTypeLibPath();
std::string InterfaceDescriptionPath();
std::string StdOle2DescriptionPath();
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The generated library, loaded; released at the end of the test.
class QuenbrookTypeLibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ITypeInfo* TypeInfoNamed(const char16_t* name);  // AddRef'd
  ITypeLib* lib_ = nullptr;
};
