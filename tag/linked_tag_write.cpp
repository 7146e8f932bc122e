#include "common/member_guard.h"
#include "tag/file_writer.h"
#include "tag/library_io.h"
#include "tag/vellum_tag.h"

namespace {
// Tags that grow past their room get padding up to a multiple of this, so the next
// changes fit in place.
constexpr size_t kPaddingGranule = 2048;
}  // namespace

// The server writes the file itself, in place when the new tag fits the old one and its
// padding, otherwise into a new file renamed over the old one; the audio is never touched.
HRESULT CVellumTag::WriteLinkedTag() {
  if (!m_file) return S_OK;
  TagState state = CurrentState();
  if (state == m_file->saved) return S_OK;
  if (!m_file->unsafeToRewrite.empty()) return S_OK;

  uint64_t oldExtent = m_file->v2.present ? std::min(m_file->v2.tagEnd, m_file->size) : 0;
  std::vector<uint8_t> tag;
  if (!state.frames.empty()) {
    tag = BuildTag(state.frames, state.unsync, state.padding ? static_cast<size_t>(oldExtent) : 0);
    if (state.padding && tag.size() > oldExtent)
      tag = BuildTag(state.frames, state.unsync, (tag.size() + kPaddingGranule - 1) / kPaddingGranule * kPaddingGranule);
  }
  WriteResult result = ReplaceRegion(m_file->path, {m_file->device, m_file->inode}, 0, oldExtent, tag.data(), tag.size(),
                                     WriteMode::AllowInPlace);
  if (!result.Succeeded()) return S_OK;
  RefreshLinkedFile(*m_file);
  m_file->saved = std::move(state);
  return S_OK;
}

STDMETHODIMP CVellumTag::SaveV2Tag() {
  return GuardedMember(kTagReport, [&] { return WriteLinkedTag(); });
}
