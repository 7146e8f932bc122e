// The two conversions of a frame between ID3v2.4 and the ID3v2.3 form the tag library
// reads and renders: the repair hands the library an ID3v2.3 frame, and a save turns the
// library's render back into ID3v2.4 form. Flags, extra header bytes and sizes go both ways.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "id3/tag_reader.h"
#include "id3/tag_repair.h"
#include "io/file_regions.h"
#include "id3/version24_tag.h"
#include "mp3gen.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// The frame as the repair hands it to the library (ID3v2.3), with the tag built around it.
Bytes Repaired(const mp3gen::Frame& frame, const TempDir& dir) {
  const std::string path = dir.File("f.mp3");
  EXPECT_TRUE(mp3gen::writeFile(path, mp3gen::Tag(4).add(frame).build()));
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::optional<tagreader::TagReport> report = tagreader::readTagFromFile(OpenedFile(fd));
  EXPECT_TRUE(report);
  FileRegions regions{OpenedFile(fd)};
  FileImage body = TagBody(regions, *report, report->tagEnd);
  RepairedTag repaired = RepairTag(body, *report);
  Bytes image = repaired.image.Bytes(0, static_cast<size_t>(repaired.image.Size()));
  ::close(fd);
  return Bytes(image.begin() + 10, image.end());
}

// What the reader reads of a tag of version `major` holding exactly `frames`.
tagreader::TagReport ReadAsTag(uint8_t major, const Bytes& frames) {
  Bytes tag = {'I', 'D', '3', major, 0, 0};
  const Bytes size = mp3gen::synchsafe32(static_cast<uint32_t>(frames.size()));
  tag.insert(tag.end(), size.begin(), size.end());
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tagreader::readTag(tag.data(), tag.size());
}
}  // namespace

TEST(Version24Frames, FlagsAndExtraBytesGoBothWays) {
  struct Case {
    const char* name;
    mp3gen::Frame frame;  // as an ID3v2.4 tag holds it
    uint16_t version23Flags;
    bool sameBack;  // converted back, the frame's own bytes again
  };
  const Case cases[] = {
      {"plain", textFrame("TIT2", "Plain"), 0x0000, true},
      {"status flags", textFrame("TIT2", "Kept").flags(0x7000), 0xE000, true},
      {"grouped", textFrame("TIT2", "Group").grouped(9), 0x0020, true},
      {"unsynchronised with its data length",
       mp3gen::Frame("PRIV", {'o', 0, 0xFF, 0xE0, 0xFF, 0}).unsynchronised().dataLength(), 0x0000, false},
      {"compressed", textFrame("TIT2", "Squeezed, squeezed, squeezed").compressed(), 0x0000, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stored = c.frame.serialise(4);
    const Bytes version23 = Repaired(c.frame, dir);
    const tagreader::TagReport asRead = ReadAsTag(3, version23);
    ASSERT_EQ(asRead.frames.size(), 1u);
    EXPECT_EQ(asRead.frames[0].rawFlags, c.version23Flags);
    EXPECT_FALSE(asRead.frames[0].flags.unsynchronised);
    const size_t frameSize = asRead.frames[0].headerSize + asRead.frames[0].declaredSize;
    const Bytes back = Version24Frame(version23.data(), frameSize, false);
    if (c.sameBack) {
      EXPECT_EQ(back, stored);
    }
    // Whatever the way back, the reader reads it as an ID3v2.4 frame of the same content.
    const tagreader::TagReport written = ReadAsTag(4, back);
    ASSERT_EQ(written.frames.size(), 1u);
    EXPECT_EQ(written.frames[0].id, asRead.frames[0].id);
    EXPECT_EQ(written.anomalies,
              (std::vector<tagreader::AnomalyRecord>{{tagreader::Anomaly::Version24Tag, tagreader::kTagLevel}}));
  }
}

TEST(Version24Frames, UnsynchronisationOnAConvertedFrameCarriesItsDataLength) {
  const Bytes version23 = {'P', 'R', 'I', 'V', 0, 0, 0, 4, 0, 0, 'o', 0, 0xFF, 0xE0};
  const Bytes converted = Version24Frame(version23.data(), version23.size(), true);
  // Flags 0x0003 (unsynchronised, data length), the data length 4 (synchsafe), then the data
  // with a zero after its 0xFF.
  const Bytes expected = {'P', 'R', 'I', 'V', 0, 0, 0, 9, 0x00, 0x03, 0, 0, 0, 4, 'o', 0, 0xFF, 0x00, 0xE0};
  EXPECT_EQ(converted, expected);
  // TYER, which ID3v2.4 has no more, is written as the recording time.
  const Bytes year = {'T', 'Y', 'E', 'R', 0, 0, 0, 5, 0x80, 0, 0, '2', '0', '0', '1'};
  const Bytes recording = {'T', 'D', 'R', 'C', 0, 0, 0, 5, 0x40, 0, 0, '2', '0', '0', '1'};
  EXPECT_EQ(Version24Frame(year.data(), year.size(), false), recording);
}
