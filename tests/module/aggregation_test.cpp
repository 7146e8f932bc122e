#include <atlbase.h>
#include <gtest/gtest.h>

#include "module/module_support.h"

namespace {
// A small outer object: holds the inner object's own IUnknown, answers the tag interface
// through it and counts its own references.
class Outer : public IUnknown {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++references; }
  STDMETHOD_(ULONG, Release)() override { return --references; }

  ULONG references = 1;
  IUnknown* inner = nullptr;
};

CComPtr<IClassFactory> TagFactory(const LoadedModule& module) {
  CComPtr<IClassFactory> factory;
  EXPECT_EQ(module.GetClassObject(CLSID_VellumTag, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}
}  // namespace

TEST(Aggregation, AnOuterObjectMustAskForIUnknown) {
  LoadedModule module(ModulePath());
  Outer outer;
  for (const IID* iid : {&IID_IVellumTag, &IID_IDispatch, &IID_IClassFactory}) {
    void* out = &outer;
    EXPECT_EQ(TagFactory(module)->CreateInstance(&outer, *iid, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(outer.references, 1u);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST(Aggregation, TheContainedObjectForwardsToTheOuterAndTheInnerUnknownDecidesLife) {
  LoadedModule module(ModulePath());
  Outer outer;
  ASSERT_EQ(TagFactory(module)->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_EQ(outer.references, 1u);  // making the aggregate takes no reference on the outer

  // The tag interface, asked for through the outer, counts on the outer.
  IVellumTag* tag = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IVellumTag, reinterpret_cast<void**>(&tag)), S_OK);
  EXPECT_EQ(outer.references, 2u);
  tag->AddRef();
  EXPECT_EQ(outer.references, 3u);
  tag->Release();
  EXPECT_EQ(outer.references, 2u);
  // Its QueryInterface answers the outer's identity.
  IUnknown* identity = nullptr;
  ASSERT_EQ(tag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.references, 3u);
  identity->Release();
  // The contained object works.
  LONG count = -1;
  EXPECT_EQ(tag->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  tag->Release();
  EXPECT_EQ(outer.references, 1u);

  // The inner IUnknown is the aggregate's own: its last release destroys it.
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(outer.inner->Release(), 0u);
  outer.inner = nullptr;
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}
