#include "id3/string_marks.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "id3/frame_walk.h"
#include "id3/id3v2_layout.h"
#include "id3/library_io.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr uint16_t kCompressed = 0x0080, kEncrypted = 0x0040, kGrouped = 0x0020;
// Where a string lacks one: little-endian, as the library writes its own.
constexpr uint8_t kMark[] = {0xFF, 0xFE};

bool IsMark(const uint8_t* unit) {
  return (unit[0] == 0xFF && unit[1] == 0xFE) || (unit[0] == 0xFE && unit[1] == 0xFF);
}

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

std::optional<Bytes> Deflated(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

// Whether a UTF-16 string of the frame lacks its mark.
bool LacksMarks(ID3_Frame& frame) {
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext()) {
    if (!NeedsMarks(*field)) continue;
    const Bytes rendered = Rendered(*field);
    if (MarkUnicodeStrings(rendered) != rendered) return true;
  }
  return false;
}

// The frame's fields as `body` (the library's render of them) holds them, with the marks;
// nullopt when the body is not laid out field for field as expected. Only the text fields
// are rendered again: a picture's data is copied from the body once.
std::optional<Bytes> MarkedFields(ID3_Frame& frame, const uint8_t* body, size_t size) {
  Bytes marked;
  size_t at = 0;
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext()) {
    if (!field->InScope(ID3V2_3_0)) continue;
    const bool binary = field->GetType() == ID3FTY_BINARY;
    const Bytes rendered = binary ? Bytes() : Rendered(*field);
    const size_t length = binary ? field->Size() : rendered.size();
    if (length > size - at || !std::equal(rendered.begin(), rendered.end(), body + at)) return std::nullopt;
    if (NeedsMarks(*field)) {
      const Bytes withMarks = MarkUnicodeStrings(rendered);
      marked.insert(marked.end(), withMarks.begin(), withMarks.end());
    } else {
      marked.insert(marked.end(), body + at, body + at + length);
    }
    at += length;
  }
  if (at != size) return std::nullopt;
  return marked;
}

// The library's render of the frame with the marks in its fields; nullopt when the render is
// not laid out as the server expects (it then stays as it is).
std::optional<Bytes> Rebuilt(ID3_Frame& frame, const Bytes& rendered) {
  if (rendered.size() < kFrameHeaderSize) return std::nullopt;
  const uint16_t flags = static_cast<uint16_t>((rendered[8] << 8) | rendered[9]);
  if (flags & kEncrypted) return std::nullopt;
  const size_t extras = ((flags & kCompressed) ? 4 : 0) + ((flags & kGrouped) ? 1 : 0);
  if (rendered.size() < kFrameHeaderSize + extras) return std::nullopt;
  const uint8_t* body = rendered.data() + kFrameHeaderSize + extras;
  size_t bodySize = rendered.size() - kFrameHeaderSize - extras;
  Bytes inflated;
  if (flags & kCompressed) {
    uLongf inflatedSize = BigEndian32(&rendered[kFrameHeaderSize]);
    inflated.resize(inflatedSize);
    if (uncompress(inflated.data(), &inflatedSize, body, static_cast<uLong>(bodySize)) != Z_OK ||
        inflatedSize != inflated.size())
      return std::nullopt;
    body = inflated.data();
    bodySize = inflated.size();
  }
  std::optional<Bytes> fields = MarkedFields(frame, body, bodySize);
  if (!fields) return std::nullopt;
  std::optional<Bytes> content = (flags & kCompressed) ? Deflated(*fields) : fields;
  if (!content) return std::nullopt;
  Bytes out(rendered.begin(), rendered.begin() + 4);
  AppendBigEndian32(out, static_cast<uint32_t>(extras + content->size()));
  out.insert(out.end(), {rendered[8], rendered[9]});
  if (flags & kCompressed) AppendBigEndian32(out, static_cast<uint32_t>(fields->size()));
  if (flags & kGrouped) out.push_back(rendered[kFrameHeaderSize + extras - 1]);
  out.insert(out.end(), content->begin(), content->end());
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
    out.insert(out.end(), field.begin() + static_cast<std::ptrdiff_t>(at),
               field.begin() + static_cast<std::ptrdiff_t>(end));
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
  if (rendered.empty() || !LacksMarks(frame)) return rendered;  // nothing, for an empty frame
  std::optional<Bytes> marked = Rebuilt(frame, rendered);
  return marked ? std::move(*marked) : rendered;
}
