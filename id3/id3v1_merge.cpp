#include "id3/id3v1_merge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "id3/defined_frames.h"
#include "id3/frame_walk.h"
#include "id3/recording_time.h"

namespace {
// The artist is whichever of these first gives a text: any of them is the record's artist.
constexpr ID3_FrameID kArtistKind[] = {ID3FID_LEADARTIST, ID3FID_BAND, ID3FID_CONDUCTOR, ID3FID_COMPOSER};

bool OfKind(ID3_FrameID kind, ID3_FrameID id) {
  if (kind == ID3FID_LEADARTIST)
    return std::find(std::begin(kArtistKind), std::end(kArtistKind), id) != std::end(kArtistKind);
  return id == kind;
}
}  // namespace

bool HoldsFrameOfKind(ID3_Tag& tag, ID3_FrameID id, const FrameFilter& passedOver) {
  if (id == ID3FID_YEAR && HoldsRecordingTime(tag)) return true;
  LibraryIterator frames = IterateFrames(tag);
  while (ID3_Frame* frame = frames->GetNext())
    if (OfKind(id, static_cast<ID3_FrameID>(FrameIdOf(*frame))) && !(passedOver && passedOver(*frame))) return true;
  return false;
}

void AddId3v1Frames(ID3_Tag& tag, ID3_Tag& v1, const AttachFrameFn& attach) {
  // In memory the record's comment stands beside the tag's own comments (the gets read the
  // tag's first), unless the tag already holds the library's "ID3v1 Comment".
  auto isOtherComment = [](const ID3_Frame& frame) {
    const ID3_Field* description = frame.GetField(ID3FN_DESCRIPTION);
    const char* text = description ? description->GetRawText() : nullptr;
    return text == nullptr || std::string(text) != "ID3v1 Comment";
  };
  std::vector<ID3_Frame*> additions;
  LibraryIterator frames = IterateFrames(v1);
  while (ID3_Frame* frame = frames->GetNext()) {
    const ID3_FrameID id = frame->GetID();
    if (!HoldsFrameOfKind(tag, id, id == ID3FID_COMMENT ? FrameFilter(isOtherComment) : FrameFilter()))
      additions.push_back(frame);
  }
  // Moved over, not copied: the library's frame copy frees memory with the wrong size.
  for (ID3_Frame* frame : additions) attach(std::unique_ptr<ID3_Frame>(v1.RemoveFrame(frame)));
}
