#include <algorithm>

#include "common/error_report.h"
#include "common/member_guard.h"
#include "io/file_writer.h"
#include "id3/library_io.h"
#include "id3/tag_state.h"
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
    case WriteStatus::TagsChanged:
      return "it was changed by another program since it was linked";
    case WriteStatus::NoSpace:
      return "the disk is full";
    case WriteStatus::TooLarge:
      return "it would exceed the file size limit";
    default:
      return "of an input/output error";
  }
}

uint64_t V2Extent(const LinkedFile& file) { return file.v2.present ? std::min(file.v2.tagEnd, file.size) : 0; }

// Reads the record of the file back from the file as written, while the writer holds its
// lock; `done` tells whether it could.
WrittenFileReader RefreshFrom(LinkedFile& file, bool& done) {
  done = false;
  return [&file, &done](int fd) { done = RefreshLinkedFile(file, fd); };
}
}  // namespace

HRESULT CVellumTag::ReportWriteFailure(const WriteResult& result) { return ReportWriteFailure(WriteFailureText(result)); }

HRESULT CVellumTag::ReportWriteFailure(const std::string& why) {
  std::string text = "The linked file could not be written: " + why;
  return ReportError(CLSID_VellumTag, text.c_str(), IID_IVellumTag, kWriteFailure);
}

HRESULT CVellumTag::ReportUnsafeRewrite(const std::string& why) {
  return ReportWriteFailure("its ID3v2 tag cannot be rewritten safely (" + why + ")");
}

HRESULT CVellumTag::CheckWritableFile() {
  if (!m_linked) return S_FALSE;
  const std::optional<LinkedFile>& file = m_document.File();
  if (!file) return ReportWriteFailure("it could not be read when it was linked");
  if (!file->unsafeToRewrite.empty()) return ReportUnsafeRewrite(file->unsafeToRewrite);
  return S_OK;
}

HRESULT CVellumTag::WriteLinkedTag() {
  TagStateDigest digest = m_document.State();
  if (m_document.File() && digest == m_document.File()->saved) return S_OK;
  HRESULT hr = CheckWritableFile();
  if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
  FileFrames rendered = m_document.Render();
  if (!rendered.unwritable.empty()) return ReportUnsafeRewrite(rendered.unwritable);
  TagState state{std::move(rendered.bytes), m_document.Padding(), m_document.Unsync()};

  LinkedFile& file = *m_document.File();
  uint64_t oldExtent = V2Extent(file);
  std::vector<uint8_t> tag;
  if (!state.frames.empty()) {
    tag = BuildTag(state.frames, state.unsync, state.padding ? static_cast<size_t>(oldExtent) : 0);
    if (state.padding && tag.size() > oldExtent)
      tag = BuildTag(state.frames, state.unsync, (tag.size() + kPaddingGranule - 1) / kPaddingGranule * kPaddingGranule);
    // What no reader would read back as these frames is never written.
    if (!ReadsBackFrameForFrame(tag, rendered.frames))
      return ReportUnsafeRewrite("the new tag would not read back frame for frame");
  }
  bool readBack;
  WriteResult result = ReplaceRegion(file.path, Expected(file), 0, oldExtent, tag.data(), tag.size(),
                                     WriteMode::AllowInPlace, RefreshFrom(file, readBack));
  if (!result.Succeeded()) return ReportWriteFailure(result);
  if (!readBack) return ReportWriteFailure("it could not be read back");
  m_document.RecordKinds();
  file.saved = digest;
  return S_OK;
}

STDMETHODIMP CVellumTag::SaveV2Tag() {
  return GuardedMember(kTagReport, [&] { return WriteLinkedTag(); });
}

STDMETHODIMP CVellumTag::StripV2Tag() {
  return GuardedMember(kTagReport, [&] {
    HRESULT hr = CheckWritableFile();
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    LinkedFile& file = *m_document.File();
    if (!file.v2.present) return S_OK;
    bool readBack;
    WriteResult result = RemoveRegion(file.path, Expected(file), 0, V2Extent(file), RefreshFrom(file, readBack));
    if (!result.Succeeded()) return ReportWriteFailure(result);
    if (!readBack) return ReportWriteFailure("it could not be read back");
    // The frames stay in memory; the file now holds none of them.
    m_document.RecordKinds();
    file.saved = TagStateDigest::NoFrames(m_document.Padding(), m_document.Unsync());
    return S_OK;
  });
}

// The tags at the end of the file go as one group: a Lyrics3 tag with the ID3v1 record.
STDMETHODIMP CVellumTag::StripV1Tag() {
  return GuardedMember(kTagReport, [&] {
    if (!m_linked) return S_OK;
    std::optional<LinkedFile>& file = m_document.File();
    if (!file) return ReportWriteFailure("it could not be read when it was linked");
    const tagreader::TrailingTags& trailing = file->trailing;
    if (!trailing.hasId3v1 && !trailing.hasLyrics3) return S_OK;
    HRESULT hr = WriteFileTail(file->path, trailing.audioEnd, nullptr, 0);
    if (FAILED(hr)) return hr;
    file->kinds.lyrics = false;
    m_document.RecordKinds();
    return S_OK;
  });
}

// Writes the tags at the end of the file and reads the record of the file back under the
// writer's lock, so HasV1Tag and StripV1Tag know what is there now. The ID3v2 kind stays as
// the library found it (a tag it cannot read may count as none).
HRESULT CVellumTag::WriteFileTail(const std::string& path, uint64_t keepLength, const uint8_t* bytes,
                                  size_t length) {
  LinkedFile& file = *m_document.File();
  bool hadV2 = file.kinds.v2;
  bool readBack;
  WriteResult result = WriteTail(path, Expected(file), keepLength, bytes, length, RefreshFrom(file, readBack));
  if (!result.Succeeded()) return ReportWriteFailure(result);
  if (!readBack) return ReportWriteFailure("it could not be read back");
  file.kinds.v2 = hadV2;
  m_document.RecordKinds();
  return S_OK;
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
