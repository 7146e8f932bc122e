// Saves of a tag whose version was set: each writes that version with every frame, from
// tags read as ID3v2.2, v2.3 and v2.4.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <string>
#include <vector>

#include "id3/tag_file.h"
#include "id3/tag_reader.h"
#include "mp3gen.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

// A file with a title and an album in an ID3v2 tag of version `major`, or none for 0.
std::string WriteFile(const TempDir& dir, const std::string& name, int major) {
  const std::string path = dir.File(name);
  FileParts parts;
  if (major != 0) {
    Tag tag(major);
    const bool v22 = major == 2;
    // UTF-8 only ID3v2.4 has: an ID3v2.3 save stores the frames in other sizes.
    const Encoding encoding = major == 4 ? Encoding::Utf8 : Encoding::Latin1;
    tag.add(textFrame(v22 ? "TT2" : "TIT2", "Title", encoding))
        .add(textFrame(v22 ? "TAL" : "TALB", "Album", encoding))
        .padding(64);
    parts.id3v2 = tag.build();
  }
  parts.audio = mpegFrames(6);
  EXPECT_TRUE(writeFile(path, assembleFile(parts)));
  return path;
}

struct FileTag {
  int major = 0;
  std::vector<std::string> ids;
};

FileTag ReadFileTag(const std::string& path) {
  FileTag result;
  const auto report = tagreader::readTagFromFile(path);
  if (!report || !report->present) return result;
  result.major = report->major;
  for (const auto& frame : report->frames) result.ids.push_back(frame.id);
  return result;
}

// Each save writes the version set, with every frame; a save after a save in the other
// version takes no frame bytes from where the earlier tag held them.
TEST(TagVersionSaves, WriteTheVersionSetBackAndForth) {
  TempDir dir;
  for (int start : {2, 3, 4}) {
    SCOPED_TRACE(start);
    const std::string path = WriteFile(dir, "from" + std::to_string(start) + ".mp3", start);
    TagFile tagFile;
    tagFile.Link(path);
    for (int version : {4, 3, 4, 3}) {
      SCOPED_TRACE(version);
      ASSERT_EQ(tagFile.SetTagVersion(version), std::nullopt);
      ASSERT_EQ(tagFile.SaveV2(), std::nullopt);
      EXPECT_FALSE(tagFile.HasChanged());
      const FileTag written = ReadFileTag(path);
      EXPECT_EQ(written.major, version);
      EXPECT_EQ(written.ids, (std::vector<std::string>{"TIT2", "TALB"}));
      TagFile again;
      again.Link(path);
      EXPECT_EQ(again.TagVersion(), version);
      EXPECT_EQ(again.Document().Title(), std::optional<OleString>(OLESTR("Title")));
      EXPECT_EQ(again.Document().Album(), std::optional<OleString>(OLESTR("Album")));
    }
  }
}

}  // namespace
