/*
 * Gives each test a registry store directory of its own through a gtest listener, which a
 * namespace-scope constant installs during static initialization. At the start of a test the
 * listener makes the directory, points both environment variables into it and checks them; at the
 * end it deletes the tree. The store file accessors read the variables at the time of the call.
 */
#include "support/temporary_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace test_registry {

namespace {

std::string g_directory;

std::string TemporaryRoot() {
  const char* tmp = getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

class TemporaryStore : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    std::string pattern = TemporaryRoot() + "/quenbrook-registry-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      fprintf(stderr, "tests: cannot make a temporary directory for the registry store\n");
      abort();
    }
    // mkdtemp has replaced the X's in place, so the pattern now holds the real name.
    g_directory = pattern;
    setenv("QUENBROOK_REGISTRY", (g_directory + "/store/registry.db").c_str(), 1);
    setenv("QUENBROOK_MACHINE_REGISTRY", (g_directory + "/machine/registry.db").c_str(), 1);
    for (const char* variable : {"QUENBROOK_REGISTRY", "QUENBROOK_MACHINE_REGISTRY"}) {
      const char* named = getenv(variable);
      if (!named || std::string(named).rfind(TemporaryRoot() + "/quenbrook-registry-", 0) != 0) {
        fprintf(stderr, "tests: %s is not a temporary store; refusing to run\n", variable);
        abort();
      }
    }
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(g_directory, ignored);
  }
};

const bool g_installed = [] {
  // gtest takes ownership of an appended listener and deletes it.
  testing::UnitTest::GetInstance()->listeners().Append(new TemporaryStore);
  return true;
}();

}  // namespace

std::string Directory() { return g_directory; }
std::string StoreFile() {
  const char* named = getenv("QUENBROOK_REGISTRY");
  return named ? named : "";
}
std::string MachineStoreFile() {
  const char* named = getenv("QUENBROOK_MACHINE_REGISTRY");
  return named ? named : "";
}

}  // namespace test_registry
