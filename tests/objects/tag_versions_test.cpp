// Each ID3v2 version as it is read and written: an ID3v2.4 tag keeps its version, its
// footer or padding and the bytes of every frame nobody changed (compressed, grouped and
// unsynchronised ones among them); `Year` reads a recording time (TDRC) where there is no
// year frame and a put replaces the frame it read; an ID3v2.2 tag is saved as ID3v2.3.
#include <gtest/gtest.h>

#include <functional>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "support/file_bytes.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/temp_dir.h"
#include "id3/tag_reader.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// Follows the tag in each file written here, so what comes after a tag can be compared with it.
const Bytes kAudio = mp3gen::mpegFrames(6);

// Returns the path even when writing fails, so a call can stand inside an expression; the failure
// is still recorded. With the default id3v1 nothing follows the audio.
std::string WriteFile(const std::string& path, const mp3gen::Tag& tag, const Bytes& id3v1 = {}) {
  EXPECT_TRUE(mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), kAudio, {}, id3v1})));
  return path;
}

// The frames of the file's ID3v2 tag with their bytes, and the tag's layout.
struct FileTag {
  // Keeps the flags, padding and end of the tag, which the frame bytes alone do not show.
  tagreader::TagReport report;
  std::vector<std::pair<std::string, Bytes>> frames;
  Bytes rest;  // after the tag
};

// Slices each frame out of the file itself, header and declared size together. Comparing two
// results therefore covers flags and stored data, such as compressed bytes, and not just the
// decoded text.
FileTag ReadFileTag(const std::string& path) {
  FileTag read;
  const Bytes file = ReadBytes(path);
  read.report = tagreader::readTag(file.data(), file.size());
  for (const tagreader::FrameInfo& frame : read.report.frames) {
    auto start = file.begin() + static_cast<std::ptrdiff_t>(frame.fileOffset);
    read.frames.emplace_back(frame.id, Bytes(start, start + frame.headerSize + frame.declaredSize));
  }
  // Without a tag the end is 0, so rest is the whole file. A tag that claims to reach past the
  // file is cut at the file's size, which leaves rest empty.
  const uint64_t end = read.report.present ? std::min<uint64_t>(read.report.tagEnd, file.size()) : 0;
  read.rest.assign(file.begin() + static_cast<std::ptrdiff_t>(end), file.end());
  return read;
}

std::vector<std::pair<std::string, Bytes>> Without(const std::vector<std::pair<std::string, Bytes>>& frames,
                                                   const std::string& id) {
  std::vector<std::pair<std::string, Bytes>> kept;
  for (const auto& frame : frames)
    if (frame.first != id) kept.push_back(frame);
  return kept;
}

// Joins the IDs in file order with single blanks, as in "TIT2 TALB", so one string comparison
// checks both which frames exist and their order.
std::string Ids(const FileTag& tag) {
  std::string ids;
  for (const auto& frame : tag.frames) ids += (ids.empty() ? "" : " ") + frame.first;
  return ids;
}
}  // namespace

