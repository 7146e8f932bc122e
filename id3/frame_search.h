// The tag's one search position, shared by every search of its frames: by frame ID
// (FindFrame, RemoveFrame, the properties) and by field value. A search starts just after
// the frame the previous search found and wraps round to the first frame; a search that
// finds nothing leaves the position where it was; attaching or removing a frame and
// clearing the tag set it back to the first frame. Successive searches that several
// frames match therefore return them in turn.
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <functional>
#include <optional>

class FrameSearch {
 public:
  using Match = std::function<bool(ID3_Frame&)>;
  // A match by the frame's position, for frames counted without the library's.
  using IndexMatch = std::function<bool(size_t index)>;

  ID3_Frame* Next(ID3_Tag& tag, const Match& matches);
  // A search that starts at the first frame, whatever the position; it moves the position
  // as Next does.
  ID3_Frame* First(ID3_Tag& tag, const Match& matches);
  ID3_Frame* NextWithId(ID3_Tag& tag, long frameId);
  // The position of the frame, of `count`, that the next search (`fromFirst`: First) would
  // find, the search position unmoved; Found(position) then moves it as that search does.
  std::optional<size_t> Find(size_t count, const IndexMatch& matches, bool fromFirst) const;
  void Found(size_t position) noexcept { m_cursor = position + 1; }
  // After a frame was attached or removed, or the tag cleared.
  void Reset() noexcept { m_cursor = 0; }

 private:
  size_t m_cursor = 0;
};
