// LastPlayed, TagCreated and PercentVolumeAdjust: the document's numbers in TXXX frames
// (id3/dated_values.cpp). A value the document refuses (not finite, or too large for its
// text) answers E_INVALIDARG. Puts change the tag in memory only; the next save writes them.
#include "tag/vellum_tag.h"

STDMETHODIMP CVellumTag::get_LastPlayed(DATE* pVal) {
  return AnswerGet(pVal, 0, [&] { return m_document.LastPlayed(); });
}
STDMETHODIMP CVellumTag::put_LastPlayed(DATE newVal) {
  return AnswerPut([&] { return m_document.SetLastPlayed(newVal); });
}

STDMETHODIMP CVellumTag::get_TagCreated(DATE* pVal) {
  return AnswerGet(pVal, 0, [&] { return m_document.TagCreated(); });
}
STDMETHODIMP CVellumTag::put_TagCreated(DATE newVal) {
  return AnswerPut([&] { return m_document.SetTagCreated(newVal); });
}

STDMETHODIMP CVellumTag::get_PercentVolumeAdjust(DOUBLE* pVal) {
  return AnswerGet(pVal, 100, [&] { return m_document.PercentVolumeAdjust(); });
}
STDMETHODIMP CVellumTag::put_PercentVolumeAdjust(DOUBLE newVal) {
  return AnswerPut([&] { return m_document.SetPercentVolumeAdjust(newVal); });
}
