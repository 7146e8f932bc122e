// Files as independent software writes them (mutagen's API, TagLib, ffmpeg, eyeD3), edited
// every way a host edits a tag: every frame the edit did not touch keeps its bytes, in
// ID3v2.3 and ID3v2.4 tags alike, and ffprobe, which drops a frame whose UTF-16 string has
// no byte-order mark, reads every frame it read before, with the edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "objects/ffprobe_view.h"
#include "objects/field_support.h"
#include "objects/independent_writers.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "objects/tag_in_file.h"
#include "support/temp_dir.h"
#include "id3/tag_reader.h"

namespace {
struct Writer {
  const char* name;
  int version;
  bool commentFrame;  // the comment ffprobe reads is a COMM (ffmpeg writes a TXXX "comment")
  std::function<bool()> available;
  std::function<bool(const std::string& path, const std::string& work)> write;
};

const Writer kWriters[] = {
    {"MutagenVersion3", 3, true, MutagenAvailable,
     [](auto& path, auto& work) { return MutagenUnicodeFile(path, work, 3); }},
    {"MutagenVersion4", 4, true, MutagenAvailable,
     [](auto& path, auto& work) { return MutagenUnicodeFile(path, work, 4); }},
    {"TagLibVersion3", 3, true, TagLibAvailable,
     [](auto& path, auto& work) { return TagLibUnicodeFile(path, work, 3); }},
    {"TagLibVersion4", 4, true, TagLibAvailable,
     [](auto& path, auto& work) { return TagLibUnicodeFile(path, work, 4); }},
    {"FfmpegVersion3", 3, false, FfmpegAvailable,
     [](auto& path, auto& work) { return FfmpegTaggedFile(path, work, 3, false); }},
    {"FfmpegVersion4", 4, false, FfmpegAvailable,
     [](auto& path, auto& work) { return FfmpegTaggedFile(path, work, 4, false); }},
    {"EyeD3Version4", 4, true, EyeD3Available, [](auto& path, auto& work) { return EyeD3TaggedFile(path, work); }},
};

CComBSTR Wide(const std::string& utf8) { return CComBSTR(Utf16FromUtf8(utf8).c_str()); }

// The value of the TXXX described "key", made when the tag has none.
CComPtr<IVellumField> UserTextValue(IVellumTag* tag) {
  CComPtr<IVellumFrame> frame;
  if (tag->FindFrameString(ID3_USERTEXT, ID3_FIELD_DESCRIPTION, Wide("key"), VARIANT_TRUE, &frame) != S_OK || !frame)
    return nullptr;
  return FieldOf(frame, ID3_FIELD_TEXT);
}

CComPtr<IVellumField> PictureData(IVellumTag* tag) {
  CComPtr<IVellumFrame> frame;
  if (tag->FindFrame(ID3_PICTURE, VARIANT_FALSE, &frame) != S_OK || !frame) return nullptr;
  return FieldOf(frame, ID3_FIELD_DATA);
}

// A field put, then the save the field's members leave to the host.
HRESULT ThenSave(IVellumTag* tag, HRESULT put) { return put != S_OK ? put : tag->SaveV2Tag(); }

struct Edit {
  const char* name;
  std::vector<std::string> touched;  // the frames it may change, as the file names them
  std::function<HRESULT(IVellumTag*, const std::string& work)> apply;
  const char* ffprobeName;   // the tag it changes as ffprobe names it, or null
  const char* ffprobeValue;  // how its value begins then; null: the edit removes it
};

const Edit kEdits[] = {
    {"Title", {"TIT2"}, [](IVellumTag* t, auto&) { return Put(t, TextProperty::Title, u"New"); }, "title", "New"},
    {"Comment",
     {"COMM"},
     [](IVellumTag* t, auto&) { return Put(t, TextProperty::Comment, u"Said"); },
     "comment",
     "Said"},
    {"Album", {"TALB"}, [](IVellumTag* t, auto&) { return Put(t, TextProperty::Album, u"Record"); }, "album", "Record"},
    {"Track", {"TRCK"}, [](IVellumTag* t, auto&) { return t->put_Track(7); }, "track", "7"},
    {"Year",
     {"TYER", "TDRC"},
     [](IVellumTag* t, auto&) { return Put(t, TextProperty::Year, u"2001"); },
     "date",
     "2001"},
    {"Genre", {"TCON"}, [](IVellumTag* t, auto&) { return t->put_Genre(8); }, "genre", "Jazz"},
    {"Popularity",
     {"POPM"},
     [](IVellumTag* t, auto&) { return ThenSave(t, t->put_Popularity(Wide("a@b.c"), 200)); },
     nullptr,
     nullptr},
    {"the artist removed",
     {"TPE1"},
     [](IVellumTag* t, auto&) { return ThenSave(t, t->RemoveFrame(ID3_LEADARTIST)); },
     "artist",
     nullptr},
    {"user text through its fields",
     {"TXXX"},
     [](IVellumTag* t, auto&) {
       CComPtr<IVellumField> value = UserTextValue(t);
       return value ? ThenSave(t, value->put_Text(1, Wide("other"))) : E_FAIL;
     },
     "key",
     "other"},
    {"picture data imported",
     {"APIC"},
     [](IVellumTag* t, const std::string& work) {
       const std::string picture = work + "/other.png";
       CComPtr<IVellumField> data = PictureData(t);
       return data && PngPicture(picture) ? ThenSave(t, data->CopyDataFromFile(Wide(picture))) : E_FAIL;
     },
     nullptr,
     nullptr},
};

class EditedFiles : public testing::TestWithParam<size_t> {
 protected:
  // The writer's file at `path`; false (the test skipped) when the software is missing.
  bool Write(const std::string& path) {
    const Writer& writer = kWriters[GetParam()];
    if (!FfprobeAvailable() || !writer.available()) return false;
    return writer.write(path, m_dir.Path());
  }
  TempDir m_dir;
};
}  // namespace

