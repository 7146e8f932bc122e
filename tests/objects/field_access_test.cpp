/*
 * Checks the field objects that a frame hands out: which field numbers yield one, how failures are
 * reported, how long a field holds its owners, and when it goes stale. Except for the last test,
 * each builds a tag, takes a frame from it and a field from the frame, then works through the COM
 * interfaces. Where an error record matters, it is taken right after the failing call.
 */
#include <gtest/gtest.h>

#include "frame/vellum_field.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"

using mp3gen::textFrame;

TEST(FieldAccess, FieldIdsReachTheLibrarysSlotsUnchanged) {
  CComPtr<IVellumTag> tag = NewTag();
  struct Case {
    eID3FrameTypes frame;
    LONG field;
    bool present;
  } cases[] = {
      {ID3_SYNCEDLYRICS, ID3_FIELD_TEXTENC, true},
      {ID3_SYNCEDLYRICS, ID3_FIELD_DATA, true},
      {ID3_SYNCEDLYRICS, ID3_FIELD_TEXT, false},
      {ID3_SYNCEDLYRICS, 16, false},  // 16-21: no frame has these library fields
      {ID3_SYNCEDLYRICS, 21, false},
      {ID3_SYNCEDLYRICS, 22, true},  // the time stamp format
      {ID3_SYNCEDLYRICS, 23, true},  // the content type
      {ID3_TITLE, ID3_FIELD_TEXT, true},
      {ID3_TITLE, 22, false},
      {ID3_VOLUMEADJ, ID3_FIELD_DATA, true},
      {ID3_VOLUMEADJ, 16, false},
      {ID3_PLAYCOUNTER, ID3_FIELD_COUNTER, true},
      {ID3_PLAYCOUNTER, ID3_FIELD_NOFIELD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << "/" << c.field);
    CComPtr<IVellumFrame> frame = AddFrame(tag, c.frame);
    // The non-null start value means a null seen afterwards was written by get_Field. A number in
    // range whose field the frame lacks is still S_OK, so callers must test the pointer as well as
    // the status.
    IVellumField* field = reinterpret_cast<IVellumField*>(1);
    EXPECT_EQ(frame->get_Field(static_cast<eID3FieldTypes>(c.field), &field), S_OK);
    EXPECT_EQ(field != nullptr, c.present);
    // The raw pointer owns the reference it was given, so it has to be released by hand.
    if (field != nullptr) field->Release();
  }
  // 22 and 23 are the SYLT integer fields.
  CComPtr<IVellumFrame> lyrics = AddFrame(tag, ID3_SYNCEDLYRICS);
  CComPtr<IVellumField> format = FieldOf(lyrics, 22);
  EXPECT_EQ(format->put_Long(2), S_OK);
  EXPECT_EQ(LongOf(format), 2);
}

TEST(FieldAccess, IdsOutsideTheLibrarysRangeAnswerTheFramesReport) {
  CComPtr<IVellumTag> tag = NewTag();
  for (eID3FrameTypes id : {ID3_SYNCEDLYRICS, ID3_TITLE}) {
    CComPtr<IVellumFrame> frame = AddFrame(tag, id);
    // 24 is the first number past 23, the last one accepted above. The two negative values catch a
    // range check that tests only the upper bound of a signed number.
    const LONG outside[] = {24, 25, 44, -1, static_cast<LONG>(0x80000000u)};
    for (LONG fieldId : outside) {
      SCOPED_TRACE(fieldId);
      IVellumField* field = reinterpret_cast<IVellumField*>(1);
      EXPECT_EQ(frame->get_Field(static_cast<eID3FieldTypes>(fieldId), &field), E_UNEXPECTED);
      EXPECT_EQ(field, nullptr);
      ErrorRecord record = TakeErrorRecord();
      EXPECT_EQ(record.description, u"An unexpected error has occurred");
      // The record names the frame interface because the failing method belongs to the frame and
      // no field object came into being.
      EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumFrame));
    }
  }
}

TEST(FieldAccess, NullOutPointersAreRefused) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = AddFrame(tag, ID3_TITLE);
  EXPECT_EQ(frame->get_Field(ID3_FIELD_TEXT, nullptr), E_POINTER);
  CComPtr<IVellumField> field = FieldOf(frame, ID3_FIELD_TEXT);
  EXPECT_EQ(field->get_Text(1, nullptr), E_POINTER);
  EXPECT_EQ(field->get_Long(nullptr), E_POINTER);
  EXPECT_EQ(field->get_NumTextItems(nullptr), E_POINTER);
  // A known record is planted first, so finding it again shows that get_Binary refuses null
  // without setting or clearing the record.
  InstallSentinelRecord();
  EXPECT_EQ(field->get_Binary(nullptr), E_POINTER);
  EXPECT_EQ(TakeErrorRecord().description, u"sentinel");  // no record of its own
}

