// How the tag's members answer what the document's operations give.
#include "common/error_report.h"
#include "common/text_conversion.h"
#include "tag/vellum_tag.h"

HRESULT CVellumTag::Answer(const std::optional<OleString>& text, BSTR* pVal) {
  *pVal = AllocBstr(text);
  // Null is a failure only when there was a text to copy; an absent text still answers S_OK.
  if (text && *pVal == nullptr) return ReportError(CLSID_VellumTag, "Out of memory", IID_IVellumTag, E_OUTOFMEMORY);
  return S_OK;
}

// Without a frame *pVal is left unwritten, so it must already hold null.
HRESULT CVellumTag::Answer(ID3_Frame* frame, IVellumFrame** pVal) {
  if (frame != nullptr) {
    *pVal = MakeFrameObject(frame);
    (*pVal)->AddRef();
  }
  return S_OK;
}

HRESULT CVellumTag::Settle(const PutResult& put) {
  if (!put.Succeeded()) return AnswerDocumentFailure(kTagReport, put.Failure());
  // Success without a file write: nothing changed, or saves are deferred.
  if (put.Get() == PutEffect::Unchanged || m_deferSaves) return S_OK;
  return WriteLinkedTag();
}

// An empty `failure` means success; unlike the other Settle, that never leads to WriteLinkedTag.
HRESULT CVellumTag::Settle(const ChangeFailure& failure) {
  return failure ? AnswerDocumentFailure(kTagReport, *failure) : S_OK;
}
