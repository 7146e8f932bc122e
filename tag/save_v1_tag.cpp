#include <atlbase.h>

#include "io/file_names.h"
#include "common/member_guard.h"
#include "id3/id3v1_record.h"
#include "tag/vellum_tag.h"

namespace {
// Reads one property through the tag's own interface; a failed get's status is passed on.
template <class Value>
HRESULT Read(IVellumTag* tag, HRESULT (STDMETHODCALLTYPE IVellumTag::*get)(Value*), Value* value) {
  return (tag->*get)(value);
}
}  // namespace

// The server's own ID3v1 writer: the record replaces a trailing "TAG" record, or is
// appended. It goes to the file the 8-bit linked name names, and only when that is
// exactly the linked name and the file that was linked.
STDMETHODIMP CVellumTag::SaveV1Tag() {
  return GuardedMember(kTagReport, [&] {
    CComBSTR title, artist, album, year, comment;
    Id3v1Values values;
    IVellumTag* self = this;
    HRESULT hr = S_OK;
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Title, &title);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Artist, &artist);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Album, &album);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Year, &year);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Comment, &comment);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Track, &values.track);
    if (SUCCEEDED(hr)) hr = Read(self, &IVellumTag::get_Genre, &values.genre);
    if (FAILED(hr)) return hr;
    values.title = title;
    values.artist = artist;
    values.album = album;
    values.year = year;
    values.comment = comment;
    std::optional<Id3v1Record> record = BuildId3v1Record(values);
    if (!record) return ReportFailure(kTagReport);

    if (!m_linked) return S_OK;
    std::optional<std::string> path = NativeFileNameFromAnsi(m_linkedFileName.c_str());
    if (!m_linkedNameExact || !path)
      return ReportWriteFailure("its name cannot be written exactly in the ANSI code page");
    return AnswerWrite(m_document.WriteV1Record(*path, *record));
  });
}
