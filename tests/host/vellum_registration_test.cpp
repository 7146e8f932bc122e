// vellum register, unregister and reg query, and what the other commands say when the
// server is not registered or the store is damaged. Every run uses the test's temporary store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/vellum_run.h"
#include "support/temporary_registry.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(VellumRegistration, RegisterShowUnregister) {
  const std::string missing = test_registry::Directory() + "/none.mp3";
  std::ofstream(missing) << "not really audio";
  VellumRun before = Vellum("show '" + missing + "'");
  EXPECT_NE(before.exitCode, 0);
  EXPECT_TRUE(Has(before.output, "Quenbrook is not registered; run 'vellum register --user'")) << before.output;

  VellumRun registered = Vellum("register --user");
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  VellumRun shown = Vellum("show '" + missing + "'");
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  VellumRun query = Vellum("reg query 'HKCU\\Software\\Classes\\Quenbrook.VellumTag'");
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_TRUE(Has(query.output, "(Default)    REG_SZ    VellumTag Class")) << query.output;
  EXPECT_TRUE(Has(query.output, "Quenbrook.VellumTag\\CurVer")) << query.output;

  VellumRun removed = Vellum("unregister /i:user");
  ASSERT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_NE(Vellum("show '" + missing + "'").exitCode, 0);
  EXPECT_NE(Vellum("reg query 'HKCR\\Quenbrook.VellumTag'").exitCode, 0);
}

TEST(VellumRegistration, ADamagedStoreIsNamedAndLeftAlone) {
  const std::string store = test_registry::StoreFile();
  std::filesystem::create_directories(std::filesystem::path(store).parent_path());
  std::ofstream(store, std::ios::binary) << std::string(2048, '\x5a');
  const std::string bytes = Bytes(store);
  const std::string audio = test_registry::Directory() + "/some.mp3";
  std::ofstream(audio) << "not really audio";
  for (const std::string& arguments : {"show '" + audio + "'", std::string("register --user")}) {
    VellumRun run = Vellum(arguments);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_TRUE(Has(run.output, store)) << run.output;
    EXPECT_TRUE(Has(run.output, "ERROR_BADDB")) << run.output;
    EXPECT_TRUE(Has(run.output, "move the file aside")) << run.output;
  }
  EXPECT_EQ(Bytes(store), bytes);
}

}  // namespace
