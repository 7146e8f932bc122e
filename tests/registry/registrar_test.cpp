// The registrar: registry scripts through StringRegister and StringUnregister.
#include <atliface.h>
#include <gtest/gtest.h>
#include <ktmw32.h>
#include <qbplatform.h>
#include <statreg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "registry/registrar_support.h"
#include "registry/registry_support.h"

using namespace registry_test;

namespace {

const char16_t* const kClasses = u"Software\\Classes";

// HKCR in a script means this key unless the registrar was set up for the user, so most results
// are read here. Paths are relative to Software\Classes.
std::string machineClasses() { return tree(HKEY_LOCAL_MACHINE, kClasses); }

class Registrar : public testing::Test {
 protected:
  // The registrar is a plain member, so the fixture makes the FinalConstruct call itself. Without
  // an argument, HKCR stands for the machine's classes.
  void SetUp() override { ASSERT_EQ(registrar.FinalConstruct(), S_OK); }
  CRegObject registrar;
};

TEST_F(Registrar, ScriptsWriteWhatTheySay) {
  struct Case {
    const char* what;
    const char16_t* script;
    const char* written;
    // Unregistering normally leaves nothing, so only the row with noremove sets this: its key A
    // stays while B goes.
    const char* left = "";  // after unregistering
  } cases[] = {
      {"keys, values, quoting, braced names",
       u"HKCR\r\n{\r\n\tQB.Thing.1 = s 'A ''quoted'' text'\r\n\t{\r\n\t\tCLSID = s "
       u"'{00000000-0000-0000-0000-000000000001}'"
       u"\r\n\t}\r\n\t'Two Words' { val Number = d '42' val Hex = d 0x1F val Bytes = b '0aff' }\r\n"
       u"\t{11111111-2222-3333-4444-555555555555}\r\n}\r\n",
       "QB.Thing.1 = 'A 'quoted' text'\nQB.Thing.1\\CLSID = '{00000000-0000-0000-0000-000000000001}'\n"
       "Two Words\nTwo Words : Number = d:42\nTwo Words : Hex = d:31\nTwo Words : Bytes = b:0aff\n"
       "{11111111-2222-3333-4444-555555555555}\n"},
      {"keywords without regard to case, long root names",
       u"hkey_classes_root { noremove A { FORCEREMOVE B = S 'x' { VAL v = s 'y' } } }",
       "A\nA\\B = 'x'\nA\\B : v = 'y'\n", "A\n"},
      {"%% stands for one percent sign", u"HKCR { P = s '100%%' }", "P = '100%'\n"},
      {"a replacement holding % and quotes stays text",
       u"HKCR { K = s '%VALUE%' { val Path = s '%value%' } '%VALUE%' }",
       "50% it's } { = s '\nK = '50% it's } { = s ''\nK : Path = '50% it's } { = s ''\n"},
      {"doubled quotes in a value stand for one", u"HKCR { Q = s '%DOUBLED%' }", "Q = 'it's'\n"},
  };
  for (const Case& c : cases) {
    // Every row starts from an empty classes key. The status is not checked, as there may be
    // nothing to delete.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClasses);
    ASSERT_EQ(registrar.ClearReplacements(), S_OK);
    // The text is full of script syntax: a percent sign, quotes and braces. It must arrive as
    // plain data, both where it names a key and where it is a value. %value% finds it too, since
    // replacement names ignore case.
    ASSERT_EQ(registrar.AddReplacement(u"VALUE", u"50% it's } { = s '"), S_OK);
    // The pair of quotes is read as one, giving "it's", while the single quote in the other
    // replacement passes through unchanged.
    ASSERT_EQ(registrar.AddReplacement(u"Doubled", u"it''s"), S_OK);
    EXPECT_EQ(registrar.StringRegister(c.script), S_OK) << c.what;
    EXPECT_EQ(machineClasses(), c.written) << c.what;
    EXPECT_EQ(registrar.StringUnregister(c.script), S_OK) << c.what;
    EXPECT_EQ(machineClasses(), c.left) << c.what << ": unregistering";
  }
}

TEST_F(Registrar, MalformedScriptsAndMissingReplacementsWriteNothing) {
  struct Case {
    const char16_t* script;
    HRESULT status;
  } cases[] = {
      {u"HKCR { A = s 'x' } HKCR { B = s 'unclosed }", DISP_E_EXCEPTION},
      {u"HKCR { A { B = s 'x' }", DISP_E_EXCEPTION},  // unclosed block
      {u"HKCR { A = s 'x' } }", DISP_E_EXCEPTION},    // a brace too many
      {u"HKXX { A }", DISP_E_EXCEPTION},              // unknown root
      {u"HKCR { A = q 'x' }", DISP_E_EXCEPTION},      // unknown type
      {u"HKCR { A = s x }", DISP_E_EXCEPTION},        // strings are quoted
      {u"HKCR { A { val V = d 'ten' } }", DISP_E_EXCEPTION},
      {u"HKCR { A { val V = b 'abc' } }", DISP_E_EXCEPTION},
      {u"HKCR { 'A\\B' }", DISP_E_EXCEPTION},  // one key, not a path
      {u"HKCR { {not-a-guid} }", DISP_E_EXCEPTION},
      {u"HKCR { ForceRemove val V = s 'x' }", DISP_E_EXCEPTION},
      {u"HKCR { A = s 'x'B }", DISP_E_EXCEPTION},
      {u"HKCR { A = s '%MISSING%' }", DISP_E_EXCEPTION},
      {u"HKCR { A = s '50% done' }", DISP_E_EXCEPTION},                  // a % without its closing one
      {u"HKCR { A = s '%ABCDEFGHIJKLMNOPQRSTUVWXYZ012345%' }", E_FAIL},  // 32 characters
  };
  // Many of the scripts set A, so this value would change if one of them were carried out in part.
  // The first has a complete block before its error, which means that a script must be checked to
  // its end before anything is written.
  Key seed;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\A", seed), ERROR_SUCCESS);
  ASSERT_EQ(setString(seed, nullptr, u"before"), ERROR_SUCCESS);
  const std::string before = dump();
  for (const Case& c : cases) {
    EXPECT_EQ(registrar.StringRegister(c.script), c.status) << std::string(c.script, c.script + 30);
    EXPECT_EQ(registrar.StringUnregister(c.script), c.status);
    EXPECT_EQ(dump(), before);
  }
  // Nesting: 32 levels are fine, 33 are not.
  auto nested = [](int levels) {
    std::u16string s = u"HKCR";
    for (int i = 0; i < levels; ++i) s += i == 0 ? u" {" : u" N {";
    for (int i = 0; i < levels; ++i) s += u" }";
    return s;
  };
  // The failing depth goes first, because the 32 levels below do write keys and the registry would
  // no longer equal before.
  EXPECT_EQ(registrar.StringRegister(nested(33).c_str()), DISP_E_EXCEPTION);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(registrar.StringRegister(nested(32).c_str()), S_OK);
}

TEST_F(Registrar, UnregisteringKeepsNoRemoveAndForeignKeys) {
  const char16_t* script =
      u"HKCR { NoRemove Kept { Mine = s 'x' { val V = s 'y' } } Shared { Own } Gone { val V = s 'z' } }";
  ASSERT_EQ(registrar.StringRegister(script), S_OK);
  Key foreign;
  // The script does not know this subkey. Unregistering removes Own but has to keep Shared, which
  // is not empty then.
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Shared\\Foreign", foreign), ERROR_SUCCESS);
  Key gone;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Gone", 0, KEY_ALL_ACCESS, gone.out()),
            ERROR_SUCCESS);
  // An extra value, unlike an extra subkey, does not save a key.
  ASSERT_EQ(setString(gone, u"Other", u"w"), ERROR_SUCCESS);
  ASSERT_EQ(registrar.StringUnregister(script), S_OK);
  // A key with no subkeys left goes with its values, also values the script does not name.
  EXPECT_EQ(machineClasses(), "Kept\nShared\nShared\\Foreign\n");
  // What does not exist is passed over.
  EXPECT_EQ(registrar.StringUnregister(script), S_OK);
  EXPECT_EQ(registrar.StringUnregister(u"HKCU { Nothing { Here { val X = s 'x' } } }"), S_OK);
}

