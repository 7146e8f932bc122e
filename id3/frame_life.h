// Whether the library frame (and its fields) behind an automation object still exists.
// The tag keeps one life record per library frame it has handed out; deleting the frame
// marks the record dead, so objects over it stay stale even when a new frame is later
// allocated at the same address. Rebuilding a frame's fields starts a new field
// generation, which makes every field object of the earlier generation stale.
#pragma once
#include <cstdint>
#include <memory>

struct FrameLife {
  bool alive = true;
  uint64_t fieldGeneration = 0;
};

using FrameLifeRef = std::shared_ptr<FrameLife>;
