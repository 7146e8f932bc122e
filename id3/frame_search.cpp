/*
 * Searches the frames in a circle from a remembered position. Find works on positions alone, while
 * FindInTag lists the library's frames, lets Find choose one and records the hit through Found.
 */
#include "id3/frame_search.h"

#include <vector>

#include "id3/defined_frames.h"
#include "id3/frame_walk.h"

std::optional<size_t> FrameSearch::Find(size_t count, const IndexMatch& matches, bool fromFirst) const {
  const size_t cursor = fromFirst ? 0 : m_cursor;
  // A position past the last frame becomes count, which the modulo turns into 0. With 3 frames and
  // the cursor at 2, the order is 2, 0, 1, so the frame found last is tried last and a sole match
  // is found again.
  const size_t start = cursor < count ? cursor : count;
  for (size_t step = 0; step < count; ++step) {
    const size_t index = (start + step) % count;
    if (matches(index)) return index;
  }
  return std::nullopt;
}

namespace {
ID3_Frame* FindInTag(FrameSearch& search, ID3_Tag& tag, const FrameSearch::Match& matches, bool fromFirst) {
  std::vector<ID3_Frame*> frames;
  frames.reserve(tag.NumFrames());
  LibraryIterator walk = IterateFrames(tag);
  while (ID3_Frame* frame = walk->GetNext()) frames.push_back(frame);
  const std::optional<size_t> found = search.Find(
      frames.size(), [&](size_t index) { return matches(*frames[index]); }, fromFirst);
  if (!found) return nullptr;
  search.Found(*found);
  return frames[*found];
}
}  // namespace

ID3_Frame* FrameSearch::Next(ID3_Tag& tag, const Match& matches) { return FindInTag(*this, tag, matches, false); }

// A search that finds nothing leaves the position where it was.
ID3_Frame* FrameSearch::First(ID3_Tag& tag, const Match& matches) { return FindInTag(*this, tag, matches, true); }

ID3_Frame* FrameSearch::NextWithId(ID3_Tag& tag, long frameId) {
  return Next(tag, [frameId](ID3_Frame& frame) { return FrameIdOf(frame) == frameId; });
}
