/*
 * Checks how the frame enumerator passes on errors from its tag, where it stands afterwards and
 * what it keeps alive. ScriptedTag fails on request, and the fixture gives it three frames and an
 * enumerator starting at 0.
 */
#include <gtest/gtest.h>

#include "objects/object_support.h"
#include "tag/frame_enumerator.h"
#include "tag/vellum_tag.h"

namespace {
// A tag whose Count or Item fails on request.
class ScriptedTag : public CVellumTag {
 public:
  STDMETHOD(get_Count)(LONG* pVal) override {
    if (FAILED(countStatus)) {
      *pVal = 0;
      return countStatus;
    }
    return CVellumTag::get_Count(pVal);
  }
  STDMETHOD(get_Item)(LONG FrameNum, IVellumFrame** pVal) override {
    if (FrameNum == failingItem) {
      *pVal = nullptr;
      return E_ACCESSDENIED;
    }
    return CVellumTag::get_Item(FrameNum, pVal);
  }
  HRESULT countStatus = S_OK;
  // -1 matches none of the frame numbers, so no item fails until a test sets one.
  LONG failingItem = -1;
};

struct Enumeration : ::testing::Test {
  CComObject<ScriptedTag>* tag = nullptr;
  CComPtr<IVellumTag> owner;
  CComPtr<IEnumVARIANT> frames;
  void SetUp() override {
    ASSERT_EQ(CComObject<ScriptedTag>::CreateInstance(&tag), S_OK);
    // CreateInstance returns the object with a reference count of 0. This assignment takes the
    // first reference; `tag` stays a plain pointer for reaching the switches.
    owner = tag;
    for (eID3FrameTypes id : {ID3_TITLE, ID3_ALBUM, ID3_LEADARTIST}) {
      CComPtr<IVellumFrame> frame;
      ASSERT_EQ(owner->FindFrame(id, VARIANT_TRUE, &frame), S_OK);
    }
    ASSERT_EQ(CreateFrameEnumerator(owner, 0, &frames), S_OK);
  }
};
}  // namespace

TEST_F(Enumeration, ACountFailureIsPassedOnNotTakenForTheEnd) {
  tag->countStatus = E_OUTOFMEMORY;
  VARIANT item;
  item.vt = VT_I4;
  ULONG fetched = 7;
  EXPECT_EQ(frames->Next(1, &item, &fetched), E_OUTOFMEMORY);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(item.vt, VT_I4);
  EXPECT_EQ(frames->Skip(1), E_OUTOFMEMORY);
  tag->countStatus = S_OK;
  // Skipping three of three frames succeeds only if the position is still 0.
  EXPECT_EQ(frames->Skip(3), S_OK);  // the failed calls moved nothing
}

TEST_F(Enumeration, AnItemFailureStopsBeforeThatElement) {
  tag->failingItem = 1;
  VARIANT items[3];
  for (VARIANT& item : items) item.vt = VT_I4;
  ULONG fetched = 0;
  EXPECT_EQ(frames->Next(3, items, &fetched), E_ACCESSDENIED);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].vt, VT_DISPATCH);
  EXPECT_EQ(items[1].vt, VT_I4);  // untouched
  // A fetched VARIANT carries a reference that the caller must release.
  items[0].pdispVal->Release();
  // The walk stands at the failed element.
  tag->failingItem = -1;
  EXPECT_EQ(frames->Next(1, items, &fetched), S_OK);
  CComPtr<IVellumFrame> frame;
  items[0].pdispVal->QueryInterface(IID_IVellumFrame, reinterpret_cast<void**>(&frame));
  items[0].pdispVal->Release();
  EXPECT_EQ(FrameId(frame), ID3_ALBUM);
}

TEST_F(Enumeration, NewEnumGivesAnEnumeratorHoldingTheTagAndAModuleLock) {
  LONG locks = ModuleLockCount();
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(owner->get__NewEnum(&unknown), S_OK);
  EXPECT_EQ(ModuleLockCount(), locks + 1);
  CComPtr<IEnumVARIANT> other;
  ASSERT_EQ(unknown.QueryInterface(IID_IEnumVARIANT, &other), S_OK);
  unknown.Release();
  frames.Release();
  owner.Release();  // the enumerators keep the tag
  tag = nullptr;
  EXPECT_EQ(other->Skip(3), S_OK);
  EXPECT_EQ(other->Skip(1), S_FALSE);
  other.Release();
  // `locks` already included the two objects from SetUp. Had it been 2, NewEnum would make it 3,
  // and releasing everything leaves 0.
  EXPECT_EQ(ModuleLockCount(), locks - 2);  // the tag and the enumerator made in SetUp are gone too
}
