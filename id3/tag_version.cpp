// The tag's ID3v2 version: the one read from the file, or the one the next save writes.
#include "id3/tag_document.h"

int TagDocument::TagVersion() const {
  if (!m_file) return 0;
  if (m_file->versionSet) return m_file->saveVersion;
  return m_file->v2.present ? m_file->v2.major : 0;
}

// The version is the linked file's: without one there is no tag whose version a save
// could write, so the put is refused rather than kept for a file not yet linked.
ChangeFailure TagDocument::SetTagVersion(int version) {
  if (version != 3 && version != 4) return DocumentFailure::Refusal("The tag version must be 3 or 4");
  if (!m_file) return DocumentFailure::Refusal("No file is linked: the tag version is that of the linked file's tag");
  m_file->saveVersion = static_cast<uint8_t>(version);
  m_file->versionSet = true;
  return std::nullopt;
}

bool TagDocument::VersionChangePending() const {
  return m_file && m_file->versionSet && m_file->v2.present && m_file->v2.major != m_file->saveVersion;
}

std::string TagDocument::TextIdOf(const ID3_Frame& frame) const {
  const char* id = frame.GetTextID();
  return id != nullptr ? id : "";
}
