/*
 * Finds the frame that carries a tag's year and extracts its text. A frame is matched by the
 * server's own frame ID or, if the library left it unknown, by its text ID. The text then comes
 * from the parsed text field or is decoded from the raw bytes, and the year is cut from its first
 * value.
 */
#include "id3/recording_time.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "id3/defined_frames.h"
#include "id3/field_characters.h"
#include "id3/frame_walk.h"
#include "id3/library_text.h"
#include "id3/utf8_text.h"

namespace {
constexpr char kRecordingTime[] = "TDRC";

// The first value of text in one of the four ID3v2 text encodings.
OleString FirstValue(uint8_t encoding, const uint8_t* data, size_t size) {
  OleString text;
  if (encoding == 1 || encoding == 2) {
    // Without a byte-order mark, encoding 1 is taken as little-endian and 2 as big-endian; a mark
    // overrides either. FE FF 00 32 gives the single unit 0x0032, "2".
    bool bigEndian = encoding == 2;
    size_t at = 0;
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
      bigEndian = data[0] == 0xFE;
      at = 2;
    }
    // An odd last byte is ignored, as it makes no whole unit.
    for (; at + 1 < size; at += 2) {
      const OLECHAR unit = bigEndian ? static_cast<OLECHAR>((data[at] << 8) | data[at + 1])
                                     : static_cast<OLECHAR>(data[at] | (data[at + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }
  // With no NUL, find returns the end, so the length is the full size.
  const size_t length = static_cast<size_t>(std::find(data, data + size, uint8_t{0}) - data);
  if (encoding == 3) return Utf8ToWide(data, length);
  for (size_t i = 0; i < length; ++i) text.push_back(data[i]);  // ISO-8859-1
  return text;
}
}  // namespace

bool IsRecordingTime(const ID3_Frame& frame) {
  if (FrameIdOf(frame) == ID3FID_RECORDINGTIME) return true;
  const char* id = frame.GetTextID();
  return frame.GetID() == ID3FID_NOFRAME && id != nullptr && std::strcmp(id, kRecordingTime) == 0;
}

namespace {
bool Holds(ID3_Tag& tag, bool (*matches)(const ID3_Frame&)) {
  LibraryIterator frames = IterateFrames(tag);
  while (ID3_Frame* frame = frames->GetNext())
    if (matches(*frame)) return true;
  return false;
}

bool IsYear(const ID3_Frame& frame) { return frame.GetID() == ID3FID_YEAR; }
}  // namespace

bool HoldsRecordingTime(ID3_Tag& tag) { return Holds(tag, IsRecordingTime); }

std::optional<OleString> RecordingTime(const ID3_Frame& frame) {
  if (const ID3_Field* text = frame.GetField(ID3FN_TEXT)) {
    std::optional<OleString> characters = FieldCharacters(*text);
    if (!characters) return std::nullopt;
    return TextItem(*characters, 1);
  }
  // A recording time the server could not define stays the library's unknown frame.
  const ID3_Field* data = frame.GetField(ID3FN_DATA);
  const uchar* bytes = data ? data->GetRawBinary() : nullptr;
  const size_t size = data ? data->Size() : 0;
  // The first byte is the text encoding, 0 to 3, so the size is checked before it is read. A lone
  // encoding byte passes and gives an empty string, not nullopt.
  if (bytes == nullptr || size < 1 || bytes[0] > 3) return std::nullopt;
  return FirstValue(bytes[0], bytes + 1, size - 1);
}

std::optional<OleString> RecordingYear(const ID3_Frame& frame) {
  std::optional<OleString> time = RecordingTime(frame);
  if (!time) return std::nullopt;
  const OleString& value = *time;
  // "2004-05-01T10" is cut at index 4 to "2004"; a bare "2004" has no separator and is returned
  // whole.
  const size_t end = value.find_first_of(OLESTR("-T"));
  return end == OleString::npos ? value : value.substr(0, end);
}

FrameSearch::Match YearFrames(ID3_Tag& tag) {
  // The choice is made once, here: the matcher returned captures nothing and does not look at the
  // tag again. While a year frame exists, recording times are not matched.
  if (Holds(tag, IsYear)) return [](ID3_Frame& frame) { return IsYear(frame); };
  return [](ID3_Frame& frame) { return IsRecordingTime(frame); };
}
