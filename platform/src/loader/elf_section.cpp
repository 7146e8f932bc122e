/*
 * Looks a section up by name in raw ELF bytes and answers where it lies in the file and at which
 * address it loads. Headers are copied out with memcpy, since the image need not be aligned for
 * them. The file header leads to the section table and that to the name table, against which the
 * search compares; each offset is checked before the bytes it leads to are read.
 */
#include "elf_section.h"

#include <elf.h>

#include <cstring>

namespace {
// Compares without adding, since offset + count could wrap: offset 90 with count 20 in 100 bytes
// fails because only 10 remain.
bool InRange(uint64_t offset, uint64_t count, size_t size) { return offset <= size && count <= size - offset; }
}  // namespace

std::optional<ElfSection> FindElfSection(const uint8_t* image, size_t size, const char* name) {
  Elf64_Ehdr header;
  if (image == nullptr || size < sizeof header) return std::nullopt;
  std::memcpy(&header, image, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;

  auto sectionAt = [&](uint64_t index) -> std::optional<Elf64_Shdr> {
    uint64_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
    // Bounding the index by size / 64 keeps the product above from wrapping; a value computed from
    // a bad index is dropped here unused.
    if (header.e_shoff > size || index >= size / sizeof(Elf64_Shdr) || !InRange(at, sizeof(Elf64_Shdr), size))
      return std::nullopt;
    Elf64_Shdr section;
    std::memcpy(&section, image + at, sizeof section);
    return section;
  };

  // Counts and the name-table index that do not fit their header fields live in section 0.
  uint64_t count = header.e_shnum;
  uint64_t namesIndex = header.e_shstrndx;
  if (header.e_shoff == 0) return std::nullopt;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    std::optional<Elf64_Shdr> first = sectionAt(0);
    if (!first) return std::nullopt;
    if (count == 0) count = first->sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first->sh_link;
  }
  if (namesIndex >= count) return std::nullopt;
  std::optional<Elf64_Shdr> names = sectionAt(namesIndex);
  if (!names || names->sh_type == SHT_NOBITS || !InRange(names->sh_offset, names->sh_size, size)) return std::nullopt;
  const char* nameTable = reinterpret_cast<const char*>(image + names->sh_offset);
  size_t wanted = std::strlen(name);

  for (uint64_t i = 1; i < count; ++i) {
    std::optional<Elf64_Shdr> section = sectionAt(i);
    if (!section) return std::nullopt;
    // The name and its NUL must both fit in the table: .text needs 6 bytes. Comparing the NUL too
    // keeps .text from matching .text2.
    if (section->sh_name >= names->sh_size || names->sh_size - section->sh_name <= wanted) continue;
    if (std::memcmp(nameTable + section->sh_name, name, wanted + 1) != 0) continue;
    if (section->sh_type == SHT_NOBITS || !InRange(section->sh_offset, section->sh_size, size)) return std::nullopt;
    return ElfSection{section->sh_offset, section->sh_size, section->sh_addr, (section->sh_flags & SHF_ALLOC) != 0};
  }
  return std::nullopt;
}
