#include "io/content_fingerprint.h"

#include <zlib.h>

#include <vector>

#include "io/positional_io.h"

namespace {
constexpr size_t kChunk = 256 * 1024;

bool AddRegion(int fd, uint64_t start, uint64_t end, ContentFingerprint& fingerprint) {
  std::vector<uint8_t> buffer(kChunk);
  while (start < end) {
    const size_t want = end - start < kChunk ? static_cast<size_t>(end - start) : kChunk;
    const ssize_t got = ReadSome(fd, buffer.data(), want, start);
    if (got <= 0) return false;
    const auto length = static_cast<size_t>(got);
    fingerprint.crc = static_cast<uint32_t>(crc32_z(fingerprint.crc, buffer.data(), length));
    fingerprint.adler = static_cast<uint32_t>(adler32_z(fingerprint.adler, buffer.data(), length));
    start += length;
  }
  return true;
}
}  // namespace

std::optional<ContentFingerprint> FingerprintOf(int fd, uint64_t size, uint64_t headLength, uint64_t tailStart) {
  if (headLength > size || tailStart > size) return std::nullopt;
  ContentFingerprint fingerprint{size, headLength, tailStart, static_cast<uint32_t>(crc32_z(0, nullptr, 0)),
                                 static_cast<uint32_t>(adler32_z(0, nullptr, 0))};
  if (!AddRegion(fd, 0, headLength, fingerprint) || !AddRegion(fd, tailStart, size, fingerprint)) return std::nullopt;
  return fingerprint;
}