TEST_F(Registrar, ForceRemoveReplacesAndDeleteRemoves) {
  Key old;
  // Two levels deep, so that ForceRemove has to delete a whole tree and not just a key without
  // subkeys.
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\F\\Stale\\Deep", old), ERROR_SUCCESS);
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Legacy\\Sub", old), ERROR_SUCCESS);
  old.reset();
  // The block after Delete is read but creates nothing: Legacy and Ignored are both absent from
  // the result.
  ASSERT_EQ(registrar.StringRegister(u"HKCR { ForceRemove F = s 'new' { Fresh } Delete Legacy { Ignored } }"), S_OK);
  EXPECT_EQ(machineClasses(), "F = 'new'\nF\\Fresh\n");
}

TEST_F(Registrar, RootsAndThePerUserClasses) {
  const char16_t* script = u"HKCR { C } HKCU { Software { U } } HKEY_LOCAL_MACHINE { Software { M } }";
  ASSERT_EQ(registrar.StringRegister(script), S_OK);
  // Classes is listed although no HKCU or HKLM block names it, because HKCR { C } was written
  // below the machine's Software.
  EXPECT_EQ(tree(HKEY_LOCAL_MACHINE, u"Software"), "Classes\nClasses\\C\nM\n");
  EXPECT_EQ(tree(HKEY_CURRENT_USER, u"Software"), "U\n");
  CRegObject perUser;
  // With true, HKCR stands for the user's Software\Classes. The machine's C must come through both
  // calls below unchanged.
  ASSERT_EQ(perUser.FinalConstruct(true), S_OK);
  ASSERT_EQ(perUser.StringRegister(u"HKCR { C = s 'user' }"), S_OK);
  EXPECT_EQ(tree(HKEY_CURRENT_USER, u"Software"), "Classes\nClasses\\C = 'user'\nU\n");
  // Unregistering goes by the key's name, so the script need not repeat the value. Classes itself
  // stays, being the root of the block.
  ASSERT_EQ(perUser.StringUnregister(u"HKCR { C }"), S_OK);
  EXPECT_EQ(tree(HKEY_CURRENT_USER, u"Software"), "Classes\nU\n");
  EXPECT_EQ(tree(HKEY_LOCAL_MACHINE, u"Software\\Classes"), "C\n");
}

