// ID3v2.4 tags as independent software writes them (mutagen's API, ffmpeg, eyeD3, and
// per-frame unsynchronisation built here): every frame reads through the interface as
// mutagen reads it, and a put and a save leave an ID3v2.4 tag in which every other frame
// keeps its bytes, the changed frame reads back through mutagen as put, and the audio is
// unchanged; a second link reads the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "mp3gen.h"
#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "support/file_bytes.h"
#include "objects/independent_writers.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "objects/tag_in_file.h"
#include "support/temp_dir.h"
#include "id3/tag_reader.h"

namespace {
using mp3gen::Bytes;

// JSON text as Python's json.dumps writes it (non-ASCII escaped).
std::string Json(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit == '"' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

std::string JsonItems(IVellumField* field) {
  std::string out = "[";
  for (LONG item = 1; item <= ItemsOf(field); ++item) out += (item > 1 ? ", " : "") + Json(TextOf(field, item));
  return out + "]";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out += digits;
  }
  return out;
}

// The frames of the kinds mutagen's view names, as the interface reads them, in mutagen's
// form: the text frames' items, the user text, the comment and the picture. Other frames
// (those the library does not know among them) are left to the byte comparisons.
std::vector<std::string> InterfaceView(IVellumTag* tag) {
  const std::map<eID3FrameTypes, const char*> texts = {
      {ID3_TITLE, "TIT2"}, {ID3_LEADARTIST, "TPE1"}, {ID3_ALBUM, "TALB"}, {ID3_ENCODERSETTINGS, "TSSE"}};
  std::vector<std::string> lines;
  for (LONG i = 0; i < FrameCount(tag); ++i) {
    CComPtr<IVellumFrame> frame = ItemAt(tag, i);
    eID3FrameTypes id = FrameId(frame);
    auto text = [&](LONG field) { return JsonItems(FieldOf(frame, field)); };
    auto single = [&](LONG field) { return Json(TextOf(FieldOf(frame, field))); };
    if (auto known = texts.find(id); known != texts.end())
      lines.push_back(std::string("{\"") + known->second + "\": " + text(ID3_FIELD_TEXT) + "}");
    else if (id == ID3_USERTEXT)
      lines.push_back("{\"TXXX\": [" + single(ID3_FIELD_DESCRIPTION) + ", " + text(ID3_FIELD_TEXT) + "]}");
    else if (id == ID3_COMMENT)
      lines.push_back("{\"COMM\": [" + single(ID3_FIELD_LANGUAGE) + ", " + single(ID3_FIELD_DESCRIPTION) + ", " +
                      text(ID3_FIELD_TEXT) + "]}");
    else if (id == ID3_PICTURE)
      lines.push_back("{\"APIC\": [" + single(ID3_FIELD_MIMETYPE) + ", " +
                      std::to_string(LongOf(FieldOf(frame, ID3_FIELD_PICTURETYPE))) + ", " +
                      single(ID3_FIELD_DESCRIPTION) + ", \"" + Hex(BytesOf(FieldOf(frame, ID3_FIELD_DATA))) + "\"]}");
  }
  return lines;
}

// Mutagen's lines of the frames InterfaceView shows, in file order.
std::vector<std::string> MutagenViewOfKnownFrames(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : MutagenVersion24Frames(path))
    for (const char* id : {"TIT2", "TPE1", "TALB", "TSSE", "TXXX", "COMM", "APIC"})
      if (line.rfind(std::string("{\"") + id + "\"", 0) == 0) lines.push_back(line);
  return lines;
}

// The values a host reads through the properties, the put mark left out.
std::vector<std::u16string> Properties(IVellumTag* tag) {
  std::vector<std::u16string> values;
  for (TextProperty property :
       {TextProperty::Title, TextProperty::Artist, TextProperty::Album, TextProperty::Year, TextProperty::Comment}) {
    std::u16string value = Shown(Get(tag, property));
    if (value.rfind(kPutMark, 0) == 0) value.erase(0, 1);
    values.push_back(value);
  }
  return values;
}

// The lines of InterfaceView as a later link reads them: without the mark a put keeps in
// front of its value in memory.
std::vector<std::string> WithoutPutMarks(std::vector<std::string> lines) {
  const std::string marked = "[\"\\ufeff";
  for (std::string& line : lines)
    for (size_t at; (at = line.find(marked)) != std::string::npos;) line.replace(at, marked.size(), "[\"");
  return lines;
}

struct Writer {
  const char* name;
  std::function<bool()> available;
  std::function<bool(const std::string& path, const std::string& work)> write;
};

bool WriteUnsynchronisedFrames(const std::string& path) {
  mp3gen::Tag tag(4);
  Bytes picture;
  for (int i = 0; i < 512; ++i) picture.push_back(static_cast<uint8_t>(i % 2 ? 0xE0 + i % 32 : 0xFF));
  tag.add(mp3gen::textFrame("TIT2", "Ünsync ÿ", mp3gen::Encoding::Utf16).unsynchronised().dataLength())
      .add(mp3gen::pictureFrame("image/png", 3, "cover", picture).unsynchronised())
      .add(mp3gen::textFrame("TPE1", "Band", mp3gen::Encoding::Utf8).dataLength())
      .add(mp3gen::textFrame("TDRC", "1999-12-31"))
      .padding(100);
  return mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(6), {}, {}}));
}

