// Saving an ID3v2.4 tag as ID3v2.4. The tag library renders only ID3v2.3 frames: the frames
// nobody changed since the tag was read (or last written) are written back as the file
// holds them, their own ID3v2.4 bytes; changed and new frames go from the library's render
// into ID3v2.4 form (synchsafe sizes, ID3v2.4 flags, TYER as TDRC).
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "id3/file_frames.h"
#include "id3/tag_state.h"

// A frame of an ID3v2.4 tag in the file, written back as it stands while the library frame
// read from it keeps the state it had then.
struct StoredFrame {
  const ID3_Frame* frame = nullptr;
  TagStateDigest state;
  uint64_t fileOffset = 0;
  uint64_t size = 0;            // header included
  bool unsynchronised = false;  // by its own flag or the tag's
};

// The frames of an ID3v2.4 tag, and whether each is unsynchronised.
struct Version24Frames {
  FileFrames frames;  // ids and places as written
  std::vector<bool> unsynchronised;
  std::vector<TagStateDigest> states;  // of each frame's library frame
  bool AllUnsynchronised() const;
};

// The frames of `rendered` (the library's ID3v2.3 render) as an ID3v2.4 tag holds them:
// stored frames whose library frame is unchanged as read from the file `path`, the others
// converted, unsynchronised when `unsync`. nullopt when the file cannot be read.
std::optional<Version24Frames> ToVersion24(const FileFrames& rendered, const std::vector<StoredFrame>& stored,
                                           const std::string& path, bool unsync);

// The ID3v2.4 conversion of one frame the library rendered for ID3v2.3 (header included).
std::vector<uint8_t> Version24Frame(const uint8_t* frame, size_t size, bool unsync);

// An ID3v2.4 tag around `frames`: the unsynchronisation flag when every frame is
// unsynchronised, a footer, or else zero padding up to `minimumSize` bytes in all.
std::vector<uint8_t> BuildVersion24Tag(const std::vector<uint8_t>& frames, bool unsynchronised, bool footer,
                                       size_t minimumSize);

// The record of the frames as written at `offsets` (in the file) after a save.
std::vector<StoredFrame> StoredAfterSave(const Version24Frames& written, const std::vector<uint64_t>& offsets);
