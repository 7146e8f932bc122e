// The frames of a linked tag as the server's reader found them, enough to answer the reads
// of the tag's text properties and its frame count before (or without) the tag library's
// parse. It answers only where it reads exactly what the library's frames would give:
// anything it cannot vouch for is left to them.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <optional>
#include <string>
#include <vector>

#include "id3/frame_search.h"
#include "id3/mp3_layout.h"
#include "io/file_regions.h"

class FrameTable {
 public:
  // The table of the ID3v2 tag of `layout`, whose bytes `regions` holds, followed by the
  // frames of `id3v1` (the file's ID3v1 record as the library linked it, or null) that Link
  // adds, which must outlive the table; nullopt when the library's parse could make other
  // frames than the reader found (another version than ID3v2.3 or ID3v2.4, an irregularity,
  // unsynchronisation, frame flags, an extended header, a Lyrics3 or APE tag).
  static std::optional<FrameTable> Of(const Mp3Layout& layout, FileRegions& regions, ID3_Tag* id3v1);

  // The number of frames the library's parse makes.
  size_t Count() const { return m_frames.size(); }

  // What a text property's read of `frameId` answers (TagDocument::ReadText): the text of
  // the frame its search finds, or none; the search moves `search` as it does over the
  // library's frames. nullopt when the table cannot answer, `search` unmoved.
  std::optional<std::optional<OleString>> ReadText(ID3_FrameID frameId, FrameSearch& search) const;

 private:
  struct Frame {
    ID3_FrameID id = ID3FID_NOFRAME;   // the frames the properties read; NOFRAME for any other
    bool readable = false;             // text the table read as the library holds it
    bool emptyDescription = false;     // a comment's
    bool id3v1Description = false;     // a comment's, the library's "ID3v1 Comment" as 8-bit text
    const ID3_Frame* id3v1 = nullptr;  // a frame of the ID3v1 record, which answers itself
    bool eightBit = false;             // ISO-8859-1 text, read through the ANSI code page
    std::string bytes;                 // 8-bit: the first item of the text, up to its NUL
    OleString text;                    // otherwise: the first item as the library's frame gives it
  };
  // The frame `id` of an ID3v2.`major` tag whose body is `size` bytes at `body`.
  static Frame Read(ID3_FrameID id, const uint8_t* body, size_t size, int major);

  // Whether the frames hold one of the kind of the ID3v1 record's frame `id`, as Link asks
  // before it adds that frame (HoldsFrameOfKind, id3/id3v1_merge.h).
  bool HoldsKindOf(ID3_FrameID id) const;
  // Adds the frames of `id3v1` that Link adds.
  void AddId3v1Frames(ID3_Tag& id3v1);

  std::vector<Frame> m_frames;
};
