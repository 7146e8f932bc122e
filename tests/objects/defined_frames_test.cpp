// The ID3v2.4 frames the tag library has no definition for (TDRC, TIPL, TSOP, RVA2, ...)
// are frames of the server's own definitions: listed under their constants with their
// names and fields, found, changed and removed like any frame, and saved in the tag's
// version. Frames without a constant stay unknown frames, kept byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "objects/tag_in_file.h"
#include "support/file_bytes.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// Text items are numbered from 1, so the loop runs up to and including the item count. A frame
// without a text field, for which the field pointer is null, gives an empty list.
std::vector<std::u16string> Items(IVellumFrame* frame) {
  std::vector<std::u16string> items;
  CComPtr<IVellumField> text = FieldOf(frame, ID3_FIELD_TEXT);
  for (LONG item = 1; text && item <= ItemsOf(text); ++item) items.push_back(TextOf(text, item));
  return items;
}

// A frame that is not there is S_OK with a null pointer, so callers test the pointer. With
// VARIANT_TRUE the missing frame is added to the tag.
CComPtr<IVellumFrame> Find(IVellumTag* tag, eID3FrameTypes id, VARIANT_BOOL create = VARIANT_FALSE) {
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->FindFrame(id, create, &frame), S_OK);
  return frame;
}

// The file starts as MPEG frames without a tag, and mutagen then adds the ID3v2.4 tag, so the
// tests read what an independent program wrote. An empty path from a failed step makes the calling
// test skip.
std::string MutagenWritten(TempDir& dir) {
  const std::string path = dir.File("v24.mp3");
  if (!MutagenAvailable() || !mp3gen::writeFile(path, mp3gen::assembleFile({{}, mp3gen::mpegFrames(6), {}, {}})) ||
      !MutagenWriteVersion24(path))
    return {};
  return path;
}

// An MP3 file to which TagLib gave its ID3v2.4 tag (tests/objects/taglib_writer/taglib_version24_writer.cpp), or empty
// when TagLib is not installed.
std::string TaglibWritten(TempDir& dir) {
#ifdef QUENBROOK_TAGLIB_VERSION24_WRITER
  const std::string path = dir.File("taglib.mp3");
  if (!mp3gen::writeFile(path, mp3gen::assembleFile({{}, mp3gen::mpegFrames(6), {}, {}}))) return {};
  // The writer is a separate program whose path the build passes in as a macro. Without the macro,
  // or when the program reports a failure, the path is empty and the test skips.
  if (RunProgram(QUENBROOK_TAGLIB_VERSION24_WRITER, {path}, dir.Path()).status != 0) return {};
  return path;
#else
  (void)dir;
  return {};
#endif
}

// The line mutagen reads for the first frame `id`, or empty.
std::string MutagenLine(const std::string& path, const std::string& id) {
  // The search for the id includes the opening brace and both quotes and succeeds only at position
  // 0, so an id inside a value does not match. For TMCL the line has to begin with {"TMCL".
  for (const std::string& line : MutagenVersion24Frames(path))
    if (line.rfind("{\"" + id + "\"", 0) == 0) return line;
  return {};
}
}  // namespace

