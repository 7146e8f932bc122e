#include "id3/tag_repair.h"

#include <qbplatform.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {
using tagreader::Anomaly;
using tagreader::FrameInfo;
using tagreader::TagReport;
using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kUnsyncFlag = 0x80;
constexpr uint8_t kExtendedHeaderFlag = 0x40;
constexpr uint16_t kCompressionFlag = 0x0080;
constexpr uint8_t kUtf16 = 1, kUtf16BE = 2, kUtf8 = 3;

Bytes UndoUnsynchronisation(const uint8_t* in, size_t size) {
  Bytes out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(in[i]);
    if (in[i] == 0xFF && i + 1 < size && in[i + 1] == 0x00) ++i;
  }
  return out;
}

void AppendBigEndian32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendSynchsafe32(Bytes& out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

// Inflates exactly `size` bytes, or nothing when the data does not hold them.
std::optional<Bytes> Inflate(const uint8_t* data, size_t length, uint32_t size) {
  if (size == 0 || size > tagreader::kMaxDecompressedSize || size > length * tagreader::kMaxCompressionRatio)
    return std::nullopt;
  Bytes out(size);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out.data();
  stream.avail_out = size;
  int status = inflate(&stream, Z_FINISH);
  bool complete = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return out;
}

// The text frames whose strings follow the encoding byte (after a language for COMM, USLT).
std::optional<size_t> StringsOffset(const std::string& id) {
  if (id == "COMM" || id == "USLT") return 4;
  if (!id.empty() && id[0] == 'T') return 1;
  return std::nullopt;
}

void AppendUtf16LittleEndian(Bytes& out, const OleString& text) {
  out.push_back(0xFF);
  out.push_back(0xFE);
  for (OLECHAR unit : text) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

OleString DecodeUtf8(const uint8_t* data, size_t length) {
  if (length == 0) return {};
  int units = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr, 0);
  OleString text(static_cast<size_t>(std::max(units, 0)), OLECHAR{'\0'});
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), static_cast<int>(length), text.data(), units);
  return text;
}

OleString DecodeUtf16BigEndian(const uint8_t* data, size_t length) {
  OleString text;
  for (size_t i = 0; i + 1 < length; i += 2) text.push_back(static_cast<OLECHAR>((data[i] << 8) | data[i + 1]));
  if (!text.empty() && text.front() == 0xFEFF) text.erase(text.begin());
  return text;
}

// Re-encodes the strings of a text frame in UTF-16BE or UTF-8 as UTF-16 with a byte-order
// mark each, keeping the NUL separators.
Bytes RecodeText(const Bytes& data, size_t stringsOffset) {
  uint8_t encoding = data[0];
  size_t unit = encoding == kUtf16BE ? 2 : 1;
  Bytes out(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(stringsOffset));
  out[0] = kUtf16;
  size_t start = stringsOffset;
  while (start < data.size()) {
    size_t end = start;
    while (end + unit <= data.size() && !(data[end] == 0 && (unit == 1 || data[end + 1] == 0))) end += unit;
    bool terminated = end + unit <= data.size();
    if (end > data.size()) end = data.size();
    const uint8_t* piece = data.data() + start;
    AppendUtf16LittleEndian(out, encoding == kUtf8 ? DecodeUtf8(piece, end - start) : DecodeUtf16BigEndian(piece, end - start));
    if (!terminated) break;
    out.push_back(0);
    out.push_back(0);
    start = end + unit;
  }
  return out;
}

struct FrameParts {
  Bytes extras;    // the flag-announced header bytes, as stored
  FileImage data;  // the frame's content
};

FrameParts Slice(FileImage& body, const FrameInfo& frame) {
  uint64_t start = std::min<uint64_t>(frame.tagOffset + frame.headerSize, body.Size());
  uint64_t end = std::min<uint64_t>(start + frame.declaredSize, body.Size());
  uint64_t extrasEnd = std::min<uint64_t>(start + frame.extraHeaderSize, end);
  FrameParts parts{body.Bytes(start, static_cast<size_t>(extrasEnd - start)), FileImage(body.File())};
  parts.data.AppendPart(body, extrasEnd, end - extrasEnd);
  return parts;
}

FileImage InMemory(FileRegions* file, const Bytes& bytes) {
  FileImage image(file);
  image.Append(bytes);
  return image;
}
}  // namespace

