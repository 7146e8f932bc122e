// DllRegisterServer, DllUnregisterServer and DllInstall on copies of the real module, and
// activation through what they register.
#include <atlbase.h>
#include <gtest/gtest.h>
#include <ktmw32.h>
#include <qbplatform.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "module/module_support.h"
#include "module/registration_support.h"
#include "registry/registrar_support.h"
#include "registry/registry_support.h"
#include "support/file_bytes.h"
#include "support/temporary_registry.h"

using registry_test::dump;
using registry_test::tree;

extern char** environ;

namespace {

const char16_t* const kClasses = u"Software\\Classes";
// The listing of a root without the classes key is the empty string, which the tests use to mean
// that nothing was written there.
std::string Machine() { return tree(HKEY_LOCAL_MACHINE, kClasses); }
std::string User() { return tree(HKEY_CURRENT_USER, kClasses); }

// Gives the work a thread of its own, so the apartment or locale it sets ends with that thread. An
// ASSERT that fails inside leaves only the work, and the test goes on after the join.
template <class Work>
void OnNewThread(Work work) {
  std::thread thread(work);
  thread.join();
}

TEST(Registration, WritesTheKeyTableMachineWideOrPerUser) {
  ModuleCopy module;
  ASSERT_EQ(module.Register(), S_OK);
  EXPECT_EQ(Machine(), ExpectedRegistration(module.Path()));
  // A machine-wide registration must write nothing for the user, not even the container keys.
  EXPECT_EQ(User(), "");
  ASSERT_EQ(module.Unregister(), S_OK);
  EXPECT_EQ(Machine(), ExpectedAfterUnregistration());
  module.Unload();

  ModuleCopy perUser("user/Quenbrook.so");
  ASSERT_EQ(perUser.Install(TRUE, u"user"), S_OK);
  EXPECT_EQ(User(), ExpectedRegistration(perUser.Path()));
  // Still what the first half left behind: the per-user installation did not touch the
  // machine-wide tree.
  EXPECT_EQ(Machine(), ExpectedAfterUnregistration());
  ASSERT_EQ(perUser.Install(FALSE, u"user"), S_OK);
  EXPECT_EQ(User(), ExpectedAfterUnregistration());
}

TEST(Registration, TwiceGivesTheSameKeysAndUnregisteringKeepsForeignOnes) {
  ModuleCopy module;
  ASSERT_EQ(module.Register(), S_OK);
  const std::u16string tagKey = u"Software\\Classes\\CLSID\\{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}";
  registry_test::Key added;
  // One key goes below a subkey that registration writes and one directly below the class key, so
  // both depths are tried.
  ASSERT_EQ(registry_test::create(HKEY_LOCAL_MACHINE, (tagKey + u"\\Programmable\\Added").c_str(), added),
            ERROR_SUCCESS);
  ASSERT_EQ(registry_test::create(HKEY_LOCAL_MACHINE, (tagKey + u"\\Added").c_str(), added), ERROR_SUCCESS);
  added.reset();
  // Registering over an existing registration must rebuild the class key, not merge into it.
  ASSERT_EQ(module.Register(), S_OK);
  EXPECT_EQ(Machine(), ExpectedRegistration(module.Path())) << "ForceRemove took the additions away";

  ASSERT_EQ(registry_test::create(HKEY_LOCAL_MACHINE, (tagKey + u"\\Foreign").c_str(), added), ERROR_SUCCESS);
  added.reset();
  ASSERT_EQ(module.Unregister(), S_OK);
  // Unregistering deletes what registration wrote below the class but finds a foreign subkey
  // there, so the class key stays, with its default value, to hold it. Compare the second
  // registration above, which removed additions.
  EXPECT_EQ(Machine(),
            "AppID\nCLSID\nCLSID\\{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0} = 'VellumTag Class'\n"
            "CLSID\\{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}\\Foreign\nInterface\nTypeLib\n");
}

TEST(Registration, InstallCommands) {
  // Only the whole word "user", in any case, selects the per-user tree. A longer word, a trailing
  // space, a shorter word, null and the empty string all mean machine-wide.
  struct Case {
    const char16_t* command;
    bool perUser;
  } cases[] = {{u"user", true},   {u"USER", true}, {u"User", true},  {u"users", false},
               {u"user ", false}, {u"use", false}, {nullptr, false}, {u"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command ? std::string(c.command, c.command + std::char_traits<char16_t>::length(c.command))
                           : std::string("null"));
    // Loaded afresh for each case, because the choice of "user" lasts as long as the module stays
    // loaded.
    ModuleCopy module;
    ASSERT_EQ(module.Install(TRUE, c.command), S_OK);
    EXPECT_EQ(Machine(), c.perUser ? std::string() : ExpectedRegistration(module.Path()));
    EXPECT_EQ(User(), c.perUser ? ExpectedRegistration(module.Path()) : std::string());
    ASSERT_EQ(module.Install(FALSE, c.command), S_OK);
    EXPECT_EQ(c.perUser ? User() : Machine(), ExpectedAfterUnregistration());
    // Unregistration leaves the container keys behind, and the next case expects the tree it does
    // not use to be empty.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClasses);
    RegDeleteTreeW(HKEY_CURRENT_USER, kClasses);
  }
}

TEST(Registration, ThePerUserFlagStaysUntilUnload) {
  ModuleCopy module;
  // Nothing is registered yet: unregistering passes over what is missing, the type
  // library included.
  ASSERT_EQ(module.Install(FALSE, u"user"), S_OK);
  EXPECT_EQ(User(), "");
  // Register takes no argument, so only the flag kept from the Install call can send it to the
  // user's tree.
  ASSERT_EQ(module.Register(), S_OK);
  EXPECT_EQ(User(), ExpectedRegistration(module.Path()));
  EXPECT_EQ(Machine(), "");
  // A null command does not set the flag back: the machine-wide tree stays empty.
  ASSERT_EQ(module.Install(TRUE, nullptr), S_OK);
  EXPECT_EQ(Machine(), "");
  ASSERT_EQ(module.Unregister(), S_OK);
  EXPECT_EQ(User(), ExpectedAfterUnregistration());
  // A fresh load starts machine-wide.
  module.Unload();
  // Has the same path as the first copy, so only the reload can account for the change of tree.
  ModuleCopy again;
  ASSERT_EQ(again.Register(), S_OK);
  EXPECT_EQ(Machine(), ExpectedRegistration(again.Path()));
}

TEST(Registration, ModulePathsWithQuotesAndTooLong) {
  // Registrar scripts delimit strings with single quotes, so a path that contains them must be
  // escaped before it is put into a script and must come out unchanged.
  ModuleCopy quoted("it's a 'dir'/Quenbrook.so");
  ASSERT_EQ(quoted.Register(), S_OK);
  EXPECT_EQ(Machine(), ExpectedRegistration(quoted.Path()));
  ASSERT_EQ(quoted.Unregister(), S_OK);
  quoted.Unload();

  // Grown by whole directory names of 11 characters, slash included, until the full path is too
  // long for a buffer of 260; the assertion below confirms the length.
  std::string deep;
  while (test_registry::Directory().size() + 1 + deep.size() + 13 < 260) deep += "abcdefghij/";
  ModuleCopy longPath(deep + "Quenbrook.so");
  ASSERT_GE(longPath.Path().size(), 260u);
  const std::string before = dump();
  EXPECT_EQ(longPath.Register(), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(longPath.Install(TRUE, u"user"), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  // Covers both calls above: neither the failed registration nor the failed installation may leave
  // a key behind.
  EXPECT_EQ(dump(), before);
}

TEST(Registration, RestoresTheThreadLocale) {
  ModuleCopy module;
  const LCID german = 0x0407;
  // The locale belongs to the thread, so a new thread keeps the change away from the other tests.
  OnNewThread([&] {
    ASSERT_TRUE(SetThreadLocale(german));
    EXPECT_EQ(module.Register(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    // Makes the third write fail, so registration stops when it is already under way and has to
    // restore the locale on its error path. Zero switches the failure off again.
    PlatformRegistryFailNthWrite(3);
    EXPECT_EQ(module.Register(), HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED));
    PlatformRegistryFailNthWrite(0);
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_EQ(module.Unregister(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
  });
}

// A registration is one transaction: a write that fails anywhere (in any script or in the
// type library's registration) leaves the store as it was, here holding a registration of
// another copy. A failed installation then runs the unregistration, which takes away the
// registration it finds, and nothing else.
TEST(Registration, AFailureAtAnyWriteLeavesTheStoreAsItWas) {
  // Registered from another path, so any key that the failing copy overwrote would show in the
  // dump as a changed module path.
  ModuleCopy earlier("earlier/Quenbrook.so");
  ASSERT_EQ(earlier.Register(), S_OK);
  earlier.Unload();
  const std::string before = dump();
  ModuleCopy module;
  DWORD writes = 0;
  // Moves the failure one write further each time until a registration gets through. If it makes
  // 40 writes, the runs with nth 1 to 40 fail, the run with 41 succeeds, and writes becomes 40.
  // The limit of 1000 only stops a loop that would never succeed.
  for (DWORD nth = 1; nth < 1000 && writes == 0; ++nth) {
    PlatformRegistryFailNthWrite(nth);
    const HRESULT hr = module.Register();
    // Switched off before anything else touches the registry, so the failure cannot strike outside
    // the registration under test.
    PlatformRegistryFailNthWrite(0);
    if (hr == S_OK) {
      writes = nth - 1;
    } else {
      EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED)) << "write " << nth;
      // An ASSERT, because every later round compares with the same starting state.
      ASSERT_EQ(dump(), before) << "write " << nth;
    }
  }
  // Still zero if no round succeeded, in which case the choices of nth below would mean nothing.
  ASSERT_GT(writes, 0u);
  EXPECT_EQ(Machine(), ExpectedRegistration(module.Path()));
  for (DWORD nth : {DWORD{1}, writes / 2, writes}) {
    // Restores a full registration each time, since the failed installation of the round before
    // took it away.
    ASSERT_EQ(module.Register(), S_OK);
    PlatformRegistryFailNthWrite(nth);
    EXPECT_EQ(module.Install(TRUE, nullptr), HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED)) << "write " << nth;
    PlatformRegistryFailNthWrite(0);
    EXPECT_EQ(Machine(), ExpectedAfterUnregistration()) << "write " << nth;
  }
}

// Registrations and unregistrations at the same moment, from threads and from processes: after
// each round the per-user tree is the whole registration or none of it.
TEST(Registration, ConcurrentRegistrationsLeaveTheTreeWholeOrAbsent) {
  ModuleCopy module;
  const std::string registered = ExpectedRegistration(module.Path());
  // Three states count as consistent: everything registered, the bare containers left by an
  // unregistration, or no tree at all, when nothing has yet been written.
  auto expectWholeOrAbsent = [&](int round) {
    const std::string tree = User();
    EXPECT_TRUE(tree == registered || tree == ExpectedAfterUnregistration() || tree.empty())
        << "round " << round << ":\n"
        << tree;
  };
  // Lets callers wait for each other's transactions; otherwise one that meets a held lock could
  // answer ERROR_BUSY, and the test expects S_OK from all.
  PlatformRegistrySetBusyTimeout(120000);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector is never resized while they run, so
    // no lock is needed. E_FAIL marks an answer that was never written.
    std::vector<HRESULT> answers(8, E_FAIL);
    for (size_t i = 0; i < answers.size(); ++i)
      threads.emplace_back([&, i] { answers[i] = module.Install((i + round) % 2 == 0, u"user"); });
    for (std::thread& thread : threads) thread.join();
    // Unregistering must succeed even when another thread has already taken the keys away.
    for (HRESULT answer : answers) EXPECT_EQ(answer, S_OK) << "round " << round;
    expectWholeOrAbsent(round);
  }
  PlatformRegistrySetBusyTimeout(0);
  // The second half works through child processes, each of which opens the copy at this path by
  // itself.
  module.Unload();
  for (int round = 0; round < 4; ++round) {
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
      // Four children install and four uninstall; adding the round swaps the roles, so a different
      // kind of child starts first each time.
      const char* mode = (i + round) % 2 == 0 ? "install-user" : "uninstall-user";
      char* argv[] = {const_cast<char*>(QUENBROOK_DLOPEN_HOST_PATH), const_cast<char*>(module.Path().c_str()),
                      const_cast<char*>(mode), nullptr};
      pid_t child = 0;
      ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
      children.push_back(child);
    }
    // Waited for only after all eight have been started, so that their work can overlap.
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    expectWholeOrAbsent(round);
  }
}

// Both ProgIDs must lead to the class, while the class leads back only to the versioned one.
struct ClassCase {
  const char16_t* progId;
  const char16_t* versionIndependent;
  CLSID clsid;
};
const ClassCase kClassCases[] = {
    {u"Quenbrook.VellumField.1", u"Quenbrook.VellumField", CLSID_VellumField},
    {u"Quenbrook.VellumFrame.1", u"Quenbrook.VellumFrame", CLSID_VellumFrame},
    {u"Quenbrook.VellumTag.1", u"Quenbrook.VellumTag", CLSID_VellumTag},
};

std::u16string ErrorSource() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the record off the thread, so a second call does not see the same one
  // again. The marker keeps "no record" apart from a record whose source is empty.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return u"<none>";
  CComBSTR source;
  info->GetSource(&source);
  info->Release();
  return source.m_str ? std::u16string(source.m_str) : u"";
}

