// Lookups of classes and ProgIDs are kept for the process, and what this process writes to
// the registry is seen by the next lookup: a class it unregisters is never made from a
// kept answer, a class it registers is never missed.
#include <atlbase.h>
#include <gtest/gtest.h>
#include <ktmw32.h>

#include <string>
#include <thread>

#include "module/module_support.h"

namespace {

// Registered here only with a module path that does not exist, so a create that finds this class
// answers CO_E_DLLNOTFOUND and never an object.
const CLSID kOtherClass = {0x3C4D5E6F, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
const char16_t kProgId[] = u"Quenbrook.LookupTest";

std::u16string ClassKey(REFCLSID clsid) {
  // The braced text of a GUID is 38 characters plus the terminator, so 40 is enough and the call
  // cannot fail for want of room.
  OLECHAR text[40];
  StringFromGUID2(clsid, text, 40);
  return u"Software\\Classes\\CLSID\\" + std::u16string(text);
}

// A null name writes the key's default value. The key is made if it is missing and an existing
// value is replaced, which is how the tests move a class. A failed ASSERT leaves only this helper,
// not the test that called it.
void SetString(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminator: "Both" is (4 + 1) * 2 = 10 bytes.
  EXPECT_EQ(RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// "Both" lets the class be made in the multithreaded apartment that Create enters. With the
// "Apartment" model that the module's own registration writes, creation there would be refused.
void RegisterServer(REFCLSID clsid, const std::u16string& module) {
  SetString(ClassKey(clsid) + u"\\InprocServer32", nullptr, module);
  SetString(ClassKey(clsid) + u"\\InprocServer32", u"ThreadingModel", u"Both");
}

void Unregister(const std::u16string& key) { RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }

// Runs on a thread of its own, so COM is entered and left for each call and the apartment never
// stays with the test's thread. Joining before the return makes the write to hr visible here.
HRESULT Create(REFCLSID clsid) {
  HRESULT hr = E_FAIL;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    // Released by hand because the smart pointer's destructor would run only after CoUninitialize.
    object.Release();
    CoUninitialize();
  }).join();
  return hr;
}

// The status goes out through hr, so a test can compare the class and then look at the status of
// the last lookup.
CLSID ClassOf(const char16_t* progId, HRESULT& hr) {
  CLSID clsid = GUID_NULL;
  hr = CLSIDFromProgID(progId, &clsid);
  return clsid;
}

}  // namespace

TEST(ClassLookups, AClassThisProcessUnregistersIsNotCreatedFromAKeptLookup) {
  RegisterServer(CLSID_VellumTag, WideModulePath());
  EXPECT_EQ(Create(CLSID_VellumTag), S_OK);
  EXPECT_EQ(Create(CLSID_VellumTag), S_OK);  // the second from the kept lookup
  Unregister(ClassKey(CLSID_VellumTag));
  EXPECT_EQ(Create(CLSID_VellumTag), REGDB_E_CLASSNOTREG);
}

TEST(ClassLookups, AClassThisProcessRegistersOrMovesIsFoundAtOnce) {
  // Nothing is registered yet, so this failed lookup must not be kept as the answer for the calls
  // below.
  EXPECT_EQ(Create(CLSID_VellumTag), REGDB_E_CLASSNOTREG);
  RegisterServer(CLSID_VellumTag, u"/nonexistent/Quenbrook.so");
  // A missing file is a different failure from a missing class: this status shows that the new
  // registration was read.
  EXPECT_EQ(Create(CLSID_VellumTag), CO_E_DLLNOTFOUND);
  RegisterServer(CLSID_VellumTag, WideModulePath());
  EXPECT_EQ(Create(CLSID_VellumTag), S_OK);
  // Another class's registration changes the registry too: the kept answer is read again.
  RegisterServer(kOtherClass, u"/nonexistent/Other.so");
  EXPECT_EQ(Create(CLSID_VellumTag), S_OK);
  EXPECT_EQ(Create(kOtherClass), CO_E_DLLNOTFOUND);
  Unregister(ClassKey(kOtherClass));
  Unregister(ClassKey(CLSID_VellumTag));
}

TEST(ClassLookups, AProgIdFollowsEveryChangeThisProcessMakes) {
  const std::u16string key = u"Software\\Classes\\" + std::u16string(kProgId);
  HRESULT hr = S_OK;
  ClassOf(kProgId, hr);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
  OLECHAR text[40];
  StringFromGUID2(CLSID_VellumTag, text, 40);
  SetString(key + u"\\CLSID", nullptr, text);
  EXPECT_TRUE(IsEqualCLSID(ClassOf(kProgId, hr), CLSID_VellumTag));
  // Nothing changed since the line above, so this lookup may come from the kept answer and must be
  // the same.
  EXPECT_TRUE(IsEqualCLSID(ClassOf(kProgId, hr), CLSID_VellumTag));
  StringFromGUID2(kOtherClass, text, 40);
  SetString(key + u"\\CLSID", nullptr, text);
  // The value was overwritten in place, without deleting the key, and the lookup must follow that
  // too.
  EXPECT_TRUE(IsEqualCLSID(ClassOf(kProgId, hr), kOtherClass));
  Unregister(key);
  ClassOf(kProgId, hr);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
}

TEST(ClassLookups, AnUnregistrationIsSeenWhenItsTransactionCommits) {
  const std::u16string key = u"Software\\Classes\\" + std::u16string(kProgId);
  OLECHAR text[40];
  StringFromGUID2(CLSID_VellumTag, text, 40);
  SetString(key + u"\\CLSID", nullptr, text);
  HRESULT hr = S_OK;
  EXPECT_TRUE(IsEqualCLSID(ClassOf(kProgId, hr), CLSID_VellumTag));
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(transaction, INVALID_HANDLE_VALUE);
  // The deletion is only pending in the transaction. The lookup just made has left an answer that
  // must hold until the commit and no longer.
  ASSERT_EQ(RegDeleteKeyTransactedW(HKEY_CURRENT_USER, (key + u"\\CLSID").c_str(), 0, 0, transaction, nullptr),
            ERROR_SUCCESS);
  // Lookups see the registry as committed: the class is still there until the commit.
  EXPECT_TRUE(IsEqualCLSID(ClassOf(kProgId, hr), CLSID_VellumTag));
  ASSERT_TRUE(CommitTransaction(transaction));
  CloseHandle(transaction);
  ClassOf(kProgId, hr);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
  // The transaction deleted only the CLSID subkey; the ProgID key above it is still there to clean
  // up.
  Unregister(key);
}
