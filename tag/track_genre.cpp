// Track and Genre: the document's numbers kept as text (id3/track_genre.cpp). A put writes
// the linked file at once unless saves are deferred; a negative track or a genre outside
// the name table answers E_INVALIDARG and changes and writes nothing.
#include "id3/genre_names.h"
#include "tag/vellum_tag.h"

STDMETHODIMP CVellumTag::get_Track(LONG* pVal) {
  return AnswerGet(pVal, -1, [&] { return m_document.Track(); });
}
STDMETHODIMP CVellumTag::put_Track(LONG newVal) {
  return AnswerPut([&] { return m_document.SetTrack(newVal); });
}

STDMETHODIMP CVellumTag::get_Genre(LONG* pVal) {
  return AnswerGet(pVal, kNoGenre, [&] { return m_document.Genre(); });
}
STDMETHODIMP CVellumTag::put_Genre(LONG newVal) {
  return AnswerPut([&] { return m_document.SetGenre(newVal); });
}