TEST_P(EditedFiles, EveryReaderReadsEveryFrameAfterEveryKindOfEdit) {
  const std::string original = m_dir.File("original.mp3");
  if (!Write(original)) GTEST_SKIP() << "ffprobe or the writer is not installed";
  const TagInFile before = ReadTagInFile(original);
  ASSERT_EQ(before.major, kWriters[GetParam()].version);
  const FfprobeReading read = FfprobeRead(original);
  ASSERT_TRUE(read.ran);
  ASSERT_EQ(read.errors, "");
  ASSERT_EQ(read.tags.count("comment"), 1u);
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    const std::string path = m_dir.File(std::string("edited.mp3"));
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(edit.apply(tag, m_dir.Path()), S_OK);

    const TagInFile after = ReadTagInFile(path);
    EXPECT_EQ(after.major, before.major);
    EXPECT_EQ(after.rest, before.rest) << "the audio is unchanged";
    EXPECT_EQ(FramesOtherThan(after, edit.touched), FramesOtherThan(before, edit.touched))
        << "every frame the edit did not touch keeps its bytes and its place";

    FfprobeReading edited = FfprobeRead(path);
    EXPECT_EQ(edited.errors, "");
    EXPECT_EQ(edited.pictures, read.pictures);
    // The edited value is the one ffprobe reads (a track put keeps the total), unless
    // ffprobe reads that name from a frame the edit did not touch.
    const Writer& writer = kWriters[GetParam()];
    std::map<std::string, std::string> expected = read.tags;
    const bool readElsewhere = edit.touched.front() == "COMM" && !writer.commentFrame;
    if (edit.ffprobeName && !edit.ffprobeValue) {
      expected.erase(edit.ffprobeName);
    } else if (edit.ffprobeName && !readElsewhere) {
      EXPECT_EQ(edited.tags[edit.ffprobeName].rfind(edit.ffprobeValue, 0), 0u) << edited.tags[edit.ffprobeName];
      expected[edit.ffprobeName] = edited.tags[edit.ffprobeName];
    }
    EXPECT_EQ(edited.tags, expected);
  }
}

TEST_P(EditedFiles, SuccessiveSavesKeepTheUntouchedFramesAsTheFileHeldThem) {
  const std::string path = m_dir.File("saved.mp3");
  if (!Write(path)) GTEST_SKIP() << "ffprobe or the writer is not installed";
  const TagInFile before = ReadTagInFile(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"One"), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Album, u"Two"), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"Three"), S_OK);
  const std::vector<std::string> touched = {"TIT2", "TALB"};
  EXPECT_EQ(FramesOtherThan(ReadTagInFile(path), touched), FramesOtherThan(before, touched));
  // And the next link's saves likewise.
  CComPtr<IVellumTag> relinked = LinkedTag(path);
  ASSERT_EQ(Put(relinked, TextProperty::Album, u"Four"), S_OK);
  EXPECT_EQ(FramesOtherThan(ReadTagInFile(path), touched), FramesOtherThan(before, touched));
  EXPECT_EQ(MutagenText(path, "TIT2"), "Three");
  EXPECT_EQ(FfprobeRead(path).errors, "");
}

INSTANTIATE_TEST_SUITE_P(Writers, EditedFiles, testing::Range<size_t>(0, std::size(kWriters)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(kWriters[info.param].name);
                         });

TEST(UnsynchronisedSaves, AnUnsynchronisedVersion3TagReadsAsBeforeThroughEverySave) {
  if (!MutagenAvailable() || !FfprobeAvailable()) GTEST_SKIP() << "mutagen or ffprobe is not installed";
  TempDir dir;
  const std::string path = dir.File("unsynchronised.mp3");
  ASSERT_TRUE(MutagenUnicodeFile(path, dir.Path(), 3));
  auto others = [](const std::vector<std::string>& frames) {
    std::vector<std::string> kept;
    for (const std::string& frame : frames)
      if (frame.rfind("TIT2(", 0) != 0 && frame.rfind("TALB(", 0) != 0) kept.push_back(frame);
    return kept;
  };
  const std::vector<std::string> before = others(MutagenFrames(path));
  const FfprobeReading read = FfprobeRead(path);
  // Saved unsynchronised, then saved again from the unsynchronised tag without it.
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(tag->put_UnSync(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  EXPECT_TRUE(tagreader::readTagFromFile(path)->unsynchronised);
  CComPtr<IVellumTag> relinked = LinkedTag(path);
  ASSERT_EQ(Put(relinked, TextProperty::Album, u"Record"), S_OK);
  EXPECT_FALSE(tagreader::readTagFromFile(path)->unsynchronised);
  EXPECT_EQ(others(MutagenFrames(path)), before);
  const FfprobeReading edited = FfprobeRead(path);
  EXPECT_EQ(edited.errors, "");
  std::map<std::string, std::string> expected = read.tags;
  expected["title"] = "New";
  expected["album"] = "Record";
  EXPECT_EQ(edited.tags, expected);
}
