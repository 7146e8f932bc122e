/*
 * Keeps the library tag and the records beside it in step through each change. The members that
 * change the tag first call TakeStateAsRead, which runs a deferred parse and then the one-time
 * state callback, so the state as read is taken before anything differs. The records kept by frame
 * address, the index and the search position are then brought in line with the library tag.
 */
#include "id3/tag_document.h"

#include "id3/frame_order.h"
#include "id3/library_io.h"

TagDocument::TagDocument() : m_tag(std::make_unique<ID3_Tag>()) {}

void TagDocument::AddFramesRead(const FrameRead& read) {
  TakeStateAsRead();
  m_frameIndex.Invalidate();
  read(LibraryTag(), [this](std::unique_ptr<ID3_Frame> frame) { m_id3v1Frames.insert(Attach(std::move(frame))); });
  m_search.Reset();
}

void TagDocument::DeferFramesRead(FrameRead read, std::optional<FrameTable> table) {
  // Also runs a parse deferred earlier, which the assignment below would otherwise overwrite.
  TakeStateAsRead();
  m_frameIndex.Invalidate();
  m_search.Reset();
  m_deferredRead = std::move(read);
  m_frameTable = std::move(table);
}

// The search position stays: the table's searches moved it over the frames the parse adds,
// in the order it adds them.
void TagDocument::ReadDeferred() {
  // The member is emptied before the parse runs: Attach goes through LibraryTag, which would start
  // the same parse again if it were still set.
  FrameRead read = std::move(m_deferredRead);
  m_deferredRead = nullptr;
  m_frameTable.reset();
  m_frameIndex.Invalidate();
  // The state as read is taken once the parse is done (or failed): not at the first frame
  // it attaches.
  struct HeldBack {
    std::function<void()>& slot;
    std::function<void()> take;
    // Runs on an exception too, so a failed parse does not lose the callback.
    ~HeldBack() { slot = std::move(take); }
  } heldBack{m_takeState, std::move(m_takeState)};
  m_takeState = nullptr;
  read(*m_tag, [this](std::unique_ptr<ID3_Frame> frame) { m_id3v1Frames.insert(Attach(std::move(frame))); });
}

size_t TagDocument::FrameCount() const {
  // Answered from the table, the count leaves the parse pending.
  if (m_deferredRead && m_frameTable) return m_frameTable->Count();
  return LibraryTag().NumFrames();
}

void TagDocument::Clear() {
  TakeStateAsRead();
  m_frameLives.ForgetAll();
  m_putMarks.clear();
  m_id3v1Frames.clear();
  LibraryTag().Clear();
  m_frameIndex.Cleared();
  m_search.Reset();
  m_padding = true;
  m_unsync = false;
}

// Rendered into the digest frame by frame: the tag is never held twice.
TagStateDigest TagDocument::State(const TagStateDigest::KnownFrame& known) const {
  TakeStateAsRead();
  return TagStateDigest::OfTag(LibraryTag(), m_padding, m_unsync, known);
}

ID3_Frame* TagDocument::Attach(std::unique_ptr<ID3_Frame> frame) {
  TakeStateAsRead();
  LibraryTag().AttachFrame(frame.get());
  m_search.Reset();
  m_frameIndex.Appended(frame.get());
  return frame.release();
}

void TagDocument::Delete(ID3_Frame* frame) {
  TakeStateAsRead();
  // The records go before the frame is deleted: a later frame could be allocated at the same
  // address and would inherit its marks.
  m_frameLives.Forget(frame);
  m_putMarks.erase(frame);
  m_id3v1Frames.erase(frame);
  m_frameIndex.Removed(frame);
  delete LibraryTag().RemoveFrame(frame);
  m_search.Reset();
}

void TagDocument::Replace(ID3_Frame* old, std::unique_ptr<ID3_Frame> replacement, bool putMark) {
  TakeStateAsRead();
  // Kept now, because `replacement` is empty after either branch.
  ID3_Frame* added = replacement.get();
  if (old != nullptr) {
    m_frameLives.Forget(old);
    m_putMarks.erase(old);
    m_id3v1Frames.erase(old);
    PutInPlaceOf(LibraryTag(), *old, replacement.release());
    m_frameIndex.Replaced(old, added);
    delete old;
    m_search.Reset();
  } else {
    Attach(std::move(replacement));
  }
  if (putMark) m_putMarks.insert(added);
}

FileFrames TagDocument::Render() {
  TakeStateAsRead();
  auto fromId3v1 = [this](const ID3_Frame& frame) { return m_id3v1Frames.count(&frame) > 0; };
  return RenderFileFrames(
      LibraryTag(), [this](const ID3_Frame& frame) { return m_putMarks.count(&frame) > 0; },
      [&](const ID3_Frame& frame) {
        // Decided at each render, so an ID3v1 frame left out once is written again after the other
        // frame of its kind is deleted.
        return fromId3v1(frame) && HoldsFrameOfKind(LibraryTag(), frame.GetID(), fromId3v1);
      });
}

void TagDocument::SetPadding(bool padding) {
  // State digests this setting, so the state as read must be taken while the old value stands.
  TakeStateAsRead();
  m_padding = padding;
  LibraryTag().SetPadding(m_padding);
}

void TagDocument::SetUnsync(bool unsync) {
  TakeStateAsRead();
  m_unsync = unsync;
  LibraryTag().SetUnsync(m_unsync);
}
