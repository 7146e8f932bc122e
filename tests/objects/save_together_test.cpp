// IVellumTag2.SaveTogether and WriteTogether: the tags given are saved (or stripped, or
// given their ID3v1 records) as each tag's own member would do it, the writes sharing their
// flushes; each tag's answer (Empty, or why its file was not written) comes in its place,
// and anything but an array of this server's tags is refused.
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

// The tag of the file, with saves deferred and the title changed.
CComPtr<IVellumTag> ChangedTag(const std::string& path, const std::u16string& title) {
  CComPtr<IVellumTag> tag = LinkedTag(path);
  EXPECT_EQ(Second(tag)->put_DeferSaves(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Put(tag, TextProperty::Title, title), S_OK);
  return tag;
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
  CComPtr<IVellumTag> tag = ChangedTag(path, u"New");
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

// A file of each shape a write meets: room for the new tag, no room (a growing save), an
// ID3v1 record and a Lyrics3 tag at its end.
void WriteShapes(const std::string& folder) {
  mp3gen::Tag roomy(3), tight(3);
  roomy.add(mp3gen::textFrame("TIT2", "Old")).padding(512);
  tight.add(mp3gen::textFrame("TIT2", "Old")).padding(0);
  const Bytes record = mp3gen::id3v1({"Old", "Someone", "", "1999", "", 3, 12});
  mp3gen::writeFile(folder + "/roomy.mp3", mp3gen::assembleFile({roomy.build(), mp3gen::mpegFrames(4), {}, {}}));
  mp3gen::writeFile(folder + "/tight.mp3", mp3gen::assembleFile({tight.build(), mp3gen::mpegFrames(4), {}, record}));
  mp3gen::writeFile(folder + "/lyrics.mp3",
                    mp3gen::assembleFile({roomy.build(), mp3gen::mpegFrames(4),
                                          mp3gen::Lyrics3().field("LYR", "la la").build(), record}));
}

TEST(WriteTogether, EachWriteOfAGroupLeavesEveryFileAsTheTagsOwnMemberWould) {
  struct Case {
    eVellumTagWrites write;
    HRESULT (STDMETHODCALLTYPE IVellumTag::*alone)();
  };
  const Case cases[] = {{VELLUM_SAVE_V2_TAG, &IVellumTag::SaveV2Tag},
                        {VELLUM_SAVE_V1_TAG, &IVellumTag::SaveV1Tag},
                        {VELLUM_STRIP_V2_TAG, &IVellumTag::StripV2Tag},
                        {VELLUM_STRIP_V1_TAG, &IVellumTag::StripV1Tag}};
  const std::vector<std::string> names = {"roomy.mp3", "tight.mp3", "lyrics.mp3"};
  for (const Case& c : cases) {
    TempDir alone, together;
    WriteShapes(alone.Path());
    WriteShapes(together.Path());
    // A long title: the tight file's save grows its tag.
    const std::u16string title(300, u'n');
    std::vector<CComPtr<IVellumTag>> tags;
    std::vector<IUnknown*> group;
    for (const std::string& name : names) {
      EXPECT_EQ((ChangedTag(alone.File(name), title)->*c.alone)(), S_OK) << c.write << " " << name;
      tags.push_back(ChangedTag(together.File(name), title));
      group.push_back(tags.back());
    }
    VARIANT array = ArrayOf(group);
    VARIANT answers;
    ASSERT_EQ(Second(tags[0])->WriteTogether(array, c.write, &answers), S_OK);
    EXPECT_EQ(Answers(answers), std::vector<std::string>(names.size())) << c.write;
    VariantClear(&answers);
    VariantClear(&array);
    for (const std::string& name : names)
      EXPECT_EQ(ReadBytes(together.File(name)), ReadBytes(alone.File(name))) << c.write << " " << name;
    // What the tags know of their files is what the files hold: a second write of the
    // same kind finds nothing left to do and changes nothing.
    for (size_t i = 0; i < names.size(); ++i) {
      const Bytes written = ReadBytes(together.File(names[i]));
      if (c.write != VELLUM_SAVE_V1_TAG) {
        EXPECT_EQ((tags[i]->*c.alone)(), S_OK) << c.write << " " << names[i];
      }
      EXPECT_EQ(ReadBytes(together.File(names[i])), written) << c.write << " " << names[i];
    }
  }
}

// One write of each file for its ID3v2 save and its ID3v1 record (one journal, one set of
// flushes for the group) leaves it as the save and then the record, each alone, would; a
// file without a record gets the save alone.
TEST(WriteTogether, TheSaveWithItsRecordLeavesEveryFileAsTheSaveAndThenTheRecordWould) {
  const std::vector<std::string> names = {"roomy.mp3", "tight.mp3", "lyrics.mp3"};
  for (const std::u16string& title : {std::u16string(u"New"), std::u16string(300, u'n')}) {
    TempDir alone, together;
    WriteShapes(alone.Path());
    WriteShapes(together.Path());
    std::vector<CComPtr<IVellumTag>> tags;
    std::vector<IUnknown*> group;
    for (const std::string& name : names) {
      CComPtr<IVellumTag> tag = ChangedTag(alone.File(name), title);
      VARIANT_BOOL hasV1 = VARIANT_FALSE;
      EXPECT_EQ(tag->get_HasV1Tag(&hasV1), S_OK);
      EXPECT_EQ(tag->SaveV2Tag(), S_OK) << name;
      if (hasV1 == VARIANT_TRUE) {
        EXPECT_EQ(tag->SaveV1Tag(), S_OK) << name;
      }
      tags.push_back(ChangedTag(together.File(name), title));
      group.push_back(tags.back());
    }
    VARIANT array = ArrayOf(group);
    VARIANT answers;
    ASSERT_EQ(Second(tags[0])->WriteTogether(array, VELLUM_SAVE_V2_AND_V1_TAGS, &answers), S_OK);
    EXPECT_EQ(Answers(answers), std::vector<std::string>(names.size()));
    VariantClear(&answers);
    VariantClear(&array);
    for (size_t i = 0; i < names.size(); ++i) {
      const Bytes written = ReadBytes(together.File(names[i]));
      EXPECT_EQ(written, ReadBytes(alone.File(names[i]))) << names[i];
      // The tag knows what its file holds: a save finds nothing to do, the record is there.
      EXPECT_EQ(tags[i]->SaveV2Tag(), S_OK) << names[i];
      VARIANT_BOOL hasV1 = VARIANT_FALSE;
      EXPECT_EQ(tags[i]->get_HasV1Tag(&hasV1), S_OK);
      EXPECT_EQ(hasV1, names[i] == "roomy.mp3" ? VARIANT_FALSE : VARIANT_TRUE) << names[i];
      EXPECT_EQ(ReadBytes(together.File(names[i])), written) << names[i];
    }
  }
}

// The record goes where the tail was when the file was linked; another program that
// changed the tail since makes the write refuse, and neither the tag nor the record is written.
TEST(WriteTogether, TheSaveWithItsRecordRefusesAFileWhoseTailChangedSinceItWasLinked) {
  TempDir dir;
  WriteShapes(dir.Path());
  const std::string path = dir.File("tight.mp3");
  CComPtr<IVellumTag> tag = ChangedTag(path, u"New");
  Bytes changed = ReadBytes(path);
  changed.back() = 17;  // another genre
  mp3gen::writeFile(path, changed);
  VARIANT array = ArrayOf({tag});
  VARIANT answers;
  ASSERT_EQ(Second(tag)->WriteTogether(array, VELLUM_SAVE_V2_AND_V1_TAGS, &answers), S_OK);
  const std::vector<std::string> texts = Answers(answers);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("changed by another program"), std::string::npos) << texts[0];
  VariantClear(&answers);
  VariantClear(&array);
  EXPECT_EQ(ReadBytes(path), changed);
}

TEST(WriteTogether, AWriteThatIsNoneOfTheKindsIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const std::string path = WriteSample(dir.File("a.mp3"));
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = ChangedTag(path, u"New");
  VARIANT array = ArrayOf({tag});
  for (const long write : {-1L, 5L}) {
    VARIANT answers;
    EXPECT_EQ(Second(tag)->WriteTogether(array, static_cast<eVellumTagWrites>(write), &answers), E_INVALIDARG);
    EXPECT_EQ(answers.vt, VT_EMPTY);
  }
  VariantClear(&array);
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
