#include "id3/library_text.h"

namespace {
constexpr char16_t kSwappedByteOrderMark = 0xFFFE;

char16_t Swap(unicode_t unit) { return static_cast<char16_t>(((unit >> 8) & 0xFF) | ((unit & 0xFF) << 8)); }

template <class Text>
void DropTrailingNuls(Text& text) {
  while (!text.empty() && text.back() == 0) text.pop_back();
}
}  // namespace

std::u16string ReadUnicodeField(const ID3_Field& field) {
  const unicode_t* units = field.GetRawUnicodeText();
  size_t count = field.Size() / 2;
  std::u16string text;
  if (units == nullptr || count == 0) return text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) text.push_back(Swap(units[i]));
  if (text.front() == kSwappedByteOrderMark)
    for (char16_t& unit : text) unit = Swap(unit);
  DropTrailingNuls(text);
  return text;
}

std::u16string UnicodeTextItem(const std::u16string& text, long number) {
  std::u16string item = TextItem(text, number);
  if (number < 2 || item.empty()) return item;
  if (item.front() == kSwappedByteOrderMark)
    for (char16_t& unit : item) unit = Swap(unit);
  if (item.front() == 0xFEFF) item.erase(item.begin());
  return item;
}

std::vector<unicode_t> ToLibraryUnits(const std::u16string& text) {
  std::vector<unicode_t> units;
  units.reserve(text.size() + 1);
  for (char16_t unit : text) units.push_back(Swap(unit));
  units.push_back(0);
  return units;
}

bool WriteUnicodeField(ID3_Field& field, const std::u16string& text) {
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
