// Tags the tag library cannot read in full are never rewritten, whatever the tag object was
// asked to do before: every sequence of two or three writing members leaves the file's
// ID3v2 bytes as they were; only the members that write the end of the file change it.
#include <gtest/gtest.h>

#include <functional>

#include "mp3gen.h"
#include "objects/fixtures.h"
#include "objects/independent_writers.h"
#include "objects/mutagen_view.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

Bytes Id3v1Record() {
  mp3gen::Id3v1 record;
  record.title = "v1 title";
  record.comment = "v1 comment";
  record.track = 3;
  record.genre = 8;
  return mp3gen::id3v1(record);
}

// A file with the tag, audio and an ID3v1 record.
struct UnsafeKind {
  const char* name;
  std::function<mp3gen::Tag()> tag;
};

mp3gen::Tag WithTitle(int major) {
  mp3gen::Tag tag(major);
  tag.add(textFrame(major == 2 ? "TT2" : "TIT2", "Kept"));
  return tag;
}

const UnsafeKind kUnsafeKinds[] = {
    {"ID3v2.4 without the footer it announces",
     [] {
       mp3gen::Tag t = WithTitle(4);
       t.add(mp3gen::pictureFrame("image/png", 3, "cover", Bytes(40, 0x89))).headerFlags(0x10);
       return t;
     }},
    {"ID3v2.4 encrypted frame", [] { return WithTitle(4).add(textFrame("TALB", "secret").encrypted()); }},
    {"ID3v2.4 frame short of its data length",
     [] {
       return WithTitle(4).add(mp3gen::Frame("TALB", {0, 'a'}).flags(0x0001));
     }},
    {"unknown version", [] { return WithTitle(5); }},
    {"size past the end of the file", [] { return WithTitle(3).sizeField(10000000); }},
    {"frame past its tag", [] { return WithTitle(3).add(textFrame("TALB", "Album").sizeField(5000)); }},
    {"bad frame ID", [] { return WithTitle(3).add(textFrame("TIT\x7f", "x")).add(textFrame("TALB", "after")); }},
    {"compressed ID3v2.2 tag", [] { return WithTitle(2).headerFlags(0x40); }},
    {"damaged extended header", [] { return WithTitle(3).headerFlags(0x40); }},
    {"encrypted frame", [] { return WithTitle(3).add(textFrame("TALB", "secret").encrypted()); }},
    {"compressed frame past the caps",
     [] { return WithTitle(3).add(textFrame("TALB", "abc").compressed(0xFFFFFFF0u)); }},
    {"frame holding more than the library reads",
     [] {
       return WithTitle(3).add(mp3gen::Frame("PCNT", {0, 0, 0, 5, 1, 2, 3, 4}));
     }},
    {"ID3v2.2 frame without an ID3v2.3 name",
     [] { return WithTitle(2).add(textFrame("XYZ", "experimental")).add(textFrame("TAL", "Album")); }},
};

struct Member {
  const char* name;
  std::function<HRESULT(IVellumTag*)> call;
  bool writesTheEnd;  // may change the tags after the audio
};

const Member kMembers[] = {
    {"StripV1Tag", [](IVellumTag* t) { return t->StripV1Tag(); }, true},
    {"SaveV1Tag", [](IVellumTag* t) { return t->SaveV1Tag(); }, true},
    {"SaveV2Tag", [](IVellumTag* t) { return t->SaveV2Tag(); }, false},
    {"StripV2Tag", [](IVellumTag* t) { return t->StripV2Tag(); }, false},
    {"Title put", [](IVellumTag* t) { return Put(t, TextProperty::Title, u"New"); }, false},
    // The other text puts (Genre among them) write as the Title put does.
    {"Track put", [](IVellumTag* t) { return t->put_Track(9); }, false},
};
constexpr size_t kMemberCount = std::size(kMembers);

class UnsafeTags : public testing::TestWithParam<size_t> {
 protected:
  // The file of this kind.
  bool Write(const std::string& path) {
    const UnsafeKind& kind = kUnsafeKinds[GetParam()];
    return mp3gen::writeFile(path,
                             mp3gen::assembleFile({kind.tag().build(), mp3gen::mpegFrames(6), {}, Id3v1Record()}));
  }
  TempDir m_dir;
};

std::string SequenceName(const std::vector<size_t>& sequence) {
  std::string name;
  for (size_t member : sequence) name += std::string(name.empty() ? "" : ", ") + kMembers[member].name;
  return name;
}
}  // namespace

