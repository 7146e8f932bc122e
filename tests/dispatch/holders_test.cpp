// The type-information holders of the module: loaded on first use from the registered
// library, kept once loaded, made once under concurrent first calls, released at unload.
#include <atomic>
#include <thread>

#include <qbplatform.h>

#include "Quenbrook_h.h"
#include "dispatch/dispatch_support.h"

namespace dispatch_test {
namespace {

using HoldersTest = DispatchTest;

TEST_F(HoldersTest, CallsBeforeRegistrationFailWithTheLoadsStatusAndWorkAfterIt) {
  ServerModule server;
  IDispatch* tag = server.NewTag();
  ASSERT_NE(tag, nullptr);
  // The second round shows that a failed load can be repeated with the same answer, and the calls
  // after registration show that the failure is not kept: the same tag object then works.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HRESULT hr = S_OK;
    EXPECT_EQ(IdOf(tag, u"Count", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, TYPE_E_LIBNOTREGISTERED);
    // The pointer starts as a non-null dummy so that the check for null proves the failing call
    // cleared it.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(tag->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(info, nullptr);
    // Invoking by DISPID needs the type information as well, so the status of the load comes
    // through instead of a dispatch error.
    EXPECT_EQ(Call(tag, 5, DISPATCH_PROPERTYGET, {}).hr, TYPE_E_LIBNOTREGISTERED);
    UINT count = 0;
    // The count is answered without loading anything, which is why it succeeds while the library
    // is still unregistered.
    EXPECT_EQ(tag->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
  }
  ASSERT_EQ(server.RegisterLibrary(), S_OK);
  CallOutcome out = Call(tag, IdOf(tag, u"Count"), DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_EQ(out.result.Describe(), "I4 0");
  tag->Release();
}

TEST_F(HoldersTest, OnceLoadedUnregisteringTheLibraryDoesNotMatter) {
  ServerModule server;
  ASSERT_EQ(server.RegisterLibrary(), S_OK);
  IDispatch* tag = server.NewTag();
  ASSERT_NE(tag, nullptr);
  // This call loads the type information and has to come before the library is unregistered.
  EXPECT_EQ(Call(tag, IdOf(tag, u"Count"), DISPATCH_PROPERTYGET, {}).hr, S_OK);
  ASSERT_EQ(server.UnregisterLibrary(), S_OK);
  // The lower-case spelling is not the one in the type library, so it exercises the lookup in the
  // loaded type information and not just the cached names.
  EXPECT_EQ(IdOf(tag, u"title"), 13);
  EXPECT_EQ(Call(tag, 13, DISPATCH_PROPERTYGET, {}).hr, S_OK);
  // A tag made after the unregistration works too, so what was loaded belongs to the module and
  // not to a single object.
  IDispatch* other = server.NewTag();
  EXPECT_EQ(Call(other, IdOf(other, u"Count"), DISPATCH_PROPERTYGET, {}).result.Describe(), "I4 0");
  other->Release();
  tag->Release();
}

TEST_F(HoldersTest, FirstCallsFromSeveralThreadsAtOnce) {
  ServerModule server;
  ASSERT_EQ(server.RegisterLibrary(), S_OK);
  constexpr int kThreads = 8;
  std::vector<std::string> files;
  // The files are made before any thread starts, so the threads share the list for reading only.
  for (int i = 0; i < kThreads; ++i) files.push_back(SampleFile("song" + std::to_string(i) + ".mp3"));
  std::atomic<int> waiting{kThreads};
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      IDispatch* tag = server.NewTag();
      if (!tag) return;
      // A thread counts itself down once it has its tag and then yields until the count reaches 0.
      // Creating the tags happens before that point, so the calls after it are what collide.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Every thread reaches the three holders for the first time at about the same moment.
      bool ok = Call(tag, IdOf(tag, u"Link"), DISPATCH_METHOD, {Var::Text(Utf16FromUtf8(files[size_t(i)]))}).hr == S_OK;
      // The calls go from tag to frame to field and so touch one holder after the other. i % 3
      // spreads the eight threads over the first three frames, each of which must hold one text
      // item.
      IDispatch* frame = ObjectOf(tag, u"Item", {Var::I4(i % 3)});
      IDispatch* field = ObjectOf(frame, u"Field", {Var::I4(2)});
      ok = ok && field &&
           Call(field, IdOf(field, u"NumTextItems"), DISPATCH_PROPERTYGET, {}).result.Describe() == "I4 1";
      ok = ok && Call(tag, IdOf(tag, u"Count"), DISPATCH_PROPERTYGET, {}).result.Describe() == "I4 8";
      if (ok) succeeded.fetch_add(1);
      if (field) field->Release();
      if (frame) frame->Release();
      tag->Release();
    });
  }
  // The threads only count successes; the comparison waits until they have been joined and is made
  // on the test's own thread.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(succeeded.load(), kThreads);
}

TEST_F(HoldersTest, UnloadingTheModuleReleasesEverything) {
  {
    // The inner block ends the module's life before the test asks whether it is still loaded.
    ServerModule server;
    ASSERT_EQ(server.RegisterLibrary(), S_OK);
    IDispatch* tag = server.NewTag();
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(Call(tag, 1, DISPATCH_METHOD, {Var::Text(Utf16FromUtf8(SampleFile()))}).hr, S_OK);
    IDispatch* frame = ObjectOf(tag, u"Item", {Var::I4(0)});
    IDispatch* field = ObjectOf(frame, u"Field", {Var::I4(2)});
    ASSERT_NE(field, nullptr);
    ITypeInfo* info = nullptr;
    // Nothing has been called on the field so far, so asking for its type information is what gets
    // its holder loaded. Without this, unloading would not cover all three.
    ASSERT_EQ(field->GetTypeInfo(0, 0, &info), S_OK);
    info->Release();
    field->Release();
    frame->Release();
    tag->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
  }
  // The teardown callbacks released the type information and freed the name caches; the
  // leak check at exit sees anything left over.
  EXPECT_FALSE(StillLoaded(ModulePath()));
}

}  // namespace
}  // namespace dispatch_test

