/*
 * Checks how threads enter and leave COM apartments, which status each kind of failed activation
 * returns, and when a server module is loaded and unloaded. A Registration maps a class to a
 * module path for the length of a scope, and the calls under test run inside OnNewThread, where
 * each thread must initialise COM before activating anything. Registrations made on the test's
 * thread are seen by those worker threads.
 */
#include <atlbase.h>
#include <gtest/gtest.h>
#include <qbplatform.h>

#include <thread>

#include "module/module_support.h"

namespace {
// Each case runs on a thread of its own, so apartments never leak between cases.
template <class Work>
void OnNewThread(Work work) {
  // Joining at once keeps the steps in sequence and the enclosing Registration alive throughout. A
  // failed ASSERT inside the work leaves only that work; the rest of the test goes on.
  std::thread thread(work);
  thread.join();
}

const CLSID kUnknownClass = {0x1B3D5F70, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

struct Registration {
  Registration(REFCLSID clsid, const std::u16string& path) : clsid(clsid) {
    EXPECT_EQ(PlatformRegisterInprocServer(clsid, path.c_str()), S_OK);
  }
  // A null path removes the registration, so the class is unknown again for later tests.
  ~Registration() { PlatformRegisterInprocServer(clsid, nullptr); }
  CLSID clsid;
};
}  // namespace

TEST(Apartments, InitialisationStatuses) {
  OnNewThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize, while
    // RPC_E_CHANGED_MODE does not. That is why three calls are balanced by two.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    // Fully left: the thread may choose again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // CoInitialize asks for a single-threaded apartment, which conflicts with the multithreaded
    // one just entered.
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
  });
}

TEST(Activation, FailureStatuses) {
  // The class is registered but its file does not exist, which must be told apart from a class
  // with no registration: CO_E_DLLNOTFOUND against REGDB_E_CLASSNOTREG.
  Registration missing(kUnknownClass, u"/nonexistent/dir/Quenbrook.so");
  OnNewThread([] {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(CLSID_VellumTag, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const CLSID unregistered = {0x2B3D5F70, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    // Starting from a non-null value lets the check below prove that a failed call clears the
    // result.
    void* out = &factory;
    EXPECT_EQ(CoGetClassObject(unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoGetClassObject(kUnknownClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(CoGetClassObject(kUnknownClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr), E_POINTER);
    CoUninitialize();
  });
  // The error record names the module looked for.
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    void* out = nullptr;
    EXPECT_EQ(CoGetClassObject(kUnknownClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
              CO_E_DLLNOTFOUND);
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    // Error records belong to a thread, so this has to run on the thread of the failed call.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info && SUCCEEDED(info->GetDescription(&description)));
    const std::u16string text(description, SysStringLen(description));
    EXPECT_NE(text.find(u"/nonexistent/dir/Quenbrook.so"), std::u16string::npos);
    EXPECT_NE(text.find(u"register the server again"), std::u16string::npos);
    CoUninitialize();
  });
  // A shared object without DllGetClassObject: the platform library itself.
  Registration noExport(kUnknownClass, WideOutputFile("libquenbrook-platform.so"));
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    void* out = nullptr;
    // The file loads this time but lacks the entry point, hence a different status from that of a
    // missing file.
    EXPECT_EQ(CoGetClassObject(kUnknownClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out), CO_E_ERRORINDLL);
    CoUninitialize();
  });
}

TEST(Activation, CreatesObjectsAndFreesTheModuleOnlyWhenUnused) {
  Registration tag(CLSID_VellumTag, WideModulePath());
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CComPtr<IVellumTag> object;
    ASSERT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    CComPtr<IVellumTag> remote;
    // The class is registered as an in-process server only, so asking for a local server finds
    // nothing.
    EXPECT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_LOCAL_SERVER, IID_IVellumTag,
                               reinterpret_cast<void**>(&remote)),
              REGDB_E_CLASSNOTREG);
    ASSERT_TRUE(object);
    CComPtr<IClassFactory> first, second;
    ASSERT_EQ(CoGetClassObject(CLSID_VellumTag, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(
        CoGetClassObject(CLSID_VellumTag, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&second)),
        S_OK);
    EXPECT_EQ(first.p, second.p);  // one module, loaded once
    // Both factories go first, leaving the tag object as the only thing that keeps the module in
    // use.
    first.Release();
    second.Release();

    CoFreeUnusedLibraries();  // the tag object still holds the module
    EXPECT_TRUE(StillLoaded(ModulePath()));
    // Calling into the object after the attempt to free shows that its code is still mapped.
    LONG count = -1;
    EXPECT_EQ(object->get_Count(&count), S_OK);
    // Releasing also nulls the smart pointer, which allows its address to be passed to
    // CoCreateInstance again below.
    object.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(StillLoaded(ModulePath()));
    // Asked again, it is loaded again.
    ASSERT_EQ(CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IVellumTag,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // Done by hand because the smart pointer's destructor would run only after CoUninitialize, and
    // the module could not be unloaded before the check.
    object.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(StillLoaded(ModulePath()));
    CoUninitialize();
  });
}
