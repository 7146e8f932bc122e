/*
 * Reads the fields of a frame into plain FieldReading values. ReadFields asks for each field ID in
 * turn and skips those the frame lacks. A field that answers as binary is taken as such, and for
 * the rest KindOfField decides between number and text. Texts pass through ShownText, which also
 * settles what counts as an empty item.
 */
#include "host/vellum/field_values.h"

#include <qbplatform.h>
#include <atlbase.h>

namespace {
constexpr LONG kFirstFieldId = 1;
constexpr LONG kLastFieldId = 23;
// Text items are read until an empty one; a field never lists more than this.
constexpr LONG kMaxShownItems = 64;

// The binary data, when the field is binary: only binary fields answer Binary get.
bool ReadBinary(IVellumField* field, std::vector<uint8_t>& data) {
  VARIANT binary;
  VariantInit(&binary);
  if (field->get_Binary(&binary) != S_OK) return false;
  if (binary.vt == (VT_ARRAY | VT_UI1) && binary.parray) {
    BYTE* bytes = nullptr;
    ULONG size = binary.parray->rgsabound[0].cElements;
    if (size > 0 && SUCCEEDED(SafeArrayAccessData(binary.parray, reinterpret_cast<void**>(&bytes)))) {
      data.assign(bytes, bytes + size);
      // A locked array cannot be destroyed, so it is unlocked before VariantClear frees it.
      SafeArrayUnaccessData(binary.parray);
    }
  }
  VariantClear(&binary);
  // True means the field is binary, even when it held no bytes and data was left as it came.
  return true;
}

// Items count from 1, and the first empty one beyond the reported count ends the list, so empty
// items within the count keep their place. With a count of 2 and the texts "a", "", "" the third
// ends the loop and the result is "a", "".
std::vector<OleString> ReadTexts(IVellumField* field) {
  LONG items = 0;
  field->get_NumTextItems(&items);
  std::vector<OleString> texts;
  for (LONG item = 1; item <= kMaxShownItems; ++item) {
    CComBSTR text;
    if (FAILED(field->get_Text(item, &text))) text.Empty();
    OleString shown = ShownText(text);
    if (shown.empty() && item > items) break;
    texts.push_back(std::move(shown));
  }
  return texts;
}
}  // namespace

OleString ShownText(const OLECHAR* text) {
  if (text == nullptr) return {};
  // A text of U+FEFF alone comes out empty.
  if (text[0] == 0xFEFF) ++text;
  return OleString(text);
}

std::vector<FieldReading> ReadFields(IVellumFrame* frame, eID3FrameTypes frameId) {
  std::vector<FieldReading> fields;
  for (LONG id = kFirstFieldId; id <= kLastFieldId; ++id) {
    CComPtr<IVellumField> field;
    if (FAILED(frame->get_Field(static_cast<eID3FieldTypes>(id), &field)) || !field) continue;
    FieldReading reading;
    reading.id = id;
    if (ReadBinary(field, reading.data)) {
      reading.kind = FieldKind::Binary;
    } else {
      reading.kind = KindOfField(frameId, id);
      if (reading.kind == FieldKind::Binary) reading.kind = FieldKind::Text;  // it answered no data
      if (reading.kind == FieldKind::Number)
        field->get_Long(&reading.number);
      else
        reading.texts = ReadTexts(field);
    }
    fields.push_back(std::move(reading));
  }
  return fields;
}
