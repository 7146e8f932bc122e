/*
 * Checks frame objects through their life: made through a tag, changed, cleared, cut off when the
 * tag deletes their frame, or created by a host with no tag behind them. A test takes a frame from
 * a tag with FindFrame or get_Item, acts on one of the two objects and looks at the effect on the
 * other. A frame object keeps its tag alive but not the frame it stands for, so after a deletion
 * the object remains and its members fail. ExpectStale checks that outcome for three of the tests.
 */
#include <gtest/gtest.h>

#include "frame/vellum_frame.h"
#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"

using mp3gen::textFrame;

namespace {
// VARIANT_TRUE makes FindFrame add the frame when the tag holds none, which is how the tests on a
// new tag get one.
CComPtr<IVellumFrame> Created(IVellumTag* tag, eID3FrameTypes id) {
  CComPtr<IVellumFrame> frame;
  tag->FindFrame(id, VARIANT_TRUE, &frame);
  return frame;
}
VARIANT_BOOL Compressed(IVellumFrame* frame) {
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that answers S_OK without
  // writing its result fails the caller's comparison.
  VARIANT_BOOL value = 7;
  EXPECT_EQ(frame->get_Compressed(&value), S_OK);
  return value;
}
// Every member of a frame object without a live frame answers the frame's failure report.
void ExpectStale(IVellumFrame* frame) {
  // Starts as a real ID, so that the ID3_NOFRAME below proves the failing getter still writes its
  // output.
  eID3FrameTypes id = ID3_TITLE;
  EXPECT_EQ(frame->get_ID(&id), E_UNEXPECTED);
  EXPECT_EQ(id, ID3_NOFRAME);
  EXPECT_EQ(frame->put_ID(ID3_ALBUM), E_UNEXPECTED);
  CComBSTR name;
  EXPECT_EQ(frame->get_FrameName(&name), E_UNEXPECTED);
  EXPECT_EQ(name.m_str, nullptr);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(frame->get_Compressed(&flag), E_UNEXPECTED);
  EXPECT_EQ(frame->put_Compressed(VARIANT_TRUE), E_UNEXPECTED);
  EXPECT_EQ(frame->Clear(), E_UNEXPECTED);
  // Taken once, after six failing calls, so it does not tell which of them left it.
  ErrorRecord record = TakeErrorRecord();
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.description, u"An unexpected error has occurred");
  EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumFrame));
  EXPECT_EQ(record.source, u"");  // no ProgID is registered
}
}  // namespace

TEST(FrameObject, ClearResetsTheFrameAndKeepsItInItsTag) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = Created(tag, ID3_TITLE);
  frame->put_Compressed(VARIANT_TRUE);
  EXPECT_EQ(frame->Clear(), S_OK);
  EXPECT_EQ(FrameId(frame), ID3_NOFRAME);
  EXPECT_EQ(FrameName(frame), u"Unknown Frame");
  EXPECT_EQ(Compressed(frame), VARIANT_FALSE);
  // Clear empties the frame without removing it, so the tag still counts one and put_ID can give
  // the same object its kind back.
  EXPECT_EQ(FrameCount(tag), 1);
  EXPECT_EQ(frame->put_ID(ID3_TITLE), S_OK);
  EXPECT_EQ(FrameId(frame), ID3_TITLE);
  EXPECT_EQ(FrameName(frame), u"Title/songname/content description");
}

TEST(FrameObject, IdPutFollowsTheDefinitionsAndRefusesUndefinedIds) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = Created(tag, ID3_TITLE);
  EXPECT_EQ(frame->put_ID(ID3_TITLE), S_OK);
  EXPECT_EQ(frame->put_ID(ID3_NOFRAME), S_OK);  // rebuilds the fields, keeps the ID
  EXPECT_EQ(FrameId(frame), ID3_TITLE);
  // IDs neither the library nor the server defines would crash the library: refused,
  // frame unchanged.
  for (int id : {95, 96, -5, 1000}) {
    EXPECT_EQ(frame->put_ID(static_cast<eID3FrameTypes>(id)), E_INVALIDARG) << id;
    EXPECT_EQ(FrameId(frame), ID3_TITLE);
  }
  EXPECT_EQ(frame->put_ID(ID3_ALBUM), S_OK);
  EXPECT_EQ(FrameId(frame), ID3_ALBUM);
}

TEST(FrameObject, OnlyVariantTrueTurnsCompressionOn) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = Created(tag, ID3_TITLE);
  EXPECT_EQ(frame->put_Compressed(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Compressed(frame), VARIANT_TRUE);
  // 1 is non-zero but not VARIANT_TRUE. Compression is on beforehand, so the result shows that 1
  // switches it off and is not merely ignored.
  EXPECT_EQ(frame->put_Compressed(1), S_OK);
  EXPECT_EQ(Compressed(frame), VARIANT_FALSE);
}

