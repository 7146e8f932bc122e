// The life records of the library frames a tag has handed out as frame objects.
#pragma once
#include <id3/tag.h>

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
  std::unordered_map<const ID3_Frame*, FrameLifeRef> m_lives;
};