TEST_P(UnsafeTags, NoSequenceOfWritesChangesTheId3v2Bytes) {
  std::string original = m_dir.File("original.mp3");
  if (!Write(original)) GTEST_SKIP() << "ffmpeg is not installed";
  const Bytes before = ReadBytes(original);
  ASSERT_GE(before.size(), 128u);
  // Everything before the ID3v1 record: the ID3v2 tag (as far as the file holds it) and the audio.
  const Bytes head(before.begin(), before.end() - 128);

  std::vector<std::vector<size_t>> sequences;
  for (size_t a = 0; a < kMemberCount; ++a)
    for (size_t b = 0; b < kMemberCount; ++b) {
      sequences.push_back({a, b});
      for (size_t c = 0; c < kMemberCount; ++c) sequences.push_back({a, b, c});
    }
  std::string path = m_dir.File("work.mp3");
  for (const std::vector<size_t>& sequence : sequences) {
    SCOPED_TRACE(SequenceName(sequence));
    mp3gen::writeFile(path, before);
    CComPtr<IVellumTag> tag = LinkedTag(path);
    bool endWritten = false;
    for (size_t member : sequence) {
      HRESULT hr = kMembers[member].call(tag);
      if (kMembers[member].writesTheEnd) {
        EXPECT_EQ(hr, S_OK) << kMembers[member].name;
        endWritten = true;
      } else {
        // Refused, or nothing to write: never a change of the ID3v2 tag.
        EXPECT_TRUE(hr == S_OK || hr == kWriteFailure) << kMembers[member].name;
      }
      if (FAILED(hr)) {
        ErrorRecord record = TakeErrorRecord();
        EXPECT_NE(record.description.find(u"cannot be rewritten safely"), std::u16string::npos)
            << kMembers[member].name;
      }
    }
    Bytes after = ReadBytes(path);
    ASSERT_GE(after.size(), head.size());
    ASSERT_TRUE(std::equal(head.begin(), head.end(), after.begin())) << "the ID3v2 tag or the audio changed";
    if (!endWritten) {
      EXPECT_EQ(after, before);
    }
  }
}

TEST_P(UnsafeTags, EveryChangeOfTheId3v2TagIsRefused) {
  std::string path = m_dir.File("u.mp3");
  if (!Write(path)) GTEST_SKIP() << "ffmpeg is not installed";
  CComPtr<IVellumTag> tag = LinkedTag(path);
  // After each kind of re-read of the file, a put is still refused.
  const std::pair<const char*, std::function<HRESULT(IVellumTag*)>> rereads[] = {
      {"link", [](IVellumTag*) { return S_OK; }},
      {"StripV1Tag", [](IVellumTag* t) { return t->StripV1Tag(); }},
      {"SaveV1Tag", [](IVellumTag* t) { return t->SaveV1Tag(); }},
  };
  for (const auto& [step, reread] : rereads) {
    SCOPED_TRACE(step);
    ASSERT_EQ(reread(tag), S_OK);
    Bytes before = ReadBytes(path);
    EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), kWriteFailure);
    EXPECT_NE(TakeErrorRecord().description.find(u"cannot be rewritten safely"), std::u16string::npos);
    EXPECT_EQ(tag->SaveV2Tag(), kWriteFailure);
    TakeErrorRecord();
    // Removing the tag is refused too: the tag object cannot tell what it would remove.
    EXPECT_EQ(tag->StripV2Tag(), kWriteFailure);
    TakeErrorRecord();
    EXPECT_EQ(ReadBytes(path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnsafeTags, testing::Range<size_t>(0, std::size(kUnsafeKinds)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (char c : std::string(kUnsafeKinds[info.param].name))
                             if (isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// The sequence that lost a whole ID3v2.4 tag: the end tags stripped, then a put and a save.
// The tag is saved as ID3v2.4 with its picture.
TEST(UnsafeTagsOfOtherSoftware, StrippingTheId3v1RecordKeepsTheFfmpegTagWhole) {
  if (!FfmpegAvailable() || !MutagenAvailable()) GTEST_SKIP() << "ffmpeg or mutagen is not installed";
  TempDir dir;
  std::string path = dir.File("ffmpeg.mp3");
  ASSERT_TRUE(FfmpegTaggedFile(path, dir.Path(), 4, true));
  CComPtr<IVellumTag> tag = LinkedTag(path);
  ASSERT_EQ(tag->StripV1Tag(), S_OK);
  std::string frames = MutagenFrameIds(path);
  ASSERT_NE(frames.find("APIC"), std::string::npos);
  EXPECT_EQ(Put(tag, TextProperty::Title, u"New"), S_OK);
  EXPECT_EQ(tag->SaveV2Tag(), S_OK);
  // Every frame stays; the ID3v1 record's comment, which the ID3v2 tag lacked, joins them.
  EXPECT_EQ(frames, "APIC TDRC TIT2 TPE1 TSSE TXXX");
  EXPECT_EQ(MutagenFrameIds(path), "APIC COMM TDRC TIT2 TPE1 TSSE TXXX");
  EXPECT_EQ(MutagenText(path, "TIT2"), "New");
  EXPECT_EQ(ReadBytes(path)[3], 4);
}
