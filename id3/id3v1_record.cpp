#include "id3/id3v1_record.h"

#include <climits>
#include <cstring>
#include <string>

#include "id3/id3v2_layout.h"

namespace {
const OLECHAR* WithoutByteOrderMark(const OLECHAR* text) {
  if (text == nullptr) return OLESTR("");
  return text[0] == kByteOrderMark ? text + 1 : text;
}

// The bytes of the whole characters of `text` that fit `width` bytes, in the thread's
// ANSI code page; under single-byte code pages one byte per character.
size_t WholeCharactersThatFit(const OLECHAR* text, size_t width) {
  size_t bytes = 0;
  for (size_t i = 0; text[i] != 0;) {
    int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ? 2 : 1;
    char encoded[8];
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text + i, units, encoded, sizeof encoded, nullptr, nullptr);
    if (n <= 0 || bytes + static_cast<size_t>(n) > width) break;
    bytes += static_cast<size_t>(n);
    i += static_cast<size_t>(units);
  }
  return bytes;
}

// The whole text in the thread's ANSI code page, up to its first NUL; nothing when the
// code page cannot take it.
std::optional<std::string> AnsiBytes(const OLECHAR* text) {
  const size_t units = std::char_traits<OLECHAR>::length(text) + 1;
  if (units > static_cast<size_t>(INT_MAX) / 4) return std::nullopt;
  const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(units), bytes.data(), needed, nullptr, nullptr);
  if (written <= 0) return std::nullopt;
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

// Each fill answers false when its text cannot be converted.
bool FillText(Id3v1Record& record, size_t offset, size_t width, const OLECHAR* value) {
  const OLECHAR* text = WithoutByteOrderMark(value);
  if (text[0] == 0) return true;
  const std::optional<std::string> ansi = AnsiBytes(text);
  if (!ansi) return false;
  size_t length = std::min(WholeCharactersThatFit(text, width), ansi->size());
  std::memcpy(record.data() + offset, ansi->data(), length);
  return true;
}

bool FillYear(Id3v1Record& record, const OLECHAR* value) {
  const OLECHAR* text = WithoutByteOrderMark(value);
  if (std::char_traits<OLECHAR>::length(text) != 4) return true;
  const std::optional<std::string> ansi = AnsiBytes(text);
  if (!ansi) return false;
  if (ansi->size() == 4) std::memcpy(record.data() + 93, ansi->data(), 4);  // else more than four bytes
  return true;
}

uint8_t NumberByte(int32_t value) { return value == -1 ? 0 : static_cast<uint8_t>(value & 0xFF); }
}  // namespace

std::optional<Id3v1Record> BuildId3v1Record(const Id3v1Values& values) {
  Id3v1Record record{};
  if (!FillText(record, 3, 30, values.title) || !FillText(record, 33, 30, values.artist) ||
      !FillText(record, 63, 30, values.album) || !FillYear(record, values.year) ||
      !FillText(record, 97, 28, values.comment))
    return std::nullopt;
  record[126] = NumberByte(values.track);
  record[127] = NumberByte(values.genre);
  std::memcpy(record.data(), "TAG", 3);
  return record;
}
