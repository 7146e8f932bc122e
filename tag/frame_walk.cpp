/*
 * Reaches frames through the library's iterator; a position is found by stepping from the first
 * frame, so later ones cost more.
 */
#include "tag/frame_walk.h"

LibraryIterator IterateFrames(ID3_Tag& tag) { return LibraryIterator(tag.CreateIterator()); }

ID3_Frame* FrameAt(ID3_Tag& tag, long position) {
  if (position < 0 || static_cast<size_t>(position) >= tag.NumFrames()) return nullptr;
  LibraryIterator frames = IterateFrames(tag);
  ID3_Frame* frame = frames->GetNext();
  for (long i = 0; i < position && frame != nullptr; ++i) frame = frames->GetNext();
  return frame;
}
