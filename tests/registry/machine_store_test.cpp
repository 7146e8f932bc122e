// HKEY_LOCAL_MACHINE in the machine's store, HKEY_CURRENT_USER in the user's, and the class
// root and transactions across both.
#include <gtest/gtest.h>
#include <ktmw32.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "registry/registry_support.h"

using namespace registry_test;

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a comparison
// with 0644 is exact. If stat fails, the zeroed struct gives 0 besides the recorded failure.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Whether the store file holds a key at `path` below the hive row `hive` (1 machine, 2 user),
// read with SQLite itself.
bool fileHolds(const std::string& file, int hive, const std::string& name) {
  sqlite3* db = nullptr;
  // Opening read-only never creates the file, so a store that does not exist simply holds nothing.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand out a connection even when opening fails, and it must be closed all the
    // same.
    sqlite3_close(db);
    return false;
  }
  // Only direct children of the hive row match: "SOFTWARE" can be found this way, a key below it
  // cannot.
  const std::string sql =
      "SELECT count(*) FROM keys WHERE parent = " + std::to_string(hive) + " AND name = '" + name + "'";
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    found = sqlite3_column_int(s, 0) > 0;
  // The statement has to be finalized before the connection is closed, or sqlite3_close would
  // refuse with SQLITE_BUSY. Finalizing a null statement does nothing, so a failed prepare needs
  // no case of its own.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return found;
}

std::string journalModeOf(const std::string& file) {
  sqlite3* db = nullptr;
  std::string mode;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return mode;
}

// The transacted counterpart of a plain create: the new key, and the handle returned in key,
// belong to the transaction given.
LONG createIn(HANDLE transaction, HKEY root, const char16_t* path, Key& key) {
  return RegCreateKeyTransactedW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr, transaction,
                                 nullptr);
}

TEST(MachineStore, EachHiveLivesInItsOwnStore) {
  Key machine, user;
  const mode_t oldMask = umask(0077);  // the machine's store is readable by all, whatever the umask
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"SOFTWARE", machine), ERROR_SUCCESS);
  // The mask applies to the whole process. It is put back before the user's store is first
  // written, so the 0600 checked below is not the doing of 0077.
  umask(oldMask);
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Environment", user), ERROR_SUCCESS);
  // Each key is looked for in both files, so a key written to the wrong store, or to both, fails
  // the test.
  EXPECT_TRUE(fileHolds(machineStoreFile(), 1, "SOFTWARE"));
  EXPECT_FALSE(fileHolds(storeFile(), 1, "SOFTWARE"));
  EXPECT_TRUE(fileHolds(storeFile(), 2, "Environment"));
  EXPECT_FALSE(fileHolds(machineStoreFile(), 2, "Environment"));
  EXPECT_EQ(modeOf(machineStoreFile()), 0644u);
  EXPECT_EQ(modeOf(std::filesystem::path(machineStoreFile()).parent_path()), 0755u);
  EXPECT_EQ(modeOf(storeFile()), 0600u);
  // Readers that may not write the folder can read a store without a write-ahead log.
  EXPECT_EQ(journalModeOf(machineStoreFile()), "delete");
  EXPECT_EQ(journalModeOf(storeFile()), "wal");
}

TEST(MachineStore, TheDefaultIsTheSystemsFolder) {
  char path[512];
  // Kept so that the variable can be set again at the end; the other tests need it to find their
  // own store.
  const std::string saved = machineStoreFile();
  unsetenv("QUENBROOK_MACHINE_REGISTRY");
  EXPECT_GT(PlatformMachineRegistryStorePath(path, sizeof path), 0u);
  EXPECT_STREQ(path, "/var/lib/quenbrook/registry.db");
  setenv("QUENBROOK_MACHINE_REGISTRY", saved.c_str(), 1);
  // The result is the length of the path without its terminator.
  EXPECT_EQ(PlatformMachineRegistryStorePath(path, sizeof path), saved.size());
  EXPECT_EQ(std::string(path), saved);
}