TEST(DefinedFrames, Version24FramesAreListedUnderTheirConstantsWithTheirFields) {
  TempDir dir;
  const std::string path = MutagenWritten(dir);
  if (path.empty()) GTEST_SKIP() << "mutagen is not installed";
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // A constant with the name and text items its frame must show. The people lists are flat pairs
  // of role and name, so two credits make four items: producer, Pé, mix, M.
  struct Expected {
    eID3FrameTypes id;
    const char16_t* name;
    std::vector<std::u16string> items;
  } cases[] = {
      {ID3_RECORDINGTIME, u"Recording time", {u"2004-05-06T07:08:09"}},
      {ID3_INVOLVEDPEOPLE2, u"Involved people list", {u"producer", u"Pé", u"mix", u"M"}},
      {ID3_MUSICIANCREDITLIST, u"Musician credits list", {u"guitar", u"G"}},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(static_cast<int>(expected.id));
    CComPtr<IVellumFrame> frame = Find(tag, expected.id);
    ASSERT_TRUE(frame);
    EXPECT_EQ(FrameId(frame), expected.id);
    EXPECT_EQ(FrameName(frame), expected.name);
    // Besides its text, a text frame of these definitions also has an encoding field.
    EXPECT_TRUE(FieldOf(frame, ID3_FIELD_TEXTENC));
    EXPECT_EQ(Items(frame), expected.items);
  }
  // A binary frame: its data as the file holds it after the header.
  CComPtr<IVellumFrame> volume = Find(tag, ID3_VOLUMEADJ2);
  ASSERT_TRUE(volume);
  EXPECT_EQ(FrameName(volume), u"Relative volume adjustment (2)");
  for (const FrameInFile& stored : ReadTagInFile(path).frames)
    if (stored.id == "RVA2") {
      // An ID3v2.4 frame header is 10 bytes: four of id, four of size and two of flags. The data
      // field must equal all that follows.
      EXPECT_EQ(BytesOf(FieldOf(volume, ID3_FIELD_DATA)), Bytes(stored.bytes.begin() + 10, stored.bytes.end()));
    }
  // Frames without a constant stay unknown frames.
  for (LONG i = 0; i < FrameCount(tag); ++i) {
    CComPtr<IVellumFrame> frame = ItemAt(tag, i);
    if (FrameId(frame) == ID3_NOFRAME) {
      EXPECT_EQ(FrameName(frame), u"Unknown Frame");
    }
  }
  LONG unknown = 0;
  // The comparison adds 1 for an unknown frame and 0 otherwise. The exact total also catches a
  // frame with a constant that falls back to being unknown, which the loop above would accept.
  for (LONG i = 0; i < FrameCount(tag); ++i) unknown += FrameId(ItemAt(tag, i)) == ID3_NOFRAME;
  EXPECT_EQ(unknown, 3) << "CTOC and two CHAP";
}