// Every ID3v2.3 tag: where a tag is irregular the library walks frames differently from the
// reader (it takes non-zero padding for frames, and parses a frame whose ID the reader
// refused, its decompression included), and even in a regular tag it walks on from where a
// frame's fields end rather than from where the frame ends.
bool NeedsRepair(const TagReport& report) { return report.present && report.major == 3; }

FileImage TagBody(FileRegions& file, const TagReport& report, uint64_t fileSize) {
  FileImage body(&file);
  uint64_t bodyEnd = std::min(report.tagEnd, fileSize);
  if (bodyEnd <= kHeaderSize) return body;
  if (!report.unsynchronised) {
    body.AppendFileRange(kHeaderSize, bodyEnd - kHeaderSize);
    return body;
  }
  FileImage stored(&file);
  stored.AppendFileRange(kHeaderSize, bodyEnd - kHeaderSize);
  Bytes bytes = stored.Bytes(0, static_cast<size_t>(bodyEnd - kHeaderSize));
  body.Append(UndoUnsynchronisation(bytes.data(), bytes.size()));
  return body;
}

RepairedTag RepairTag(FileImage& body, const TagReport& report, const FrameExtentFn& extent) {
  RepairedTag repaired;
  repaired.image = FileImage(body.File());
  Bytes header = {'I', 'D', '3', report.major, report.revision,
                  static_cast<uint8_t>(report.rawFlags & ~(kUnsyncFlag | kExtendedHeaderFlag))};
  FileImage& content = repaired.image;
  content.Append(header);
  content.Append(Bytes(4, 0));  // the size, filled in at the end
  std::map<std::string, size_t> seen;
  for (size_t index = 0; index < report.frames.size(); ++index) {
    const FrameInfo& frame = report.frames[index];
    if (report.has(Anomaly::BadFrameId, static_cast<int>(index))) break;
    FrameParts parts = Slice(body, frame);
    uint16_t flags = frame.rawFlags;
    bool compressed = frame.flags.compressed;
    if (compressed) {
      std::optional<Bytes> inflated;
      if (!frame.flags.encrypted && frame.decompressedSize && parts.extras.size() >= 4) {
        Bytes stored = parts.data.Bytes(0, static_cast<size_t>(parts.data.Size()));
        inflated = Inflate(stored.data(), stored.size(), *frame.decompressedSize);
      }
      if (!inflated) {
        ++repaired.framesLeftOut;
        continue;
      }
      parts.data = InMemory(body.File(), *inflated);
      parts.extras.erase(parts.extras.begin(), parts.extras.begin() + 4);  // the decompressed size
      flags &= static_cast<uint16_t>(~kCompressionFlag);
    }
    std::optional<size_t> strings = StringsOffset(frame.id);
    if (!frame.flags.encrypted && strings && parts.data.Size() > *strings) {
      uint8_t encoding = 0;
      parts.data.Read(0, &encoding, 1);
      if (encoding == kUtf16BE || encoding == kUtf8)
        parts.data = InMemory(body.File(), RecodeText(parts.data.Bytes(0, static_cast<size_t>(parts.data.Size())), *strings));
    }

    uint64_t dataSize = parts.data.Size();
    if (extent) {
      size_t read = extent(frame.id, flags, parts.extras, parts.data);
      if (read < dataSize) {
        ++repaired.framesTrimmed;
        if (read == 0) continue;
        dataSize = read;
      }
    }

    size_t& ordinal = seen[frame.id];
    if (compressed) repaired.compressedFrames.emplace_back(frame.id, ordinal);
    ++ordinal;
    content.Append(reinterpret_cast<const uint8_t*>(frame.id.data()), frame.id.size());
    Bytes frameHeader;
    AppendBigEndian32(frameHeader, static_cast<uint32_t>(parts.extras.size() + dataSize));
    frameHeader.push_back(static_cast<uint8_t>(flags >> 8));
    frameHeader.push_back(static_cast<uint8_t>(flags & 0xFF));
    frameHeader.insert(frameHeader.end(), parts.extras.begin(), parts.extras.end());
    content.Append(frameHeader);
    content.AppendPart(parts.data, 0, dataSize);
  }

  content.AppendZeros(std::min<uint64_t>(report.paddingSize, body.Size()));
  Bytes size;
  AppendSynchsafe32(size, static_cast<uint32_t>(content.Size() - kHeaderSize));
  content.Overwrite(kHeaderSize - size.size(), size);
  return repaired;
}
