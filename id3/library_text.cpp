/*
 * Converts text between the tag library's byte-swapped UTF-16 units and host-order strings. Reads
 * swap each unit, look for a first unit still in the wrong order and trim trailing NULs; writes
 * swap the units again and add a terminator. Items are split only after that, from the string a
 * read returned.
 */
#include "id3/library_text.h"

#include <qbplatform.h>

#include "id3/id3v2_layout.h"

namespace {
constexpr OLECHAR kSwappedByteOrderMark = 0xFFFE;

OLECHAR Swap(unicode_t unit) { return static_cast<OLECHAR>(((unit >> 8) & 0xFF) | ((unit & 0xFF) << 8)); }

template <class Text>
void DropTrailingNuls(Text& text) {
  while (!text.empty() && text.back() == 0) text.pop_back();
}
}  // namespace

OleString ReadUnicodeField(const ID3_Field& field) {
  const unicode_t* units = field.GetRawUnicodeText();
  size_t count = field.Size() / 2;
  OleString text;
  if (units == nullptr || count == 0) return text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) text.push_back(Swap(units[i]));
  // Tested after the first swap: a raw 0xFEFF has become 0xFFFE here, so swapping again restores
  // all units. The count check above guarantees a front unit.
  if (text.front() == kSwappedByteOrderMark)
    for (OLECHAR& unit : text) unit = Swap(unit);
  DropTrailingNuls(text);
  return text;
}

OleString UnicodeTextItem(const OleString& text, long number) {
  OleString item = TextItem(text, number);
  // Item 1 is returned as it stands, a leading U+FEFF included.
  if (number < 2 || item.empty()) return item;
  if (item.front() == kSwappedByteOrderMark)
    for (OLECHAR& unit : item) unit = Swap(unit);
  DropByteOrderMark(item);
  return item;
}

std::vector<unicode_t> ToLibraryUnits(const OleString& text) {
  std::vector<unicode_t> units;
  units.reserve(text.size() + 1);
  for (OLECHAR unit : text) units.push_back(Swap(unit));
  // Set gets a pointer and no length, so this NUL ends the text.
  units.push_back(0);
  return units;
}

bool WriteUnicodeField(ID3_Field& field, const OleString& text) {
  field.SetEncoding(ID3TE_UTF16);
  std::vector<unicode_t> units = ToLibraryUnits(text);
  return field.Set(units.data()) > 0 || text.empty();
}

std::string ReadAnsiField(const ID3_Field& field) {
  const char* bytes = field.GetRawText();
  std::string text;
  if (bytes != nullptr) text.assign(bytes, field.Size());
  DropTrailingNuls(text);
  return text;
}
