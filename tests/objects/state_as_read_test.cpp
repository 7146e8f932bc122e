// The state a tag was read in is taken when first needed rather than at Link; whatever
// comes first after a Link (a field changed through the first frame handed out, a put after
// the property reads, a Clear, a setting, a strip) is still seen as a change and saved.
#include <gtest/gtest.h>

#include <functional>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {
std::string WriteTaggedFile(const std::string& path) {
  mp3gen::Tag v2(3);
  v2.add(textFrame("TIT2", "Title", Encoding::Utf16))
      .add(textFrame("TALB", "Album"))
      .add(mp3gen::commentFrame(Encoding::Latin1, "eng", "", "Note"))
      .padding(256);
  mp3gen::writeFile(path, mp3gen::assembleFile({v2.build(), mp3gen::mpegFrames(6), {}, {}}));
  return path;
}

VARIANT_BOOL Changed(IVellumTag* tag) {
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(tag->get_HasChanged(&changed), S_OK);
  return changed;
}

// Reads what a host reading a tag reads: the seven properties and the frame count.
void ReadProperties(IVellumTag* tag) {
  for (auto get : {&IVellumTag::get_Title, &IVellumTag::get_Artist, &IVellumTag::get_Album, &IVellumTag::get_Comment,
                   &IVellumTag::get_Year}) {
    CComBSTR text;
    (tag->*get)(&text);
  }
  LONG number = 0;
  tag->get_Genre(&number);
  tag->get_Track(&number);
  tag->get_Count(&number);
}

TEST(StateAsRead, AFieldChangedThroughTheFirstFrameHandedOutIsSeenAndSaved) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("a.mp3"));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  CComPtr<IVellumField> text = FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->put_Text(1, CComBSTR(u"Changed")), S_OK);
  EXPECT_EQ(Changed(tag), VARIANT_TRUE);
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  EXPECT_EQ(MutagenText(path, "TIT2"), "Changed");
  EXPECT_EQ(MutagenText(path, "TALB"), "Album");
}

TEST(StateAsRead, AFieldReadAfterThePropertiesOfItsFrameAnswersTheSameText) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("a.mp3")));
  CComBSTR title;
  ASSERT_EQ(tag->get_Title(&title), S_OK);
  EXPECT_EQ(TextOf(FieldOf(ItemAt(tag, 0), ID3_FIELD_TEXT)), std::u16string(title.m_str));
  EXPECT_EQ(Changed(tag), VARIANT_FALSE);
}

TEST(StateAsRead, APutAfterThePropertyReadsIsSavedAndTheOtherFramesKeepTheirBytes) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("a.mp3"));
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ReadProperties(tag);
  EXPECT_EQ(Changed(tag), VARIANT_FALSE);
  ASSERT_EQ(tag->put_Album(CComBSTR(u"Other")), S_OK);  // written at once
  EXPECT_EQ(MutagenText(path, "TALB"), "Other");
  EXPECT_EQ(MutagenText(path, "TIT2"), "Title");
  EXPECT_EQ(MutagenText(path, "COMM"), "Note");
  const Bytes after = ReadBytes(path);
  // The title frame, first in the tag, is written back as the file held it.
  const size_t titleEnd =
      10 + 10 + ((size_t{before[14]} << 24) | (size_t{before[15]} << 16) | (size_t{before[16]} << 8) | before[17]);
  ASSERT_GE(after.size(), titleEnd);
  EXPECT_EQ(Bytes(before.begin() + 10, before.begin() + titleEnd), Bytes(after.begin() + 10, after.begin() + titleEnd));
}

TEST(StateAsRead, WhatComesFirstAfterALinkCountsAsAChange) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("a.mp3"));
  struct Case {
    const char* what;
    std::function<void(IVellumTag*)> change;
  } cases[] = {
      {"Clear", [](IVellumTag* tag) { EXPECT_EQ(tag->Clear(), S_OK); }},
      {"Padding put", [](IVellumTag* tag) { EXPECT_EQ(tag->put_Padding(VARIANT_FALSE), S_OK); }},
      {"a frame added", [](IVellumTag* tag) { EXPECT_TRUE(AddFrame(tag, ID3_COMPOSER)); }},
      {"a frame removed", [](IVellumTag* tag) { EXPECT_EQ(tag->RemoveFrameByNum(1), S_OK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    c.change(tag);
    EXPECT_EQ(Changed(tag), VARIANT_TRUE);
  }
}

TEST(StateAsRead, AfterAStripRightAfterLinkTheFramesHeldAreAChangeASaveWritesBack) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("a.mp3"));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(tag->StripV2Tag(), S_OK);
  const Bytes stripped = ReadBytes(path);
  EXPECT_NE(Bytes(stripped.begin(), stripped.begin() + 3), (Bytes{'I', 'D', '3'}));
  EXPECT_EQ(Changed(tag), VARIANT_TRUE);
  ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  EXPECT_EQ(MutagenText(path, "TIT2"), "Title");
}
}  // namespace
