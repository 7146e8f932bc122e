// vellum register, unregister and reg query, and what the other commands say when the
// server is not registered or the store is damaged. Every run uses the test's temporary store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/vellum_run.h"
#include "support/file_bytes.h"
#include "support/temporary_registry.h"

namespace {

// Runs vellum against registry stores in the test's own directory and checks its exit codes and
// messages. The tests go from the plain cycle of register, use and unregister to a store for the
// whole machine, and then to what goes wrong: a store that cannot be made, a module that is gone,
// a damaged store, a folder in the store's place, and files that cannot be read or written. Where
// a test points an environment variable at another store, it saves the old path and restores it
// right after the run, because later commands inherit the variable.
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

TEST(VellumRegistration, AMachineWideRegistrationServesEveryUser) {
  const std::string audio = test_registry::Directory() + "/none.mp3";
  std::ofstream(audio) << "not really audio";
  VellumRun registered = Vellum("register");
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  EXPECT_TRUE(std::filesystem::exists(test_registry::MachineStoreFile()));
  // The machine-wide registration goes to its own store, so the user's branch must hold nothing.
  // The show that follows can then only have found the server through the machine's store.
  EXPECT_NE(Vellum("reg query 'HKCU\\Software\\Classes\\Quenbrook.VellumTag'").exitCode, 0);
  EXPECT_EQ(Vellum("show '" + audio + "'").exitCode, 0);
  // Another user, with a store of their own that holds nothing, is served too.
  const std::string own = test_registry::StoreFile();
  // Child processes inherit the environment, so this run of vellum sees another user's store.
  setenv("QUENBROOK_REGISTRY", (test_registry::Directory() + "/other user/registry.db").c_str(), 1);
  VellumRun other = Vellum("show '" + audio + "'");
  // Restored before the checks, so that a failing one cannot leave the other store in place for
  // the commands after it.
  setenv("QUENBROOK_REGISTRY", own.c_str(), 1);
  EXPECT_EQ(other.exitCode, 0) << other.output;
  ASSERT_EQ(Vellum("unregister").exitCode, 0);
  EXPECT_NE(Vellum("show '" + audio + "'").exitCode, 0);
}

TEST(VellumRegistration, AMachineStoreThatCannotBeWrittenIsNamed) {
  // A file where the store's folder should be: no user, root included, can make the store.
  const std::string blocker = test_registry::Directory() + "/not-a-folder";
  std::ofstream(blocker) << "a file";
  const std::string saved = test_registry::MachineStoreFile();
  // The path leads through a regular file, so creating the folder for the store must fail.
  setenv("QUENBROOK_MACHINE_REGISTRY", (blocker + "/registry.db").c_str(), 1);
  VellumRun run = Vellum("register");
  setenv("QUENBROOK_MACHINE_REGISTRY", saved.c_str(), 1);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(Has(run.output, "the machine's registry store is " + blocker + "/registry.db")) << run.output;
  EXPECT_TRUE(Has(run.output, "'vellum register --user' works for yourself")) << run.output;
}

TEST(VellumRegistration, AModuleMovedAwayIsNamedWithHowToRegisterAgain) {
  // A copy of the server registered, then deleted: what a registration outliving its
  // module looks like.
  const std::string module = test_registry::Directory() + "/moved/Quenbrook.so";
  std::filesystem::create_directories(std::filesystem::path(module).parent_path());
  // The server is expected beside the vellum executable. A copy is registered so that deleting it
  // does not take the real module from the other tests.
  std::filesystem::copy_file(std::filesystem::path(VELLUM_PATH).parent_path() / "Quenbrook.so", module);
  // A path after register names the module to register instead of the usual one, and that path is
  // what the error below must repeat.
  ASSERT_EQ(Vellum("register --user '" + module + "'").exitCode, 0);
  std::filesystem::remove(module);
  const std::string audio = test_registry::Directory() + "/none.mp3";
  std::ofstream(audio) << "not really audio";
  VellumRun run = Vellum("show '" + audio + "'");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(Has(run.output, module)) << run.output;
  EXPECT_TRUE(Has(run.output, "CO_E_DLLNOTFOUND")) << run.output;
  EXPECT_TRUE(Has(run.output, "run 'vellum register' (as root, for every user) or 'vellum register --user'"))
      << run.output;
}

TEST(VellumRegistration, ADamagedStoreIsNamedAndLeftAlone) {
  const std::string store = test_registry::StoreFile();
  std::filesystem::create_directories(std::filesystem::path(store).parent_path());
  // 2048 equal bytes are no store, yet the file exists and can be read, so the error has to come
  // from its content.
  std::ofstream(store, std::ios::binary) << std::string(2048, '\x5a');
  const std::vector<uint8_t> bytes = ReadBytes(store);
  const std::string audio = test_registry::Directory() + "/some.mp3";
  std::ofstream(audio) << "not really audio";
  // One command that only reads the registry and one that would write to it: both must name the
  // file, and the second must not replace it with a new store.
  for (const std::string& arguments : {"show '" + audio + "'", std::string("register --user")}) {
    VellumRun run = Vellum(arguments);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_TRUE(Has(run.output, store)) << run.output;
    EXPECT_TRUE(Has(run.output, "ERROR_BADDB")) << run.output;
    EXPECT_TRUE(Has(run.output, "move the file aside")) << run.output;
  }
  // Compared after both runs, so a repair or rewrite by either would show.
  EXPECT_EQ(ReadBytes(store), bytes);
}

TEST(VellumRegistration, AFolderGivenAsTheStoreIsNamedAsOne) {
  const std::string store = test_registry::StoreFile();
  // Makes the store's own path a folder, where the test before this one made only the parent.
  std::filesystem::create_directories(store);
  const std::string audio = test_registry::Directory() + "/some.mp3";
  std::ofstream(audio) << "not really audio";
  for (const std::string& arguments :
       {"show '" + audio + "'", std::string("register --user"), std::string("unregister --user")}) {
    VellumRun run = Vellum(arguments);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_TRUE(Has(run.output, store + " is a folder, not a file")) << run.output;
    EXPECT_TRUE(Has(run.output, "ERROR_DIRECTORY_NOT_SUPPORTED")) << run.output;
    // The advice for a damaged store would mislead here, so the two cases must stay apart in the
    // message.
    EXPECT_FALSE(Has(run.output, "damaged")) << run.output;
  }
  EXPECT_TRUE(std::filesystem::is_directory(store));
  // Still empty after three commands: none has left a file of its own inside.
  EXPECT_TRUE(std::filesystem::is_empty(store));
}

}  // namespace

