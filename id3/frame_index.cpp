/*
 * Answers positions in a tag's frame order from a cached list of pointers, sparing a walk per
 * lookup. At fills the list, and the other methods keep it in step with changes to the tag or drop
 * it, so the next At walks again.
 */
#include "id3/frame_index.h"

#include <algorithm>

#include "id3/frame_walk.h"

ID3_Frame* FrameIndex::At(ID3_Tag& tag, long position) {
  if (position < 0 || static_cast<size_t>(position) >= tag.NumFrames()) return nullptr;
  // The count exposes a missed addition or removal but not a swap, which leaves it equal; hence
  // Replaced must be told.
  if (!m_valid || m_frames.size() != tag.NumFrames()) {
    m_frames.clear();
    m_frames.reserve(tag.NumFrames());
    LibraryIterator walk = IterateFrames(tag);
    while (ID3_Frame* frame = walk->GetNext()) m_frames.push_back(frame);
    m_valid = true;
  }
  return static_cast<size_t>(position) < m_frames.size() ? m_frames[static_cast<size_t>(position)] : nullptr;
}

void FrameIndex::Appended(ID3_Frame* frame) {
  if (!m_valid) return;
  try {
    m_frames.push_back(frame);
  } catch (...) {
    // A list lacking the new frame must not stay marked valid.
    Invalidate();
    throw;
  }
}

void FrameIndex::Removed(const ID3_Frame* frame) noexcept {
  auto found = std::find(m_frames.begin(), m_frames.end(), frame);
  if (found == m_frames.end()) {
    Invalidate();
    return;
  }
  m_frames.erase(found);
}

void FrameIndex::Replaced(const ID3_Frame* old, ID3_Frame* replacement) noexcept {
  auto found = std::find(m_frames.begin(), m_frames.end(), old);
  if (found == m_frames.end()) {
    Invalidate();
    return;
  }
  *found = replacement;
}

void FrameIndex::Cleared() noexcept {
  m_frames.clear();
  // An emptied tag is fully described by an empty list, so later appends can extend it without a
  // walk.
  m_valid = true;
}

void FrameIndex::Invalidate() noexcept {
  m_frames.clear();
  m_valid = false;
}
