// IVellumSaveMode and IVellumTag2.DeferSaves, one setting: with DeferSaves on, the text, track and genre puts change
// the tag in memory only and SaveV2Tag writes them all at once; without it each put writes at once.
#include <gtest/gtest.h>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {
using mp3gen::Bytes;

// The tag is ID3v2.3 with one title and 64 bytes of padding, in front of MPEG frames. Returning
// the path lets a test write and link in one expression.
std::string WriteSample(const std::string& path) {
  mp3gen::Tag tag(3);
  tag.add(mp3gen::textFrame("TIT2", "Old")).padding(64);
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(4), {}, {}}));
  return path;
}

// A failed query is reported but does not end the test, so the result can be null. The smart
// pointer takes over the reference that QueryInterface adds.
CComPtr<IVellumSaveMode> SaveMode(IVellumTag* tag) {
  CComPtr<IVellumSaveMode> mode;
  EXPECT_EQ(tag->QueryInterface(IID_IVellumSaveMode, reinterpret_cast<void**>(&mode)), S_OK);
  return mode;
}

// 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten fails against
// both.
VARIANT_BOOL Deferred(IVellumSaveMode* mode) {
  VARIANT_BOOL value = 7;
  EXPECT_EQ(mode->get_DeferSaves(&value), S_OK);
  return value;
}

TEST(DeferredSaves, OffByDefaultOnOnlyForVariantTrueKeptByClearAndLink) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteSample(dir.File("a.mp3")));
  CComPtr<IVellumSaveMode> mode = SaveMode(tag);
  ASSERT_TRUE(mode);
  EXPECT_EQ(Deferred(mode), VARIANT_FALSE);
  // 1 is what C callers pass as TRUE, but VARIANT_TRUE is -1. The put answers S_OK and the setting
  // stays off.
  EXPECT_EQ(mode->put_DeferSaves(1), S_OK);
  EXPECT_EQ(Deferred(mode), VARIANT_FALSE) << "only VARIANT_TRUE counts as true";
  EXPECT_EQ(mode->put_DeferSaves(VARIANT_TRUE), S_OK);
  // The setting belongs to the tag object, not to its frames or the linked file, so emptying the
  // tag and linking another file both leave it on.
  EXPECT_EQ(tag->Clear(), S_OK);
  EXPECT_EQ(LinkTag(tag, WriteSample(dir.File("b.mp3"))), S_OK);
  EXPECT_EQ(Deferred(mode), VARIANT_TRUE);
  EXPECT_EQ(mode->get_DeferSaves(nullptr), E_POINTER);
  // The mode is a view of the same object.
  CComPtr<IUnknown> fromTag, fromMode;
  // COM guarantees one IUnknown pointer per object, so equal pointers here prove identity. The two
  // interface pointers themselves could differ on one object.
  tag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromTag));
  mode->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromMode));
  EXPECT_EQ(fromTag, fromMode);
}

