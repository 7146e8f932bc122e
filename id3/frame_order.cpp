#include "id3/frame_order.h"

#include <vector>

#include "id3/frame_walk.h"

void PutInPlaceOf(ID3_Tag& tag, ID3_Frame& old, ID3_Frame* replacement) {
  std::vector<ID3_Frame*> followers;
  {
    LibraryIterator frames = IterateFrames(tag);
    bool after = false;
    while (ID3_Frame* frame = frames->GetNext()) {
      if (after) followers.push_back(frame);
      if (frame == &old) after = true;
    }
  }
  tag.RemoveFrame(&old);
  tag.AttachFrame(replacement);
  // Unlinked and appended again in turn: the same frames, so objects over them stay valid.
  for (ID3_Frame* frame : followers) tag.AttachFrame(tag.RemoveFrame(frame));
}
