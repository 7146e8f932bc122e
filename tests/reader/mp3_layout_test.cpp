// Where the tags sit in an MP3 file: the ID3v2 tag a save replaces at the start, the tags
// the strip of the end removes and where an ID3v1 record goes, read from files that hold
// each mix of the tags.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "id3/mp3_layout.h"
#include "io/file_handle.h"
#include "mp3gen.h"
#include "support/temp_dir.h"

using namespace mp3gen;

namespace {

std::optional<Mp3Layout> LayoutOf(const TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.File("layout.mp3");
  EXPECT_TRUE(writeFile(path, bytes));
  const FileHandle opened = FileHandle::OpenForReading(path);
  EXPECT_TRUE(opened.IsOpen());
  FileRegions regions(opened.File());
  return ReadMp3Layout(regions, bytes.size());
}

TEST(Mp3Layout, TheId3v2TagStartsTheFileTheEndTagsEndItAndTheAudioLiesBetween) {
  const Bytes tag = Tag(3).add(textFrame("TIT2", "Title")).padding(32).build();
  const Bytes audio = mpegFrames(4);
  const Bytes lyrics = Lyrics3().field("LYR", "la la").build();
  const Bytes ape = apeTag("Songs");
  const Bytes record = id3v1(Id3v1{"Title", "Artist", "Album", "2001", "Comment", 4, 12});
  Bytes audioAndApe = audio;
  audioAndApe.insert(audioAndApe.end(), ape.begin(), ape.end());
  struct Case {
    const char* name;
    FileParts parts;
    uint64_t v2End, endStripStart, id3v1RecordStart;  // counted from the start
  } cases[] = {
      {"audio alone", {{}, audio, {}, {}}, 0, audio.size(), audio.size()},
      {"every tag",
       {tag, audioAndApe, lyrics, record},
       tag.size(),
       tag.size() + audioAndApe.size(),
       tag.size() + audioAndApe.size() + lyrics.size()},
      // The APEv2 tag is not the strip's, and a new record goes after it.
      {"an APEv2 tag without a record",
       {tag, audioAndApe, {}, {}},
       tag.size(),
       tag.size() + audioAndApe.size(),
       tag.size() + audioAndApe.size()},
      {"a record without lyrics", {{}, audio, {}, record}, 0, audio.size(), audio.size()},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Mp3Layout> layout = LayoutOf(dir, assembleFile(c.parts));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->V2End(), c.v2End);
    EXPECT_EQ(EndStripStart(layout->trailing), c.endStripStart);
    EXPECT_EQ(Id3v1RecordStart(layout->trailing), c.id3v1RecordStart);
  }
}

TEST(Mp3Layout, AnId3v2TagWhoseSizeRunsPastTheFileEndsWithTheFile) {
  const Bytes tag = Tag(3).add(textFrame("TIT2", "Title")).padding(100).build();
  TempDir dir;
  const std::optional<Mp3Layout> layout = LayoutOf(dir, Bytes(tag.begin(), tag.begin() + 40));
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->v2.present);
  EXPECT_EQ(layout->V2End(), 40u);
}

}  // namespace
