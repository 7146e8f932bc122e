/*
 * Turns a resource directory held in memory into a list of entries, and turns callers' type and
 * name arguments into keys comparable with those entries. The parser reads the header first, then
 * each fixed-size record, with every read or pointer checked against the block's size. One bad
 * record rejects the whole directory, so a returned list is never partial. Lookups build a key
 * from the caller's argument and compare it with the stored keys.
 */
#include "resource_directory.h"

#include <cstring>

#include "resource_format.h"

namespace {

class Reader {
 public:
  Reader(const BYTE* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  // Subtracting, rather than adding offset and count, keeps a huge offset from wrapping: with size
  // 100, offset 90 allows count 10 but not 11.
  bool Has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
  template <class T>
  std::optional<T> At(size_t offset) const {
    if (!Has(offset, sizeof(T))) return std::nullopt;
    T value;
    // Copied because a field's offset need not be aligned for T.
    std::memcpy(&value, m_bytes + offset, sizeof(T));
    return value;
  }
  const BYTE* Pointer(size_t offset) const { return m_bytes + offset; }

 private:
  const BYTE* m_bytes;
  size_t m_size;
};

std::optional<ResourceKey> KeyAt(const Reader& reader, uint32_t value) {
  ResourceKey key;
  if ((value & qbrsrc::kNameFlag) == 0) {
    if (value > 0xFFFF) return std::nullopt;
    key.id = static_cast<WORD>(value);
    return key;
  }
  size_t offset = value & ~qbrsrc::kNameFlag;
  std::optional<uint16_t> length = reader.At<uint16_t>(offset);
  if (!length || *length == 0 || !reader.Has(offset + 2, size_t{*length} * 2)) return std::nullopt;
  key.isId = false;
  key.name.resize(*length);
  std::memcpy(key.name.data(), reader.Pointer(offset + 2), size_t{*length} * 2);
  return key;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

std::optional<std::vector<ResourceEntry>> ParseResourceDirectory(const BYTE* bytes, size_t size) {
  if (bytes == nullptr) return std::nullopt;
  Reader reader(bytes, size);
  if (!reader.Has(0, qbrsrc::kHeaderSize) || std::memcmp(bytes, qbrsrc::kMagic, 4) != 0) return std::nullopt;
  if (reader.At<uint32_t>(4) != qbrsrc::kVersion) return std::nullopt;
  uint32_t count = *reader.At<uint32_t>(8);
  // Divides instead of multiplying, so a huge count cannot overflow: 56 bytes leave room for (56 -
  // 16) / 20 = 2 entries. This check is also what lets the loop dereference its fixed-field reads
  // untested.
  if (count > (size - qbrsrc::kHeaderSize) / qbrsrc::kEntrySize) return std::nullopt;
  std::vector<ResourceEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = qbrsrc::kHeaderSize + size_t{i} * qbrsrc::kEntrySize;
    std::optional<ResourceKey> type = KeyAt(reader, *reader.At<uint32_t>(at));
    std::optional<ResourceKey> name = KeyAt(reader, *reader.At<uint32_t>(at + 4));
    uint16_t language = *reader.At<uint16_t>(at + 8);
    uint32_t offset = *reader.At<uint32_t>(at + 12);
    uint32_t length = *reader.At<uint32_t>(at + 16);
    if (!type || !name || !reader.Has(offset, length)) return std::nullopt;
    entries.push_back(ResourceEntry{std::move(*type), std::move(*name), language, reader.Pointer(offset), length});
  }
  return entries;
}

std::optional<ResourceKey> KeyFromCaller(LPCWSTR name) {
  if (name == nullptr) return std::nullopt;
  ResourceKey key;
  if (IS_INTRESOURCE(name)) {
    key.id = LOWORD(name);
    return key;
  }
  std::u16string text(name);
  if (text.empty()) return std::nullopt;
  // At most five digits follow the '#', so the value cannot overflow. "#123" becomes ID 123, while
  // "#65536" and "#12a" fall through and become names.
  if (text[0] == u'#' && text.size() > 1 && text.size() <= 6) {
    uint32_t value = 0;
    bool digits = true;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9')
        digits = false;
      else
        value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
    }
    if (digits && value <= 0xFFFF) {
      key.id = static_cast<WORD>(value);
      return key;
    }
  }
  key.isId = false;
  for (char16_t& c : text) c = Upper(c);
  key.name = std::move(text);
  return key;
}

bool SameKey(const ResourceKey& a, const ResourceKey& b) {
  if (a.isId != b.isId) return false;
  return a.isId ? a.id == b.id : a.name == b.name;
}
