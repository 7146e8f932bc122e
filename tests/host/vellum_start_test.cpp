// What a host that only reads a tag starts with: the class lookups answered from the
// stores' class indexes, so neither SQLite nor libffi is loaded into the process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "host/vellum_run.h"
#include "support/temporary_registry.h"

namespace {

// Runs vellum with the dynamic loader naming every library it opens.
VellumRun WithLoadedLibraries(const std::string& arguments) {
  setenv("LD_DEBUG", "libs", 1);
  VellumRun run = Vellum(arguments);
  unsetenv("LD_DEBUG");
  return run;
}

TEST(VellumStart, ShowingATagLoadsNeitherSqliteNorLibffi) {
  ASSERT_EQ(Vellum("register --user").exitCode, 0);
  const std::string file = test_registry::Directory() + "/start.mp3";
  std::ofstream(file, std::ios::binary) << TaggedFile("Start");
  // The first lookup after the registering process closed its store may find the index
  // out of date with the store's files and make it afresh; the next one reads it alone.
  ASSERT_EQ(Vellum("show '" + file + "'").exitCode, 0);
  const VellumRun shown = WithLoadedLibraries("show '" + file + "'");
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Has(shown.output, "Start")) << shown.output;
  EXPECT_TRUE(Has(shown.output, "Quenbrook.so")) << "the loader's trace is missing: " << shown.output;
  EXPECT_FALSE(Has(shown.output, "libsqlite3")) << shown.output;
  EXPECT_FALSE(Has(shown.output, "libffi")) << shown.output;
}

TEST(VellumStart, AStoreChangedBehindTheIndexIsReadItself) {
  ASSERT_EQ(Vellum("register --user").exitCode, 0);
  const std::string file = test_registry::Directory() + "/start.mp3";
  std::ofstream(file, std::ios::binary) << TaggedFile("Start");
  ASSERT_EQ(Vellum("show '" + file + "'").exitCode, 0);
  // An index left from before the server was unregistered must not make it look registered.
  const std::string index = test_registry::StoreFile() + "-classes";
  std::ifstream kept(index, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(Vellum("unregister /i:user").exitCode, 0);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << before;
  const VellumRun shown = Vellum("show '" + file + "'");
  EXPECT_NE(shown.exitCode, 0);
  EXPECT_TRUE(Has(shown.output, "Quenbrook is not registered")) << shown.output;
}

}  // namespace
