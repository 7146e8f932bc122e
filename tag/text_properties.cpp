// Artist, Album, Title, Comment and Year: the document's text properties
// (id3/text_properties.cpp, id3/year_property.cpp). A put writes the linked file at once
// unless saves are deferred.
#include "tag/vellum_tag.h"

namespace {
// The text a put stores: the BSTR's text up to its first NUL; a null BSTR is the empty text.
OleString PutText(BSTR text) { return text != nullptr ? OleString(text) : OleString(); }
}  // namespace

STDMETHODIMP CVellumTag::get_Artist(BSTR* pVal) {
  return AnswerGet(pVal, nullptr, [&] { return m_document.Artist(); });
}
STDMETHODIMP CVellumTag::put_Artist(BSTR newVal) {
  return AnswerPut([&] { return m_document.SetArtist(PutText(newVal)); });
}

STDMETHODIMP CVellumTag::get_Album(BSTR* pVal) {
  return AnswerGet(pVal, nullptr, [&] { return m_document.Album(); });
}
STDMETHODIMP CVellumTag::put_Album(BSTR newVal) {
  return AnswerPut([&] { return m_document.SetAlbum(PutText(newVal)); });
}

STDMETHODIMP CVellumTag::get_Title(BSTR* pVal) {
  return AnswerGet(pVal, nullptr, [&] { return m_document.Title(); });
}
STDMETHODIMP CVellumTag::put_Title(BSTR newVal) {
  return AnswerPut([&] { return m_document.SetTitle(PutText(newVal)); });
}

STDMETHODIMP CVellumTag::get_Comment(BSTR* pVal) {
  return AnswerGet(pVal, nullptr, [&] { return m_document.Comment(); });
}
STDMETHODIMP CVellumTag::put_Comment(BSTR newVal) {
  return AnswerPut([&] { return m_document.SetComment(PutText(newVal)); });
}

STDMETHODIMP CVellumTag::get_Year(BSTR* pVal) {
  return AnswerGet(pVal, nullptr, [&] { return m_document.Year(); });
}
STDMETHODIMP CVellumTag::put_Year(BSTR newVal) {
  return AnswerPut([&] { return m_document.SetYear(PutText(newVal)); });
}
