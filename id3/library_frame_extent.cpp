#include "id3/library_frame_extent.h"

#include <id3/tag.h>

#include <algorithm>
#include <string_view>

#include "id3/id3v2_layout.h"
#include "id3/library_io.h"

namespace {
// How the library parses a frame's fields, for the frames whose extent the server tells from
// their bytes: after an encoding byte when `encoded`, a digit is that many bytes, 'l' an
// ISO-8859-1 string with its NUL, 's' a string in the frame's encoding with its terminator,
// 'S' text in that encoding to the end, 'r' bytes to the end.
struct ParsedLayout {
  bool encoded = true;
  std::string_view steps;
};

ParsedLayout LayoutOf(const std::string& id) {
  if (id == "COMM" || id == "USLT") return {true, "3sS"};
  if (id == "APIC") return {true, "l1sr"};
  if (id == "TXXX") return {true, "sS"};
  if (id == "WXXX") return {true, "sr"};                   // the URL, ISO-8859-1, to the end
  if (id == "UFID" || id == "PRIV") return {false, "lr"};  // an owner, then data
  if (id.size() == 4 && id[0] == 'T') return {true, "S"};
  return {};
}

// The most of a frame looked at for its layout: a longer description is measured by a parse.
constexpr size_t kLayoutBytes = 4096;
}  // namespace

namespace {
// LibraryReadsWhole of a frame of `size` bytes whose first `headSize` bytes (up to
// kLayoutBytes of them) are at `head`; UTF-8 (encoding 3) read as ISO-8859-1 is laid out
// when `utf8`.
bool ReadsWhole(const ParsedLayout& layout, const uint8_t* head, size_t headSize, uint64_t size, bool utf8) {
  // With an encoding byte it does not know, the library stops reading early.
  const uint8_t encoding = layout.encoded ? head[0] : 0;
  if (encoding > 1 && !(utf8 && encoding == 3)) return false;
  const size_t unit = encoding == 1 ? 2 : 1;
  size_t at = layout.encoded ? 1 : 0;
  // The end of a string of `width`-byte units from `at`, past its terminator; 0 when the
  // bytes looked at hold no terminator.
  auto terminated = [&](size_t width) -> size_t {
    for (size_t i = at; i + width <= headSize; i += width)
      if (head[i] == 0 && (width == 1 || head[i + 1] == 0)) return i + width;
    return 0;
  };
  for (char step : layout.steps) {
    if (step >= '1' && step <= '9') {
      at += static_cast<size_t>(step - '0');
      if (at > headSize) return false;
    } else if (step == 'l' || step == 's') {
      at = terminated(step == 'l' ? 1 : unit);
      if (at == 0) return false;
    } else if (step == 'S') {
      return size > at && (size - at) % unit == 0;
    } else {
      return size > at;
    }
  }
  return false;
}
}  // namespace

bool LibraryReadsWhole(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data) {
  constexpr uint16_t kFormatFlags = 0x00FF;
  const ParsedLayout layout = LayoutOf(id);
  if (layout.steps.empty() || (flags & kFormatFlags) != 0 || !extras.empty() || data.Size() < 2) return false;
  const uint64_t size = data.Size();
  const std::vector<uint8_t> head = data.Bytes(0, static_cast<size_t>(std::min<uint64_t>(size, kLayoutBytes)));
  if (head.size() != std::min<uint64_t>(size, kLayoutBytes)) return false;
  return ReadsWhole(layout, head.data(), head.size(), size, false);
}

bool LibraryReadsWhole(const std::string& id, const uint8_t* data, size_t size, bool utf8) {
  const ParsedLayout layout = LayoutOf(id);
  if (layout.steps.empty() || size < 2) return false;
  return ReadsWhole(layout, data, std::min(size, kLayoutBytes), size, utf8);
}

size_t LibraryFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data) {
  if (LibraryReadsWhole(id, flags, extras, data)) return static_cast<size_t>(data.Size());
  return ParsedFrameExtent(id, flags, extras, data);
}

size_t ParsedFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data) {
  if (id.size() != 4) return static_cast<size_t>(data.Size());
  constexpr uint16_t kCompressionFlag = 0x0080;
  std::vector<uint8_t> header(id.begin(), id.end());
  const uint64_t size = extras.size() + data.Size();
  AppendBigEndian32(header, static_cast<uint32_t>(size));
  // Never decompress: the caller hands over inflated data.
  flags &= static_cast<uint16_t>(~kCompressionFlag);
  header.push_back(static_cast<uint8_t>(flags >> 8));
  header.push_back(static_cast<uint8_t>(flags & 0xFF));
  header.insert(header.end(), extras.begin(), extras.end());
  FileImage frame(data.File());
  frame.Append(header);
  frame.AppendPart(data, 0, data.Size());

  FileImageReader reader(frame, kLibraryWorkPerByte * (frame.Size() + kFrameHeaderWork));
  ID3_Frame parsed;
  try {
    parsed.Parse(reader);
  } catch (...) {
    return 0;  // not even this frame alone can be read
  }
  // A parse that did not end within its work is one that never would: the frame is left out.
  if (reader.Stopped()) return 0;
  uint64_t end = reader.getCur();
  return end <= header.size() ? 0 : static_cast<size_t>(std::min(end - header.size(), data.Size()));
}
