// Finding a named section in an ELF image held in memory, with every offset checked
// against the image: the file may be anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

struct ElfSection {
  uint64_t fileOffset = 0;
  uint64_t size = 0;
  uint64_t address = 0;  // its virtual address relative to the load base
  bool allocated = false;
};

// The section `name` of a 64-bit little-endian ELF image; nullopt when the image is not one,
// is malformed or has no such section (or the section has no bytes in the file).
std::optional<ElfSection> FindElfSection(const uint8_t* image, size_t size, const char* name);