TEST(DeferredSaves, PutsWaitForOneSave) {
  TempDir dir;
  const std::string path = WriteSample(dir.File("a.mp3"));
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(SaveMode(tag)->put_DeferSaves(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  // 20000 characters cannot fit into the sample's 64 bytes of padding, so the single save also has
  // to enlarge the tag.
  EXPECT_EQ(Put(tag, TextProperty::Comment, std::u16string(20000, u'c')), S_OK);
  EXPECT_EQ(tag->put_Track(3), S_OK);
  EXPECT_EQ(tag->put_Genre(17), S_OK);
  EXPECT_EQ(ReadBytes(path), before) << "no put wrote the file";
  // The changes waiting in memory must be reported although the file still has its old bytes,
  // since this is how a caller learns that a save is due.
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(tag->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  EXPECT_EQ(tag->SaveV2Tag(), S_OK);
  // The file holds the values without the in-memory mark of the puts.
  CComPtr<IVellumTag> again = LinkedTag(path);
  // The values are read through a second object linked to the saved file, because the first one
  // could answer from memory.
  EXPECT_EQ(Get(again, TextProperty::Title), u"New");
  EXPECT_EQ(Get(again, TextProperty::Comment)->size(), 20000u);
  EXPECT_EQ(Track(again), 3);
  EXPECT_EQ(Genre(again), 17);
}

// The second interfaces extend the documented ones: every documented IID answers the same
// object (the same pointer, whose v-table begins with the documented one), and the tag's
// DeferSaves is the setting IVellumSaveMode reads.
TEST(DeferredSaves, TheSecondInterfacesAreTheSameObjectsAndTheSameSetting) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteSample(dir.File("a.mp3")));
  CComPtr<IVellumTag2> tag2;
  ASSERT_EQ(tag->QueryInterface(IID_IVellumTag2, reinterpret_cast<void**>(&tag2)), S_OK);
  CComPtr<IVellumTag> back;
  ASSERT_EQ(tag2->QueryInterface(IID_IVellumTag, reinterpret_cast<void**>(&back)), S_OK);
  // The upcast compiles because IVellumTag2 derives from IVellumTag, and the equal address shows
  // that the derived pointer can be used as the documented interface without another query.
  EXPECT_EQ(static_cast<IVellumTag*>(tag2.p), back.p);
  EXPECT_EQ(back.p, tag.p);
  // The setting is checked in both directions: put through the tag and read through the mode, then
  // put through the mode and read through the tag. The variable for the last read starts as
  // VARIANT_TRUE, so the expected VARIANT_FALSE must really have been written.
  ASSERT_EQ(tag2->put_DeferSaves(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Deferred(SaveMode(tag)), VARIANT_TRUE);
  ASSERT_EQ(SaveMode(tag)->put_DeferSaves(VARIANT_FALSE), S_OK);
  VARIANT_BOOL deferred = VARIANT_TRUE;
  EXPECT_EQ(tag2->get_DeferSaves(&deferred), S_OK);
  EXPECT_EQ(deferred, VARIANT_FALSE);
  VARIANT_BOOL linked = VARIANT_FALSE;
  EXPECT_EQ(tag2->get_Linked(&linked), S_OK);
  EXPECT_EQ(linked, VARIANT_TRUE);
  EXPECT_EQ(tag2->get_Linked(nullptr), E_POINTER);
  EXPECT_EQ(tag2->get_TagVersion(nullptr), E_POINTER);

  CComPtr<IVellumFrame> frame;
  ASSERT_EQ(tag->get_Item(0, &frame), S_OK);
  CComPtr<IVellumFrame2> frame2;
  ASSERT_EQ(frame->QueryInterface(IID_IVellumFrame2, reinterpret_cast<void**>(&frame2)), S_OK);
  EXPECT_EQ(static_cast<IVellumFrame*>(frame2.p), frame.p);
  BSTR id = nullptr;
  EXPECT_EQ(frame2->get_TextID(&id), S_OK);
  EXPECT_EQ(std::u16string(id), u"TIT2");
  // The caller owns the returned BSTR and frees it, here after the comparison has copied it into a
  // string.
  SysFreeString(id);
  EXPECT_EQ(frame2->get_TextID(nullptr), E_POINTER);
  // Both answer for error records.
  CComPtr<ISupportErrorInfo> support;
  // S_OK for an IID tells the caller that failures of that interface leave an error record. An
  // interface missing from this answer would keep clients from asking for the error's description.
  ASSERT_EQ(tag->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVellumTag2), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVellumTag), S_OK);
}

TEST(DeferredSaves, TurnedOffThePutsWriteAtOnceAgain) {
  TempDir dir;
  const std::string path = WriteSample(dir.File("a.mp3"));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumSaveMode> mode = SaveMode(tag);
  ASSERT_EQ(mode->put_DeferSaves(VARIANT_TRUE), S_OK);
  ASSERT_EQ(mode->put_DeferSaves(VARIANT_FALSE), S_OK);
  // No SaveV2Tag follows. A new object linked to the file finds the title, so the put itself has
  // written it.
  EXPECT_EQ(Put(tag, TextProperty::Title, u"Now"), S_OK);
  EXPECT_EQ(Get(LinkedTag(path), TextProperty::Title), u"Now");
}
}  // namespace
