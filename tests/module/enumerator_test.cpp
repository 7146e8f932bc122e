/*
 * Checks the enumerator a tag hands out through get__NewEnum: how it fetches, skips, resets and
 * clones, and how it follows changes to the tag. A fixture loads the real module and makes one tag
 * through the class factory; tests attach frames to it and then walk them. A helper turns each
 * fetch into a status and a list of frame IDs, releasing the elements as it goes. The expected
 * values treat the enumerator as a position in the tag's current list, not as a snapshot of it.
 */
#include <atlbase.h>
#include <gtest/gtest.h>

#include <vector>

#include "module/module_support.h"

namespace {
// The tag is declared after the module, so it is destroyed first: its last Release still finds the
// module's code loaded.
struct TagFixture : ::testing::Test {
  LoadedModule module{ModulePath()};
  CComPtr<IVellumTag> tag;

  void SetUp() override {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLSID_VellumTag, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag)), S_OK);
  }
  // VARIANT_TRUE asks for the frame to be made when the tag has none with this ID. The reference
  // is dropped at once, as the tests reach the frame through the tag.
  void Attach(eID3FrameTypes id) {
    CComPtr<IVellumFrame> frame;
    ASSERT_EQ(tag->FindFrame(id, VARIANT_TRUE, &frame), S_OK);
  }
  CComPtr<IEnumVARIANT> Enumerator() {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(tag->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(unknown.QueryInterface(IID_IEnumVARIANT, &enumerator), S_OK);
    return enumerator;
  }
};

// The IDs of what Next(celt) hands out, with its status; every element is released.
struct Batch {
  HRESULT status;
  std::vector<eID3FrameTypes> ids;
};
Batch Next(IEnumVARIANT* enumerator, ULONG celt) {
  // One slot more than asked for serves as a sentinel: it starts empty and must still be empty
  // after the call.
  std::vector<VARIANT> items(celt + 1);
  for (VARIANT& item : items) item.vt = VT_EMPTY;
  ULONG fetched = 99;
  Batch batch{enumerator->Next(celt, items.data(), &fetched), {}};
  // Bounded by celt as well, so a wrong count cannot lead the loop into the sentinel slot.
  for (ULONG i = 0; i < fetched && i < celt; ++i) {
    EXPECT_EQ(items[i].vt, VT_DISPATCH);
    CComPtr<IVellumFrame> frame;
    items[i].pdispVal->QueryInterface(IID_IVellumFrame, reinterpret_cast<void**>(&frame));
    // Gives up the reference held by the array; the frame pointer above has its own from
    // QueryInterface.
    items[i].pdispVal->Release();
    eID3FrameTypes id = ID3_NOFRAME;
    if (frame) frame->get_ID(&id);
    batch.ids.push_back(id);
  }
  EXPECT_EQ(items[celt].vt, VT_EMPTY);  // nothing written past celt
  return batch;
}
using Ids = std::vector<eID3FrameTypes>;
}  // namespace

TEST_F(TagFixture, NextFillsUpToCeltAndAnswersFalseAtTheEnd) {
  Attach(ID3_TITLE);
  Attach(ID3_LEADARTIST);
  Attach(ID3_ALBUM);
  CComPtr<IEnumVARIANT> frames = Enumerator();
  Batch first = Next(frames, 2);
  EXPECT_EQ(first.status, S_OK);
  EXPECT_EQ(first.ids, (Ids{ID3_TITLE, ID3_LEADARTIST}));
  Batch rest = Next(frames, 2);
  EXPECT_EQ(rest.status, S_FALSE);
  EXPECT_EQ(rest.ids, (Ids{ID3_ALBUM}));
  // The walk is at its end, so asking for one element falls short, while asking for none is
  // fulfilled even here.
  EXPECT_EQ(Next(frames, 1).status, S_FALSE);
  EXPECT_EQ(Next(frames, 0).status, S_OK);
}

