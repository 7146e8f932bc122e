// Searches for a frame by the value of one of its fields, creating it on request.
#include <memory>

#include "id3/field_characters.h"
#include "id3/defined_frames.h"
#include "id3/library_text.h"
#include "id3/tag_document.h"
#include "id3/value_search.h"

namespace {
constexpr DocumentFailure kNoSuchField = DocumentFailure::Failure("a new frame without the field searched");
constexpr DocumentFailure kNotStored = DocumentFailure::Failure("the tag library did not store the text");

// Text goes into encodable fields as UTF-16, into 8-bit-only fields (addresses, URLs,
// owners) as ISO-8859-1; text that 8-bit field cannot hold is refused. A field of another
// kind, and any field for a null text, keeps its initial value.
ChangeFailure StoreText(ID3_Frame& frame, long fieldType, const std::optional<OleString>& text) {
  ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr) return kNoSuchField;
  if (field->GetType() != ID3FTY_TEXTSTRING || !text) return std::nullopt;
  if (field->IsEncodable()) {
    SetFrameEncoding(frame, ID3TE_UTF16);
    if (!WriteUnicodeField(*field, *text)) return kNotStored;
    return std::nullopt;
  }
  std::optional<std::string> bytes = Latin1Bytes(*text);
  if (!bytes) return DocumentFailure::Refusal("a text beyond ISO-8859-1 for an 8-bit field");
  field->Set(bytes->c_str());
  return std::nullopt;
}

// An integer field takes the number; a field of another kind keeps its initial value. The
// text fields of a new frame follow a text encoding of 0 or 1 given to it.
ChangeFailure StoreNumber(ID3_Frame& frame, long fieldType, uint32_t value) {
  ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr) return kNoSuchField;
  if (field->GetType() != ID3FTY_INTEGER) return std::nullopt;
  if (fieldType == ID3FN_TEXTENC && (value == ID3TE_ISO8859_1 || value == ID3TE_UTF16))
    SetFrameEncoding(frame, static_cast<ID3_TextEnc>(value));
  else
    field->Set(value);
  return std::nullopt;
}
}  // namespace

DocumentResult<ID3_Frame*> TagDocument::FindByValue(long frameId, const FrameSearch::Match& matches,
                                                    const FieldStore& store, bool create) {
  TakeStateAsRead();
  ID3_Frame* frame = Next([&](ID3_Frame& candidate) { return FrameIdOf(candidate) == frameId && matches(candidate); });
  // The library cannot construct a frame it has no definition for: nothing is attached.
  if (frame == nullptr && create && DefinesFrame(frameId)) {
    std::unique_ptr<ID3_Frame> created = NewFrame(frameId);
    if (ChangeFailure failure = store(*created)) return *failure;
    frame = Attach(std::move(created));
  }
  return frame;
}

DocumentResult<ID3_Frame*> TagDocument::FindByText(long frameId, long fieldType, const std::optional<OleString>& text,
                                                   bool create) {
  const OleString wanted = text.value_or(OleString());
  return FindByValue(
      frameId, [&](ID3_Frame& frame) { return HoldsText(frame, fieldType, wanted); },
      [&](ID3_Frame& frame) { return StoreText(frame, fieldType, text); }, create);
}

DocumentResult<ID3_Frame*> TagDocument::FindByNumber(long frameId, long fieldType, uint32_t value, bool create) {
  return FindByValue(
      frameId, [&](ID3_Frame& frame) { return HoldsNumber(frame, fieldType, value); },
      [&](ID3_Frame& frame) { return StoreNumber(frame, fieldType, value); }, create);
}