TEST(TagVersions, AVersion24TagKeepsItsLayoutAndItsOtherFramesWhenSaved) {
  // The frames are the same in each case and only the layout around them differs; check holds what
  // is particular to that layout.
  struct Case {
    const char* name;
    std::function<mp3gen::Tag()> tag;
    std::function<void(const FileTag& before, const FileTag& after)> check;
  };
  // Gives each frame that must survive a different form: compressed, grouped, unsynchronised and
  // plain. In the TXXX frame 0xFF comes before 0xE0, a false sync pattern that unsynchronisation
  // has to break up.
  auto base = [] {
    mp3gen::Tag tag(4);
    tag.add(textFrame("TIT2", "Old"))
        .add(textFrame("TALB", "Zipped").compressed())
        .add(textFrame("TPE1", "Grouped").grouped(7))
        .add(mp3gen::Frame("TXXX", {0, 'k', 0, 0xFF, 0xE0, 0xFF}).unsynchronised())
        .add(textFrame("TDRC", "2004-05-06"));
    return tag;
  };
  const Case cases[] = {
      {"padding", [&] { return base().padding(300); },
       [](const FileTag& before, const FileTag& after) {
         EXPECT_EQ(after.report.tagEnd, before.report.tagEnd) << "written in place, in the padding";
         EXPECT_FALSE(after.report.footer);
       }},
      {"footer", [&] { return base().footer(); },
       [](const FileTag&, const FileTag& after) {
         EXPECT_TRUE(after.report.footer);
         EXPECT_FALSE(after.report.has(tagreader::Anomaly::MissingFooter));
         EXPECT_EQ(after.report.paddingSize, 0u);
       }},
      {"extended header", [&] { return base().extendedHeader(true).padding(40); },
       [](const FileTag&, const FileTag& after) {
         EXPECT_FALSE(after.report.extendedHeader) << "its CRC would be wrong";
       }},
      {"unsynchronised tag", [&] { return base().unsynchronise().padding(40); },
       [](const FileTag&, const FileTag& after) {
         EXPECT_FALSE(after.report.unsynchronised) << "the new frame is not unsynchronised";
         for (const tagreader::FrameInfo& frame : after.report.frames)
           EXPECT_EQ(frame.flags.unsynchronised, frame.id != "TIT2") << frame.id;
       }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteFile(dir.File("v24.mp3"), c.tag());
    // Must be read before the put, which writes the file at once.
    const FileTag before = ReadFileTag(path);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    // The compressed and the grouped frame must be readable through the object, and Year takes the
    // first four characters of "2004-05-06".
    EXPECT_EQ(Shown(Get(tag, TextProperty::Album)), u"Zipped");
    EXPECT_EQ(Shown(Get(tag, TextProperty::Artist)), u"Grouped");
    EXPECT_EQ(Shown(Get(tag, TextProperty::Year)), u"2004");
    ASSERT_EQ(Put(tag, TextProperty::Title, Utf16FromUtf8("Put")), S_OK);
    // No save call is needed in between: the put has already written the tag.
    const FileTag after = ReadFileTag(path);
    EXPECT_EQ(after.report.major, 4);
    EXPECT_EQ(Ids(after), "TIT2 TALB TPE1 TXXX TDRC");
    // The title is the one frame rewritten, so it is left out; the others must match in header and
    // data.
    EXPECT_EQ(Without(after.frames, "TIT2"), Without(before.frames, "TIT2"));
    EXPECT_EQ(after.rest, before.rest);
    c.check(before, after);
    // Mutagen is a second, independent reader; without it the checks above still stand.
    if (!MutagenAvailable()) continue;
    EXPECT_EQ(MutagenText(path, "TIT2"), "Put");
    EXPECT_EQ(MutagenText(path, "TALB"), "Zipped");
    EXPECT_EQ(MutagenTexts(path, "TXXX"), R"js([["\u00ff\u00e0\u00ff"]])js");
  }
}

TEST(TagVersions, YearReadsTheRecordingTimeWhereThereIsNoYearFrame) {
  mp3gen::Id3v1 record;
  // Differs from the TDRC year in the last case, so reading "2004" there shows that the ID3v2
  // frame wins over the ID3v1 record.
  record.year = "1999";
  struct Case {
    const char* name;
    int major;
    std::vector<mp3gen::Frame> frames;
    Bytes id3v1;
    const char* year;      // as read
    const char* idsAfter;  // the file's frames after a Year put of "2001"
  };
  // The put replaces the frame that was read, in its place: in ID3v2.3 a lone TDRC becomes TYER
  // between its neighbours, but beside a TYER it stays untouched. In ID3v2.4 the new value goes
  // into TDRC, added at the end when there was none.
  const Case cases[] = {
      {"ID3v2.3 with TDRC",
       3,
       {textFrame("TIT2", "T"), textFrame("TDRC", "1987-06-05T04:03"), textFrame("TALB", "A")},
       {},
       "1987",
       "TIT2 TYER TALB"},
      {"ID3v2.3 with TYER and TDRC",
       3,
       {textFrame("TDRC", "1987"), textFrame("TYER", "1990")},
       {},
       "1990",
       "TDRC TYER"},
      {"ID3v2.4 with TDRC in UTF-8",
       4,
       {textFrame("TDRC", "2004-05", mp3gen::Encoding::Utf8), textFrame("TIT2", "T")},
       {},
       "2004",
       "TDRC TIT2"},
      {"ID3v2.4 without a year", 4, {textFrame("TIT2", "T")}, {}, nullptr, "TIT2 TDRC"},
      {"ID3v2.4 with TDRC and an ID3v1 year", 4, {textFrame("TDRC", "2004")}, mp3gen::id3v1(record), "2004", "TDRC"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp3gen::Tag tag(c.major);
    for (const mp3gen::Frame& frame : c.frames) tag.add(frame);
    std::string path = WriteFile(dir.File("y.mp3"), tag.padding(64), c.id3v1);
    CComPtr<IVellumTag> linked = LinkedTag(path);
    // A null year in the table means that the property has no value, which is different from an
    // empty text.
    EXPECT_EQ(Get(linked, TextProperty::Year), c.year ? std::optional(Utf16FromUtf8(c.year)) : std::nullopt);
    ASSERT_EQ(Put(linked, TextProperty::Year, Utf16FromUtf8("2001")), S_OK);
    // The object that took the put shows the value behind kPutMark; the fresh link further down
    // reads the file and shows the plain value.
    EXPECT_EQ(Shown(Get(linked, TextProperty::Year)), kPutMark + u"2001");
    const FileTag after = ReadFileTag(path);
    EXPECT_EQ(after.report.major, c.major);
    EXPECT_EQ(Ids(after), c.idsAfter);
    EXPECT_EQ(Shown(Get(LinkedTag(path), TextProperty::Year)), u"2001");
    // Limited to ID3v2.4, since the ID3v2.3 cases store the year in TYER.
    if (MutagenAvailable() && c.major == 4) {
      EXPECT_EQ(MutagenText(path, "TDRC"), "2001");
    }
  }
}

TEST(TagVersions, AVersion22TagIsSavedAsVersion23) {
  TempDir dir;
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
  // ID3v2.2 frame IDs have three letters, so saving as ID3v2.3 has to rename each frame, not just
  // the one that is put.
  mp3gen::Tag v22(2);
  v22.add(textFrame("TT2", "Old", mp3gen::Encoding::Utf16))
      .add(mp3gen::pictureFrame("JPG", 3, "front", jpeg, mp3gen::Encoding::Latin1, "PIC"))
      .add(mp3gen::commentFrame(mp3gen::Encoding::Latin1, "eng", "", "Said", {}, "COM"))
      .add(textFrame("TCP", "1"))
      .padding(32);
  std::string path = WriteFile(dir.File("v22.mp3"), v22);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(FrameCount(tag), 4);
  // The three-letter image format "JPG" is already shown as a full MIME type on reading, before
  // anything is saved.
  CComPtr<IVellumFrame> picture = ItemAt(tag, 1);
  EXPECT_EQ(FrameId(picture), ID3_PICTURE);
  EXPECT_EQ(TextOf(FieldOf(picture, ID3_FIELD_MIMETYPE)), u"image/jpeg");
  EXPECT_EQ(BytesOf(FieldOf(picture, ID3_FIELD_DATA)), jpeg);
  // Changing the title alone is enough to convert the whole tag.
  ASSERT_EQ(Put(tag, TextProperty::Title, Utf16FromUtf8("New")), S_OK);
  const FileTag after = ReadFileTag(path);
  EXPECT_EQ(after.report.major, 3);
  // The order is kept while TT2, PIC, COM and TCP become TIT2, APIC, COMM and TCMP.
  EXPECT_EQ(Ids(after), "TIT2 APIC COMM TCMP");
  EXPECT_EQ(after.rest, kAudio);
  if (MutagenAvailable()) {
    std::vector<std::string> frames = MutagenFrames(path);
    EXPECT_EQ(MutagenText(path, "TIT2"), "New");
    EXPECT_EQ(MutagenText(path, "TCMP"), "1");
    EXPECT_EQ(MutagenComments(path), R"js([["", "eng", "Said"]])js");
    EXPECT_NE(std::find_if(frames.begin(), frames.end(),
                           [](const std::string& f) { return f.find("mime='image/jpeg'") != std::string::npos; }),
              frames.end());
  }
  // A second ID3v2.2 file: the tag is removed whole.
  std::string stripped = WriteFile(dir.File("s.mp3"), v22);
  CComPtr<IVellumTag> other = LinkedTag(stripped);
  ASSERT_EQ(other->StripV2Tag(), S_OK);
  // Not even the 32 bytes of padding remain: the file is exactly the audio.
  EXPECT_EQ(ReadBytes(stripped), kAudio);
}

// With unsynchronisation on, a new or changed frame of an ID3v2.4 tag is unsynchronised on
// its own (with its data length), and the tag says so only when every frame is.
TEST(TagVersions, UnsynchronisationInAVersion24TagIsFrameByFrame) {
  TempDir dir;
  mp3gen::Tag v24(4);
  v24.add(textFrame("TIT2", "Old")).add(textFrame("TALB", "Kept")).padding(64);
  std::string path = WriteFile(dir.File("u.mp3"), v24);
  const FileTag before = ReadFileTag(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // Has to come before the put, because the setting takes effect on the frames written after it.
  ASSERT_EQ(tag->put_UnSync(VARIANT_TRUE), S_OK);
  const std::u16string title = Utf16FromUtf8("\xc3\xbf\xc3\xbf");  // U+00FF twice: 0xFF bytes in UTF-16
  ASSERT_EQ(Put(tag, TextProperty::Title, title), S_OK);
  const FileTag after = ReadFileTag(path);
  // Stops the test here on a wrong count, since the lines below index both frames.
  ASSERT_EQ(after.report.frames.size(), 2u);
  EXPECT_TRUE(after.report.frames[0].flags.unsynchronised);
  EXPECT_TRUE(after.report.frames[0].dataLength.has_value());
  EXPECT_FALSE(after.report.frames[1].flags.unsynchronised);
  // One of the two frames is not unsynchronised, so the flag of the whole tag has to stay clear.
  EXPECT_FALSE(after.report.unsynchronised);
  EXPECT_EQ(after.frames[1], before.frames[1]);
  // A fresh link has to undo the unsynchronisation and give back the same two characters.
  EXPECT_EQ(Shown(Get(LinkedTag(path), TextProperty::Title)), title);
  if (MutagenAvailable()) {
    EXPECT_EQ(MutagenText(path, "TIT2"), "\xc3\xbf\xc3\xbf");
  }
}