namespace dispatch_test {
namespace {

// ITypeInfo::CreateInstance on a class answers what CoCreateInstance answers for it.
TEST_F(HoldersTest, AClassTypeInfoCreatesWhatActivationCreates) {
  ServerModule server;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  std::u16string path = Utf16FromUtf8(ModulePath());
  ITypeLib* lib = nullptr;
  // The library is read straight from the module's path, so the class description is available
  // before anything is registered.
  ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  ITypeInfo* tagClass = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_VellumTag, &tagClass), S_OK);

  void* object = reinterpret_cast<void*>(1);
  void* direct = nullptr;
  // The status of a direct activation serves as the expected value, so the test does not depend on
  // which error an unregistered class gives.
  HRESULT unregistered = CoCreateInstance(CLSID_VellumTag, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &direct);
  EXPECT_TRUE(FAILED(unregistered));
  EXPECT_EQ(tagClass->CreateInstance(nullptr, IID_IDispatch, &object), unregistered);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(PlatformRegisterInprocServer(CLSID_VellumTag, path.c_str()), S_OK);
  // Creating the object needs only the class registration, but the call by name that follows needs
  // the type library registered as well.
  ASSERT_EQ(server.RegisterLibrary(), S_OK);
  ASSERT_EQ(tagClass->CreateInstance(nullptr, IID_IDispatch, &object), S_OK);
  IDispatch* tag = static_cast<IDispatch*>(object);
  EXPECT_EQ(Call(tag, IdOf(tag, u"Count"), DISPATCH_PROPERTYGET, {}).result.Describe(), "I4 0");
  tag->Release();
  EXPECT_EQ(tagClass->CreateInstance(nullptr, IID_IEnumVARIANT, &object), E_NOINTERFACE);
  EXPECT_EQ(tagClass->CreateInstance(nullptr, IID_IDispatch, nullptr), E_INVALIDARG);

  ITypeInfo* itf = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IVellumTag, &itf), S_OK);
  // Only a class can be created; the type information of an interface answers with the wrong-kind
  // status.
  EXPECT_EQ(itf->CreateInstance(nullptr, IID_IDispatch, &object), TYPE_E_WRONGTYPEKIND);
  itf->Release();
  PlatformRegisterInprocServer(CLSID_VellumTag, nullptr);
  tagClass->Release();
  lib->Release();
  // The objects and type information are released by now, so a server that activation loaded can
  // be dropped before COM is shut down on this thread.
  CoFreeUnusedLibraries();
  CoUninitialize();
}

}  // namespace
}  // namespace dispatch_test
