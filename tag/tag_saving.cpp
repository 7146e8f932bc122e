#include <algorithm>

#include "common/error_report.h"
#include "common/member_guard.h"
#include "tag/file_writer.h"
#include "tag/library_io.h"
#include "tag/tag_state.h"
#include "tag/vellum_tag.h"

// The tag library never writes the file: the server writes it itself, in place when the
// new ID3v2 tag fits the old one and its padding, otherwise into a new file beside it that
// replaces the old one only when complete. The audio between the tags is never moved in
// place, and every failure is reported.

namespace {
// Tags that grow past their room get padding up to a multiple of this, so the next
// changes fit in place.
constexpr size_t kPaddingGranule = 2048;

// The one status every failed write of the linked file answers.
const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

std::string WriteFailureText(const WriteResult& result) {
  switch (result.status) {
    case WriteStatus::FileChanged:
      return "it was deleted or replaced after it was linked";
    case WriteStatus::NotWritable:
      return "it is read-only";
    case WriteStatus::InUse:
      return "another program has it locked";
    case WriteStatus::NoSpace:
      return "the disk is full";
    case WriteStatus::TooLarge:
      return "it would exceed the file size limit";
    default:
      return "of an input/output error";
  }
}

uint64_t V2Extent(const LinkedFile& file) { return file.v2.present ? std::min(file.v2.tagEnd, file.size) : 0; }
}  // namespace

HRESULT CVellumTag::ReportWriteFailure(const WriteResult& result) { return ReportWriteFailure(WriteFailureText(result)); }

HRESULT CVellumTag::ReportWriteFailure(const std::string& why) {
  std::string text = "The linked file could not be written: " + why;
  return ReportError(CLSID_VellumTag, text.c_str(), IID_IVellumTag, kWriteFailure);
}

HRESULT CVellumTag::CheckWritableFile() {
  if (!m_linked) return S_FALSE;
  if (!m_file) return ReportWriteFailure("it could not be read when it was linked");
  if (!m_file->unsafeToRewrite.empty())
    return ReportWriteFailure("its ID3v2 tag cannot be rewritten safely (" + m_file->unsafeToRewrite + ")");
  return S_OK;
}

HRESULT CVellumTag::WriteLinkedTag() {
  TagStateDigest digest = TagStateDigest::OfTag(*m_tag, m_padding, m_unsync);
  if (m_file && digest == m_file->saved) return S_OK;
  HRESULT hr = CheckWritableFile();
  if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
  TagState state = CurrentState();

  uint64_t oldExtent = V2Extent(*m_file);
  std::vector<uint8_t> tag;
  if (!state.frames.empty()) {
    tag = BuildTag(state.frames, state.unsync, state.padding ? static_cast<size_t>(oldExtent) : 0);
    if (state.padding && tag.size() > oldExtent)
      tag = BuildTag(state.frames, state.unsync, (tag.size() + kPaddingGranule - 1) / kPaddingGranule * kPaddingGranule);
  }
  WriteResult result = ReplaceRegion(m_file->path, {m_file->device, m_file->inode}, 0, oldExtent, tag.data(), tag.size(),
                                     WriteMode::AllowInPlace);
  if (!result.Succeeded()) return ReportWriteFailure(result);
  if (!RefreshLinkedFile(*m_file)) return ReportWriteFailure("it could not be read back");
  m_kinds = m_file->kinds;
  m_file->saved = digest;
  return S_OK;
}

STDMETHODIMP CVellumTag::SaveV2Tag() {
  return GuardedMember(kTagReport, [&] { return WriteLinkedTag(); });
}

STDMETHODIMP CVellumTag::StripV2Tag() {
  return GuardedMember(kTagReport, [&] {
    HRESULT hr = CheckWritableFile();
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    if (!m_file->v2.present) return S_OK;
    WriteResult result = RemoveRegion(m_file->path, {m_file->device, m_file->inode}, 0, V2Extent(*m_file));
    if (!result.Succeeded()) return ReportWriteFailure(result);
    if (!RefreshLinkedFile(*m_file)) return ReportWriteFailure("it could not be read back");
    // The frames stay in memory; the file now holds none of them.
    m_kinds = m_file->kinds;
    m_file->saved = TagStateDigest::NoFrames(m_padding, m_unsync);
    return S_OK;
  });
}

// The tags at the end of the file go as one group: a Lyrics3 tag with the ID3v1 record.
STDMETHODIMP CVellumTag::StripV1Tag() {
  return GuardedMember(kTagReport, [&] {
    if (!m_linked) return S_OK;
    if (!m_file) return ReportWriteFailure("it could not be read when it was linked");
    const tagreader::TrailingTags& trailing = m_file->trailing;
    if (!trailing.hasId3v1 && !trailing.hasLyrics3) return S_OK;
    WriteResult result = WriteTail(m_file->path, {m_file->device, m_file->inode}, trailing.audioEnd, nullptr, 0);
    if (!result.Succeeded()) return ReportWriteFailure(result);
    bool hadV2 = m_file->kinds.v2;
    if (!RefreshLinkedFile(*m_file)) return ReportWriteFailure("it could not be read back");
    m_file->kinds.v2 = hadV2;
    m_file->kinds.lyrics = false;
    m_kinds = m_file->kinds;
    return S_OK;
  });
}
