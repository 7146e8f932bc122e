#include "io/file_names.h"
#include "tag/vellum_tag.h"

// The server's own ID3v1 writer: the record of the document's properties
// (id3/id3v1_of_properties.cpp) replaces a trailing "TAG" record, or is appended. It goes
// to the file the 8-bit linked name names, and only when that is exactly the linked name
// and the file that was linked.
STDMETHODIMP CVellumTag::SaveV1Tag() {
  return GuardedMember(kTagReport, [&] {
    DocumentResult<Id3v1Record> record = m_document.Id3v1RecordOfProperties();
    if (!record.Succeeded()) return AnswerFailure(record.Failure());
    if (!m_tagFile.NameGiven()) return S_OK;
    std::optional<std::string> path = NativeFileNameFromAnsi(m_linkedFileName.c_str());
    if (!m_linkedNameExact || !path)
      return ReportWriteFailure("its name cannot be written exactly in the ANSI code page");
    return AnswerWrite(m_tagFile.WriteV1Record(*path, record.Get()));
  });
}
