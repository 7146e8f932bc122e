#include "io/file_names.h"
#include "tag/vellum_tag.h"

// The server's own ID3v1 writer: the record of the document's properties
// (id3/id3v1_of_properties.cpp) replaces a trailing "TAG" record, or is appended. It goes
// to the file the 8-bit linked name names, and only when that is exactly the linked name
// and the file that was linked.
STDMETHODIMP CVellumTag::SaveV1Tag() {
  return GuardedMember(kTagReport, [&] {
    TagFile::PreparedWrite write;
    if (std::optional<DocumentFailure> failure = PrepareWrite(VELLUM_SAVE_V1_TAG, write))
      return AnswerDocumentFailure(kTagReport, *failure);
    return AnswerWrite(TagFile::WriteTogether({&write}).front());
  });
}

std::optional<DocumentFailure> CVellumTag::PrepareWrite(eVellumTagWrites what, TagFile::PreparedWrite& write) {
  switch (what) {
    case VELLUM_SAVE_V2_TAG: m_tagFile.PrepareSaveV2(write); return std::nullopt;
    case VELLUM_STRIP_V2_TAG: m_tagFile.PrepareStripV2(write); return std::nullopt;
    case VELLUM_STRIP_V1_TAG: m_tagFile.PrepareStripTail(write); return std::nullopt;
    case VELLUM_SAVE_V2_AND_V1_TAGS:
      // A file without a record gets none: the save alone.
      if (!m_tagFile.Kinds().v1) {
        m_tagFile.PrepareSaveV2(write);
        return std::nullopt;
      }
      break;
    case VELLUM_SAVE_V1_TAG: break;
  }
  DocumentResult<Id3v1Record> record = m_document.Id3v1RecordOfProperties();
  if (!record.Succeeded()) return record.Failure();
  if (!m_tagFile.NameGiven()) return std::nullopt;
  std::optional<std::string> path = NativeFileNameFromAnsi(m_linkedFileName.c_str());
  if (!m_linkedNameExact || !path)
    write.failure = "its name cannot be written exactly in the ANSI code page";
  else if (what == VELLUM_SAVE_V2_AND_V1_TAGS)
    m_tagFile.PrepareSaveWithV1Record(*path, record.Get(), write);
  else
    m_tagFile.PrepareV1Record(*path, record.Get(), write);
  return std::nullopt;
}
