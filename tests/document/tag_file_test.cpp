// The tag file beneath the tag object: its document's frame changes keep their place, and
// its writes give plain results (nothing, or why the file was not written), checked against
// what the server's reader finds in the file afterwards.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <memory>
#include <string>
#include <vector>

#include "id3/tag_file.h"
#include "id3/tag_reader.h"
#include "mp3gen.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

std::unique_ptr<ID3_Frame> TextFrame(ID3_FrameID id, const char* text) {
  auto frame = std::make_unique<ID3_Frame>(id);
  frame->GetField(ID3FN_TEXT)->Set(text);
  return frame;
}

std::vector<std::string> FrameIdsInFile(const std::string& path) {
  std::vector<std::string> ids;
  const auto report = tagreader::readTagFromFile(path);
  if (report && report->present)
    for (const auto& frame : report->frames) ids.push_back(frame.id);
  return ids;
}

std::string WriteSample(const TempDir& dir, const std::string& name, int major = 3) {
  const std::string path = dir.File(name);
  Tag tag(major);
  tag.add(textFrame("TIT2", "Title")).add(textFrame("TALB", "Album")).add(textFrame("TPE1", "Artist")).padding(64);
  EXPECT_TRUE(writeFile(path, assembleFile({tag.build(), mpegFrames(6), {}, {}})));
  return path;
}

TEST(TagFile, WithoutALinkNothingIsWrittenAndNothingFails) {
  TagFile tagFile;
  tagFile.Document().Attach(TextFrame(ID3FID_TITLE, "Title"));
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);
  EXPECT_EQ(tagFile.StripV2(), std::nullopt);
  EXPECT_EQ(tagFile.StripTail(), std::nullopt);
  // Linked by name, but no file could be read.
  tagFile.LinkNameWithoutPath();
  const WriteFailure expected = "it could not be read when it was linked";
  EXPECT_EQ(tagFile.SaveV2(), expected);
  EXPECT_EQ(tagFile.StripV2(), expected);
  EXPECT_EQ(tagFile.StripTail(), expected);
}

TEST(TagFile, ASaveWritesTheFramesInTheirOrderAndAStripRemovesThem) {
  TempDir dir;
  const std::string path = WriteSample(dir, "a.mp3");
  TagFile tagFile;
  tagFile.Link(path);
  ASSERT_TRUE(tagFile.File().has_value());
  EXPECT_EQ(tagFile.Document().Tag().NumFrames(), 3u);
  EXPECT_FALSE(tagFile.HasChanged());
  EXPECT_TRUE(tagFile.Kinds().v2);

  // A replaced frame takes the place of the old one.
  ID3_Frame* album = tagFile.Document().At(1);
  ASSERT_NE(album, nullptr);
  tagFile.Document().Replace(album, TextFrame(ID3FID_ALBUM, "Other album"), false);
  tagFile.Document().Attach(TextFrame(ID3FID_YEAR, "2001"));
  EXPECT_TRUE(tagFile.HasChanged());
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);
  EXPECT_FALSE(tagFile.HasChanged());
  EXPECT_EQ(FrameIdsInFile(path), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "TYER"}));
  // A second save finds the file holding the state already.
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);

  EXPECT_EQ(tagFile.StripV2(), std::nullopt);
  EXPECT_TRUE(FrameIdsInFile(path).empty());
  EXPECT_FALSE(tagFile.Kinds().v2);
  EXPECT_EQ(tagFile.Document().Tag().NumFrames(), 4u);  // the frames stay in memory
}

