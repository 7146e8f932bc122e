// The life records of the library frames a tag has handed out as frame objects.
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <unordered_map>

#include "id3/frame_life.h"

class FrameLives {
 public:
  // The record of a frame in the tag, made on first demand.
  FrameLifeRef Of(const ID3_Frame* frame);
  // Marks the frame's record dead before the tag deletes the frame.
  void Forget(const ID3_Frame* frame) noexcept;
  void ForgetAll() noexcept;

 private:
  // Lets go of the records no object holds any longer: nothing can be stale over them, and a
  // walk over many frames keeps the records of the objects still held only.
  void DropUnheld() noexcept;

  std::unordered_map<const ID3_Frame*, FrameLifeRef> m_lives;
  size_t m_sizeAfterDrop = 0;
};