TEST(DefinedFrames, AChangedFieldIsSavedInTheTagsVersionAndTheOtherFramesKeepTheirBytes) {
  TempDir dir;
  const std::string path = MutagenWritten(dir);
  if (path.empty()) GTEST_SKIP() << "mutagen is not installed";
  const TagInFile before = ReadTagInFile(path);
  {
    // The inner scope releases the tag object before the file is read again, so the checks below
    // rest on the saved file and not on memory.
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // The frame pointer is a temporary and is gone after this statement. The field must still
    // reach the frame inside the tag for the put to end up in the file.
    CComPtr<IVellumField> text = FieldOf(Find(tag, ID3_RECORDINGTIME), ID3_FIELD_TEXT);
    ASSERT_EQ(text->put_Text(1, CComBSTR(u"2010-01-02")), S_OK);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  const TagInFile after = ReadTagInFile(path);
  // The save keeps the tag at version 4 instead of converting it, and the frames other than TDRC
  // must match those from before the change.
  EXPECT_EQ(after.major, 4);
  EXPECT_EQ(FramesOtherThan(after, {"TDRC"}), FramesOtherThan(before, {"TDRC"}));
  EXPECT_EQ(MutagenText(path, "TDRC"), "2010-01-02");
  CComPtr<IVellumTag> again = LinkedTag(path);
  EXPECT_EQ(Items(Find(again, ID3_RECORDINGTIME)), std::vector<std::u16string>{u"2010-01-02"});
}

TEST(DefinedFrames, RemoveFrameAndTheSearchesReachThem) {
  TempDir dir;
  const std::string path = MutagenWritten(dir);
  if (path.empty()) GTEST_SKIP() << "mutagen is not installed";
  const TagInFile before = ReadTagInFile(path);
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> found;
    // The search text is the whole item, and with creation off a result can only be the frame from
    // the file.
    ASSERT_EQ(tag->FindFrameString(ID3_RECORDINGTIME, ID3_FIELD_TEXT, CComBSTR(u"2004-05-06T07:08:09"), VARIANT_FALSE,
                                   &found),
              S_OK);
    EXPECT_TRUE(found);
    ASSERT_EQ(tag->RemoveFrame(ID3_INVOLVEDPEOPLE2), S_OK);
    EXPECT_FALSE(Find(tag, ID3_INVOLVEDPEOPLE2));
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  const TagInFile after = ReadTagInFile(path);
  // The whole list is compared, so the remaining frames must also keep their order.
  EXPECT_EQ(after.frames, FramesOtherThan(before, {"TIPL"}));
  EXPECT_EQ(MutagenLine(path, "TIPL"), "");
  // The musician credits have the same pair layout as the removed list and must survive its
  // removal.
  EXPECT_EQ(MutagenLine(path, "TMCL"), "{\"TMCL\": [[\"guitar\", \"G\"]]}");
}

TEST(DefinedFrames, Version23TagsHoldingThemListThemAndSaveThemUnderTheirIds) {
  TempDir dir;
  // TSOP and TMOO are ids of ID3v2.4, but some programs also write them into version 2.3 tags, so
  // the server has to know them there too.
  const std::string path = WriteTaggedFile(
      dir.File("v23.mp3"), {textFrame("TIT2", "Title"), textFrame("TSOP", "Band, The"), textFrame("TMOO", "Calm")});
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComPtr<IVellumFrame> sort = Find(tag, ID3_PERFORMERSORTORDER);
    ASSERT_TRUE(sort);
    EXPECT_EQ(FrameName(sort), u"Performer sort order");
    EXPECT_EQ(Items(sort), std::vector<std::u16string>{u"Band, The"});
    ASSERT_EQ(FieldOf(sort, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Group, A")), S_OK);
    EXPECT_EQ(FrameId(Find(tag, ID3_MOOD)), ID3_MOOD);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  const TagInFile after = ReadTagInFile(path);
  // Saving neither raises the tag to version 4 nor drops or renames the two frames. They stay at
  // positions 1 and 2, behind the title.
  EXPECT_EQ(after.major, 3);
  ASSERT_EQ(after.frames.size(), 3u);
  EXPECT_EQ(after.frames[1].id, "TSOP");
  EXPECT_EQ(after.frames[2].id, "TMOO");
  // Mutagen only adds a second opinion here, so without it the test still counts instead of being
  // skipped.
  if (MutagenAvailable()) {
    EXPECT_EQ(MutagenText(path, "TSOP"), "Group, A");
    EXPECT_EQ(MutagenText(path, "TMOO"), "Calm");
  }
}

TEST(DefinedFrames, NewFramesOfTheirConstantsAreMadeAndSaved) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("new.mp3"), {textFrame("TIT2", "Title")});
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // The tag has only a title, so this call makes the mood frame, and the put below gives it its
    // text.
    CComPtr<IVellumFrame> mood = Find(tag, ID3_MOOD, VARIANT_TRUE);
    ASSERT_TRUE(mood);
    EXPECT_EQ(FrameId(mood), ID3_MOOD);
    ASSERT_EQ(FieldOf(mood, ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Bright")), S_OK);
    CComPtr<IVellumFrame> made;
    // Here the search makes the frame and fills it with the text searched for: no put follows, yet
    // mutagen reads "Title, The" from TSOT at the end.
    ASSERT_EQ(tag->FindFrameString(ID3_TITLESORTORDER, ID3_FIELD_TEXT, CComBSTR(u"Title, The"), VARIANT_TRUE, &made),
              S_OK);
    EXPECT_EQ(FrameId(made), ID3_TITLESORTORDER);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  // The skip stands this late so that making and saving the frames is checked on every machine,
  // and only the reading by mutagen depends on its being installed.
  if (!MutagenAvailable()) GTEST_SKIP() << "mutagen is not installed";
  EXPECT_EQ(MutagenText(path, "TMOO"), "Bright");
  EXPECT_EQ(MutagenText(path, "TSOT"), "Title, The");
}

TEST(DefinedFrames, AnIdPutMovesANewFrameBetweenDefinitionsButNotAFrameTheLibraryRead) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("id.mp3"), {textFrame("TIT2", "Title")}));
  CComPtr<IVellumFrame> read = ItemAt(tag, 0);
  // A frame read from the file refuses the new id and keeps its old one. The frame made below
  // exists only in memory and may change.
  EXPECT_EQ(read->put_ID(ID3_RECORDINGTIME), E_INVALIDARG);
  EXPECT_EQ(FrameId(read), ID3_TITLE);
  CComPtr<IVellumFrame> made = Find(tag, ID3_ALBUM, VARIANT_TRUE);
  // An id to put and the name the frame must then show. Album and composer are also ID3v2.3
  // frames, the others belong to ID3v2.4 alone, so the steps lead into that group, through it, out
  // again and back in. The one frame object keeps its pointer throughout.
  struct Step {
    eID3FrameTypes id;
    const char16_t* name;
  } steps[] = {{ID3_RECORDINGTIME, u"Recording time"},
               {ID3_RELEASETIME, u"Release time"},
               {ID3_INVOLVEDPEOPLE2, u"Involved people list"},
               {ID3_COMPOSER, u"Composer"},
               {ID3_MOOD, u"Mood"}};
  for (const Step& step : steps) {
    ASSERT_EQ(made->put_ID(step.id), S_OK) << step.id;
    EXPECT_EQ(FrameId(made), step.id);
    EXPECT_EQ(FrameName(made), step.name);
    EXPECT_TRUE(FieldOf(made, ID3_FIELD_TEXT));
  }
  // The tag itself must find the frame under its last id, so the puts changed the frame in the tag
  // and not just what this pointer reports.
  EXPECT_EQ(Find(tag, ID3_MOOD).p != nullptr, true);
  // A cleared frame is no longer of any definition.
  ASSERT_EQ(made->Clear(), S_OK);
  EXPECT_EQ(FrameId(made), ID3_NOFRAME);
  EXPECT_EQ(FrameName(made), u"Unknown Frame");
}

