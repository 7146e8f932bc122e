// PlayCount and Popularity: the document's POPM frames by e-mail address
// (id3/counters.cpp). An address the document refuses (a character above U+00FF or a
// U+0000) answers E_INVALIDARG for gets and puts alike, as does a put of a negative count
// or of a rating outside 0 to 255; a null address is the empty one. Puts change the tag in
// memory only; the next save writes them.
#include "common/text_conversion.h"
#include "tag/vellum_tag.h"

STDMETHODIMP CVellumTag::get_PlayCount(BSTR EMailAddress, LONG* pVal) {
  return AnswerGet(pVal, 0, [&] { return m_document.PlayCount(BstrText(EMailAddress)); });
}
STDMETHODIMP CVellumTag::put_PlayCount(BSTR EMailAddress, LONG newVal) {
  return AnswerPut([&] { return m_document.SetPlayCount(BstrText(EMailAddress), newVal); });
}

STDMETHODIMP CVellumTag::get_Popularity(BSTR EMailAddress, SHORT* pVal) {
  return AnswerGet(pVal, 0, [&] { return m_document.Popularity(BstrText(EMailAddress)); });
}
STDMETHODIMP CVellumTag::put_Popularity(BSTR EMailAddress, SHORT newVal) {
  return AnswerPut([&] { return m_document.SetPopularity(BstrText(EMailAddress), newVal); });
}
