/*
 * Changes one item of a text field by reading all its items, editing that list and storing the
 * whole list again. PutTextItem builds the list and makes its refusals before anything is written,
 * then picks the form: UTF-16 stays UTF-16, 8-bit text stays 8-bit if every item allows it, and
 * otherwise SwitchToUnicode converts the frame's text fields together. Both writers go through
 * StoreItems, so the first item replaces the old text and the rest are appended.
 */
#include "id3/field_text_put.h"

#include <optional>
#include <string>
#include <vector>

#include "id3/ansi_text.h"
#include "id3/field_characters.h"
#include "id3/frame_walk.h"
#include "id3/library_text.h"

namespace {
constexpr DocumentFailure kNoSuchItem = DocumentFailure::Refusal("an item number past the one after the last item");
constexpr DocumentFailure kBeyondLatin1 =
    DocumentFailure::Refusal("a text beyond ISO-8859-1 for a field that holds only ISO-8859-1");
constexpr DocumentFailure kEmptyFirstItem = DocumentFailure::Refusal("an empty first item before others");
constexpr DocumentFailure kNotStored = DocumentFailure::Failure("the tag library did not store the text");

using Items = std::vector<OleString>;

bool IsWide(ID3_TextEnc encoding) { return encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE; }

// The 8-bit form of a text: its bytes in the thread's ANSI code page when those are its
// ISO-8859-1 bytes, the one 8-bit encoding the file has; nullopt otherwise.
std::optional<std::string> EightBitForm(const OleString& text) {
  std::optional<std::string> latin1 = Latin1Bytes(text);
  if (!latin1) return std::nullopt;
  std::optional<std::string> ansi = WideToAnsi(text.c_str());
  // Under code page 1251, for example, U+00E9 has no byte of its own, so the two forms differ and
  // the text has to go to UTF-16.
  if (!ansi || *ansi != *latin1) return std::nullopt;
  return latin1;
}

std::optional<std::vector<std::string>> EightBitForms(const Items& items) {
  std::vector<std::string> forms;
  for (const OleString& item : items) {
    std::optional<std::string> form = EightBitForm(item);
    if (!form) return std::nullopt;
    forms.push_back(std::move(*form));
  }
  return forms;
}

// The library's Set takes the first item and Add each further one.
template <class Text, class Store>
bool StoreItems(const std::vector<Text>& items, Store&& store) {
  // With no items an empty text is still stored, or the field would keep its old one.
  if (items.empty()) return store(Text(), true);
  for (size_t i = 0; i < items.size(); ++i)
    if (!store(items[i], i == 0)) return false;
  return true;
}

// The text fields of a frame share its text encoding: every one that is not UTF-16 yet is
// rewritten as UTF-16 with the characters it holds, then the encoding says so. False when
// the frame has no text encoding or a field could not be read.
bool SwitchToUnicode(ID3_Frame& frame, ID3_Field& changed, const Items& items) {
  ID3_Field* encoding = frame.GetField(ID3FN_TEXTENC);
  if (encoding == nullptr || !changed.IsEncodable()) return false;
  // Every other field is read before the first is rewritten, so one that cannot be read leaves the
  // frame as it was.
  std::vector<std::pair<ID3_Field*, Items>> rewrites;
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext()) {
    if (field == &changed || field->GetType() != ID3FTY_TEXTSTRING || !field->IsEncodable() ||
        field->GetEncoding() == ID3TE_UTF16)
      continue;
    std::optional<Items> held = TextItemsOf(*field);
    if (!held) return false;
    rewrites.emplace_back(field, std::move(*held));
  }
  rewrites.emplace_back(&changed, items);
  for (auto& [field, held] : rewrites)
    if (!WriteUnicodeItems(*field, held)) return false;
  // Comes after all the rewrites: a failed one returns before the frame's encoding changes.
  encoding->Set(static_cast<uint32>(ID3TE_UTF16));
  return true;
}
}  // namespace

std::optional<Items> TextItemsOf(const ID3_Field& field) {
  std::optional<OleString> whole = FieldCharacters(field);
  if (!whole) return std::nullopt;
  Items items;
  const long count = CountTextItems(*whole);
  for (long number = 1; number <= count; ++number)
    items.push_back(IsWide(field.GetEncoding()) ? UnicodeTextItem(*whole, number) : TextItem(*whole, number));
  return items;
}

bool WriteUnicodeItems(ID3_Field& field, const Items& items) {
  // The field has to be UTF-16 before it is handed 16-bit units.
  field.SetEncoding(ID3TE_UTF16);
  return StoreItems(items, [&](const OleString& item, bool first) {
    std::vector<unicode_t> units = ToLibraryUnits(item);
    // A result of 0 counts as a failure only when the item has characters to store.
    return (first ? field.Set(units.data()) : field.Add(units.data())) > 0 || item.empty();
  });
}

bool WriteEightBitItems(ID3_Field& field, const std::vector<std::string>& items) {
  return StoreItems(items, [&](const std::string& item, bool first) {
    return (first ? field.Set(item.c_str()) : field.Add(item.c_str())) > 0 || item.empty();
  });
}

ChangeFailure PutTextItem(ID3_Frame& frame, ID3_Field& field, long number, const OleString& text) {
  Items items;
  // Zero and negative numbers end here, so the casts to size_t below only see numbers from 2 up.
  if (number < 2) {
    items.push_back(text);
  } else {
    std::optional<Items> held = TextItemsOf(field);
    if (!held) return kNotStored;
    items = std::move(*held);
    // With two items held, 3 appends and 4 is refused; with none held, 2 is already refused.
    if (static_cast<size_t>(number) > items.size() + 1) return kNoSuchItem;
    if (static_cast<size_t>(number) == items.size() + 1)
      items.push_back(text);
    else
      items[static_cast<size_t>(number) - 1] = text;
  }
  // Only a first item the field already held can be empty here, since a put to item 1 leaves a
  // single item.
  if (items.size() > 1 && items.front().empty()) return kEmptyFirstItem;

  if (field.GetEncoding() == ID3TE_UTF16) return WriteUnicodeItems(field, items) ? ChangeFailure() : kNotStored;
  if (field.GetEncoding() == ID3TE_ISO8859_1 || !field.IsEncodable())
    if (std::optional<std::vector<std::string>> forms = EightBitForms(items))
      return WriteEightBitItems(field, *forms) ? ChangeFailure() : kNotStored;
  // Without an encoding field the frame could not record the change to UTF-16.
  if (!field.IsEncodable() || frame.GetField(ID3FN_TEXTENC) == nullptr) return kBeyondLatin1;
  return SwitchToUnicode(frame, field, items) ? ChangeFailure() : kNotStored;
}
