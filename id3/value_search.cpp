/*
 * Looks up a frame's field by number and compares its value as characters, as a number or as raw
 * bytes. The matchers go through FieldOf, so a number out of range throws from them too, while a
 * field the frame lacks is simply no match. SetFrameEncoding uses the same lookup to write.
 */
#include "id3/value_search.h"

#include <qbplatform.h>
#include <optional>
#include <stdexcept>

#include "id3/library_text.h"
#include "id3/field_characters.h"

ID3_Field* FieldOf(const ID3_Frame& frame, long fieldType) {
  if (fieldType < ID3FN_NOFIELD || fieldType >= ID3FN_LASTFIELDID) throw std::out_of_range("unknown field ID");
  // This number passes the range check but names no field, so the library is not asked.
  if (fieldType == ID3FN_NOFIELD) return nullptr;
  auto id = static_cast<ID3_FieldID>(fieldType);
  return frame.Contains(id) ? frame.GetField(id) : nullptr;
}

bool HoldsText(const ID3_Frame& frame, long fieldType, const OleString& text) {
  const ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr || field->GetType() != ID3FTY_TEXTSTRING) return false;
  std::optional<OleString> characters = FieldCharacters(*field);
  return characters && *characters == text;
}

bool HoldsNumber(const ID3_Frame& frame, long fieldType, uint32_t value) {
  const ID3_Field* field = FieldOf(frame, fieldType);
  // An absent field does not match even 0, unlike a present field of another type.
  if (field == nullptr) return false;
  // A field that holds no number counts as 0.
  return (field->GetType() == ID3FTY_INTEGER ? field->Get() : 0) == value;
}

bool HoldsBytes(const ID3_Frame& frame, long fieldType, const std::string& text) {
  const ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr || field->GetType() != ID3FTY_TEXTSTRING) return false;
  ID3_TextEnc encoding = field->GetEncoding();
  if (encoding != ID3TE_ISO8859_1 && encoding != ID3TE_NONE) return false;
  return ReadAnsiField(*field) == text;
}

void SetFrameEncoding(ID3_Frame& frame, ID3_TextEnc encoding) {
  // A frame without TEXTENC still gets its encodable fields set below.
  if (ID3_Field* textEncoding = FieldOf(frame, ID3FN_TEXTENC)) textEncoding->Set(static_cast<uint32>(encoding));
  for (long id = ID3FN_NOFIELD + 1; id < ID3FN_LASTFIELDID; ++id)
    if (ID3_Field* field = FieldOf(frame, id); field != nullptr && field->IsEncodable()) field->SetEncoding(encoding);
}
