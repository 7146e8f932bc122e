#include "tag/library_frame_extent.h"

#include <id3/tag.h>

#include "tag/library_io.h"

namespace {
// Work for the frame header and a frame's fixed fields, beyond its bytes.
constexpr uint64_t kFrameHeaderWork = 256;
}  // namespace

size_t LibraryFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras,
                          const std::vector<uint8_t>& data) {
  // Every frame, text frames too: with an encoding byte it does not know, the library
  // stops reading a text frame early.
  if (id.size() != 4) return data.size();
  constexpr uint16_t kCompressionFlag = 0x0080;
  std::vector<uint8_t> frame(id.begin(), id.end());
  const size_t size = extras.size() + data.size();
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(size >> shift));
  // Never decompress: the caller hands over inflated data.
  flags &= static_cast<uint16_t>(~kCompressionFlag);
  frame.push_back(static_cast<uint8_t>(flags >> 8));
  frame.push_back(static_cast<uint8_t>(flags & 0xFF));
  frame.insert(frame.end(), extras.begin(), extras.end());
  const size_t dataStart = frame.size();
  frame.insert(frame.end(), data.begin(), data.end());

  FileImageReader reader(-1, frame.size(), frame, frame.size(), kLibraryWorkPerByte * (frame.size() + kFrameHeaderWork));
  ID3_Frame parsed;
  try {
    parsed.Parse(reader);
  } catch (...) {
    return 0;  // not even this frame alone can be read
  }
  // A parse that did not end within its work is one that never would: the frame is left out.
  if (reader.Stopped()) return 0;
  size_t end = static_cast<size_t>(reader.getCur());
  return end <= dataStart ? 0 : std::min(end - dataStart, data.size());
}