TEST(Registration, ActivationByProgIdAndClassId) {
  ModuleCopy module;
  ASSERT_EQ(module.Register(), S_OK);
  OnNewThread([] {
    // These classes are registered with the "Apartment" model, so this thread enters a
    // single-threaded apartment.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const ClassCase& c : kClassCases) {
      for (const char16_t* progId : {c.progId, c.versionIndependent}) {
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, c.clsid));
      }
      LPOLESTR progId = nullptr;
      ASSERT_EQ(ProgIDFromCLSID(c.clsid, &progId), S_OK);
      EXPECT_EQ(std::u16string(progId), c.progId);
      // The string was allocated for the caller, who must free it with COM's allocator.
      CoTaskMemFree(progId);
    }
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(u"Quenbrook.VellumTag", &clsid), S_OK);
    CComPtr<IVellumTag> tag;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, reinterpret_cast<void**>(&tag)),
              S_OK);
    // Error records name the class's ProgID: a frame and a field whose frame was cleared away.
    CComPtr<IVellumFrame> frame;
    ASSERT_EQ(tag->FindFrame(ID3_TITLE, VARIANT_TRUE, &frame), S_OK);
    ASSERT_NE(frame.p, nullptr);
    CComPtr<IVellumField> field;
    ASSERT_EQ(frame->get_Field(ID3_FIELD_TEXT, &field), S_OK);
    ASSERT_NE(field.p, nullptr);
    // The frame and field pointers are still held, but the tag has dropped the frame behind them,
    // so calls on them must fail and leave an error record.
    ASSERT_EQ(tag->Clear(), S_OK);
    LONG items = 0;
    EXPECT_EQ(field->get_NumTextItems(&items), E_UNEXPECTED);
    EXPECT_EQ(ErrorSource(), u"Quenbrook.VellumField.1");
    eID3FrameTypes id = ID3_TITLE;
    EXPECT_EQ(frame->get_ID(&id), E_UNEXPECTED);
    EXPECT_EQ(ErrorSource(), u"Quenbrook.VellumFrame.1");
    // All three are released before CoUninitialize; their destructors would run only after it.
    frame.Release();
    field.Release();
    tag.Release();
    CoUninitialize();
  });
  // The classes are made only in the apartments their threading model allows.
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag, &object),
              RPC_E_WRONG_THREAD);
    CoUninitialize();
  });
  ASSERT_EQ(module.Unregister(), S_OK);
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const ClassCase& c : kClassCases) {
      // Preset to the right class, so the check for GUID_NULL shows that the failed lookup cleared
      // it and did not just leave it alone.
      CLSID clsid = c.clsid;
      EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), CO_E_CLASSSTRING);
      EXPECT_TRUE(IsEqualCLSID(clsid, GUID_NULL));
      // A pointer that is neither null nor valid, for the same reason: only a call that writes the
      // output makes it null.
      LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
      EXPECT_EQ(ProgIDFromCLSID(c.clsid, &progId), REGDB_E_CLASSNOTREG);
      EXPECT_EQ(progId, nullptr);
      void* object = nullptr;
      EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    }
    CoUninitialize();
  });
  // COM loaded the module for the activations above; with the objects gone it can be asked to let
  // go of it.
  CoFreeUnusedLibraries();
}

