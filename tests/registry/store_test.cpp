// The store file: where it lives, how it is created, and files that are not a store.
#include <gtest/gtest.h>
#include <ktmw32.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <qbplatform.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry/registry_support.h"
#include "support/file_bytes.h"

using namespace registry_test;

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

void runSql(const std::string& path, const char* sql) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// Lets go of the store: the platform keeps its connection only while the name stays.
void releaseStore() {
  const std::string file = storeFile();
  setenv("QUENBROOK_REGISTRY", (file + ".elsewhere").c_str(), 1);
  Key k;
  RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, k.out());
  setenv("QUENBROOK_REGISTRY", file.c_str(), 1);
}

// One read and one write; both must answer `expected`.
void expectEveryCall(LONG expected, const char* what) {
  Key k;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, k.out()), expected) << what;
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
      expected)
      << what;
  EXPECT_EQ(setString(HKEY_CURRENT_USER, u"v", u"x"), expected) << what;
  WCHAR name[256];
  DWORD length = 256;
  EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &length, nullptr, nullptr, nullptr, nullptr), expected) << what;
}

TEST(Store, IsCreatedPrivateByTheFirstWriteOnly) {
  const std::string file = storeFile();
  Key k;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
  WCHAR name[256];
  DWORD length = 256;
  EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegQueryValueExW(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(exists(std::filesystem::path(file).parent_path())) << "a read created the store";

  const mode_t oldMask = umask(0);  // the modes must not depend on the umask
  EXPECT_EQ(create(HKEY_CURRENT_USER, u"Software", k), ERROR_SUCCESS);
  umask(oldMask);
  EXPECT_EQ(modeOf(std::filesystem::path(file).parent_path()), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(Store, LivesWhereTheEnvironmentSays) {
  const std::string home = testDirectory() + "/home", data = testDirectory() + "/data";
  const std::string saved = storeFile();
  const char* savedHome = getenv("HOME");
  const std::string homeBefore = savedHome ? savedHome : "";
  const char* savedData = getenv("XDG_DATA_HOME");
  const std::string dataBefore = savedData ? savedData : "";
  // Point every fallback into the test directory before dropping the variable.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("QUENBROOK_REGISTRY", "", 1);
  Key k;
  EXPECT_EQ(create(HKEY_CURRENT_USER, u"Software\\InData", k), ERROR_SUCCESS);
  EXPECT_TRUE(exists(data + "/quenbrook/registry.db"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(create(HKEY_CURRENT_USER, u"Software\\InHome", k), ERROR_SUCCESS);
  EXPECT_TRUE(exists(home + "/.local/share/quenbrook/registry.db"));
  setenv("QUENBROOK_REGISTRY", saved.c_str(), 1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\InHome", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
  if (savedHome) setenv("HOME", homeBefore.c_str(), 1);
  if (savedData) setenv("XDG_DATA_HOME", dataBefore.c_str(), 1);
}

TEST(Store, ADamagedStoreIsBadAndLeftUntouched) {
  const std::string file = storeFile();
  const std::function<void()> makers[] = {
      [&] { writeFile(file, std::string("not a database at all, just some bytes\n") + std::string(200, 'x')); },
      // A database of some other application.
      [&] { runSql(file, "PRAGMA application_id=1; CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('a');"); },
      [&] { runSql(file, "CREATE TABLE songs(title TEXT);"); },  // plain SQLite, no application id
      [&] {
        // Our store at a schema version this code does not know.
        Key k;
        create(HKEY_CURRENT_USER, u"Software", k);
        k.reset();
        releaseStore();
        runSql(file, "PRAGMA user_version=99;");
      },
  };
  int which = 0;
  for (const auto& make : makers) {
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    make();
    const std::vector<uint8_t> bytes = ReadBytes(file);
    expectEveryCall(ERROR_BADDB, ("maker " + std::to_string(which)).c_str());
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(t, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    EXPECT_TRUE(ReadBytes(file) == bytes) << "maker " << which << " changed the file";
    EXPECT_FALSE(exists(file + "-wal")) << "maker " << which;
    ++which;
  }
}

// Whether another process could lock the whole file for writing right now, as a writer
// of SQLite must before it may touch the file's pages.
bool anotherProcessCanLockForWriting(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process's record locks on a file go with the first descriptor of it the process closes,
// whichever that is: opening another connection (which looks at the file first) must not
// take the locks of a transaction the process holds.
TEST(Store, OpeningAConnectionKeepsTheLocksOfTheOthers) {
  const std::string file = storeFile();
  Key k;
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\QB", k), ERROR_SUCCESS);
  k.reset();
  releaseStore();
  HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(anotherProcessCanLockForWriting(file)) << "the transaction holds no lock";
  // A lookup opens a read-only connection of its own; it is closed again before the check,
  // since SQLite keeps a read lock of that connection's own while it is open.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QB", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  k.reset();
  releaseStore();
  EXPECT_FALSE(anotherProcessCanLockForWriting(file)) << "a lookup's connection took the transaction's lock";
  // A write opens a writable connection, which then waits for the transaction in vain.
  PlatformRegistrySetBusyTimeout(100);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Written", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(),
                            nullptr),
            ERROR_BUSY);
  PlatformRegistrySetBusyTimeout(0);
  releaseStore();
  EXPECT_FALSE(anotherProcessCanLockForWriting(file)) << "a writer's connection took the transaction's lock";
  EXPECT_TRUE(CommitTransaction(t));
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(anotherProcessCanLockForWriting(file)) << "the lock outlived the transaction";
}

// What stands where the store should be but is no file: a folder is named as one, a FIFO
// (which no call waits on) is not a store; neither is changed.
TEST(Store, AFolderOrAFifoAtTheStorePathIsNamedAndLeftAlone) {
  const std::string file = storeFile();
  struct Case {
    const char* what;
    std::function<void()> make;
    LONG expected;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directories(file + "/inside"); }, ERROR_DIRECTORY_NOT_SUPPORTED},
      {"fifo",
       [&] {
         std::filesystem::create_directories(std::filesystem::path(file).parent_path());
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
       },
       ERROR_BADDB},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    c.make();
    expectEveryCall(c.expected, c.what);
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(t, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.expected)) << c.what;
    EXPECT_FALSE(exists(file + "-wal")) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(file));
}

}  // namespace

TEST(Store, ProcessesCreatingItAtOnceAllWrite) {
  const std::string saved = storeFile();
  PlatformRegistrySetBusyTimeout(60000);
  for (int round = 0; round < 20; ++round) {
    const std::string file = testDirectory() + "/fresh" + std::to_string(round) + ".db";
    setenv("QUENBROOK_REGISTRY", file.c_str(), 1);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Key k;
        const std::u16string name = u"Software\\P" + std::u16string(1, char16_t(u'0' + i));
        _exit(create(HKEY_CURRENT_USER, name.c_str(), k) == ERROR_SUCCESS ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
  }
  PlatformRegistrySetBusyTimeout(0);
  setenv("QUENBROOK_REGISTRY", saved.c_str(), 1);
}
