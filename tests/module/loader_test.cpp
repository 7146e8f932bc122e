/*
 * Exercises the platform's module loader: LoadLibraryW, LoadLibraryExW, FreeLibrary,
 * GetModuleHandleW and GetModuleFileNameW, with the last error each failure sets. The real module
 * serves for counting loads and for file names, the refusing one for an entry point that answers
 * FALSE. StillLoaded is asked separately from the handles, to see whether the module is really in
 * the process.
 */
#include <gtest/gtest.h>
#include <qbplatform.h>

#include <string>

#include "module/module_support.h"

TEST(Loader, LoadingTwiceGivesOneHandleAndNeedsTwoFrees) {
  HMODULE first = LoadLibraryW(WideModulePath().c_str());
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryW(WideModulePath().c_str());
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetModuleHandleW(u"Quenbrook.so"), first);
  EXPECT_EQ(GetModuleHandleW(WideModulePath().c_str()), first);
  // Two loads were counted on one handle, so the first free only lowers the count and the second
  // unloads.
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_TRUE(StillLoaded(ModulePath()));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_FALSE(StillLoaded(ModulePath()));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"Quenbrook.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Loader, MissingFilesAndBadHandles) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"/nonexistent/Quenbrook.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(FreeLibrary(nullptr));
  int local = 0;
  // The address of a local variable is not null but was never given out by the loader, so it has
  // to be recognised as foreign.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Loader, AModuleWhoseEntryPointRefusesDoesNotLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(Utf16FromUtf8(RefusingModulePath()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_FALSE(StillLoaded(RefusingModulePath()));
}

TEST(Loader, AModuleOpenedAsDataRunsNoCode) {
  // The refusing module's entry point would fail the load if it ran.
  HMODULE data = LoadLibraryExW(Utf16FromUtf8(RefusingModulePath()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  // A data handle has its lowest bit set, which tells it from the handle of a module loaded for
  // running. GetProcAddress refuses it below, while FreeLibrary takes it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) & 1, 1u);
  EXPECT_FALSE(StillLoaded(RefusingModulePath()));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(data, "DllCanUnloadNow"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(FreeLibrary(data));
}

TEST(Loader, ModuleFileNameTruncation) {
  LoadedModule module(ModulePath());
  std::u16string path = WideModulePath();
  const DWORD length = static_cast<DWORD>(path.size());
  struct Case {
    DWORD size;
    DWORD answer;
    DWORD error;
    std::u16string text;
  };
  // A truncated answer equals the buffer size and still ends in a NUL: a size of 5 gives four
  // characters, a size of 1 only the NUL. An answer without truncation leaves the NUL out of the
  // count.
  const Case cases[] = {
      {length + 10, length, ERROR_SUCCESS, path},
      {length + 1, length, ERROR_SUCCESS, path},
      {length, length, ERROR_INSUFFICIENT_BUFFER, path.substr(0, length - 1)},  // the NUL does not fit
      {5, 5, ERROR_INSUFFICIENT_BUFFER, path.substr(0, 4)},
      {1, 1, ERROR_INSUFFICIENT_BUFFER, u""},
  };
  for (const Case& c : cases) {
    // Four elements beyond the stated size keep their '#' unless the call writes too far.
    std::u16string buffer(c.size + 4, u'#');
    // An odd starting value shows that success too sets the last error, to ERROR_SUCCESS.
    SetLastError(12345);
    EXPECT_EQ(GetModuleFileNameW(module.Handle(), buffer.data(), c.size), c.answer) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.size;
    EXPECT_EQ(buffer[c.size], u'#') << c.size;  // nothing written past the buffer
  }
  char16_t untouched = u'#';
  // With a size of zero there is no room even for the NUL, so the single character must stay as it
  // was.
  EXPECT_EQ(GetModuleFileNameW(module.Handle(), &untouched, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(untouched, u'#');
  // The program's own path.
  char16_t program[4096];
  EXPECT_GT(GetModuleFileNameW(nullptr, program, 4096), 0u);
  EXPECT_NE(std::u16string(program).find(u"module_tests"), std::u16string::npos);
}