TEST_F(TagFixture, NextPointerRules) {
  Attach(ID3_TITLE);
  CComPtr<IEnumVARIANT> frames = Enumerator();
  VARIANT items[2];
  ULONG fetched = 0;
  EXPECT_EQ(frames->Next(1, nullptr, &fetched), E_POINTER);
  // Without a count the caller could not tell how many of two elements were filled.
  EXPECT_EQ(frames->Next(2, items, nullptr), E_POINTER);
  // One element may be asked for without a count.
  ASSERT_EQ(frames->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0].vt, VT_DISPATCH);
  items[0].pdispVal->Release();
  EXPECT_EQ(frames->Next(1, items, nullptr), S_FALSE);
}

TEST_F(TagFixture, SkipResetAndClone) {
  for (eID3FrameTypes id : {ID3_TITLE, ID3_LEADARTIST, ID3_ALBUM}) Attach(id);
  CComPtr<IEnumVARIANT> frames = Enumerator();
  EXPECT_EQ(frames->Skip(1), S_OK);
  CComPtr<IEnumVARIANT> clone;
  EXPECT_EQ(frames->Clone(nullptr), E_POINTER);
  ASSERT_EQ(frames->Clone(&clone), S_OK);
  EXPECT_EQ(Next(clone, 1).ids, (Ids{ID3_LEADARTIST}));   // the clone starts where the original was
  EXPECT_EQ(Next(frames, 1).ids, (Ids{ID3_LEADARTIST}));  // and walks on its own
  // One skipped and one fetched leave the position at 2 of 3, so this skip reaches the end and the
  // next one falls short.
  EXPECT_EQ(frames->Skip(1), S_OK);
  EXPECT_EQ(frames->Skip(1), S_FALSE);
  EXPECT_EQ(clone->Skip(5), S_FALSE);
  // Added to a position of 3 in 32 bits, this count would wrap round to 2 and look like a place
  // inside the list.
  EXPECT_EQ(clone->Skip(0xFFFFFFFFu), S_FALSE);
  EXPECT_EQ(frames->Reset(), S_OK);
  EXPECT_EQ(Next(frames, 3).ids, (Ids{ID3_TITLE, ID3_LEADARTIST, ID3_ALBUM}));
}

TEST_F(TagFixture, TheWalkReadsTheTagLive) {
  Attach(ID3_TITLE);
  CComPtr<IEnumVARIANT> frames = Enumerator();
  EXPECT_EQ(Next(frames, 1).ids, (Ids{ID3_TITLE}));
  EXPECT_EQ(Next(frames, 1).status, S_FALSE);
  Attach(ID3_ALBUM);  // attached after the enumerator was made
  // The position stayed at 1 when the end was met, and the new frame is at index 1.
  EXPECT_EQ(Next(frames, 1).ids, (Ids{ID3_ALBUM}));
  ASSERT_EQ(tag->RemoveFrame(ID3_TITLE), S_OK);
  ASSERT_EQ(frames->Reset(), S_OK);
  EXPECT_EQ(Next(frames, 5).ids, (Ids{ID3_ALBUM}));
  // A position past the end after removals is just the end.
  Attach(ID3_TITLE);
  Attach(ID3_LEADARTIST);
  // The tag now holds album, title and lead artist, and the position is 1. Skipping two puts it at
  // 3; the two removals then leave one frame, well before the position.
  ASSERT_EQ(frames->Skip(2), S_OK);
  ASSERT_EQ(tag->RemoveFrameByNum(0), S_OK);
  ASSERT_EQ(tag->RemoveFrameByNum(0), S_OK);
  Batch after = Next(frames, 1);
  EXPECT_EQ(after.status, S_FALSE);
  EXPECT_TRUE(after.ids.empty());
  EXPECT_EQ(frames->Skip(1), S_FALSE);
}

TEST_F(TagFixture, TheEnumeratorKeepsTheTagAlive) {
  Attach(ID3_TITLE);
  CComPtr<IEnumVARIANT> frames = Enumerator();
  EXPECT_EQ(tag->get__NewEnum(nullptr), E_POINTER);
  // The enumerator is now the only holder of the tag. Once it goes too, the module must count no
  // live objects, which CanUnloadNow confirms.
  tag.Release();
  EXPECT_EQ(Next(frames, 2).ids, (Ids{ID3_TITLE}));
  frames.Release();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}
