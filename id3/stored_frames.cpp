/*
 * Assembles the frames of a save from two sources: bytes copied from the file for library frames
 * whose state digest still matches the stored record, and the library's render for the rest.
 * WithStoredFrames digests the frames, gathers the copies and joins both in render order;
 * StoredAfterSave turns the result and the written offsets into records the next save can compare
 * against. Stored frames are matched to library frames by address, and the frames, states and
 * flags of SavedFrames are parallel: index i means the same frame in all three.
 */
#include "id3/stored_frames.h"

#include <algorithm>
#include <unordered_map>

#include "id3/id3v2_layout.h"
#include "io/file_handle.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The frame's bytes as the file holds them, its unsynchronisation flagged in the frame
// itself when only the tag's header said so (ID3v2.4); nothing when the file no longer
// holds a frame of its ID there.
std::optional<Bytes> StoredBytes(const OpenedFile& file, const StoredFrame& stored) {
  // The size counts the frame header, so a smaller record is refused before any read; this also
  // keeps the ID comparison and bytes[9] in range.
  Bytes bytes(static_cast<size_t>(stored.size));
  if (bytes.size() < kFrameHeaderSize || !file.ReadExactly(bytes.data(), bytes.size(), stored.fileOffset) ||
      !std::equal(stored.id.begin(), stored.id.end(), bytes.begin()))
    return std::nullopt;
  // Byte 9 is the second flag byte of the frame header. With the bit set, the copy no longer
  // depends on the flag in the tag's header; a bit already set stays as it is.
  if (stored.unsynchronised) bytes[9] |= 0x02;
  return bytes;
}

// A stored frame as the save writes it again.
struct StoredCopy {
  Bytes bytes;
  bool unsynchronised;
};

// The copy of each stored frame whose library frame is unchanged, by library frame; none
// at all when the file is no longer the one read, or no longer holds one of them.
std::unordered_map<const ID3_Frame*, StoredCopy> UnchangedStoredFrames(const FileFrames& rendered,
                                                                       const std::vector<TagStateDigest>& states,
                                                                       const std::vector<StoredFrame>& stored,
                                                                       const StoredFile& file) {
  std::unordered_map<const ID3_Frame*, const StoredFrame*> byFrame;
  for (const StoredFrame& frame : stored) byFrame.emplace(frame.frame, &frame);
  std::unordered_map<const ID3_Frame*, StoredCopy> copies;
  bool checked = false;
  for (size_t i = 0; i < rendered.frames.size(); ++i) {
    const RenderedFrame& frame = rendered.frames[i];
    auto found = byFrame.find(frame.source);
    if (found == byFrame.end() || found->second->state != states[i]) continue;
    // Checked once, at the first unchanged frame, so a save in which every frame changed asks
    // nothing of the file.
    if (!checked) {
      const std::optional<FileStatus> status = file.file.Status();
      if (!status || !(status->identity == file.identity) || status->size != file.size) return {};
      checked = true;
    }
    std::optional<Bytes> read = StoredBytes(file.file, *found->second);
    // One failed frame discards the copies already gathered, so stored bytes are never mixed with
    // renders of frames the file has lost.
    if (!read) return {};
    copies.emplace(frame.source, StoredCopy{std::move(*read), found->second->unsynchronised});
  }
  return copies;
}
}  // namespace

StoredFrameId StoredIdOf(const std::string& id) {
  StoredFrameId stored{};
  // A shorter ID leaves zero bytes at the end; a longer one is cut to four characters.
  std::copy_n(id.begin(), std::min(id.size(), stored.size()), stored.begin());
  return stored;
}

bool SavedFrames::AllUnsynchronised() const {
  for (bool each : unsynchronised)
    if (!each) return false;
  // Without frames the answer is false.
  return !unsynchronised.empty();
}

SavedFrames WithStoredFrames(const FileFrames& rendered, const std::vector<StoredFrame>& stored, const StoredFile& file,
                             bool unsync, const RenderedFrameForm& form) {
  SavedFrames out;
  for (const RenderedFrame& frame : rendered.frames) out.states.push_back(TagStateDigest::OfFrame(*frame.source));
  std::unordered_map<const ID3_Frame*, StoredCopy> unchanged =
      UnchangedStoredFrames(rendered, out.states, stored, file);
  for (const RenderedFrame& frame : rendered.frames) {
    const uint8_t* render = rendered.bytes.data() + frame.offset;
    auto found = unchanged.find(frame.source);
    const bool isStored = found != unchanged.end();
    const Bytes bytes = isStored ? std::move(found->second.bytes)
                                 : (form ? form(render, frame.size) : Bytes(render, render + frame.size));
    // Places count from the start of the joined bytes: frames of 30 and 50 bytes lie at 0 and 30.
    const size_t offset = out.frames.bytes.size();
    out.frames.bytes.insert(out.frames.bytes.end(), bytes.begin(), bytes.end());
    out.frames.frames.push_back({std::string(bytes.begin(), bytes.begin() + 4), offset, bytes.size(), frame.source});
    // Only the bytes were moved out of the copy, so its flag can still be read here.
    out.unsynchronised.push_back(isStored ? found->second.unsynchronised : unsync);
  }
  return out;
}

std::vector<StoredFrame> StoredAfterSave(const SavedFrames& written, const std::vector<uint64_t>& offsets) {
  std::vector<StoredFrame> stored;
  stored.reserve(std::min(written.frames.frames.size(), offsets.size()));
  for (size_t i = 0; i < written.frames.frames.size() && i < offsets.size(); ++i) {
    const RenderedFrame& frame = written.frames.frames[i];
    if (offsets[i] > UINT32_MAX || frame.size > UINT32_MAX) return {};
    stored.push_back({frame.source, StoredIdOf(frame.id), written.states[i], static_cast<uint32_t>(offsets[i]),
                      static_cast<uint32_t>(frame.size), written.unsynchronised[i]});
  }
  return stored;
}
