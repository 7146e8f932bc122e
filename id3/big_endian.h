// The plain big-endian 32-bit integers of ID3v2.3 frame headers and of the decompressed size
// in front of a compressed frame (ID3v2.4's sizes are synchsafe: id3/synchsafe.h).
#pragma once
#include <cstdint>
#include <vector>

inline uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
