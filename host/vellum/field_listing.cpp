#include "host/vellum/field_listing.h"

#include <atlbase.h>

#include <cstdio>
#include <string>

#include "host/vellum/host_text.h"

namespace {
constexpr LONG kFirstFieldId = 1;
constexpr LONG kLastFieldId = 23;
// Text items are read until an empty one; a field never lists more than this.
constexpr LONG kMaxShownItems = 64;

std::string TextItem(IVellumField* field, LONG item) {
  CComBSTR text;
  if (FAILED(field->get_Text(item, &text)) || !text) return {};
  return Utf8(text);
}

// The kind of a field shows through the interface: only binary fields answer Binary get,
// text fields have items, integer fields a number. An empty text field and the number 0
// look alike and are shown as "empty".
std::string FieldValue(IVellumField* field) {
  VARIANT binary;
  VariantInit(&binary);
  if (field->get_Binary(&binary) == S_OK) {
    ULONG size = binary.vt == (VT_ARRAY | VT_UI1) && binary.parray ? binary.parray->rgsabound[0].cElements : 0;
    VariantClear(&binary);
    return std::to_string(size) + " bytes";
  }
  LONG items = 0;
  field->get_NumTextItems(&items);
  std::string texts;
  for (LONG item = 1; item <= kMaxShownItems; ++item) {
    std::string text = TextItem(field, item);
    if (text.empty() && item > items) break;
    texts += (texts.empty() ? "text \"" : " \"") + text + "\"";
  }
  if (!texts.empty()) return texts;
  LONG number = 0;
  if (SUCCEEDED(field->get_Long(&number)) && number != 0) return "number " + std::to_string(number);
  return "empty";
}
}  // namespace

void PrintFields(IVellumFrame* frame) {
  for (LONG id = kFirstFieldId; id <= kLastFieldId; ++id) {
    CComPtr<IVellumField> field;
    if (FAILED(frame->get_Field(static_cast<eID3FieldTypes>(id), &field)) || !field) continue;
    std::printf("             field %2ld: %s\n", static_cast<long>(id), FieldValue(field).c_str());
  }
}