TEST_F(Registrar, AFailureInTheMiddleRestoresTheEarlierRegistration) {
  const char16_t* script =
      u"HKCR { NoRemove CLSID { ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Thing' {"
      u" ProgID = s 'QB.Thing.1' ForceRemove Programmable InprocServer32 = s '/new/path' { val ThreadingModel = s "
      u"'Apartment' } } } QB.Thing.1 = s 'Thing' { CLSID = s 'x' } }";
  ASSERT_EQ(registrar.StringRegister(script), S_OK);
  // Someone else's additions, which a registration's ForceRemove would delete.
  Key extra;
  // ForceRemove deletes this key before the script's later writes, so undoing a failed run means
  // bringing back a subkey and a value that the script never mentions.
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE,
                   u"Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\Programmable\\Extra", extra),
            ERROR_SUCCESS);
  ASSERT_EQ(setString(extra, u"Note", u"kept"), ERROR_SUCCESS);
  extra.reset();
  const std::string before = dump();
  // Each pass makes a later write fail, so the script breaks off at a different point every time.
  // The registry must equal before after each failure, which also gives the next pass the same
  // start.
  for (DWORD nth = 1; nth <= 12; ++nth) {
    PlatformRegistryFailNthWrite(nth);
    const HRESULT hr = registrar.StringRegister(script);
    // Zero turns the failure off again, so it cannot strike anything after the script.
    PlatformRegistryFailNthWrite(0);
    if (hr == S_OK) break;  // the script has fewer writes than nth
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED)) << "write " << nth;
    EXPECT_EQ(dump(), before) << "write " << nth;
  }
}

TEST_F(Registrar, AScriptWaitsForTheWriteLockOrIsBusy) {
  PlatformRegistrySetBusyTimeout(100);
  // The transaction writes nothing, yet while it is open the script cannot get the write lock.
  // Once the busy timeout is over, the script gives up with ERROR_BUSY.
  HANDLE holder = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HRESULT threadStatus = S_OK;
  // The script runs on another thread with a registrar of its own. threadStatus is shared by
  // reference and is read only after the join.
  std::thread other([&] {
    CRegObject r;
    threadStatus = r.FinalConstruct();
    if (SUCCEEDED(threadStatus)) threadStatus = r.StringRegister(u"HKCR { A { B { C } } }");
  });
  other.join();
  EXPECT_EQ(threadStatus, HRESULT_FROM_WIN32(ERROR_BUSY));
  ASSERT_TRUE(CloseHandle(holder));
  // The busy script left nothing behind, not even its outer key A.
  EXPECT_EQ(machineClasses(), "");
}

}  // namespace