TEST(FieldAccess, FieldObjectsKeepTheirFrameAlive) {
  CComPtr<IVellumField> field;
  // The baseline is read before any object exists, and the field pointer is declared outside the
  // inner block so that it outlives the tag and frame pointers.
  LONG before = ModuleLockCount();
  {
    CComPtr<IVellumTag> tag = NewTag();
    field = FieldOf(AddFrame(tag, ID3_TITLE), ID3_FIELD_TEXT);
  }
  // Only the field is still referenced from here, yet three objects are counted, so the field must
  // hold its frame and, through it, the tag.
  EXPECT_EQ(ModuleLockCount(), before + 3);  // field, frame, tag
  EXPECT_EQ(field->put_Text(0, CComBSTR(OLESTR("still here"))), S_OK);
  EXPECT_EQ(TextOf(field), u"still here");
  // Dropping the last reference must unwind the whole chain; a reference cycle would leave the
  // count above the baseline.
  field.Release();
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST(FieldAccess, InterfacesAndErrorSupport) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> field = FieldOf(AddFrame(tag, ID3_TITLE), ID3_FIELD_TEXT);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(field->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Both sides are plain upcasts, so this demands the same address: IDispatch is answered by the
  // field's own interface pointer, not by a separate object.
  EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(field.p));
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(field->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVellumField), S_OK);
  // Even the base interfaces IDispatch and IUnknown answer S_FALSE; only the field's own interface
  // promises error records.
  for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_IVellumFrame})
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*other), S_FALSE);
  // COM requires a failed QueryInterface to null its out pointer, hence the non-null start value.
  void* frame = reinterpret_cast<void*>(1);
  EXPECT_EQ(field->QueryInterface(IID_IVellumFrame, &frame), E_NOINTERFACE);
  EXPECT_EQ(frame, nullptr);
}

TEST(FieldAccess, FieldsOfDeletedOrRebuiltFramesStayStale) {
  TempDir dir;
  // The title is frame 0, which RemoveFrameByNum(0) and ItemAt(tag, 0) below rely on.
  std::string path = WriteTaggedFile(dir.File("s.mp3"), {textFrame("TIT2", "A"), textFrame("TALB", "B")});
  struct Change {
    const char* name;
    HRESULT (*apply)(IVellumTag*, IVellumFrame*);
  } changes[] = {
      {"frame Clear", [](IVellumTag*, IVellumFrame* f) { return f->Clear(); }},
      {"ID put to another ID", [](IVellumTag*, IVellumFrame* f) { return f->put_ID(ID3_ALBUM); }},
      {"ID put to no frame", [](IVellumTag*, IVellumFrame* f) { return f->put_ID(ID3_NOFRAME); }},
      {"tag Clear", [](IVellumTag* t, IVellumFrame*) { return t->Clear(); }},
      {"RemoveFrame", [](IVellumTag* t, IVellumFrame*) { return t->RemoveFrame(ID3_TITLE); }},
      {"RemoveFrameByNum", [](IVellumTag* t, IVellumFrame*) { return t->RemoveFrameByNum(0); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Every change gets a freshly linked tag, so no case sees the effects of an earlier one.
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> title = ItemAt(tag, 0);
    CComPtr<IVellumField> text = FieldOf(title, ID3_FIELD_TEXT);
    ASSERT_TRUE(text);
    ASSERT_EQ(change.apply(tag, title), S_OK);
    // New frames and fields of the same kind are likely to reuse the freed memory.
    for (int i = 0; i < 4; ++i) FieldOf(AddFrame(tag, ID3_TITLE), ID3_FIELD_TEXT);
    // Where the frame object can be given its title ID again, it regains a text field. After "ID
    // put to another ID", for example, the album frame becomes a title once more, and the old
    // field object must not attach itself to the new field.
    if (FrameId(title) != ID3_TITLE && title->put_ID(ID3_TITLE) == S_OK) FieldOf(title, ID3_FIELD_TEXT);
    ExpectStaleField(text);
  }
}

TEST(FieldAccess, AnIdPutKeepingTheIdKeepsTheFields) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = AddFrame(tag, ID3_TITLE);
  CComPtr<IVellumField> text = FieldOf(frame, ID3_FIELD_TEXT);
  text->put_Text(1, CComBSTR(OLESTR("kept")));
  // Putting the ID the frame already has must not rebuild its fields, or the text object fetched
  // earlier would go stale here.
  EXPECT_EQ(frame->put_ID(ID3_TITLE), S_OK);
  EXPECT_EQ(TextOf(text), u"kept");
  // A new field object after a rebuild is live.
  frame->Clear();
  frame->put_ID(ID3_TITLE);
  // The field is fetched again because Clear made the earlier object stale for good, even though
  // the frame has the same ID as before.
  CComPtr<IVellumField> fresh = FieldOf(frame, ID3_FIELD_TEXT);
  EXPECT_EQ(fresh->put_Text(1, CComBSTR(OLESTR("new"))), S_OK);
  EXPECT_EQ(TextOf(fresh), u"new");
}

// An object made directly by the class creator was never given a frame, and it must behave just
// like one whose field has gone.
TEST(FieldAccess, HostCreatedFieldObjectsHaveNoField) {
  CComPtr<IVellumField> field;
  ASSERT_EQ(CVellumField::_CreatorClass::CreateInstance(nullptr, IID_IVellumField, reinterpret_cast<void**>(&field)),
            S_OK);
  ExpectStaleField(field);
}
