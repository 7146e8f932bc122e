#include "id3/frame_lives.h"

#include <algorithm>

namespace {
// Below this many records a tag keeps them all.
constexpr size_t kRecordsKept = 64;
}  // namespace

FrameLifeRef FrameLives::Of(const ID3_Frame* frame) {
  // Dropping when the records have doubled since the last drop costs a constant per record.
  if (m_lives.size() >= std::max(kRecordsKept, 2 * m_sizeAfterDrop)) DropUnheld();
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
  m_sizeAfterDrop = 0;
}

void FrameLives::DropUnheld() noexcept {
  std::erase_if(m_lives, [](const auto& entry) { return entry.second.use_count() == 1; });
  m_sizeAfterDrop = m_lives.size();
}
