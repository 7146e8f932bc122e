#include "id3/library_frame_extent.h"

#include <id3/tag.h>

#include "id3/library_io.h"

bool LibraryReadsWhole(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data) {
  constexpr uint16_t kFormatFlags = 0x00FF;
  if (id.size() != 4 || id[0] != 'T' || id == "TXXX" || (flags & kFormatFlags) != 0 || !extras.empty()) return false;
  // With an encoding byte it does not know, the library stops reading a text frame early.
  uint8_t encoding = 0xFF;
  if (data.Size() < 2 || data.Read(0, &encoding, 1) != 1) return false;
  return encoding == 0 || (encoding == 1 && (data.Size() - 1) % 2 == 0);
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
  for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(size >> shift));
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
