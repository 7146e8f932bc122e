/*
 * Skips an ID3v2 tag by the size in its header, then tries the offsets after it one by one for a
 * plausible MPEG frame header. The first match decides; no second frame is sought to confirm it. A
 * file that cannot be opened gives false.
 */
#include "host/vellum/mpeg_audio.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {
constexpr size_t kHeaderSize = 10;
constexpr size_t kSearched = 64 * 1024;

// Version, layer, bit rate and sample rate all valid.
bool IsFrameHeader(const uint8_t* bytes) {
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  const int version = (bytes[1] >> 3) & 3, layer = (bytes[1] >> 1) & 3;
  const int bitrate = bytes[2] >> 4, sampleRate = (bytes[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && sampleRate != 3;
}
}  // namespace

bool HoldsMpegAudio(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  uint8_t header[kHeaderSize] = {};
  file.read(reinterpret_cast<char*>(header), kHeaderSize);
  std::streamoff start = 0;
  if (file.gcount() == static_cast<std::streamsize>(kHeaderSize) && header[0] == 'I' && header[1] == 'D' &&
      header[2] == '3') {
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the audio is sought
    // from 267 when there is no footer.
    const std::streamoff size =
        (header[6] & 0x7F) << 21 | (header[7] & 0x7F) << 14 | (header[8] & 0x7F) << 7 | (header[9] & 0x7F);
    // An ID3v2.4 footer follows the tag when the header says so.
    start = static_cast<std::streamoff>(kHeaderSize) + size + (header[3] == 4 && (header[5] & 0x10) ? 10 : 0);
  }
  // Reading a file of under ten bytes sets eof and fail, which would make the next read fail too.
  file.clear();
  file.seekg(start);
  // Three extra bytes let a header that begins at the last searched offset be whole.
  std::vector<uint8_t> bytes(kSearched + 3);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const size_t read = static_cast<size_t>(file.gcount());
  for (size_t i = 0; i + 3 < read; ++i)
    if (IsFrameHeader(&bytes[i])) return true;
  return false;
}
