// Transactions and atomic calls: what is never committed leaves the store as it was.
#include <gtest/gtest.h>
#include <ktmw32.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "registry/registry_support.h"

using namespace registry_test;

namespace {

// Failure is INVALID_HANDLE_VALUE, not null, with the reason in GetLastError; the tests compare
// against that.
HANDLE newTransaction() { return CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr); }

class Transactions : public testing::Test {
 protected:
  // Seeds one key with one value, so that a test can tell a changed value from a new key. The
  // snapshot comes last because the tests compare later dumps with it.
  void SetUp() override {
    Key seed;
    ASSERT_EQ(create(HKEY_CURRENT_USER, u"Software\\QB\\Existing", seed), ERROR_SUCCESS);
    ASSERT_EQ(setString(seed, u"Kept", u"before"), ERROR_SUCCESS);
    before = dump();
  }

  // Writes a few things in the transaction, some through keys opened below its keys.
  static void writeInside(HANDLE transaction) {
    // An ASSERT that fails here leaves only this helper; the calling test goes on. Only qb is
    // opened with the transaction handle; below and existing come from plain calls on qb and still
    // work inside the transaction.
    Key qb, below, existing;
    ASSERT_EQ(RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      qb.out(), nullptr, transaction, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(create(qb, u"New\\Deeper", below), ERROR_SUCCESS);
    ASSERT_EQ(setString(below, u"Value", u"inside"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(qb, u"Existing", 0, KEY_ALL_ACCESS, existing.out()), ERROR_SUCCESS);
    ASSERT_EQ(setString(existing, u"Kept", u"changed"), ERROR_SUCCESS);
    // Deletes a key made earlier in the same transaction, while below is still open on it. After a
    // commit New remains, without Deeper.
    ASSERT_EQ(RegDeleteKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\New\\Deeper", 0, 0, transaction, nullptr),
              ERROR_SUCCESS);
    // Reusing below first closes its handle to the deleted key, because out() resets the Key.
    ASSERT_EQ(create(qb, u"Other", below), ERROR_SUCCESS);
  }

  std::string before;
};

TEST_F(Transactions, NeverCommittedLeavesTheStoreAsItWas) {
  enum Ending { RolledBack, Closed, ProcessGone };
  for (Ending ending : {RolledBack, Closed, ProcessGone}) {
    if (ending == ProcessGone) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      // The child ends with its transaction neither committed nor closed, so the end of the
      // process is all that ends it. Assertion failures recorded in the child do not reach the
      // parent, hence the exit code: 2 for no transaction, 1 for a failed step, 0 for success.
      if (child == 0) {
        HANDLE t = newTransaction();
        if (t == INVALID_HANDLE_VALUE) _exit(2);
        writeInside(t);
        _exit(testing::Test::HasFailure() ? 1 : 0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      HANDLE t = newTransaction();
      ASSERT_NE(t, INVALID_HANDLE_VALUE);
      writeInside(t);
      // Closed skips this block, so there CloseHandle alone has to discard the work. After a
      // rollback the handle is still valid: a commit gets its own error and the close succeeds.
      if (ending == RolledBack) {
        EXPECT_TRUE(RollbackTransaction(t));
        EXPECT_FALSE(CommitTransaction(t));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_ALREADY_ABORTED));
      }
      EXPECT_TRUE(CloseHandle(t));
    }
    EXPECT_EQ(dump(), before) << "ending " << ending;
  }
  // The write lock is free again.
  Key after;
  EXPECT_EQ(create(HKEY_CURRENT_USER, u"Software\\QB\\After", after), ERROR_SUCCESS);
}

TEST_F(Transactions, CommitIsSeenByOthersOnlyAfterwards) {
  HANDLE t = newTransaction();
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  writeInside(t);
  // The dump starts from the predefined keys without a transaction, so it reads committed state,
  // and it is not held up by the open transaction.
  EXPECT_EQ(dump(), before) << "outside the transaction nothing has changed yet";
  Key inside;
  ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\Existing", 0, KEY_READ, inside.out(), t, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(readString(inside, u"Kept"), u"changed");

  ASSERT_TRUE(CommitTransaction(t));
  const std::string after = dump();
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("HKCU\\Software\\QB\\Other"), std::string::npos);
  // Deeper was both created and deleted before the commit, so it must not show up at all.
  EXPECT_EQ(after.find("Deeper"), std::string::npos);
  // Type 1 is REG_SZ and the bytes are "changed" in UTF-16, low byte first: 63 0 is 'c', 68 0 is
  // 'h'. The search text stops before the terminator's two zero bytes.
  EXPECT_NE(after.find("HKCU\\Software\\QB\\Existing : Kept = 1:63 0 68 0 61 0 6e 0 67 0 65 0 64 0"),
            std::string::npos);
  // Keys of a finished transaction are finished with it.
  EXPECT_EQ(readString(inside, u"Kept"), u"<6701>");
  // Committing ends the transaction but not its handle, so the error can still say how it ended.
  // Only after CloseHandle does the handle itself become invalid.
  EXPECT_FALSE(RollbackTransaction(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_ALREADY_COMMITTED));
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(CloseHandle(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Transactions, AWriterWaitingPastTheTimeoutIsBusy) {
  // Set before the fork below, so the child process inherits the short timeout too.
  PlatformRegistrySetBusyTimeout(100);
  HANDLE t = newTransaction();
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  writeInside(t);

  // Another thread and another process each try to write meanwhile.
  LONG threadStatus = ERROR_SUCCESS;
  std::thread writer([&] {
    Key k;
    threadStatus = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QB\\Thread\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, k.out(), nullptr);
  });
  // Joining before the check makes the thread's write to threadStatus visible here without a lock.
  writer.join();
  EXPECT_EQ(threadStatus, ERROR_BUSY);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Key k;
    // The order matters: GetLastError has to follow newTransaction directly. A new transaction is
    // refused at its creation already, not at its first write.
    const bool busy = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QB\\Process", 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, k.out(), nullptr) == ERROR_BUSY &&
                      newTransaction() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_BUSY;
    _exit(busy ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process was not refused";

  ASSERT_TRUE(RollbackTransaction(t));
  ASSERT_TRUE(CloseHandle(t));
  // Covers the refused calls as well: no part of Thread\A\B or Process may be left behind.
  EXPECT_EQ(dump(), before) << "nothing half-written";
}

TEST_F(Transactions, AFailedWriteUndoesTheWholeCall) {
  // Creating three keys in one call: the third insert fails.
  Key k;
  // A and B are inserted before C fails, so the unchanged dump shows that those two were taken
  // back.
  PlatformRegistryFailNthWrite(3);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\QB\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            k.out(), nullptr),
            ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(dump(), before);

  // Inside a transaction the failed call leaves no trace; earlier calls stay until the end.
  HANDLE t = newTransaction();
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  Key qb, kept;
  ASSERT_EQ(RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    kept.out(), nullptr, t, nullptr),
            ERROR_SUCCESS);
  // X is the first write and Y the failing second. Only this call is undone; the transaction stays
  // usable and can still commit Kept.
  PlatformRegistryFailNthWrite(2);
  EXPECT_EQ(RegCreateKeyExW(kept, u"X\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qb.out(), nullptr),
            ERROR_REGISTRY_IO_FAILED);
  // Looks through kept, so inside the transaction: X must be gone there already, not just after
  // the commit.
  EXPECT_EQ(RegOpenKeyExW(kept, u"X", 0, KEY_READ, qb.out()), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(CommitTransaction(t));
  ASSERT_TRUE(CloseHandle(t));
  const std::string after = dump();
  // The newline matches the line of the key itself, not one of a value or subkey under it.
  EXPECT_NE(after.find("HKCU\\Software\\QB\\Kept\n"), std::string::npos);
  EXPECT_EQ(after.find("Kept\\X"), std::string::npos);
}

// A transaction created while the thread has a current one is part of it: its work is
// seen inside the current one, rolling it back undoes only its own work, and nothing is
// in the store before the current one commits.
TEST_F(Transactions, ATransactionInsideTheCurrentOneJoinsIt) {
  HANDLE outer = newTransaction();
  ASSERT_NE(outer, INVALID_HANDLE_VALUE);
  // The setting belongs to this thread. From here on newTransaction joins outer instead of waiting
  // for the write lock that outer holds.
  ASSERT_TRUE(SetCurrentTransaction(outer));
  EXPECT_EQ(GetCurrentTransaction(), outer);
  // The key closes when the lambda returns, so no key of an inner transaction is open when that
  // transaction ends.
  auto write = [](HANDLE transaction, const char16_t* path) {
    Key key;
    return RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr,
                                   transaction, nullptr);
  };
  HANDLE kept = newTransaction();
  ASSERT_NE(kept, INVALID_HANDLE_VALUE) << "a second transaction of this thread would wait for the lock";
  ASSERT_EQ(write(kept, u"Software\\QB\\Kept"), ERROR_SUCCESS);
  HANDLE undone = newTransaction();
  ASSERT_NE(undone, INVALID_HANDLE_VALUE);
  ASSERT_EQ(write(undone, u"Software\\QB\\Undone"), ERROR_SUCCESS);
  // Undone was started after kept had written, and kept is still open; this rollback must leave
  // the key made through kept alone.
  EXPECT_TRUE(RollbackTransaction(undone));
  EXPECT_TRUE(CommitTransaction(kept));
  EXPECT_EQ(dump(), before) << "nothing is in the store before the current transaction commits";
  Key seen;
  // The work of a committed inner transaction is visible through outer, although the dump above
  // does not show it yet.
  EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\Kept", 0, KEY_READ, seen.out(), outer, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\Undone", 0, KEY_READ, seen.out(), outer, nullptr),
            ERROR_FILE_NOT_FOUND);
  // Another thread has a current transaction of its own (none): its writer waits.
  PlatformRegistrySetBusyTimeout(100);
  HANDLE beside = nullptr;
  std::thread other([&] { beside = newTransaction(); });
  other.join();
  EXPECT_EQ(beside, INVALID_HANDLE_VALUE);
  PlatformRegistrySetBusyTimeout(0);

  // Cleared before the commit, since a current transaction that has ended would make later
  // newTransaction calls on this thread fail.
  ASSERT_TRUE(SetCurrentTransaction(nullptr));
  ASSERT_TRUE(CommitTransaction(outer));
  const std::string after = dump();
  EXPECT_NE(after.find("HKCU\\Software\\QB\\Kept\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("Undone"), std::string::npos) << after;
  // Ending a transaction does not close its handle, so all three are still open here, the inner
  // ones even after outer has ended.
  for (HANDLE t : {kept, undone, outer}) EXPECT_TRUE(CloseHandle(t));
}

TEST_F(Transactions, WhatIsInsideEndsWithTheCurrentOne) {
  HANDLE outer = newTransaction();
  ASSERT_NE(outer, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCurrentTransaction(outer));
  HANDLE inside = newTransaction();
  ASSERT_NE(inside, INVALID_HANDLE_VALUE);
  Key key;
  ASSERT_EQ(RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\QB\\Inside", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key.out(), nullptr, inside, nullptr),
            ERROR_SUCCESS);
  // Rolling the current one back takes the committed inner work with it.
  ASSERT_TRUE(CommitTransaction(inside));
  ASSERT_TRUE(RollbackTransaction(outer));
  EXPECT_EQ(dump(), before);
  // The key was opened in inside, which did commit, yet it is dead because the outer transaction
  // has ended.
  EXPECT_EQ(setString(key, u"Late", u"x"), ERROR_TRANSACTION_NOT_ACTIVE);
  // An ended current transaction takes no new ones: they would not be part of anything.
  SetLastError(0);
  // Outer is rolled back but still set as current, which is why this is refused. The last error
  // was zeroed first, so the code checked next comes from this call.
  EXPECT_EQ(newTransaction(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_NOT_ACTIVE));
  key.reset();
  ASSERT_TRUE(CloseHandle(inside));
  ASSERT_TRUE(CloseHandle(outer));
  // A closed handle is no transaction; without a current one they stand alone again.
  EXPECT_FALSE(SetCurrentTransaction(outer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Passing null clears the current transaction, so the next one takes the write lock itself. Its
  // success also shows that outer's lock is gone.
  ASSERT_TRUE(SetCurrentTransaction(nullptr));
  HANDLE alone = newTransaction();
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CommitTransaction(alone));
  EXPECT_TRUE(CloseHandle(alone));
}

}  // namespace
