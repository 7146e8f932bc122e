// The fixed facts of the ID3v2 layout: the sizes of the tag's header and footer and of the
// frame headers of each version, the integers they hold (ID3v2.3's plain big-endian sizes,
// the synchsafe ones of the tag and of ID3v2.4's frames) and the byte-order mark of UTF-16
// text.
#pragma once
#include <qbplatform.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// "ID3", the version (two bytes), the flags and the synchsafe size of what follows.
constexpr size_t kTagHeaderSize = 10;
// ID3v2.4's footer: the header again, behind "3DI".
constexpr size_t kTagFooterSize = 10;
// A frame's ID, size and flags: four, four and two bytes in ID3v2.3 and ID3v2.4, ID3v2.2's
// three-byte ID and size without flags.
constexpr size_t kFrameHeaderSize = 10;
constexpr size_t kVersion22FrameHeaderSize = 6;
constexpr size_t FrameHeaderSizeOf(int major) { return major == 2 ? kVersion22FrameHeaderSize : kFrameHeaderSize; }

// U+FEFF: in front of UTF-16 text it tells the byte order.
constexpr OLECHAR kByteOrderMark = 0xFEFF;
// Drops the mark `text` begins with, if it does.
inline void DropByteOrderMark(OleString& text) {
  if (!text.empty() && text.front() == kByteOrderMark) text.erase(text.begin());
}

// The plain big-endian integers of `count` bytes (at most four): ID3v2.2 and ID3v2.3 frame
// sizes, the flags, the decompressed size in front of a compressed frame.
inline uint32_t BigEndian(const uint8_t* p, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | p[i];
  return value;
}
inline uint32_t BigEndian32(const uint8_t* p) { return BigEndian(p, 4); }
inline void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Synchsafe integers: 28 bits in four bytes, seven to a byte, each byte's high bit clear, so
// no size looks like an MPEG sync. `clean` turns false when a high bit is set.
inline uint32_t Synchsafe32(const uint8_t* p, bool& clean) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (p[i] & 0x80) clean = false;
    value = (value << 7) | (p[i] & 0x7F);
  }
  return value;
}
inline void AppendSynchsafe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}