// Documents saved together answer as each saved alone: one that fits in place, one that
// grows, one unchanged, one the library cannot read, one without a file; each records what
// it wrote, so a second save together finds every file holding its state.
TEST(TagFile, DocumentsSavedTogetherAnswerAndRecordAsEachSavedAlone) {
  TempDir dir;
  std::vector<std::unique_ptr<TagFile>> tagFiles;
  for (const char* name : {"in-place.mp3", "grows.mp3", "unchanged.mp3", "v25.mp3"}) {
    tagFiles.push_back(std::make_unique<TagFile>());
    tagFiles.back()->Link(WriteSample(dir, name, std::string(name) == "v25.mp3" ? 5 : 3));
  }
  tagFiles.push_back(std::make_unique<TagFile>());
  tagFiles[0]->Document().Attach(TextFrame(ID3FID_YEAR, "2001"));
  tagFiles[1]->Document().Attach(TextFrame(ID3FID_COMMENT, std::string(400, 'c').c_str()));
  tagFiles[3]->Document().Attach(TextFrame(ID3FID_TITLE, "New"));
  tagFiles[4]->Document().Attach(TextFrame(ID3FID_TITLE, "Unlinked"));
  const std::vector<uint8_t> unreadable = ReadBytes(dir.File("v25.mp3"));
  std::vector<TagFile*> saves;
  for (const std::unique_ptr<TagFile>& tagFile : tagFiles) saves.push_back(tagFile.get());

  const std::vector<WriteFailure> failures = TagFile::SaveV2Together(saves);
  const std::vector<WriteFailure> expected = {
      std::nullopt, std::nullopt, std::nullopt,
      "its ID3v2 tag cannot be rewritten safely (an ID3v2 tag of an unknown version)", std::nullopt};
  EXPECT_EQ(failures, expected);
  EXPECT_EQ(FrameIdsInFile(dir.File("in-place.mp3")), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "TYER"}));
  EXPECT_EQ(FrameIdsInFile(dir.File("grows.mp3")), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "COMM"}));
  EXPECT_EQ(FrameIdsInFile(dir.File("unchanged.mp3")), (std::vector<std::string>{"TIT2", "TALB", "TPE1"}));
  EXPECT_EQ(ReadBytes(dir.File("v25.mp3")), unreadable);
  for (int i : {0, 1, 2}) EXPECT_FALSE(tagFiles[i]->HasChanged()) << i;
  // What each recorded lets the next save go ahead: the file's tags are those it wrote.
  tagFiles[0]->Document().Attach(TextFrame(ID3FID_BAND, "Band"));
  tagFiles[1]->Document().Attach(TextFrame(ID3FID_BAND, "Band"));
  EXPECT_EQ(TagFile::SaveV2Together({saves[0], saves[1]}), std::vector<WriteFailure>(2));
  EXPECT_EQ(FrameIdsInFile(dir.File("grows.mp3")), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "COMM", "TPE2"}));
}

TEST(TagFile, TheId3v1RecordGoesOnlyToTheLinkedFile) {
  TempDir dir;
  const std::string path = WriteSample(dir, "a.mp3");
  const std::string other = WriteSample(dir, "b.mp3");
  TagFile tagFile;
  tagFile.Link(path);
  Id3v1Record record{};
  std::copy_n("TAG", 3, record.begin());
  EXPECT_EQ(tagFile.WriteV1Record(other, record),
            WriteFailure("the file its name names is not the file that was linked"));
  EXPECT_FALSE(tagFile.Kinds().v1);
  EXPECT_EQ(tagFile.WriteV1Record(path, record), std::nullopt);
  EXPECT_TRUE(tagFile.Kinds().v1);
  EXPECT_EQ(tagFile.StripTail(), std::nullopt);
  EXPECT_FALSE(tagFile.Kinds().v1);
}

TEST(TagFile, ATagTheLibraryCannotReadIsNeverRewritten) {
  TempDir dir;
  const std::string path = WriteSample(dir, "v25.mp3", 5);
  const std::vector<uint8_t> before = ReadBytes(path);
  TagFile tagFile;
  tagFile.Link(path);
  tagFile.Document().Attach(TextFrame(ID3FID_TITLE, "New"));
  const WriteFailure failure = tagFile.SaveV2();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "its ID3v2 tag cannot be rewritten safely (an ID3v2 tag of an unknown version)");
  EXPECT_EQ(tagFile.StripV2(), failure);
  EXPECT_EQ(ReadBytes(path), before);
}

// An ID3v2.4 tag stays one: the frames nobody changed keep their bytes, a new one is
// converted, and after a strip the next save writes ID3v2.4 again.
TEST(TagFile, AVersion24TagIsSavedAsVersion24) {
  TempDir dir;
  const std::string path = WriteSample(dir, "v24.mp3", 4);
  const std::vector<uint8_t> before = ReadBytes(path);
  TagFile tagFile;
  tagFile.Link(path);
  ASSERT_EQ(tagFile.Document().Tag().NumFrames(), 3u);
  tagFile.Document().Attach(TextFrame(ID3FID_ENCODEDBY, "Enc"));
  ASSERT_EQ(tagFile.SaveV2(), std::nullopt);
  std::optional<tagreader::TagReport> written = tagreader::readTagFromFile(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->major, 4);
  const std::vector<tagreader::AnomalyRecord> onlyTheVersion = {
      {tagreader::Anomaly::Version24Tag, tagreader::kTagLevel}};
  EXPECT_EQ(written->anomalies, onlyTheVersion);
  EXPECT_EQ(FrameIdsInFile(path), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "TENC"}));
  const std::vector<uint8_t> after = ReadBytes(path);
  const size_t oldFrames = written->frames[3].fileOffset - 10;
  EXPECT_TRUE(std::equal(before.begin() + 10, before.begin() + 10 + static_cast<std::ptrdiff_t>(oldFrames),
                         after.begin() + 10));
  EXPECT_EQ(tagFile.StripV2(), std::nullopt);
  EXPECT_EQ(tagFile.SaveV2(), std::nullopt);
  written = tagreader::readTagFromFile(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->major, 4);
  EXPECT_EQ(FrameIdsInFile(path), (std::vector<std::string>{"TIT2", "TALB", "TPE1", "TENC"}));
}

}  // namespace
