/*
 * Lays out an ID3v1 record at fixed offsets, starting from all zeros, with each helper filling its
 * own byte range. Text loses a leading byte order mark, is converted to the ANSI code page and is
 * cut to its field without a terminator; null or empty text leaves the range zero.
 */
#include "tag/id3v1_record.h"

#include <cstring>

#include "common/text_conversion.h"

namespace {
const OLECHAR* WithoutByteOrderMark(BSTR text) {
  if (text == nullptr) return OLESTR("");
  return text[0] == 0xFEFF ? text + 1 : text;
}

// The bytes of the whole characters of `text` that fit `width` bytes, in the thread's
// ANSI code page; under single-byte code pages one byte per character.
size_t WholeCharactersThatFit(const OLECHAR* text, size_t width) {
  size_t bytes = 0;
  for (size_t i = 0; text[i] != 0;) {
    int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ? 2 : 1;
    char encoded[8];
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text + i, units, encoded, sizeof encoded, nullptr, nullptr);
    // With a width of 30 and 29 bytes used, a two-byte character ends the count at 29, so it is
    // never split.
    if (n <= 0 || bytes + static_cast<size_t>(n) > width) break;
    bytes += static_cast<size_t>(n);
    i += static_cast<size_t>(units);
  }
  return bytes;
}

void FillText(Id3v1Record& record, size_t offset, size_t width, BSTR value) {
  const OLECHAR* text = WithoutByteOrderMark(value);
  if (text[0] == 0) return;
  AnsiTextBuffer<128> ansi(text);
  size_t length = std::min(WholeCharactersThatFit(text, width), std::strlen(ansi.Text()));
  std::memcpy(record.data() + offset, ansi.Text(), length);
}

void FillYear(Id3v1Record& record, BSTR value) {
  const OLECHAR* text = WithoutByteOrderMark(value);
  if (WideLength(text) != 4) return;
  AnsiTextBuffer<128> ansi(text);
  if (std::strlen(ansi.Text()) != 4) return;  // four characters that need more than four bytes
  std::memcpy(record.data() + 93, ansi.Text(), 4);
}

// Values other than -1 keep their low byte: 300 becomes 44.
uint8_t NumberByte(LONG value) { return value == -1 ? 0 : static_cast<uint8_t>(value & 0xFF); }
}  // namespace

Id3v1Record BuildId3v1Record(const Id3v1Values& values) {
  Id3v1Record record{};
  FillText(record, 3, 30, values.title);
  FillText(record, 33, 30, values.artist);
  FillText(record, 63, 30, values.album);
  FillYear(record, values.year);
  // The comment ends at offset 124; offset 125 stays zero, which in ID3v1.1 marks the next byte as
  // a track number.
  FillText(record, 97, 28, values.comment);
  record[126] = NumberByte(values.track);
  record[127] = NumberByte(values.genre);
  std::memcpy(record.data(), "TAG", 3);
  return record;
}
