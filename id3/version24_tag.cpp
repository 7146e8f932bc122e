/*
 * Turns ID3v2.3 frames into ID3v2.4 frames and wraps finished frames in a tag. Version24Frame
 * takes a frame apart (ID, flags, extra header bytes, content) and reassembles it with ID3v2.4's
 * order and sizes. BuildVersion24Tag copies its frames as they are, so the caller must pass the
 * same unsynchronisation choice to both.
 */
#include "id3/version24_tag.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "id3/id3v2_layout.h"
#include "id3/unsynchronisation.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr uint8_t kUnsyncFlag = 0x80, kFooterFlag = 0x10;

// ID3v2.3 frames whose content ID3v2.4 keeps under another ID.
constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
    {"TYER", "TDRC"},  // the year is the recording time's first part
    {"TORY", "TDOR"},  // likewise the original release year
    {"IPLS", "TIPL"},  // involved people, laid out alike
};
}  // namespace

Bytes Version24Frame(const uint8_t* frame, size_t size, bool unsync) {
  if (size < kFrameHeaderSize) return Bytes(frame, frame + size);
  std::string id(frame, frame + 4);
  for (const auto& [old, renamed] : kRenamed)
    if (id == old) id = renamed;
  const uint16_t flags = static_cast<uint16_t>((frame[8] << 8) | frame[9]);
  const uint8_t* at = frame + kFrameHeaderSize;
  const uint8_t* end = frame + size;
  // ID3v2.3's extra header bytes: the decompressed size, the encryption method, the group.
  std::optional<uint32_t> decompressedSize;
  std::optional<uint8_t> method, group;
  // An extra field is taken only when its bytes are there; otherwise its flag is missing from the
  // new frame too.
  if ((flags & 0x0080) && end - at >= 4) {
    decompressedSize = BigEndian32(at);
    at += 4;
  }
  if ((flags & 0x0040) && at < end) method = *at++;
  if ((flags & 0x0020) && at < end) group = *at++;

  // The three status bits move down one place; the rest follow the fields found. 0x80A0 (one
  // status bit, compressed, grouped) becomes 0x4000 | 0x0040 | 0x0009 = 0x4049.
  uint16_t flags24 = static_cast<uint16_t>(((flags & 0xE000) >> 1) | (group ? 0x0040 : 0) | (method ? 0x0004 : 0) |
                                           (decompressedSize ? 0x0009 : 0));
  Bytes data(at, end);
  std::optional<uint32_t> dataLength = decompressedSize;
  if (unsync) {
    // Measured before the stuffing below lengthens the data; a compressed frame keeps its
    // decompressed size instead.
    if (!dataLength) dataLength = static_cast<uint32_t>(data.size());
    data = Unsynchronise(data.data(), data.size());
    flags24 |= 0x0003;
  }
  // ID3v2.4's order: the group, the encryption method, the data length.
  Bytes extras;
  if (group) extras.push_back(*group);
  if (method) extras.push_back(*method);
  if (dataLength) AppendSynchsafe32(extras, *dataLength);

  Bytes out(id.begin(), id.end());
  // The size counts the extra bytes and the stuffed data, but not the frame header.
  AppendSynchsafe32(out, static_cast<uint32_t>(extras.size() + data.size()));
  out.push_back(static_cast<uint8_t>(flags24 >> 8));
  out.push_back(static_cast<uint8_t>(flags24 & 0xFF));
  out.insert(out.end(), extras.begin(), extras.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes BuildVersion24Tag(const Bytes& frames, bool unsynchronised, bool footer, size_t minimumSize) {
  const uint8_t flags = static_cast<uint8_t>((unsynchronised ? kUnsyncFlag : 0) | (footer ? kFooterFlag : 0));
  Bytes tag = {'I', 'D', '3', 4, 0, flags};
  Bytes size;
  // The inner min keeps the subtraction from wrapping when minimumSize is below the header's 10
  // bytes. With 1000 bytes of frames and a minimum of 4096, the body is 4086. A footer rules out
  // padding.
  const size_t bodySize =
      footer ? frames.size() : std::max(frames.size(), minimumSize - std::min(minimumSize, kTagHeaderSize));
  AppendSynchsafe32(size, static_cast<uint32_t>(bodySize));
  tag.insert(tag.end(), size.begin(), size.end());
  tag.insert(tag.end(), frames.begin(), frames.end());
  tag.resize(kTagHeaderSize + bodySize, 0);
  if (footer) {
    tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, flags});
    tag.insert(tag.end(), size.begin(), size.end());
  }
  return tag;
}
