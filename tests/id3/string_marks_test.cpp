// The byte-order marks a save gives the UTF-16 strings of the frames the library renders:
// every string, an empty one included, begins with one; everything else is the library's
// render byte for byte, a group byte and compression kept.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "id3/library_text.h"
#include "id3/string_marks.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The frame must have a field of this ID, as the pointer is used without a check. A failed write
// is recorded against the running test, which then carries on.
ID3_Field& UnicodeField(ID3_Frame& frame, ID3_FieldID id, const OleString& text) {
  ID3_Field& field = *frame.GetField(id);
  EXPECT_TRUE(WriteUnicodeField(field, text));
  return field;
}

// A frame with encoding 1, each of whose `texts` (field ID, text) holds UTF-16.
std::unique_ptr<ID3_Frame> UnicodeFrame(ID3_FrameID id, std::vector<std::pair<ID3_FieldID, OleString>> texts) {
  auto frame = std::make_unique<ID3_Frame>(id);
  frame->GetField(ID3FN_TEXTENC)->Set(ID3TE_UTF16);
  for (const auto& [field, text] : texts) UnicodeField(*frame, field, text);
  // Not every frame built here has a language field: the expected bytes show "eng" in COMM and
  // USLT but not in TXXX or APIC.
  if (ID3_Field* language = frame->GetField(ID3FN_LANGUAGE)) language->Set("eng");
  frame->SetSpec(ID3V2_3_0);
  return frame;
}

// Builds the expected bytes independently of the library: ID, plain big-endian size, two flag
// bytes, data. The size covers all of `data`, so a group byte must be passed as its first byte.
// `id` must have at least four characters.
Bytes Frame(const char* id, uint16_t flags, const Bytes& data) {
  Bytes frame(id, id + 4);
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(data.size() >> shift));
  frame.insert(frame.end(), {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)});
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}
}  // namespace

