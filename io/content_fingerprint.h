// A fingerprint of the tags a file holds: what a save compares, under its lock, with the
// file as its caller last read it, so that it never overwrites a change another program
// made in between. It covers the file's length and the bytes of the leading tag and of the
// trailing tags, not the audio between them.
#pragma once
#include <cstdint>
#include <optional>

#include "io/file_regions.h"

struct ContentFingerprint {
  uint64_t size = 0;        // of the whole file
  uint64_t headLength = 0;  // the leading tag: bytes [0, headLength)
  uint64_t tailStart = 0;   // the trailing tags: bytes [tailStart, size)
  // Two independent checksums of those bytes (zlib's CRC-32 and Adler-32).
  uint32_t crc = 0;
  uint32_t adler = 0;
  friend bool operator==(const ContentFingerprint&, const ContentFingerprint&) = default;
};

// Reads the two regions of the open file of `size` bytes; nothing when they do not lie in
// the file or cannot be read.
std::optional<ContentFingerprint> FingerprintOf(int fd, uint64_t size, uint64_t headLength, uint64_t tailStart);
// The same, of `file`, from memory as far as it holds the two regions.
std::optional<ContentFingerprint> FingerprintOf(FileRegions& file, uint64_t size, uint64_t headLength,
                                                uint64_t tailStart);
