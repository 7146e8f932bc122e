/*
 * Checks the module's class objects through its own exported functions, without the platform's
 * activation. The tests load the module, fetch factories from it, create objects and ask whether
 * it could be unloaded. That answer ties them together: class objects held by a host, living
 * objects and server locks each keep it at S_FALSE until they are given back. The module is
 * declared ahead of the smart pointers, so these release before it is destroyed.
 */
#include <atlbase.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "module/module_support.h"

namespace {
const CLSID* const kClasses[] = {&CLSID_VellumFrame, &CLSID_VellumTag};

// The returned pointer owns one reference, which the caller must drop before expecting the module
// to be unloadable.
CComPtr<IClassFactory> Factory(const LoadedModule& module, REFCLSID clsid) {
  CComPtr<IClassFactory> factory;
  EXPECT_EQ(module.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}
}  // namespace

TEST(ClassObjects, AskedTwiceTheyAreTheSameObject) {
  LoadedModule module(ModulePath());
  for (const CLSID* clsid : kClasses) {
    CComPtr<IClassFactory> first = Factory(module, *clsid), second = Factory(module, *clsid);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.p, second.p);
    // COM identity is decided by IUnknown: however it is reached, one object must answer with the
    // same pointer.
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(module.GetClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    CComPtr<IUnknown> factoryUnknown;
    first.QueryInterface(IID_IUnknown, &factoryUnknown);
    EXPECT_EQ(unknown.p, factoryUnknown.p);
  }
}

TEST(ClassObjects, UnknownClassesAndNullOutputs) {
  LoadedModule module(ModulePath());
  void* out = &module;
  // An interface id is a well-formed GUID that names no class, so it serves as the unknown class
  // here.
  EXPECT_EQ(module.GetClassObject(IID_IVellumTag, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(module.GetClassObject(CLSID_VellumTag, IID_IClassFactory, nullptr), E_POINTER);
  out = &module;
  // The class is known this time, but the interface belongs to its instances and not to the class
  // object.
  EXPECT_EQ(module.GetClassObject(CLSID_VellumTag, IID_IVellumTag, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(ClassObjects, CanUnloadNowFollowsObjectsClassObjectsAndServerLocks) {
  LoadedModule module(ModulePath());
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
  CComPtr<IClassFactory> factory = Factory(module, CLSID_VellumTag);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);  // a host holds the class object
  CComPtr<IVellumTag> tag;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag)), S_OK);
  factory.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);  // an object lives
  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(tag->get__NewEnum(&enumerator), S_OK);
  tag.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);  // the enumerator keeps the tag and a lock
  enumerator.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);

  factory = Factory(module, CLSID_VellumFrame);
  // The lock counts on the module and not on this pointer, so it outlasts the release on the next
  // line.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  // A newly fetched factory can undo the lock taken through the earlier one.
  factory = Factory(module, CLSID_VellumFrame);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST(ClassObjects, CreateInstanceStatuses) {
  LoadedModule module(ModulePath());
  CComPtr<IClassFactory> factory = Factory(module, CLSID_VellumTag);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVellumTag, nullptr), E_POINTER);
  void* out = &module;
  // The instance made for this request must be discarded on failure, and the output cleared.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVellumFrame, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_TRUE(dispatch);
}

TEST(ClassObjects, ConcurrentFirstRequestsMakeOneClassObject) {
  constexpr int kThreads = 8;
  for (const CLSID* clsid : kClasses) {
    // Loaded inside the loop so that each class gets its own round of first requests.
    LoadedModule module(ModulePath());
    // Sized before the threads start, so each thread writes only its own elements and needs no
    // lock.
    std::vector<IClassFactory*> factories(kThreads, nullptr);
    std::vector<HRESULT> statuses(kThreads, E_FAIL);
    // Holds the threads until the eighth has arrived, so that their requests overlap as closely as
    // possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        statuses[i] = module.GetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factories[i]));
      });
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(statuses[i], S_OK);
      EXPECT_EQ(factories[i], factories[0]);
    }
    // All eight pointers are equal, but each request added a reference of its own, so eight
    // releases are needed before the module may unload.
    for (IClassFactory* factory : factories)
      if (factory) factory->Release();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
  }
}