TEST(Registration, APerUserRegistrationShadowsTheMachineWideOne) {
  ModuleCopy machine("machine/Quenbrook.so"), user("user/Quenbrook.so");
  ASSERT_EQ(machine.Register(), S_OK);
  ASSERT_EQ(user.Install(TRUE, u"user"), S_OK);
  const std::string machinePath = machine.Path(), userPath = user.Path();
  // Both copies are unloaded, so any copy found loaded later was brought in by CoCreateInstance,
  // and which one shows which registration was followed.
  machine.Unload();
  user.Unload();
  ASSERT_FALSE(StillLoaded(userPath));
  OnNewThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CComPtr<IVellumTag> tag;
    ASSERT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag,
                               reinterpret_cast<void**>(&tag)),
              S_OK);
    // Checked while the tag is alive, which keeps its module from being unloaded.
    EXPECT_TRUE(StillLoaded(userPath));
    EXPECT_FALSE(StillLoaded(machinePath));
    tag.Release();
    CoUninitialize();
  });
  CoFreeUnusedLibraries();
}

TEST(Registration, TwoProcessesRegisteringAtOnceEndAsOneRegistration) {
  ModuleCopy module;
  // Unloaded before the fork, so each child loads the module itself and does not inherit a loaded
  // one.
  module.Unload();
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        // _exit ends the child at once, without the exit handlers and test reporting it inherited
        // from the parent.
        _exit(LoadedModule(module.Path()).RegisterServer() == S_OK ? 0 : 1);
      } catch (const std::runtime_error&) {
        _exit(1);  // it did not load
      }
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Machine(), ExpectedRegistration(module.Path()));
}

