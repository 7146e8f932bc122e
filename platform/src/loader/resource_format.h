// The resource directory the resource compiler (tools/rsrc) writes into a module's ELF
// section ".qbrsrc" and the platform reads back, from a loaded module's memory or from the
// module file opened as data. All numbers are little-endian; offsets count from the start
// of the directory.
//
//   header   "QBRS", version (1), entry count, reserved (0)            4 x u32
//   entries  type, name, language (u16), reserved (u16), offset, size  20 bytes each
//   names    u16 length, then that many UTF-16 code units
//   data     each resource's bytes, 8-byte aligned
//
// A type or name below 0x10000 is an integer ID; one with the high bit set is the offset of
// a name (stored in upper case, as resource names compare without case).
#pragma once
#include <cstdint>

namespace qbrsrc {
inline constexpr char kSectionName[] = ".qbrsrc";
inline constexpr char kMagic[4] = {'Q', 'B', 'R', 'S'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kEntrySize = 20;
inline constexpr uint32_t kNameFlag = 0x80000000u;
inline constexpr uint32_t kDataAlignment = 8;
}  // namespace qbrsrc