namespace {
// An ID3v2.3 tag with one picture frame holding "abc", and a little audio.
std::string FileWithAPicture() {
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  // The 16 bytes are the encoding (1), "image/png" and its zero (10), the picture type 3 (1), an
  // empty description (1) and "abc" (3).
  const std::string body = std::string("\0image/png\0\x03\0abc", 16);
  // The frame size is four bytes with the highest first, so 16 fits in the last one. Two flag
  // bytes follow.
  std::string frame = "APIC" + std::string{0, 0, 0, static_cast<char>(body.size())} + std::string(2, '\0') + body;
  // Version 3.0, no flags, then the tag size, which ID3v2 stores with seven bits to a byte. The
  // frame has 4 + 4 + 2 + 16 = 26 bytes, so one byte is enough; from 128 on this shortcut would be
  // wrong.
  const std::string tag = "ID3" + std::string{3, 0, 0, 0, 0, 0, static_cast<char>(frame.size())} + frame;
  return tag + std::string(1000, '\x55');
}
}  // namespace

TEST(VellumRegistration, WritesAndReadsThatCannotBeDoneSayWhy) {
  ASSERT_EQ(Vellum("register --user").exitCode, 0);
  const std::string file = test_registry::Directory() + "/picture.mp3";
  std::ofstream(file, std::ios::binary) << FileWithAPicture();
  // Frame 0 is the only frame, and field 4 is its picture data. The operands are right, so the
  // missing folder is the one thing that can fail.
  VellumRun exported = Vellum("export-data '" + file + "' 0 4 '" + test_registry::Directory() + "/missing/out.bin'");
  EXPECT_NE(exported.exitCode, 0);
  EXPECT_TRUE(Has(exported.output, "The data file could not be written: its folder does not exist")) << exported.output;

  // Files that announce another size than they hold, or whose reads fail, are not shown as
  // files with an empty tag.
  for (const char* unreadable : {"/proc/self/mem", "/proc/self/status"}) {
    VellumRun shown = Vellum(std::string("show ") + unreadable);
    EXPECT_NE(shown.exitCode, 0) << unreadable;
    // "0 frames" would claim that the file was read and had no tag.
    EXPECT_FALSE(Has(shown.output, "0 frames")) << shown.output;
  }
  Vellum("unregister --user");
}