// A terminator at the very end opens no further string: {0, 0} gains one mark, not two. In the
// case of a later string without one, the string after the terminator gets its own mark and 8
// bytes become 10. A big-endian mark counts as a mark and stays.
TEST(StringMarks, EveryUnicodeStringOfAFieldBeginsWithAMark) {
  struct Case {
    const char* name;
    Bytes field, marked;
  };
  const Case cases[] = {
      {"an empty last string", {}, {0xFF, 0xFE}},
      {"an empty terminated string", {0, 0}, {0xFF, 0xFE, 0, 0}},
      {"a marked string", {0xFF, 0xFE, 'a', 0}, {0xFF, 0xFE, 'a', 0}},
      {"a marked terminated string", {0xFF, 0xFE, 'a', 0, 0, 0}, {0xFF, 0xFE, 'a', 0, 0, 0}},
      {"big-endian", {0xFE, 0xFF, 0, 'a', 0, 0}, {0xFE, 0xFF, 0, 'a', 0, 0}},
      {"a later string without one",
       {0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0},
       {0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 'b', 0}},
      {"an empty string between",
       {0xFF, 0xFE, 'a', 0, 0, 0, 0, 0, 0xFF, 0xFE, 'b', 0, 0, 0},
       {0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'b', 0, 0, 0}},
      {"an odd length, no UTF-16", {'a'}, {'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MarkUnicodeStrings(c.field), c.marked);
  }
}

TEST(StringMarks, TheLibrarysEmptyDescriptionsGetTheirMarks) {
  struct Case {
    const char* name;
    // Called inside the loop, after the trace is set, so a failure while building the frame is
    // reported with the case's name.
    std::function<std::unique_ptr<ID3_Frame>()> frame;
    Bytes rendered;
  };
  const Case cases[] = {
      {"a comment",
       [] {
         return UnicodeFrame(ID3FID_COMMENT, {{ID3FN_DESCRIPTION, u""}, {ID3FN_TEXT, u"hi"}});
       },
       Frame("COMM", 0, {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0, 'i', 0})},
      {"lyrics",
       [] {
         return UnicodeFrame(ID3FID_UNSYNCEDLYRICS, {{ID3FN_DESCRIPTION, u""}, {ID3FN_TEXT, u"hi"}});
       },
       Frame("USLT", 0, {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0, 'i', 0})},
      {"a user text, both strings empty",
       [] {
         return UnicodeFrame(ID3FID_USERTEXT, {{ID3FN_DESCRIPTION, u""}, {ID3FN_TEXT, u""}});
       },
       Frame("TXXX", 0, {1, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE})},
      {"a picture",
       [] {
         // The picture type is never set and appears in the expected bytes as the zero after the
         // MIME type's terminator.
         auto frame = UnicodeFrame(ID3FID_PICTURE, {{ID3FN_DESCRIPTION, u""}});
         frame->GetField(ID3FN_MIMETYPE)->Set("image/png");
         const uchar data[] = {7, 8};
         frame->GetField(ID3FN_DATA)->Set(data, sizeof data);
         return frame;
       },
       Frame("APIC", 0, {1, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 0, 0xFF, 0xFE, 0, 0, 7, 8})},
      {"a grouped comment",
       [] {
         auto frame = UnicodeFrame(ID3FID_COMMENT, {{ID3FN_DESCRIPTION, u""}, {ID3FN_TEXT, u"hi"}});
         // Grouping sets flag 0x0020 and puts the group byte before the encoding, so the strings
         // start one byte later than in the plain comment.
         frame->SetGroupingID(0x42);
         return frame;
       },
       Frame("COMM", 0x0020, {0x42, 1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0, 'i', 0})},
      {"a Latin-1 comment: as the library renders it",
       [] {
         // No encoding is set, so the frame renders with encoding 0, and its unset description is
         // a lone zero byte that must get no mark.
         auto frame = std::make_unique<ID3_Frame>(ID3FID_COMMENT);
         frame->GetField(ID3FN_LANGUAGE)->Set("eng");
         frame->GetField(ID3FN_TEXT)->Set("hi");
         return frame;
       },
       Frame("COMM", 0, {0, 'e', 'n', 'g', 0, 'h', 'i'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ID3_Frame> frame = c.frame();
    EXPECT_EQ(RenderWithStringMarks(*frame), c.rendered);
  }
}

TEST(StringMarks, ACompressedFrameIsCompressedAgainWithItsMarks) {
  // Long and repetitive, so that it deflates to far less than its 8000 bytes of UTF-16.
  const OleString text(4000, u'a');
  std::unique_ptr<ID3_Frame> frame = UnicodeFrame(ID3FID_COMMENT, {{ID3FN_DESCRIPTION, u""}, {ID3FN_TEXT, text}});
  frame->SetCompression(true);
  const Bytes rendered = RenderWithStringMarks(*frame);
  // Ten header bytes and four of uncompressed size come before the zlib stream, and the fixed
  // indexes below need them all.
  ASSERT_GT(rendered.size(), 14u);
  EXPECT_EQ(Bytes(rendered.begin(), rendered.begin() + 4), Bytes({'C', 'O', 'M', 'M'}));
  EXPECT_EQ(rendered[9], 0x80) << "still compressed";
  // Each byte is widened before its shift, as shifting a promoted int by 24 could overflow.
  const uLong size =
      (uLong{rendered[10]} << 24) | (uLong{rendered[11]} << 16) | (uLong{rendered[12]} << 8) | rendered[13];
  Bytes content = {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE};
  for (size_t i = 0; i < text.size(); ++i) content.insert(content.end(), {'a', 0});
  // Checked before inflating, because this size sets the buffer: 10 bytes up to the text's mark
  // and 8000 of text make 8010.
  ASSERT_EQ(size, content.size());
  Bytes inflated(size);
  uLongf inflatedSize = size;
  ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, rendered.data() + 14, static_cast<uLong>(rendered.size() - 14)),
            Z_OK);
  EXPECT_EQ(inflated, content);
  // The frame's own size counts what is stored after the header, so the four size bytes and the
  // compressed stream, not the inflated content.
  const uint32_t declared =
      (uint32_t{rendered[4]} << 24) | (uint32_t{rendered[5]} << 16) | (uint32_t{rendered[6]} << 8) | rendered[7];
  EXPECT_EQ(declared, rendered.size() - 10);
}
