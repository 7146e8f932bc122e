/*
 * Compares what the built module exports with a fixed set of five names, in two ways: by reading
 * its dynamic symbol table with nm, and by asking GetProcAddress for names on the loaded module.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "module/module_support.h"

namespace {
const std::set<std::string> kExports = {"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                        "DllUnregisterServer"};

std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // An empty set never equals the expected names, so a tool that cannot be started fails the test.
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The name follows the last space: "0000000000001139 T DllInstall" gives "DllInstall". With no
    // space, rfind gives npos, and npos + 1 is 0, so the whole line is taken.
    names.insert(text.substr(text.rfind(' ') + 1));
  }
  pclose(pipe);
  return names;
}
}  // namespace

TEST(Exports, TheModuleExportsExactlyItsFiveEntryPoints) { EXPECT_EQ(DefinedDynamicSymbols(ModulePath()), kExports); }

TEST(Exports, GetProcAddressFindsOnlyTheModulesOwnExports) {
  LoadedModule module(ModulePath());
  for (const std::string& name : kExports) EXPECT_NE(GetProcAddress(module.Handle(), name.c_str()), nullptr) << name;
  // Neither the entry point (registered, not exported) nor what the platform library exports.
  for (const char* name : {"DllMain", "SysAllocString", "_AtlModule"}) {
    // Cleared first, so the code checked below must come from this lookup.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module.Handle(), name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
}