const Writer kWriters[] = {
    {"mutagen", MutagenAvailable,
     [](const std::string& path, const std::string&) {
       return mp3gen::writeFile(path, mp3gen::assembleFile({{}, mp3gen::mpegFrames(6), {}, {}})) &&
              MutagenWriteVersion24(path);
     }},
    {"unsynchronised", [] { return true; },
     [](const std::string& path, const std::string&) { return WriteUnsynchronisedFrames(path); }},
    {"ffmpeg", FfmpegAvailable,
     [](const std::string& path, const std::string& work) { return FfmpegTaggedFile(path, work, 4, false); }},
    {"eyeD3", EyeD3Available,
     [](const std::string& path, const std::string& work) { return EyeD3TaggedFile(path, work); }},
};

class Version24Files : public testing::TestWithParam<size_t> {
 protected:
  // The writer's file at `path`; false (the test skipped) when the software is missing.
  bool Write(const std::string& path) {
    const Writer& writer = kWriters[GetParam()];
    if (!MutagenAvailable() || !writer.available()) return false;
    return writer.write(path, m_dir.Path());
  }
  TempDir m_dir;
};
}  // namespace

TEST_P(Version24Files, FramesReadAsMutagenReadsThem) {
  std::string path = m_dir.File("v24.mp3");
  if (!Write(path)) GTEST_SKIP() << "mutagen or the writer is not installed";
  ASSERT_EQ(ReadTagInFile(path).major, 4);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  std::vector<std::string> ours = InterfaceView(tag), theirs = MutagenViewOfKnownFrames(path);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs);
  // Every frame reaches the interface, the ones the library does not know as unknown frames.
  EXPECT_EQ(static_cast<size_t>(FrameCount(tag)), ReadTagInFile(path).frames.size());
  // Year: the recording time's year.
  std::string recorded = MutagenText(path, "TDRC");
  EXPECT_EQ(Shown(Get(tag, TextProperty::Year)), Utf16FromUtf8(recorded.substr(0, 4)));
}

TEST_P(Version24Files, APutAndASaveChangeOnlyTheirFrame) {
  struct PutCase {
    const char* name;
    const char* id;  // the frame it changes, as the file holds it
    TextProperty property;
    const char* value;
  };
  const PutCase puts[] = {
      {"Title", "TIT2", TextProperty::Title, "Néw ☃"},
      {"Year", "TDRC", TextProperty::Year, "2001"},
      {"Album", "TALB", TextProperty::Album, "Fresh"},
  };
  std::string original = m_dir.File("original.mp3");
  if (!Write(original)) GTEST_SKIP() << "mutagen or the writer is not installed";
  const TagInFile before = ReadTagInFile(original);
  const std::vector<std::string> mutagenBefore = MutagenVersion24Frames(original);
  for (const PutCase& put : puts) {
    SCOPED_TRACE(put.name);
    std::string path = m_dir.File(std::string(put.name) + ".mp3");
    mp3gen::writeFile(path, ReadBytes(original));
    CComPtr<IVellumTag> tag = LinkedTag(path);
    ASSERT_EQ(Put(tag, put.property, Utf16FromUtf8(put.value)), S_OK);
    const TagInFile after = ReadTagInFile(path);
    EXPECT_EQ(after.major, 4);
    EXPECT_EQ(after.rest, before.rest) << "the audio is unchanged";
    // The other frames keep their bytes and their order; the changed one is where it was
    // (or last, when the tag had none).
    const std::vector<FrameInFile> expected = FramesOtherThan(before, {put.id});
    EXPECT_EQ(FramesOtherThan(after, {put.id}), expected);
    EXPECT_EQ(after.frames.size(), expected.size() + 1);
    EXPECT_EQ(MutagenText(path, put.id), put.value);
    // Mutagen reads every other frame as before.
    std::vector<std::string> mutagenAfter = MutagenVersion24Frames(path), unchanged;
    std::string changed = std::string("{\"") + put.id + "\"";
    auto withoutChanged = [&](const std::vector<std::string>& lines) {
      std::vector<std::string> kept;
      for (const std::string& line : lines)
        if (line.rfind(changed, 0) != 0) kept.push_back(line);
      return kept;
    };
    EXPECT_EQ(withoutChanged(mutagenAfter), withoutChanged(mutagenBefore));
    // A second link reads what the first one holds.
    CComPtr<IVellumTag> second = LinkedTag(path);
    EXPECT_EQ(Properties(second), Properties(tag));
    EXPECT_EQ(InterfaceView(second), WithoutPutMarks(InterfaceView(tag)));
    // A second save writes nothing: the file holds this state.
    const Bytes saved = ReadBytes(path);
    EXPECT_EQ(tag->SaveV2Tag(), S_OK);
    EXPECT_EQ(ReadBytes(path), saved);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, Version24Files, testing::Range<size_t>(0, std::size(kWriters)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(kWriters[info.param].name);
                         });
