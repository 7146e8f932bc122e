// IVellumTag2.SaveTogether: the tags given are saved as each SaveV2Tag would save them, the
// writes in place sharing their flushes; each tag's answer (Empty, or why its file was not
// written) comes in its place, and anything but an array of this server's tags is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {
using mp3gen::Bytes;

std::string WriteSample(const std::string& path, int major = 3) {
  mp3gen::Tag tag(major);
  tag.add(mp3gen::textFrame("TIT2", "Old")).padding(64);
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(4), {}, {}}));
  return path;
}

CComPtr<IVellumTag2> Second(IVellumTag* tag) {
  CComPtr<IVellumTag2> second;
  EXPECT_EQ(tag->QueryInterface(IID_IVellumTag2, reinterpret_cast<void**>(&second)), S_OK);
  return second;
}

// A VARIANT array of the objects, as a script passes it.
VARIANT ArrayOf(const std::vector<IUnknown*>& objects) {
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(objects.size()));
  void* data = nullptr;
  SafeArrayAccessData(array.parray, &data);
  for (size_t i = 0; i < objects.size(); ++i) {
    auto& item = static_cast<VARIANT*>(data)[i];
    item.vt = VT_UNKNOWN;
    item.punkVal = objects[i];
    if (objects[i]) objects[i]->AddRef();
  }
  SafeArrayUnaccessData(array.parray);
  return array;
}

// Each answer: "" for Empty, else the text.
std::vector<std::string> Answers(const VARIANT& answers) {
  std::vector<std::string> texts;
  if (answers.vt != (VT_ARRAY | VT_VARIANT)) return {"not an array of VARIANTs"};
  void* data = nullptr;
  SafeArrayAccessData(answers.parray, &data);
  for (ULONG i = 0; i < answers.parray->rgsabound[0].cElements; ++i) {
    const VARIANT& item = static_cast<VARIANT*>(data)[i];
    if (item.vt == VT_EMPTY) {
      texts.emplace_back();
    } else if (item.vt == VT_BSTR) {
      std::string text;
      for (const OLECHAR* c = item.bstrVal; c && *c; ++c) text += static_cast<char>(*c);
      texts.push_back(text);
    } else {
      texts.emplace_back("a VARIANT of another type");
    }
  }
  SafeArrayUnaccessData(answers.parray);
  return texts;
}

TEST(SaveTogether, EachTagIsSavedAsSaveV2TagWouldAndAnswersInItsPlace) {
  TempDir dir;
  std::vector<CComPtr<IVellumTag>> tags;
  for (const char* name : {"a.mp3", "b.mp3", "unreadable.mp3"})
    tags.push_back(LinkedTag(WriteSample(dir.File(name), std::string(name) == "unreadable.mp3" ? 5 : 3)));
  const Bytes unreadable = ReadBytes(dir.File("unreadable.mp3"));
  for (auto& tag : tags) {
    ASSERT_EQ(Second(tag)->put_DeferSaves(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  }
  VARIANT array = ArrayOf({tags[0], tags[1], tags[2]});
  VARIANT answers;
  ASSERT_EQ(Second(tags[0])->SaveTogether(array, &answers), S_OK);
  EXPECT_EQ(Answers(answers),
            (std::vector<std::string>{"", "",
                                      "The linked file could not be written: its ID3v2 tag cannot be rewritten safely "
                                      "(an ID3v2 tag of an unknown version)"}));
  VariantClear(&answers);
  VariantClear(&array);
  for (const char* name : {"a.mp3", "b.mp3"}) EXPECT_EQ(Get(LinkedTag(dir.File(name)), TextProperty::Title), u"New");
  EXPECT_EQ(ReadBytes(dir.File("unreadable.mp3")), unreadable);
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(tags[0]->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

TEST(SaveTogether, AnythingButAnArrayOfDistinctTagsIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const std::string path = WriteSample(dir.File("a.mp3"));
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(Second(tag)->put_DeferSaves(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  CComPtr<IVellumFrame> frame;
  ASSERT_EQ(tag->get_Item(0, &frame), S_OK);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  VARIANT twice = ArrayOf({tag, tag});
  VARIANT notATag = ArrayOf({tag, frame});
  VARIANT empty = ArrayOf({nullptr});
  for (VARIANT* given : {&number, &twice, &notATag, &empty}) {
    VARIANT answers;
    EXPECT_EQ(Second(tag)->SaveTogether(*given, &answers), E_INVALIDARG);
    EXPECT_EQ(answers.vt, VT_EMPTY);
  }
  EXPECT_EQ(Second(tag)->SaveTogether(twice, nullptr), E_POINTER);
  for (VARIANT* given : {&twice, &notATag, &empty}) VariantClear(given);
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