// The user's key is added only after the first open, so the same path is read with and without it.
// The class root is opened again each time, because a handle stays with the key it found.
TEST(MachineStore, TheClassRootReadsTheUsersClassesThenTheMachines) {
  Key machineClass, userClass, machineOnly;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QB.Shared", machineClass), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QB.Machine\\CLSID", machineOnly), ERROR_SUCCESS);
  ASSERT_EQ(setString(machineClass, nullptr, u"machine"), ERROR_SUCCESS);
  ASSERT_EQ(setString(machineOnly, nullptr, u"{machine}"), ERROR_SUCCESS);
  Key seen;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QB.Shared", 0, KEY_READ, seen.out()), ERROR_SUCCESS);
  EXPECT_EQ(readString(seen, nullptr), u"machine");
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\QB.Shared", userClass), ERROR_SUCCESS);
  ASSERT_EQ(setString(userClass, nullptr, u"user"), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QB.Shared", 0, KEY_READ, seen.out()), ERROR_SUCCESS);
  EXPECT_EQ(readString(seen, nullptr), u"user");
  // Below a key of the user's classes, a subkey only the machine's hold is still found.
  Key userMachine;
  // This key has no CLSID of its own. Opening QB.Machine through the class root finds the user's
  // key first, and the search for CLSID must then go on below the machine's key of the same name.
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\QB.Machine", userMachine), ERROR_SUCCESS);
  Key parent, clsid;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QB.Machine", 0, KEY_READ, parent.out()), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(parent, u"CLSID", 0, KEY_READ, clsid.out()), ERROR_SUCCESS);
  EXPECT_EQ(readString(clsid, nullptr), u"{machine}");
}

TEST(MachineStore, TheClassRootsOwnValuesAreTheClassesKeyItReadsFirst) {
  // The user has no classes key yet, so the write lands in the machine's. Once the user's key
  // exists below, the same name is read from there.
  ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"Where", u"machine"), ERROR_SUCCESS);
  Key machineClasses, userClasses;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, KEY_ALL_ACCESS, machineClasses.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(readString(machineClasses, u"Where"), u"machine");
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, u"Where"), u"machine");
  ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes", userClasses), ERROR_SUCCESS);
  ASSERT_EQ(setString(userClasses, u"Where", u"user"), ERROR_SUCCESS);
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, u"Where"), u"user");
  // Hive row 1 is the machine's, so the user's file must have no Software key under it.
  EXPECT_FALSE(fileHolds(storeFile(), 1, "Software"));
}

TEST(MachineStore, ATransactionCommitsOrRollsBackBothStores) {
  // Rolling back comes first because it must leave nothing behind. After a commit the keys would
  // exist, and the rollback pass could no longer expect ERROR_FILE_NOT_FOUND.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    ASSERT_NE(t, INVALID_HANDLE_VALUE);
    Key machine, user;
    ASSERT_EQ(createIn(t, HKEY_LOCAL_MACHINE, u"Software\\Classes\\QB.Both", machine), ERROR_SUCCESS);
    ASSERT_EQ(createIn(t, HKEY_CURRENT_USER, u"Software\\QB.Both", user), ERROR_SUCCESS);
    // Inside the transaction its own writes are seen, also through the class root.
    Key seen;
    // QB.Both was created below the machine's Software\Classes and is not committed yet, so it can
    // be found only by a lookup that takes part in the transaction.
    EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CLASSES_ROOT, u"QB.Both", 0, KEY_READ, seen.out(), t, nullptr), ERROR_SUCCESS);
    if (commit) {
      EXPECT_TRUE(CommitTransaction(t));
    } else {
      EXPECT_TRUE(RollbackTransaction(t));
    }
    CloseHandle(t);
    const LONG expected = commit ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    // These opens are outside the transaction and see just what was committed. Both hives must
    // agree, since half a commit would leave one key without the other.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QB.Both", 0, KEY_READ, seen.out()), expected);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QB.Both", 0, KEY_READ, seen.out()), expected);
  }
}

TEST(MachineStore, AUsersTransactionLeavesTheMachinesStoreAlone) {
  HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  Key user, seen;
  ASSERT_EQ(createIn(t, HKEY_CURRENT_USER, u"Software\\Classes\\QB.Mine", user), ERROR_SUCCESS);
  // This lookup has to consider the machine's classes as well, yet a missing store counts as
  // having no such key and is not created for the search.
  EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CLASSES_ROOT, u"QB.Other", 0, KEY_READ, seen.out(), t, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(CommitTransaction(t));
  CloseHandle(t);
  // Neither the read nor the commit may have made the file.
  EXPECT_FALSE(std::filesystem::exists(machineStoreFile()));
}

}  // namespace
