#include "common/error_report.h"
#include "common/member_guard.h"
#include "tag/vellum_tag.h"

// The saves and strips are the tag file's (id3/tag_file.h); the members answer what
// they came to, every failure with the one write-failure status and a record saying why.

namespace {
// The one status every failed write of the linked file answers.
const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}  // namespace

std::string CVellumTag::WriteFailureText(const std::string& why) {
  return "The linked file could not be written: " + why;
}

HRESULT CVellumTag::ReportWriteFailure(const std::string& why) {
  return ReportError(CLSID_VellumTag, WriteFailureText(why).c_str(), IID_IVellumTag, kWriteFailure);
}

HRESULT CVellumTag::AnswerWrite(const WriteFailure& failure) { return failure ? ReportWriteFailure(*failure) : S_OK; }

HRESULT CVellumTag::WriteLinkedTag() { return AnswerWrite(m_tagFile.SaveV2()); }

STDMETHODIMP CVellumTag::SaveV2Tag() {
  return GuardedMember(kTagReport, [&] { return WriteLinkedTag(); });
}

STDMETHODIMP CVellumTag::StripV2Tag() {
  return GuardedMember(kTagReport, [&] { return AnswerWrite(m_tagFile.StripV2()); });
}

STDMETHODIMP CVellumTag::StripV1Tag() {
  return GuardedMember(kTagReport, [&] { return AnswerWrite(m_tagFile.StripTail()); });
}

STDMETHODIMP CVellumTag::get_DeferSaves(VARIANT_BOOL* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_deferSaves ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Only VARIANT_TRUE turns the mode on, as for every VARIANT_BOOL argument. Turning it off
// writes nothing: what the puts changed reaches the file with the next SaveV2Tag.
STDMETHODIMP CVellumTag::put_DeferSaves(VARIANT_BOOL newVal) {
  m_deferSaves = newVal == VARIANT_TRUE;
  return S_OK;
}
