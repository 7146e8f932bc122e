// The tag reader over small hand-built tags: the sound layouts of each version and each
// irregularity it reports.
#include "id3/tag_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mp3gen.h"

using namespace mp3gen;
using tagreader::Anomaly;
using tagreader::AnomalyRecord;
using tagreader::kTagLevel;
using tagreader::TagReport;

namespace {

// One tag and all that the reader must say about it. The anomaly list is complete: an extra
// anomaly fails the case as much as a missing one. A record's second value is the index of the
// frame, or kTagLevel for the tag as a whole.
struct ReaderCase {
  const char* name;
  std::function<Bytes()> build;
  std::vector<AnomalyRecord> anomalies;  // exactly these, in any order
  // Does nothing by default, so a case that is about anomalies alone can leave it out.
  std::function<void(const TagReport&, const Bytes&)> check = [](const TagReport&, const Bytes&) {};
  void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

// Breaks one byte of a finished tag, for damage put in after building. The at() call throws if the
// position lies outside the tag.
Bytes patched(Bytes bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

// Frame ids in the order they were read, so one comparison covers both their number and their
// order.
std::vector<std::string> ids(const TagReport& r) {
  std::vector<std::string> out;
  for (const auto& f : r.frames) out.push_back(f.id);
  return out;
}

// Two kinds of offsets appear below. A tagOffset counts from the end of the ten-byte tag header,
// and in version 2.3 ignores the zeros that unsynchronisation stuffed in; a fileOffset is the
// position in the bytes as stored.
const ReaderCase kCases[] = {
    {"SoundV23",
     [] {
       return Tag(3)
           .add(textFrame("TIT2", "Title"))
           .add(commentFrame(Encoding::Utf16, "eng", "", "Note"))
           .add(playCounterFrame(7))
           .padding(32)
           .build();
     },
     {},
     [](const TagReport& r, const Bytes& b) {
       EXPECT_TRUE(r.present);
       EXPECT_EQ(r.major, 3);
       EXPECT_EQ(r.tagEnd, b.size());
       EXPECT_EQ(r.bytesPresent, b.size());
       // The size in the header leaves out the ten bytes of the header itself.
       EXPECT_EQ(r.declaredSize, b.size() - 10);
       EXPECT_EQ(ids(r), (std::vector<std::string>{"TIT2", "COMM", "PCNT"}));
       EXPECT_EQ(r.frames[0].tagOffset, 0u);
       EXPECT_EQ(r.frames[0].fileOffset, 10u);
       EXPECT_EQ(r.frames[0].headerSize, 10u);
       // One encoding byte and the five letters of "Title". With the ten-byte frame header that
       // makes 16, the tagOffset of the next frame.
       EXPECT_EQ(r.frames[0].declaredSize, 6u);
       EXPECT_EQ(r.frames[1].tagOffset, 16u);
       EXPECT_EQ(r.frames[0].textEncoding, 0);
       EXPECT_EQ(r.frames[1].textEncoding, 1);
       // A play counter holds no text, so the encoding is absent, which differs from 0, the value
       // for Latin-1.
       EXPECT_FALSE(r.frames[2].textEncoding.has_value());
       EXPECT_EQ(r.paddingSize, 32u);
       // Padding is placed like a tagOffset, from the end of the tag header, which is why 10 is
       // taken off along with the 32 padding bytes.
       EXPECT_EQ(r.paddingOffset, b.size() - 10 - 32);
     }},
    {"SoundV22",
     [] { return Tag(2).add(textFrame("TT2", "Old", Encoding::Utf16)).add(textFrame("TP1", "Band")).build(); },
     {{Anomaly::Version22Tag, kTagLevel}},
     [](const TagReport& r, const Bytes&) {
       EXPECT_EQ(ids(r), (std::vector<std::string>{"TT2", "TP1"}));
       // Version 2.2 frame headers are a three-byte id and a three-byte size, without flags.
       EXPECT_EQ(r.frames[0].headerSize, 6u);
       EXPECT_EQ(r.frames[1].tagOffset, 6u + r.frames[0].declaredSize);
       EXPECT_EQ(r.frames[0].textEncoding, 1);
     }},
    {"SoundV24WithFooter",
     [] {
       // Uses the three additions a frame or tag of version 2.4 can carry without being irregular:
       // a group byte, a data length and a footer. The version itself is still reported.
       return Tag(4, 0)
           .add(textFrame("TIT2", "Ünïcode", Encoding::Utf8))
           .add(textFrame("TPE1", "Big end", Encoding::Utf16BE).grouped(9))
           .add(textFrame("TALB", "Length", Encoding::Latin1).dataLength())
           .footer()
           .build();
     },
     {{Anomaly::Version24Tag, kTagLevel}},
     [](const TagReport& r, const Bytes& b) {
       EXPECT_TRUE(r.footer);
       EXPECT_EQ(r.tagEnd, b.size());
       // The declared size covers neither the header nor the footer, so both are added to find the
       // end.
       EXPECT_EQ(r.tagEnd, 10u + r.declaredSize + 10u);
       EXPECT_EQ(r.frames.size(), 3u);
       EXPECT_EQ(r.frames[0].textEncoding, 3);
       EXPECT_TRUE(r.frames[1].flags.grouped);
       EXPECT_EQ(r.frames[1].groupId, 9);
       // The group id sits between the frame header and the text. The encoding must be read after
       // it, or the 9 would be taken for an encoding.
       EXPECT_EQ(r.frames[1].extraHeaderSize, 1u);
       EXPECT_EQ(r.frames[1].textEncoding, 2);
       EXPECT_TRUE(r.frames[2].flags.dataLengthIndicator);
       // The encoding byte plus the six letters of "Length".
       EXPECT_EQ(r.frames[2].dataLength, 7u);
       EXPECT_EQ(r.frames[2].textEncoding, 0);
     }},
    {"V23UnsynchronisedTag",
     [] {
       // The PRIV body has FF before E0, before 00 and before another FF, which are the three
       // places where a zero is stuffed. Its last FF is followed by the T of TIT2 and needs none.
       return Tag(3)
           .unsynchronise()
           .add(Frame("PRIV", {'x', 0, 0xFF, 0xE0, 0xFF, 0x00, 0xFF, 0xFF}))
           .add(textFrame("TIT2", "ÿ"))
           .padding(4)
           .build();
     },
     {},
     [](const TagReport& r, const Bytes& b) {
       EXPECT_TRUE(r.unsynchronised);
       ASSERT_EQ(ids(r), (std::vector<std::string>{"PRIV", "TIT2"}));
       // A version 2.3 frame size counts the bytes before stuffing: 8 here, although 11 are
       // stored.
       EXPECT_EQ(r.frames[0].declaredSize, 8u);
       EXPECT_EQ(r.frames[1].tagOffset, 18u);
       EXPECT_EQ(r.frames[1].fileOffset, 10u + 18u + 3u);  // three stuffed zeros before it
       // Reads the id straight from the stored bytes, which proves the mapping from tag offset
       // back to file offset.
       EXPECT_EQ(std::string(b.begin() + r.frames[1].fileOffset, b.begin() + r.frames[1].fileOffset + 4), "TIT2");
       EXPECT_EQ(r.frames[1].textEncoding, 0);
       EXPECT_GE(r.paddingSize, 4u);
     }},
    {"V24UnsynchronisedFrames",
     [] { return Tag(4).unsynchronise().add(textFrame("TIT2", "ÿÿ")).add(textFrame("TPE1", "x")).build(); },
     {{Anomaly::Version24Tag, kTagLevel}},
     [](const TagReport& r, const Bytes&) {
       ASSERT_EQ(r.frames.size(), 2u);
       EXPECT_TRUE(r.frames[0].flags.unsynchronised);
       // The encoding byte, then two FF bytes with a zero after each. Unlike in version 2.3, the
       // frame size includes the stuffed zeros, so the next frame begins at 10 + 5 = 15.
       EXPECT_EQ(r.frames[0].declaredSize, 5u);  // 00 FF 00 FF 00
       EXPECT_EQ(r.frames[0].textEncoding, 0);
       EXPECT_EQ(r.frames[1].tagOffset, 15u);
     }},
    {"V23ExtendedHeader",
     [] { return Tag(3).extendedHeader(true).add(textFrame("TIT2", "x")).padding(16).build(); },
     {},
     [](const TagReport& r, const Bytes&) {
       EXPECT_TRUE(r.extendedHeader);
       // Four bytes of size, two of flags, four of padding size and four of CRC.
       EXPECT_EQ(r.extendedHeaderSize, 14u);
       EXPECT_EQ(r.declaredPadding, 16u);
       ASSERT_EQ(r.frames.size(), 1u);
       // The extended header counts towards tagOffset, so the first frame starts right after its
       // 14 bytes.
       EXPECT_EQ(r.frames[0].tagOffset, 14u);
       EXPECT_EQ(r.paddingSize, 16u);
     }},
    {"V24ExtendedHeader",
     [] { return Tag(4).extendedHeader(true).add(textFrame("TIT2", "x")).build(); },
     {{Anomaly::Version24Tag, kTagLevel}},
     [](const TagReport& r, const Bytes&) {
       // The version 2.4 form: four bytes of size, a flag count, a flag byte, and the CRC as a
       // length byte with five bytes of data.
       EXPECT_EQ(r.extendedHeaderSize, 12u);
       ASSERT_EQ(r.frames.size(), 1u);
       // The tag header's 10 bytes plus the 12 of the extended header.
       EXPECT_EQ(r.frames[0].fileOffset, 22u);
     }},
    {"TagRunsPastEndOfFile",
     [] { return Tag(3).add(textFrame("TIT2", "x")).sizeField(5000).build(); },
     {{Anomaly::TagRunsPastEndOfFile, kTagLevel}},
     [](const TagReport& r, const Bytes& b) {
       // The end follows the declared size, 5000 + 10, even though the input is far shorter. Code
       // that reads up to the end must use bytesPresent instead.
       EXPECT_EQ(r.tagEnd, 5010u);
       EXPECT_EQ(r.bytesPresent, b.size());
       EXPECT_EQ(r.frames.size(), 1u);
     }},
    {"HeaderCutShort",
     [] {
       // The marker and version without flags or size. The tag still counts as present and is
       // reported as cut short.
       return Bytes{'I', 'D', '3', 3, 0};
     },
     {{Anomaly::TagRunsPastEndOfFile, kTagLevel}}},
    {"FrameRunsPastTag",
     [] { return Tag(3).add(textFrame("TIT2", "x")).add(textFrame("TPE1", "y").sizeField(900)).padding(10).build(); },
     {{Anomaly::FrameRunsPastTag, 1}},
     [](const TagReport& r, const Bytes&) {
       // The oversized frame is kept with the 900 bytes it claims, and its encoding is still read
       // because the first byte of the body is there.
       ASSERT_EQ(r.frames.size(), 2u);
       EXPECT_EQ(r.frames[1].declaredSize, 900u);
       EXPECT_EQ(r.frames[1].textEncoding, 0);
     }},
    {"CompressedFrames",
     [] {
       // The argument of compressed() replaces the true decompressed size with a false claim. The
       // honest 301 bytes pass, while claims of 1 GiB and 1 MiB from a few stored bytes are both
       // flagged.
       return Tag(3)
           .add(textFrame("TIT2", std::string(300, 'a')).compressed())
           .add(textFrame("TPE1", "bomb").compressed(1u << 30))
           .add(textFrame("TALB", "ratio").compressed(1u << 20))
           .build();
     },
     {{Anomaly::CompressedFrame, 0},
      {Anomaly::CompressedFrame, 1},
      {Anomaly::DecompressedSizeBeyondCap, 1},
      {Anomaly::CompressedFrame, 2},
      {Anomaly::DecompressedSizeBeyondCap, 2}},
     [](const TagReport& r, const Bytes&) {
       ASSERT_EQ(r.frames.size(), 3u);
       EXPECT_TRUE(r.frames[0].flags.compressed);
       // 300 letters and the encoding byte; the reader takes the number from the frame and reports
       // it.
       EXPECT_EQ(r.frames[0].decompressedSize, 301u);
       // Version 2.3 stores the decompressed size in four bytes ahead of the compressed data.
       EXPECT_EQ(r.frames[0].extraHeaderSize, 4u);
       // The encoding byte is inside the compressed data, so it is left unknown instead of being
       // taken from a compressed byte.
       EXPECT_FALSE(r.frames[0].textEncoding.has_value());
       EXPECT_EQ(r.frames[1].decompressedSize, 1u << 30);
     }},
    {"V24CompressedFrame",
     [] { return Tag(4).add(textFrame("TIT2", std::string(100, 'b')).compressed()).build(); },
     {{Anomaly::Version24Tag, kTagLevel}, {Anomaly::CompressedFrame, 0}},
     [](const TagReport& r, const Bytes&) {
       ASSERT_EQ(r.frames.size(), 1u);
       // In version 2.4 a compressed frame gives its decompressed size through the data length
       // indicator, so the two flags come together.
       EXPECT_TRUE(r.frames[0].flags.dataLengthIndicator);
       EXPECT_EQ(r.frames[0].decompressedSize, 101u);
     }},
    {"EncryptedFrame",
     [] { return Tag(3).add(textFrame("TIT2", "secret").encrypted(0x81)).build(); },
     {{Anomaly::EncryptedFrame, 0}},
     [](const TagReport& r, const Bytes&) {
       EXPECT_EQ(r.frames[0].encryptionMethod, 0x81);
       // The text is encrypted, encoding byte included, so the encoding can't be known.
       EXPECT_FALSE(r.frames[0].textEncoding.has_value());
     }},
    {"TextNotReadableInV23",
     [] {
       // Version 2.3 defines encodings 0 and 1. UTF-8 and UTF-16 without a mark belong to 2.4 and
       // are flagged in text and comment frames alike; the third frame is a control that must stay
       // unflagged.
       return Tag(3)
           .add(textFrame("TIT2", "utf8", Encoding::Utf8))
           .add(commentFrame(Encoding::Utf16BE, "eng", "", "be"))
           .add(userTextFrame(Encoding::Utf16, "d", "fine"))
           .build();
     },
     {{Anomaly::TextNotReadableInV23, 0}, {Anomaly::TextNotReadableInV23, 1}}},
    {"UnknownTextEncoding",
     [] {
       // The known encodings end at 3. A picture frame starts with an encoding byte too, so it is
       // checked like a text frame.
       return Tag(3).add(Frame("TIT2", {7, 'x'})).add(Frame("APIC", {4, 'x'})).build();
     },
     {{Anomaly::UnknownTextEncoding, 0}, {Anomaly::UnknownTextEncoding, 1}}},
    {"UnknownVersions",
     [] { return Tag(5).add(textFrame("TIT2", "x")).build(); },
     {{Anomaly::UnknownVersion, kTagLevel}},
     [](const TagReport& r, const Bytes& b) {
       EXPECT_EQ(r.major, 5);
       // The frame layout of an unknown version can't be assumed, so no frames are read; the end
       // of the tag still comes from the header, so the tag can be skipped.
       EXPECT_TRUE(r.frames.empty());
       EXPECT_EQ(r.tagEnd, b.size());
     }},
    {"BadFrameIdStopsReading",
     [] { return Tag(3).add(textFrame("TIT2", "x")).add(textFrame("ti t", "y")).add(textFrame("TPE1", "z")).build(); },
     {{Anomaly::BadFrameId, 1}},
     [](const TagReport& r, const Bytes&) {
       // The frame with the bad id is listed, since the anomaly refers to its index, but nothing
       // after it is read: its size can't be relied on to find TPE1.
       EXPECT_EQ(ids(r), (std::vector<std::string>{"TIT2", "ti t"}));
     }},
    {"ZeroSizeFrame",
     [] { return Tag(3).add(Frame("TIT2", {})).add(textFrame("TPE1", "y")).build(); },
     {{Anomaly::ZeroSizeFrame, 0}},
     [](const TagReport& r, const Bytes&) {
       // An empty frame has a sound header, so reading goes on with the next one.
       EXPECT_EQ(ids(r), (std::vector<std::string>{"TIT2", "TPE1"}));
       EXPECT_FALSE(r.frames[0].textEncoding.has_value());
     }},
    {"GarbageInPadding",
     [] {
       // The junk follows two zeros, so the reader is already in the padding when it meets it. All
       // of it counts as padding: 6 bytes here and 8 more make 14.
       return Tag(3).add(textFrame("TIT2", "x")).afterFrames({0, 0, 'j', 'u', 'n', 'k'}).padding(8).build();
     },
     {{Anomaly::PaddingNotZero, kTagLevel}},
     [](const TagReport& r, const Bytes&) { EXPECT_EQ(r.paddingSize, 14u); }},
    {"GarbageTooShortForAFrame",
     [] {
       // Three bytes can't hold a ten-byte frame header, so they are reported as dirty padding and
       // not as a frame with a bad id.
       return Tag(3).add(textFrame("TIT2", "x")).afterFrames({'A', 'B', 'C'}).build();
     },
     {{Anomaly::PaddingNotZero, kTagLevel}}},
    {"BadSynchsafeTagSize",
     [] { return patched(Tag(3).add(textFrame("TIT2", "x")).build(), 6, 0x80); },
     {{Anomaly::BadSynchsafeInteger, kTagLevel}}},
    {"BadSynchsafeFrameSize",
     [] { return patched(Tag(4).add(textFrame("TIT2", "x")).padding(200).build(), 10 + 6, 0x80); },
     {{Anomaly::Version24Tag, kTagLevel}, {Anomaly::BadSynchsafeInteger, 0}}},
    {"UnknownTagFlags",
     [] { return Tag(3).headerFlags(0x01).add(textFrame("TIT2", "x")).build(); },
     {{Anomaly::UnknownTagFlags, kTagLevel}}},
    {"UnknownFrameFlags",
     [] { return Tag(3).add(textFrame("TIT2", "x").flags(0x0100)).build(); },
     {{Anomaly::UnknownFrameFlags, 0}}},
    {"CompressedV22Tag",
     [] { return Tag(2).headerFlags(0x40).add(textFrame("TT2", "x")).build(); },
     {{Anomaly::Version22Tag, kTagLevel}, {Anomaly::CompressedTag, kTagLevel}},
     [](const TagReport& r, const Bytes&) { EXPECT_TRUE(r.frames.empty()); }},
    {"BadExtendedHeader",
     [] { return Tag(3).headerFlags(0x40).add(textFrame("TIT2", "x")).build(); },
     {{Anomaly::BadExtendedHeader, kTagLevel}},
     [](const TagReport& r, const Bytes&) { EXPECT_TRUE(r.frames.empty()); }},
    {"MissingFooter",
     [] {
       // Sets the footer flag without writing a footer, then adds ten zero bytes where it belongs.
       // Without them the tag would run past the end of the input, which is a different anomaly.
       Bytes b = Tag(4).headerFlags(0x10).add(textFrame("TIT2", "x")).build();
       b.resize(b.size() + 10, 0);
       return b;
     },
     {{Anomaly::Version24Tag, kTagLevel}, {Anomaly::MissingFooter, kTagLevel}}},
    {"FrameHeaderDataMissing",
     [] { return Tag(3).add(Frame("TIT2", {0}).flags(0x0080)).build(); },
     {{Anomaly::FrameHeaderDataMissing, 0}, {Anomaly::CompressedFrame, 0}}},
};

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

// Builds the case's tag, reads it from memory, compares the anomalies as sorted lists and then
// runs the case's own check.
TEST_P(ReaderCases, ReportsLayoutAndAnomalies) {
  const ReaderCase& c = GetParam();
  const Bytes bytes = c.build();
  const TagReport report = tagreader::readTag(bytes.data(), bytes.size());
  // Holds for the broken tags as well: damage is reported as anomalies and doesn't make the tag
  // absent.
  EXPECT_TRUE(report.present);
  // Orders by kind and then by frame. Both lists are sorted with it, so the order in which the
  // reader finds anomalies doesn't matter.
  auto order = [](const AnomalyRecord& a, const AnomalyRecord& b) {
    return std::pair(static_cast<int>(a.kind), a.frame) < std::pair(static_cast<int>(b.kind), b.frame);
  };
  auto actual = report.anomalies, expected = c.anomalies;
  std::sort(actual.begin(), actual.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  // Not fatal, so after a wrong count the loop still shows which records differ; it stops at the
  // shorter list.
  EXPECT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    // Compared as integers, which googletest can print in a failure message.
    EXPECT_EQ(static_cast<int>(actual[i].kind), static_cast<int>(expected[i].kind)) << "anomaly " << i;
    EXPECT_EQ(actual[i].frame, expected[i].frame) << "anomaly " << i;
  }
  c.check(report, bytes);
}

// The case name becomes the end of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tags, ReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(TagReader, NoTag) {
  // MPEG audio starts with a sync byte, not with "ID3".
  const Bytes audio = mpegFrames(2);
  EXPECT_FALSE(tagreader::readTag(audio.data(), audio.size()).present);
  // A null pointer is acceptable together with a size of 0.
  EXPECT_FALSE(tagreader::readTag(nullptr, 0).present);
  // One byte short of the marker, so it is no tag at all, unlike the five-byte header in
  // HeaderCutShort.
  const Bytes id = {'I', 'D'};
  EXPECT_FALSE(tagreader::readTag(id.data(), id.size()).present);
}

}  // namespace
