// Searches for a frame by the value of one of its fields, creating it on request.
#include <qbplatform.h>
#include <memory>

#include "id3/library_text.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/frame_definitions.h"
#include "id3/field_characters.h"
#include "id3/value_search.h"
#include "tag/vellum_tag.h"

namespace {
// Text goes into encodable fields as UTF-16, into 8-bit-only fields (addresses, URLs,
// owners) as ISO-8859-1; text that 8-bit field cannot hold is refused. A field of another
// kind, and any field for a null text, keeps its initial value.
HRESULT StoreText(ID3_Frame& frame, long fieldType, BSTR value) {
  ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr) return E_UNEXPECTED;
  if (field->GetType() != ID3FTY_TEXTSTRING || value == nullptr) return S_OK;
  const OleString text = BstrText(value);
  if (field->IsEncodable()) {
    SetFrameEncoding(frame, ID3TE_UTF16);
    return WriteUnicodeField(*field, text) ? S_OK : E_UNEXPECTED;
  }
  std::optional<std::string> bytes = Latin1Bytes(text);
  if (!bytes) return E_INVALIDARG;
  field->Set(bytes->c_str());
  return S_OK;
}

// An integer field takes the number; a field of another kind keeps its initial value. The
// text fields of a new frame follow a text encoding of 0 or 1 given to it.
HRESULT StoreNumber(ID3_Frame& frame, long fieldType, uint32_t value) {
  ID3_Field* field = FieldOf(frame, fieldType);
  if (field == nullptr) return E_UNEXPECTED;
  if (field->GetType() != ID3FTY_INTEGER) return S_OK;
  if (fieldType == ID3FN_TEXTENC && (value == ID3TE_ISO8859_1 || value == ID3TE_UTF16))
    SetFrameEncoding(frame, static_cast<ID3_TextEnc>(value));
  else
    field->Set(value);
  return S_OK;
}
}  // namespace

HRESULT CVellumTag::FindByValue(eID3FrameTypes frameId, const FrameSearch::Match& matches, const FieldStore& store,
                                VARIANT_BOOL create, IVellumFrame** pVal) {
  ID3_Frame* frame = m_document.Next([&](ID3_Frame& candidate) {
    return static_cast<long>(candidate.GetID()) == static_cast<long>(frameId) && matches(candidate);
  });
  // The library cannot construct a frame it has no definition for: nothing is attached.
  if (frame == nullptr && create == VARIANT_TRUE && LibraryDefinesFrame(frameId)) {
    auto created = std::make_unique<ID3_Frame>(static_cast<ID3_FrameID>(frameId));
    HRESULT stored = store(*created);
    if (stored == E_INVALIDARG) return E_INVALIDARG;
    if (FAILED(stored)) return ReportFailure(kTagReport);
    frame = m_document.Attach(std::move(created));
  }
  if (frame != nullptr) {
    *pVal = MakeFrameObject(frame);
    (*pVal)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CVellumTag::FindFrameString(eID3FrameTypes FrameID, eID3FieldTypes FieldType, BSTR FindString,
                                         VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    long fieldType = static_cast<long>(FieldType);
    OleString text = BstrText(FindString);
    return FindByValue(
        FrameID, [&](ID3_Frame& frame) { return HoldsText(frame, fieldType, text); },
        [&](ID3_Frame& frame) { return StoreText(frame, fieldType, FindString); }, CreateNewIfNotFound, pVal);
  });
}

STDMETHODIMP CVellumTag::FindFrameINT32(eID3FrameTypes FrameID, eID3FieldTypes FieldType, LONG FindVal,
                                        VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kTagReport, [&] {
    long fieldType = static_cast<long>(FieldType);
    auto value = static_cast<uint32_t>(FindVal);
    return FindByValue(
        FrameID, [&](ID3_Frame& frame) { return HoldsNumber(frame, fieldType, value); },
        [&](ID3_Frame& frame) { return StoreNumber(frame, fieldType, value); }, CreateNewIfNotFound, pVal);
  });
}