TEST(FrameObject, UnknownFramesFromAFileHaveNoName) {
  TempDir dir;
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTaggedFile(dir.File("u.mp3"), {mp3gen::Frame("XQZW", {1, 2, 3}), textFrame("TIT2", "A")}));
  ASSERT_EQ(FrameCount(tag), 2);
  CComPtr<IVellumFrame> unknown;
  // Items follow the file's order, so item 0 is the XQZW frame, which counts as a frame although
  // its ID has no definition.
  tag->get_Item(0, &unknown);
  EXPECT_EQ(FrameId(unknown), ID3_NOFRAME);
  EXPECT_EQ(FrameName(unknown), u"Unknown Frame");
}

TEST(FrameObject, KeepsItsTagAlive) {
  CComPtr<IVellumFrame> frame;
  LONG before = ModuleLockCount();
  {
    CComPtr<IVellumTag> tag = NewTag();
    // Only the frame object outlives this block; the local pointer to the tag goes at the closing
    // brace.
    frame = Created(tag, ID3_TITLE);
  }
  EXPECT_EQ(ModuleLockCount(), before + 2);  // the frame object and the tag it holds
  EXPECT_EQ(FrameId(frame), ID3_TITLE);
  // Drops the last reference to the frame object, which must release its tag in turn.
  frame.Release();
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(FrameObject, FramesTheTagDeletedStayStale) {
  TempDir dir;
  std::string path = WriteTaggedFile(dir.File("s.mp3"), {textFrame("TIT2", "A"), textFrame("TALB", "B")});
  struct Deletion {
    const char* name;
    HRESULT (*remove)(IVellumTag*);
  } deletions[] = {
      {"Clear", [](IVellumTag* t) { return t->Clear(); }},
      {"RemoveFrame", [](IVellumTag* t) { return t->RemoveFrame(ID3_TITLE); }},
      {"RemoveFrameByNum", [](IVellumTag* t) { return t->RemoveFrameByNum(0); }},
  };
  // Each deletion gets a fresh link to the same file, which stays as written because nothing here
  // saves.
  for (const Deletion& deletion : deletions) {
    SCOPED_TRACE(deletion.name);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> title;
    // The title was written first, so item 0 is the frame that all three deletions hit, whether
    // they go by tag, by ID or by index.
    tag->get_Item(0, &title);
    ASSERT_EQ(deletion.remove(tag), S_OK);
    // New frames of the same kind are likely to reuse the freed memory.
    for (int i = 0; i < 4; ++i) Created(tag, ID3_TITLE);
    ExpectStale(title);
  }
}

// The tag lets go of what it keeps for frame objects nobody holds any longer; the objects and
// fields still held keep theirs through a walk over many frames.
TEST(FrameObject, FramesHeldThroughAWalkOfManyFramesStayLiveUntilDeleted) {
  TempDir dir;
  std::vector<mp3gen::Frame> frames;
  // Even items are TALB and odd ones TIT2, each with its index as text: item 0 is TALB "0" and
  // item 1 is TIT2 "1".
  for (int i = 0; i < 1000; ++i) frames.push_back(textFrame(i % 2 ? "TIT2" : "TALB", std::to_string(i)));
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("m.mp3"), frames));
  CComPtr<IVellumFrame> first, second;
  ASSERT_EQ(tag->get_Item(0, &first), S_OK);
  ASSERT_EQ(tag->get_Item(1, &second), S_OK);
  CComPtr<IVellumField> secondText;
  ASSERT_EQ(second->get_Field(ID3_FIELD_TEXT, &secondText), S_OK);
  for (int round = 0; round < 3; ++round)
    for (LONG i = 0; i < 1000; ++i) {
      CComPtr<IVellumFrame> walked;
      ASSERT_EQ(tag->get_Item(i, &walked), S_OK);
    }
  CComBSTR text;
  EXPECT_EQ(secondText->get_Text(1, &text), S_OK);
  EXPECT_EQ(std::u16string(text.m_str), u"1");
  // A frame Clear rebuilds the fields: the field held before is stale, the frame is not.
  ASSERT_EQ(second->Clear(), S_OK);
  // Taking the address of a CComBSTR does not free what it holds, so the old string has to go
  // before the next call may write here.
  text.Empty();
  EXPECT_EQ(secondText->get_Text(1, &text), E_UNEXPECTED);
  // Drops the record the stale field left, so that ExpectStale below reads one from its own calls.
  TakeErrorRecord();
  eID3FrameTypes id = ID3_TITLE;
  EXPECT_EQ(second->get_ID(&id), S_OK);
  EXPECT_EQ(id, ID3_NOFRAME);
  ASSERT_EQ(tag->RemoveFrameByNum(0), S_OK);
  for (int i = 0; i < 4; ++i) Created(tag, ID3_ALBUM);
  ExpectStale(first);
}

TEST(FrameObject, HostCreatedFrameObjectsHaveNoFrame) {
  CComPtr<IVellumFrame> frame;
  // Goes through the class's own creator, with no tag involved: creation succeeds, and only the
  // use of the object fails.
  ASSERT_EQ(CVellumFrame::_CreatorClass::CreateInstance(nullptr, IID_IVellumFrame, reinterpret_cast<void**>(&frame)),
            S_OK);
  ExpectStale(frame);
}
