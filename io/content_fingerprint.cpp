/*
 * Computes two running checksums over a file's leading and trailing tag regions. Both regions feed
 * the same pair, head first, through AddRegion, which uses bytes already in memory or else reads
 * them in chunks. The result also records the region bounds, so equal bytes split differently
 * compare unequal.
 */
#include "io/content_fingerprint.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {
constexpr size_t kChunk = 256 * 1024;

void Add(const uint8_t* bytes, size_t length, ContentFingerprint& fingerprint) {
  fingerprint.crc = static_cast<uint32_t>(crc32_z(fingerprint.crc, bytes, length));
  fingerprint.adler = static_cast<uint32_t>(adler32_z(fingerprint.adler, bytes, length));
}

bool AddRegion(FileRegions& file, uint64_t start, uint64_t end, ContentFingerprint& fingerprint) {
  if (const uint8_t* held = file.Held(start, end - start)) {
    Add(held, static_cast<size_t>(end - start), fingerprint);
    return true;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(end - start, kChunk)));
  while (start < end) {
    const size_t want = end - start < kChunk ? static_cast<size_t>(end - start) : kChunk;
    // A read may return less than asked, so the loop advances by what came; zero bytes before the
    // region's end fail the fingerprint.
    const size_t got = file.Read(start, buffer.data(), want);
    if (got == 0) return false;
    Add(buffer.data(), got, fingerprint);
    start += got;
  }
  return true;
}
}  // namespace

std::optional<ContentFingerprint> FingerprintOf(FileRegions& file, uint64_t size, uint64_t headLength,
                                                uint64_t tailStart) {
  // Keeps end - start from wrapping in AddRegion. Either region may be empty.
  if (headLength > size || tailStart > size) return std::nullopt;
  // With a null buffer zlib returns each checksum's starting value: 0 for CRC-32, 1 for Adler-32.
  ContentFingerprint fingerprint{size, headLength, tailStart, static_cast<uint32_t>(crc32_z(0, nullptr, 0)),
                                 static_cast<uint32_t>(adler32_z(0, nullptr, 0))};
  if (!AddRegion(file, 0, headLength, fingerprint) || !AddRegion(file, tailStart, size, fingerprint))
    return std::nullopt;
  return fingerprint;
}

std::optional<ContentFingerprint> FingerprintOf(int fd, uint64_t size, uint64_t headLength, uint64_t tailStart) {
  FileRegions file{OpenedFile(fd)};
  return FingerprintOf(file, size, headLength, tailStart);
}
