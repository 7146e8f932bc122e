// The tag's frames by position, so that Item, RemoveFrameByNum and the enumerator reach a
// frame in constant time instead of walking from the first frame on every call. The tag
// keeps it in step with its own attach, delete and clear; after a link (the library attaches
// the frames it parses itself), and whenever its size disagrees with the library's count, it
// is rebuilt by one walk on next use.
#pragma once
#include <id3/tag.h>

#include <vector>

class FrameIndex {
 public:
  // The frame at the 0-based position, or null when the position is not below NumFrames.
  ID3_Frame* At(ID3_Tag& tag, long position);

  void Appended(ID3_Frame* frame);
  void Removed(const ID3_Frame* frame) noexcept;
  // `replacement` took the place of `old` in the frame order.
  void Replaced(const ID3_Frame* old, ID3_Frame* replacement) noexcept;
  void Cleared() noexcept;
  // The library changed the frames itself: the next use walks them again.
  void Invalidate() noexcept;

 private:
  std::vector<ID3_Frame*> m_frames;
  bool m_valid = false;
};
