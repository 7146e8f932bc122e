#include "id3/string_marks.h"

#include <zlib.h>

#include <optional>

#include "id3/frame_walk.h"
#include "id3/library_io.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr size_t kHeaderSize = 10;
constexpr uint16_t kCompressed = 0x0080, kEncrypted = 0x0040, kGrouped = 0x0020;
// Where a string lacks one: little-endian, as the library writes its own.
constexpr uint8_t kMark[] = {0xFF, 0xFE};

bool IsMark(const uint8_t* unit) { return (unit[0] == 0xFF && unit[1] == 0xFE) || (unit[0] == 0xFE && unit[1] == 0xFF); }

bool NeedsMarks(ID3_Field& field) {
  return field.GetType() == ID3FTY_TEXTSTRING && field.IsEncodable() && field.GetEncoding() == ID3TE_UTF16 &&
         field.InScope(ID3V2_3_0);
}

Bytes Rendered(const ID3_Field& field) {
  Bytes bytes;
  VectorWriter writer(bytes);
  field.Render(writer);
  return bytes;
}

void AppendBigEndian32(Bytes& out, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::optional<Bytes> Deflated(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

// The frame's fields as the library renders them, and with the marks.
struct FieldData {
  Bytes asRendered, marked;
};

FieldData RenderFields(ID3_Frame& frame) {
  FieldData data;
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext()) {
    if (!field->InScope(ID3V2_3_0)) continue;
    Bytes bytes = Rendered(*field);
    data.asRendered.insert(data.asRendered.end(), bytes.begin(), bytes.end());
    if (NeedsMarks(*field)) bytes = MarkUnicodeStrings(bytes);
    data.marked.insert(data.marked.end(), bytes.begin(), bytes.end());
  }
  return data;
}

// The library's frame around `data` in place of the fields it rendered (`asRendered`);
// nullopt when its render is not laid out as the server expects (then it stays as it is).
std::optional<Bytes> Rebuilt(const Bytes& frame, const FieldData& data) {
  if (frame.size() < kHeaderSize) return std::nullopt;
  const uint16_t flags = static_cast<uint16_t>((frame[8] << 8) | frame[9]);
  if (flags & kEncrypted) return std::nullopt;
  const size_t extras = ((flags & kCompressed) ? 4 : 0) + ((flags & kGrouped) ? 1 : 0);
  if (frame.size() < kHeaderSize + extras) return std::nullopt;
  const auto body = frame.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + extras);
  Bytes content = data.marked;
  if (flags & kCompressed) {
    const uint8_t* size = &frame[kHeaderSize];
    const size_t inflated = (size_t{size[0]} << 24) | (size_t{size[1]} << 16) | (size_t{size[2]} << 8) | size[3];
    if (inflated != data.asRendered.size()) return std::nullopt;
    std::optional<Bytes> deflated = Deflated(data.marked);
    if (!deflated) return std::nullopt;
    content = std::move(*deflated);
  } else if (!std::equal(body, frame.end(), data.asRendered.begin(), data.asRendered.end())) {
    return std::nullopt;
  }
  Bytes out(frame.begin(), frame.begin() + 4);
  AppendBigEndian32(out, extras + content.size());
  out.insert(out.end(), {frame[8], frame[9]});
  if (flags & kCompressed) AppendBigEndian32(out, data.marked.size());
  if (flags & kGrouped) out.push_back(frame[kHeaderSize + extras - 1]);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
}  // namespace

Bytes MarkUnicodeStrings(const Bytes& field) {
  if (field.size() % 2 != 0) return field;
  Bytes out;
  out.reserve(field.size() + 2);
  size_t at = 0;
  for (;;) {
    size_t end = at;
    while (end < field.size() && (field[end] != 0 || field[end + 1] != 0)) end += 2;
    if (end == at || !IsMark(&field[at])) out.insert(out.end(), std::begin(kMark), std::end(kMark));
    out.insert(out.end(), field.begin() + static_cast<std::ptrdiff_t>(at), field.begin() + static_cast<std::ptrdiff_t>(end));
    if (end == field.size()) break;
    out.insert(out.end(), {0, 0});
    at = end + 2;
    if (at == field.size()) break;  // the terminator of the last string
  }
  return out;
}

Bytes RenderWithStringMarks(ID3_Frame& frame) {
  Bytes rendered;
  VectorWriter writer(rendered);
  frame.Render(writer);
  if (rendered.empty()) return rendered;  // the library renders nothing for an empty frame
  bool unicode = false;
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext()) unicode = unicode || NeedsMarks(*field);
  if (!unicode) return rendered;
  const FieldData data = RenderFields(frame);
  if (data.marked == data.asRendered) return rendered;
  std::optional<Bytes> marked = Rebuilt(rendered, data);
  return marked ? std::move(*marked) : rendered;
}
