// ID3v2's synchsafe integers: 28 bits in four bytes, seven to a byte, each byte's high bit
// clear, so no size looks like an MPEG sync.
#pragma once
#include <cstdint>
#include <vector>

inline void AppendSynchsafe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}
