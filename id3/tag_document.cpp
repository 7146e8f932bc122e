#include "id3/tag_document.h"

#include "id3/frame_order.h"

TagDocument::TagDocument() : m_tag(std::make_unique<ID3_Tag>()) {}

void TagDocument::Link(const std::string& path) {
  m_frameIndex.Invalidate();
  std::optional<LinkedFile> file =
      LinkFile(*m_tag, path, [this](std::unique_ptr<ID3_Frame> frame) { Attach(std::move(frame)); });
  m_search.Reset();
  if (file) {
    file->saved = State();
    m_kinds = file->kinds;
  }
  m_file = std::move(file);
}

void TagDocument::Clear() {
  m_frameLives.ForgetAll();
  m_putMarks.clear();
  m_tag->Clear();
  m_frameIndex.Cleared();
  m_search.Reset();
  m_padding = true;
  m_unsync = false;
}

// Rendered into the digest frame by frame: the tag is never held twice.
TagStateDigest TagDocument::State() const { return TagStateDigest::OfTag(*m_tag, m_padding, m_unsync); }

bool TagDocument::HasChanged() const { return State() != (m_file ? m_file->saved : TagStateDigest()); }

ID3_Frame* TagDocument::Attach(std::unique_ptr<ID3_Frame> frame) {
  m_tag->AttachFrame(frame.get());
  m_search.Reset();
  m_frameIndex.Appended(frame.get());
  return frame.release();
}

void TagDocument::Delete(ID3_Frame* frame) {
  m_frameLives.Forget(frame);
  m_putMarks.erase(frame);
  m_frameIndex.Removed(frame);
  delete m_tag->RemoveFrame(frame);
  m_search.Reset();
}

void TagDocument::Replace(ID3_Frame* old, std::unique_ptr<ID3_Frame> replacement, bool putMark) {
  ID3_Frame* added = replacement.get();
  if (old != nullptr) {
    m_frameLives.Forget(old);
    m_putMarks.erase(old);
    PutInPlaceOf(*m_tag, *old, replacement.release());
    m_frameIndex.Replaced(old, added);
    delete old;
    m_search.Reset();
  } else {
    Attach(std::move(replacement));
  }
  if (putMark) m_putMarks.insert(added);
}

FileFrames TagDocument::Render() {
  return RenderFileFrames(*m_tag, [this](const ID3_Frame& frame) { return m_putMarks.count(&frame) > 0; });
}

void TagDocument::SetPadding(bool padding) {
  m_padding = padding;
  m_tag->SetPadding(m_padding);
}

void TagDocument::SetUnsync(bool unsync) {
  m_unsync = unsync;
  m_tag->SetUnsync(m_unsync);
}
