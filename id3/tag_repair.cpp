#include "id3/tag_repair.h"

#include <qbplatform.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "id3/id3v2_layout.h"
#include "id3/unsynchronisation.h"
#include "id3/utf8_text.h"
#include "id3/version22_names.h"

namespace {
using tagreader::Anomaly;
using tagreader::FrameFlags;
using tagreader::FrameInfo;
using tagreader::TagReport;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUnsyncFlag = 0x80;
constexpr uint8_t kExtendedHeaderFlag = 0x40;
constexpr uint8_t kExperimentalFlag = 0x20;
constexpr uint16_t kCompressionFlag = 0x0080;
constexpr uint8_t kUtf16 = 1, kUtf16BE = 2, kUtf8 = 3;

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

// Where a frame's strings in its own text encoding lie, after its encoding byte, as steps:
// a digit skips that many bytes, 'l' skips an ISO-8859-1 string with its NUL, 's' is one
// string in the frame's encoding, 'S' strings to the end, 'r' the rest as stored.
std::string_view EncodedLayout(const std::string& id) {
  if (id == "COMM" || id == "USLT" || id == "USER") return "3S";
  if (id == "WXXX") return "sr";
  if (id == "APIC") return "l1sr";
  if (id == "GEOB") return "lssr";
  if (id == "OWNE") return "l8S";
  if (!id.empty() && id[0] == 'T') return "S";
  return {};
}

void AppendUtf16LittleEndian(Bytes& out, const OleString& text) {
  out.push_back(0xFF);
  out.push_back(0xFE);
  for (OLECHAR unit : text) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

OleString DecodeUtf16BigEndian(const uint8_t* data, size_t length) {
  OleString text;
  for (size_t i = 0; i + 1 < length; i += 2) text.push_back(static_cast<OLECHAR>((data[i] << 8) | data[i + 1]));
  DropByteOrderMark(text);
  return text;
}

// Re-encodes the strings of a frame in UTF-16BE or UTF-8 as UTF-16 with a byte-order mark
// each, keeping the NUL separators (ID3v2.4's separate values) and the bytes around them.
Bytes RecodeText(const Bytes& data, std::string_view layout) {
  const uint8_t encoding = data[0];
  const size_t unit = encoding == kUtf16BE ? 2 : 1;
  Bytes out = {kUtf16};
  size_t at = 1;
  auto copy = [&](size_t n) {
    n = std::min(n, data.size() - at);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  };
  // One string and its terminator; false when it ran to the end of the data.
  auto string = [&] {
    size_t end = at;
    while (end + unit <= data.size() && !(data[end] == 0 && (unit == 1 || data[end + 1] == 0))) end += unit;
    const bool terminated = end + unit <= data.size();
    end = std::min(end, data.size());
    const uint8_t* piece = data.data() + at;
    AppendUtf16LittleEndian(out,
                            encoding == kUtf8 ? Utf8ToWide(piece, end - at) : DecodeUtf16BigEndian(piece, end - at));
    at = terminated ? end + unit : data.size();
    if (terminated) out.insert(out.end(), {0, 0});
    return terminated;
  };
  for (char step : layout) {
    if (at >= data.size()) break;
    if (step >= '0' && step <= '9') {
      copy(static_cast<size_t>(step - '0'));
    } else if (step == 'l') {
      const auto nul = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), uint8_t{0});
      copy(static_cast<size_t>(nul - data.begin()) - at + 1);
    } else if (step == 's') {
      string();
    } else if (step == 'S') {
      while (at < data.size() && string()) {
      }
    } else {
      copy(data.size() - at);
    }
  }
  return out;
}

// An ID3v2.2 picture as an ID3v2.3 one: its three-letter image format becomes a MIME type.
Bytes Version23Picture(const Bytes& data) {
  if (data.size() < 4) return data;
  std::string format(data.begin() + 1, data.begin() + 4);
  std::string lower;
  for (char c : format) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string mime = lower == "jpg" ? "image/jpeg" : format == "-->" ? format : "image/" + lower;
  Bytes out = {data[0]};
  out.insert(out.end(), mime.begin(), mime.end());
  out.push_back(0);
  out.insert(out.end(), data.begin() + 4, data.end());
  return out;
}