TEST(DefinedFrames, FramesWithoutAConstantStayUnknownAndKeepTheirBytes) {
  TempDir dir;
  const std::string path = WriteTaggedFile(dir.File("u.mp3"), {textFrame("TCMP", "1"), textFrame("TIT2", "Old")});
  const TagInFile before = ReadTagInFile(path);
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    EXPECT_EQ(FrameId(ItemAt(tag, 0)), ID3_NOFRAME);
    // Saves are not deferred by default, so this put writes the file at once and no SaveV2Tag is
    // needed.
    ASSERT_EQ(tag->put_Title(CComBSTR(u"New")), S_OK);
  }
  const TagInFile after = ReadTagInFile(path);
  ASSERT_EQ(after.frames.size(), 2u);
  // The new title made the tag be written again, and the unknown frame in front of it must come
  // through that unchanged.
  EXPECT_EQ(after.frames[0], before.frames[0]);
}

TEST(DefinedFrames, TaglibsVersion24FramesReadAndChangeThroughTheirConstants) {
  TempDir dir;
  const std::string path = TaglibWritten(dir);
  if (path.empty() || !MutagenAvailable()) GTEST_SKIP() << "TagLib or mutagen is not installed";
  const TagInFile before = ReadTagInFile(path);
  // The comparisons below are about version 2.4 frames, so a tag of another version ends the test
  // here.
  ASSERT_EQ(before.major, 4);
  {
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // Every frame in the file is listed, with none merged or left out.
    EXPECT_EQ(static_cast<size_t>(FrameCount(tag)), before.frames.size());
    // A constant and the text items of its frame, the people lists again as pairs of role and
    // name.
    struct Expected {
      eID3FrameTypes id;
      std::vector<std::u16string> items;
    } cases[] = {
        {ID3_RECORDINGTIME, {u"2011-12-13T14:15"}},
        {ID3_INVOLVEDPEOPLE2, {u"producer", u"Pé", u"engineer", u"E"}},
        {ID3_MUSICIANCREDITLIST, {u"piano", u"K"}},
        {ID3_PERFORMERSORTORDER, {u"Band, The"}},
        {ID3_MOOD, {u"Calm"}},
    };
    for (const Expected& expected : cases) {
      SCOPED_TRACE(static_cast<int>(expected.id));
      CComPtr<IVellumFrame> frame = Find(tag, expected.id);
      ASSERT_TRUE(frame);
      EXPECT_EQ(Items(frame), expected.items);
    }
    EXPECT_TRUE(Find(tag, ID3_VOLUMEADJ2));
    // The year property gives just the year, 2011, where the recording time is 2011-12-13T14:15.
    EXPECT_EQ(Shown(Get(tag, TextProperty::Year)), u"2011");
    // The ü lies outside ASCII, so mutagen reads the right word at the end only if the stored
    // bytes agree with the frame's encoding.
    ASSERT_EQ(FieldOf(Find(tag, ID3_MOOD), ID3_FIELD_TEXT)->put_Text(1, CComBSTR(u"Stürmisch")), S_OK);
    ASSERT_EQ(tag->SaveV2Tag(), S_OK);
  }
  const TagInFile after = ReadTagInFile(path);
  EXPECT_EQ(after.major, 4);
  EXPECT_EQ(FramesOtherThan(after, {"TMOO"}), FramesOtherThan(before, {"TMOO"}));
  EXPECT_EQ(MutagenText(path, "TMOO"), "Stürmisch");
}