TEST(Registration, AWriterHoldingTheLockMakesRegistrationBusy) {
  ModuleCopy module;
  // A short limit, so the registration below gives up soon instead of waiting for a lock that is
  // not released until it has answered.
  PlatformRegistrySetBusyTimeout(100);
  // An open transaction holds the writer's lock even though nothing has been written in it.
  HANDLE holder = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HRESULT status = S_OK;
  OnNewThread([&] { status = module.Register(); });
  EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_BUSY));
  // Closed without a commit, the transaction is rolled back, so the store must be empty
  // afterwards.
  ASSERT_TRUE(CloseHandle(holder));
  EXPECT_EQ(dump(), "");
}

TEST(Registration, ADamagedStoreIsReportedAndLeftAlone) {
  const std::string store = test_registry::StoreFile();
  std::filesystem::create_directories(std::filesystem::path(store).parent_path());
  // Tries two kinds of damage: a file that is no database at all, and a valid SQLite database with
  // tables of some other program.
  for (bool foreign : {false, true}) {
    std::filesystem::remove(store);
    if (foreign) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    } else {
      registry_test::writeFile(store, std::string(4096, 'x'));
    }
    // Taken before the module is loaded, so a change made by loading would show as well as one
    // made by registering.
    const std::vector<uint8_t> bytes = ReadBytes(store);
    ModuleCopy module;
    EXPECT_EQ(module.Register(), HRESULT_FROM_WIN32(ERROR_BADDB));
    EXPECT_EQ(module.Install(TRUE, u"user"), HRESULT_FROM_WIN32(ERROR_BADDB));
    OnNewThread([] {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      CLSID clsid;
      // A store that cannot be read has its own status: REGDB_E_CLASSNOTREG or CO_E_CLASSSTRING
      // would wrongly say that the class was looked for and is missing.
      EXPECT_EQ(CLSIDFromProgID(u"Quenbrook.VellumTag", &clsid), REGDB_E_READREGDB);
      LPOLESTR progId = nullptr;
      EXPECT_EQ(ProgIDFromCLSID(CLSID_VellumTag, &progId), REGDB_E_READREGDB);
      void* object = nullptr;
      EXPECT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                REGDB_E_READREGDB);
      CoUninitialize();
    });
    // Compared byte for byte: the file must be neither repaired, replaced nor given new tables, by
    // the writes or by the lookups.
    EXPECT_EQ(ReadBytes(store), bytes) << (foreign ? "foreign database" : "garbage");
  }
}

}  // namespace
