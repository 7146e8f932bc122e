// Which frame IDs the tag library can construct. Constructing a frame, or giving a frame
// an ID, that the library has no definition for crashes the library, so every such call
// is checked here first.
#pragma once
#include <id3/tag.h>

inline bool LibraryDefinesFrame(long frameId) noexcept {
  return frameId > ID3FID_NOFRAME && frameId < ID3FID_LASTFRAMEID &&
         ID3_Frame::GetDescription(static_cast<ID3_FrameID>(frameId)) != nullptr;
}