// An ID3v2.2 link as an ID3v2.3 one: the frame ID it names in its ID3v2.3 form; nothing
// when that has none.
std::optional<Bytes> Version23Link(const Bytes& data) {
  if (data.size() < 3) return std::nullopt;
  std::string named = Version23Id(std::string(data.begin(), data.begin() + 3));
  if (named.empty()) return std::nullopt;
  Bytes out(named.begin(), named.end());
  out.insert(out.end(), data.begin() + 3, data.end());
  return out;
}

// The status and format flags of an ID3v2.4 frame as ID3v2.3 writes them. Unsynchronisation
// and the data length indicator are undone by then, compression inflated.
uint16_t Version23Flags(const FrameInfo& frame) {
  const FrameFlags& f = frame.flags;
  return static_cast<uint16_t>((f.tagAlterPreservation ? 0x8000 : 0) | (f.fileAlterPreservation ? 0x4000 : 0) |
                               (f.readOnly ? 0x2000 : 0) | (f.encrypted ? 0x0040 : 0) | (f.grouped ? 0x0020 : 0));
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

// Every ID3v2 tag of a version the reader reads. The library reads no ID3v2.4 tag, and
// where a tag is irregular it walks frames differently from the reader (it takes non-zero
// padding for frames, and parses a frame whose ID the reader refused, its decompression
// included); even in a regular tag it walks on from where a frame's fields end rather than
// from where the frame ends.
bool NeedsRepair(const TagReport& report) { return report.present && report.major >= 2 && report.major <= 4; }

FileImage TagBody(FileRegions& file, const TagReport& report, uint64_t fileSize) {
  FileImage body(&file);
  uint64_t bodyEnd = std::min(report.tagEnd, fileSize);
  // A footer is no part of the frames.
  if (report.footer) bodyEnd = std::min(bodyEnd, kTagHeaderSize + uint64_t{report.declaredSize});
  if (bodyEnd <= kTagHeaderSize) return body;
  // ID3v2.4 unsynchronises frame by frame.
  if (!report.unsynchronised || report.major >= 4) {
    body.AppendFileRange(kTagHeaderSize, bodyEnd - kTagHeaderSize);
    return body;
  }
  FileImage stored(&file);
  stored.AppendFileRange(kTagHeaderSize, bodyEnd - kTagHeaderSize);
  Bytes bytes = stored.Bytes(0, static_cast<size_t>(bodyEnd - kTagHeaderSize));
  body.Append(UndoUnsynchronisation(bytes.data(), bytes.size()));
  return body;
}

namespace {
// A frame of any version in the form of an ID3v2.3 frame: its ID, flags, extra header bytes
// and content; nothing when it has none (`unnamed`: an ID3v2.2 frame without an ID3v2.3 ID).
struct Version23Frame {
  std::string id;
  uint16_t flags = 0;
  FrameParts parts;
  bool compressed = false;  // stored compressed, inflated here
};

std::optional<Version23Frame> AsVersion23(FileImage& body, const TagReport& report, const FrameInfo& frame, int index,
                                          bool& unnamed) {
  Version23Frame out{frame.id, frame.rawFlags, Slice(body, frame)};
  FrameParts& parts = out.parts;
  FileRegions* const file = body.File();
  auto content = [&] { return parts.data.Bytes(0, static_cast<size_t>(parts.data.Size())); };
  if (report.major == 2) {
    out.id = Version23Id(frame.id);
    if (out.id.empty()) {
      unnamed = true;
      return std::nullopt;
    }
    if (out.id == "APIC") parts.data = InMemory(file, Version23Picture(content()));
    if (out.id == "LINK") {
      std::optional<Bytes> link = Version23Link(content());
      if (!link) {
        unnamed = true;
        return std::nullopt;
      }
      parts.data = InMemory(file, *link);
    }
  } else if (report.major == 4) {
    if (report.has(Anomaly::FrameHeaderDataMissing, index)) return std::nullopt;
    out.flags = Version23Flags(frame);
    // The group and encryption bytes stay (in ID3v2.3's order); the data length goes.
    parts.extras.clear();
    if (frame.encryptionMethod) parts.extras.push_back(*frame.encryptionMethod);
    if (frame.groupId) parts.extras.push_back(*frame.groupId);
    if (frame.flags.unsynchronised || report.unsynchronised) {
      Bytes stored = content();
      parts.data = InMemory(file, UndoUnsynchronisation(stored.data(), stored.size()));
    }
  }
  if (frame.flags.compressed) {
    std::optional<Bytes> inflated;
    const bool sized = report.major == 4 || parts.extras.size() >= 4;
    if (!frame.flags.encrypted && frame.decompressedSize && sized) {
      Bytes stored = content();
      inflated = Inflate(stored.data(), stored.size(), *frame.decompressedSize);
    }
    if (!inflated) return std::nullopt;
    parts.data = InMemory(file, *inflated);
    if (report.major == 3) parts.extras.erase(parts.extras.begin(), parts.extras.begin() + 4);  // the decompressed size
    out.flags &= static_cast<uint16_t>(~kCompressionFlag);
    out.compressed = true;
  }
  std::string_view layout = EncodedLayout(out.id);
  if (!frame.flags.encrypted && !layout.empty() && parts.data.Size() > 1) {
    uint8_t encoding = 0;
    parts.data.Read(0, &encoding, 1);
    if (encoding == kUtf16BE || encoding == kUtf8) parts.data = InMemory(file, RecodeText(content(), layout));
  }
  return out;
}
}  // namespace

RepairedTag RepairTag(FileImage& body, const TagReport& report, const FrameExtentFn& extent) {
  RepairedTag repaired;
  repaired.image = FileImage(body.File());
  // ID3v2.3 keeps the experimental flag (and the bits it does not define) of an ID3v2.3 tag.
  const uint8_t flags = report.major == 3 ? static_cast<uint8_t>(report.rawFlags & ~(kUnsyncFlag | kExtendedHeaderFlag))
                        : report.major == 4 ? static_cast<uint8_t>(report.rawFlags & kExperimentalFlag)
                                            : 0;
  Bytes header = {'I', 'D', '3', 3, 0, flags};
  FileImage& content = repaired.image;
  content.Append(header);
  content.Append(Bytes(4, 0));  // the size, filled in at the end
  std::map<std::string, size_t> seen;
  for (size_t index = 0; index < report.frames.size(); ++index) {
    const FrameInfo& frame = report.frames[index];
    if (report.has(Anomaly::BadFrameId, static_cast<int>(index))) break;
    bool unnamed = false;
    std::optional<Version23Frame> converted = AsVersion23(body, report, frame, static_cast<int>(index), unnamed);
    if (!converted) {
      if (unnamed && repaired.unnamedFrame.empty()) repaired.unnamedFrame = frame.id;
      if (!unnamed) ++repaired.framesLeftOut;
      continue;
    }
    FrameParts& parts = converted->parts;

    uint64_t dataSize = parts.data.Size();
    if (extent) {
      size_t read = extent(converted->id, converted->flags, parts.extras, parts.data);
      if (read < dataSize) {
        ++repaired.framesTrimmed;
        if (read == 0) continue;
        dataSize = read;
      }
    }

    size_t& ordinal = seen[converted->id];
    // Only an ID3v2.3 save compresses again; an ID3v2.4 save writes the stored frame.
    if (converted->compressed && report.major == 3) repaired.compressedFrames.emplace_back(converted->id, ordinal);
    ++ordinal;
    repaired.sourceFrames.push_back(index);
    content.Append(reinterpret_cast<const uint8_t*>(converted->id.data()), converted->id.size());
    Bytes frameHeader;
    AppendBigEndian32(frameHeader, static_cast<uint32_t>(parts.extras.size() + dataSize));
    frameHeader.push_back(static_cast<uint8_t>(converted->flags >> 8));
    frameHeader.push_back(static_cast<uint8_t>(converted->flags & 0xFF));
    frameHeader.insert(frameHeader.end(), parts.extras.begin(), parts.extras.end());
    content.Append(frameHeader);
    content.AppendPart(parts.data, 0, dataSize);
  }

  // The padding, and none after a footer.
  content.AppendZeros(std::min<uint64_t>(report.paddingSize, body.Size()));
  Bytes size;
  AppendSynchsafe32(size, static_cast<uint32_t>(content.Size() - kTagHeaderSize));
  content.Overwrite(kTagHeaderSize - size.size(), size);
  return repaired;
}
