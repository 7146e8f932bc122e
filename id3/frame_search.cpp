#include "id3/frame_search.h"

#include <vector>

#include "id3/defined_frames.h"
#include "id3/frame_walk.h"

ID3_Frame* FrameSearch::Next(ID3_Tag& tag, const Match& matches) {
  std::vector<ID3_Frame*> frames;
  frames.reserve(tag.NumFrames());
  LibraryIterator walk = IterateFrames(tag);
  while (ID3_Frame* frame = walk->GetNext()) frames.push_back(frame);
  size_t count = frames.size();
  size_t start = m_cursor < count ? m_cursor : count;
  for (size_t step = 0; step < count; ++step) {
    size_t index = (start + step) % count;
    if (matches(*frames[index])) {
      m_cursor = index + 1;
      return frames[index];
    }
  }
  return nullptr;
}

ID3_Frame* FrameSearch::First(ID3_Tag& tag, const Match& matches) {
  const size_t from = m_cursor;
  m_cursor = 0;
  ID3_Frame* found = Next(tag, matches);
  if (found == nullptr) m_cursor = from;
  return found;
}

ID3_Frame* FrameSearch::NextWithId(ID3_Tag& tag, long frameId) {
  return Next(tag, [frameId](ID3_Frame& frame) { return FrameIdOf(frame) == frameId; });
}
