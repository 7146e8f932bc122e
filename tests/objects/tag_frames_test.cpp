/*
 * Tests how a tag object hands out, finds, creates and removes frames, by position and by type, on
 * tags built in memory and on files in a temporary directory. Item and Find check the HRESULT and
 * hand back a frame object or an empty pointer. Since each request makes a new object, PositionOf
 * tells which frame an object stands for. The tag carries a search position from one call to the
 * next, so the order of calls inside a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <vector>

#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"

using mp3gen::commentFrame;
using mp3gen::Encoding;
using mp3gen::textFrame;

namespace {
// A position outside the frames still answers S_OK with an empty pointer, so the HRESULT is
// checked here and callers judge the pointer.
CComPtr<IVellumFrame> Item(IVellumTag* tag, LONG position) {
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->get_Item(position, &frame), S_OK);
  return frame;
}
// Moves the tag's search position as a side effect: a second call for the same type goes on to the
// next frame of that type.
CComPtr<IVellumFrame> Find(IVellumTag* tag, eID3FrameTypes id, VARIANT_BOOL create = VARIANT_FALSE) {
  CComPtr<IVellumFrame> frame;
  EXPECT_EQ(tag->FindFrame(id, create, &frame), S_OK);
  return frame;
}
// The position of the frame an object stands for. Frame objects are not shared, so this
// marks the frame through the object (its compression flag) and looks for the mark.
LONG PositionOf(IVellumTag* tag, IVellumFrame* frame) {
  // The frame must exist and no other frame may be compressed, because the loop runs to the end
  // and the last flagged position wins. The result is -1 when no position shows the mark.
  VARIANT_BOOL original = VARIANT_FALSE;
  frame->get_Compressed(&original);
  frame->put_Compressed(VARIANT_TRUE);
  LONG found = -1;
  for (LONG i = 0; i < FrameCount(tag); ++i) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    Item(tag, i)->get_Compressed(&flag);
    if (flag == VARIANT_TRUE) found = i;
  }
  // Without this, the mark left at 2 for one comment would make a later call for the comment at 0
  // answer 2.
  frame->put_Compressed(original);
  return found;
}
}  // namespace

TEST(TagFrames, ItemOutsideTheFramesGivesNoFrame) {
  TempDir dir;
  CComPtr<IVellumTag> empty = NewTag();
  CComPtr<IVellumTag> linked = LinkedTag(WriteTaggedFile(dir.File("a.mp3"), {textFrame("TIT2", "A")}));
  // For the empty tag the positions are -1 and 0, for the linked one -1 and 1: just before the
  // first frame and just past the last.
  for (IVellumTag* tag : {empty.p, linked.p})
    for (LONG position : {-1L, static_cast<long>(FrameCount(tag))}) EXPECT_FALSE(Item(tag, position)) << position;
  EXPECT_EQ(FrameId(Item(linked, 0)), ID3_TITLE);
}

TEST(TagFrames, FindFrameCreatesOnlyForVariantTrue) {
  CComPtr<IVellumTag> tag = NewTag();
  // VARIANT_TRUE is -1, so a plain 1 does not count as a request to create.
  EXPECT_FALSE(Find(tag, ID3_TITLE, 1));
  EXPECT_FALSE(Find(tag, ID3_TITLE, VARIANT_FALSE));
  EXPECT_EQ(FrameCount(tag), 0);
  CComPtr<IVellumFrame> created = Find(tag, ID3_TITLE, VARIANT_TRUE);
  ASSERT_TRUE(created);
  EXPECT_EQ(FrameId(created), ID3_TITLE);
  EXPECT_EQ(FrameCount(tag), 1);
  VARIANT_BOOL changed = VARIANT_FALSE;
  EXPECT_EQ(tag->get_HasChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

TEST(TagFrames, FindFrameWithoutADefinitionAttachesNothing) {
  CComPtr<IVellumTag> tag = NewTag();
  // The count is checked after each id, so a frame attached by mistake is reported with the id
  // that caused it.
  for (int id : {0, 95, 96, -1, 1000}) {
    EXPECT_FALSE(Find(tag, static_cast<eID3FrameTypes>(id), VARIANT_TRUE)) << id;
    EXPECT_EQ(FrameCount(tag), 0) << id;
  }
}

TEST(TagFrames, SearchesCycleThroughFramesOfOneType) {
  TempDir dir;
  std::string path =
      WriteTaggedFile(dir.File("c.mp3"), {commentFrame(Encoding::Latin1, "eng", "", "first"), textFrame("TIT2", "T"),
                                          commentFrame(Encoding::Latin1, "eng", "x", "second")});
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // The three searches run from left to right: the comments lie at 0 and 2 with the title between
  // them, so the third search wraps round to 0.
  CComPtr<IVellumFrame> a = Find(tag, ID3_COMMENT), b = Find(tag, ID3_COMMENT), c = Find(tag, ID3_COMMENT);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a.p, c.p);  // a new object every time, even for the same frame
  EXPECT_EQ(PositionOf(tag, a), 0);
  EXPECT_EQ(PositionOf(tag, b), 2);
  EXPECT_EQ(PositionOf(tag, c), 0);

  // A search that finds nothing keeps the position; attaching a frame resets it.
  CComPtr<IVellumTag> again = LinkedTag(path);
  EXPECT_EQ(PositionOf(again, Find(again, ID3_COMMENT)), 0);
  EXPECT_FALSE(Find(again, ID3_ALBUM));
  EXPECT_EQ(PositionOf(again, Find(again, ID3_COMMENT)), 2);
  EXPECT_TRUE(Find(again, ID3_ALBUM, VARIANT_TRUE));
  EXPECT_EQ(PositionOf(again, Find(again, ID3_COMMENT)), 0);

  // RemoveFrame removes what FindFrame would return now: after the first, the second.
  CComPtr<IVellumTag> fresh = LinkedTag(path);
  // This search returns the comment at 0 and moves on, so the removal below takes the one at 2.
  // Had it taken the first, the title would now be at 0.
  ASSERT_TRUE(Find(fresh, ID3_COMMENT));
  EXPECT_EQ(fresh->RemoveFrame(ID3_COMMENT), S_OK);
  ASSERT_EQ(FrameCount(fresh), 2);
  EXPECT_EQ(FrameId(Item(fresh, 0)), ID3_COMMENT);
  EXPECT_EQ(FrameId(Item(fresh, 1)), ID3_TITLE);
}

TEST(TagFrames, RemovingNothingAnswersEPointerWithoutARecord) {
  TempDir dir;
  CComPtr<IVellumTag> tag =
      LinkedTag(WriteTaggedFile(dir.File("r.mp3"), {textFrame("TIT2", "A"), textFrame("TALB", "B")}));
  InstallSentinelRecord();
  EXPECT_EQ(tag->RemoveFrame(ID3_COMMENT), E_POINTER);
  EXPECT_EQ(tag->RemoveFrameByNum(2), E_POINTER);
  EXPECT_EQ(tag->RemoveFrameByNum(-1), E_POINTER);
  // One check covers the three failures above: a record set by one of them would have replaced the
  // sentinel.
  EXPECT_EQ(TakeErrorRecord().description, u"sentinel");
  EXPECT_EQ(FrameCount(tag), 2);

  EXPECT_EQ(tag->RemoveFrameByNum(1), S_OK);
  ASSERT_EQ(FrameCount(tag), 1);
  EXPECT_EQ(FrameId(Item(tag, 0)), ID3_TITLE);
}

TEST(TagFrames, ClearEmptiesTheTagAndKeepsItUsable) {
  TempDir dir;
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("c.mp3"), {textFrame("TIT2", "A")}));
  EXPECT_EQ(tag->Clear(), S_OK);
  EXPECT_EQ(FrameCount(tag), 0);
  VARIANT_BOOL v2 = VARIANT_FALSE;
  tag->get_HasV2Tag(&v2);
  EXPECT_EQ(v2, VARIANT_TRUE);  // the kinds of tag recorded for the file stay
  EXPECT_TRUE(Find(tag, ID3_ALBUM, VARIANT_TRUE));
}

TEST(TagFrames, VersionStringNamesTheLibraryAndTheBuild) {
  CComPtr<IVellumTag> tag = NewTag();
  CComBSTR version;
  ASSERT_EQ(tag->get_VersionString(&version), S_OK);
  std::string text(version.m_str, version.m_str + version.Length());
  // The day may start with a blank, as __DATE__ writes days below ten.
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(vellum 3\.8\.3 Compiled [A-Z][a-z]{2} [ 123]\d \d{4} \d{2}:\d{2}:\d{2})")))
      << text;
}

// Positions reach frames through an index the tag keeps; it must follow every change.
TEST(TagFrames, PositionsFollowEveryChangeOfTheFrames) {
  TempDir dir;
  std::string path =
      WriteTaggedFile(dir.File("p.mp3"), {textFrame("TIT2", "A"), textFrame("TALB", "B"), textFrame("TPE1", "C")});
  CComPtr<IVellumTag> tag = NewTag();
  // Also asks for the position just past the last frame, which a stale index could still answer.
  auto ids = [&] {
    std::vector<eID3FrameTypes> seen;
    for (LONG i = 0; i < FrameCount(tag); ++i) seen.push_back(FrameId(Item(tag, i)));
    EXPECT_FALSE(Item(tag, FrameCount(tag)));
    return seen;
  };
  // The steps build on each other, so their order matters. The album put appends, as the album
  // went in an earlier step, and writes the file; linking again then adds the file's three frames
  // after the three held, giving six.
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<eID3FrameTypes> frames;
  } steps[] = {
      {"link", [&] { ASSERT_EQ(LinkTag(tag, path), S_OK); }, {ID3_TITLE, ID3_ALBUM, ID3_LEADARTIST}},
      {"attach", [&] { Find(tag, ID3_COMMENT, VARIANT_TRUE); }, {ID3_TITLE, ID3_ALBUM, ID3_LEADARTIST, ID3_COMMENT}},
      {"remove by number",
       [&] { EXPECT_EQ(tag->RemoveFrameByNum(1), S_OK); },
       {ID3_TITLE, ID3_LEADARTIST, ID3_COMMENT}},
      {"remove by ID", [&] { EXPECT_EQ(tag->RemoveFrame(ID3_TITLE), S_OK); }, {ID3_LEADARTIST, ID3_COMMENT}},
      {"replace by a property put",
       [&] { EXPECT_EQ(tag->put_Album(CComBSTR(OLESTR("D"))), S_OK); },
       {ID3_LEADARTIST, ID3_COMMENT, ID3_ALBUM}},
      {"link again",
       [&] { ASSERT_EQ(LinkTag(tag, path), S_OK); },
       {ID3_LEADARTIST, ID3_COMMENT, ID3_ALBUM, ID3_LEADARTIST, ID3_COMMENT, ID3_ALBUM}},
      {"clear", [&] { EXPECT_EQ(tag->Clear(), S_OK); }, {}},
      {"attach after clear", [&] { Find(tag, ID3_TITLE, VARIANT_TRUE); }, {ID3_TITLE}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(ids(), step.frames);
  }
}
