// The frames of the file's ID3v2.3 or ID3v2.4 tag as the file holds them. A save writes
// every frame nobody changed since the tag was read (or last written) back as it stands;
// the tag library renders only the frames changed or added, which then take the form of
// the tag's version.
#pragma once
#include <id3/tag.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/file_handle.h"
#include "io/file_identity.h"
#include "id3/file_frames.h"
#include "id3/tag_state.h"

// A frame's four-character ID, held in place: a tag keeps one record per frame, and a tag
// can hold hundreds of thousands of them.
using StoredFrameId = std::array<char, 4>;
StoredFrameId StoredIdOf(const std::string& id);

// A frame of the tag in the file, written back as it stands while the library frame read
// from it keeps the state it had then.
struct StoredFrame {
  const ID3_Frame* frame = nullptr;
  StoredFrameId id{};  // as the file holds it
  TagStateDigest state;
  // Where the frame lies in the file and its size, header included: a frame lies within the
  // ID3v2 tag at the file's start, of at most 256 MiB.
  uint32_t fileOffset = 0;
  uint32_t size = 0;
  bool unsynchronised = false;  // ID3v2.4: by its own flag or the tag's
};

// The frames a save writes, and whether each is unsynchronised.
struct SavedFrames {
  FileFrames frames;  // ids and places as written
  std::vector<bool> unsynchronised;
  std::vector<TagStateDigest> states;  // of each frame's library frame
  bool AllUnsynchronised() const;
};

// The form a save gives a frame the library rendered for ID3v2.3 (header included); none
// keeps the render as it is.
using RenderedFrameForm = std::function<std::vector<uint8_t>(const uint8_t* frame, size_t size)>;

// The file the stored frames are read from (the writer's, open under its lock): the one the
// frames were read from, unless it has another identity or size now.
struct StoredFile {
  const OpenedFile& file;
  FileIdentity identity;
  uint64_t size = 0;
};

// The frames of `rendered` (the library's ID3v2.3 render) as the save writes them: stored
// frames whose library frame is unchanged as read from `file`, the others in `form`,
// counted unsynchronised when `unsync`. When the file no longer holds them all, every
// frame comes from the render: the file has changed, and the writer refuses the save and
// says why.
SavedFrames WithStoredFrames(const FileFrames& rendered, const std::vector<StoredFrame>& stored, const StoredFile& file,
                             bool unsync, const RenderedFrameForm& form);

// The record of the frames as written at `offsets` (in the file) after a save; none when a
// frame lies beyond what a record can place (then every frame is rendered).
std::vector<StoredFrame> StoredAfterSave(const SavedFrames& written, const std::vector<uint64_t>& offsets);
