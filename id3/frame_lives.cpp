/*
 * Maps each frame address to one shared life record, created on demand and kept until that frame
 * is forgotten.
 */
#include "id3/frame_lives.h"

FrameLifeRef FrameLives::Of(const ID3_Frame* frame) {
  FrameLifeRef& life = m_lives[frame];
  if (!life) life = std::make_shared<FrameLife>();
  return life;
}

void FrameLives::Forget(const ID3_Frame* frame) noexcept {
  auto found = m_lives.find(frame);
  if (found == m_lives.end()) return;
  // Set before the erase, because holders of the shared record outlive the map's entry.
  found->second->alive = false;
  m_lives.erase(found);
}

void FrameLives::ForgetAll() noexcept {
  for (auto& entry : m_lives) entry.second->alive = false;
  m_lives.clear();
}
