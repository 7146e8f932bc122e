// The tag's frames as a save writes them into the file: the library renders each frame for
// an ID3v2.3 tag, and the server checks what it rendered before anything is written.
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RenderedFrame {
  std::string id;
  size_t offset = 0;            // in FileFrames::bytes
  size_t size = 0;              // header included
  ID3_Frame* source = nullptr;  // the library frame rendered
};

struct FileFrames {
  std::vector<uint8_t> bytes;
  std::vector<RenderedFrame> frames;
  // Why the frames must not be written (a frame the library renders without a valid
  // frame ID, which readers take for the start of the padding); empty when they may be.
  std::string unwritable;
};

// Whether a text property put made the frame: its text then begins with the U+FEFF the puts
// keep in front of their value. That mark is left out of the file: the library writes the
// encoding's own byte-order mark before the text, and a second one would be part of the
// text to every other reader.
using HoldsPutMark = std::function<bool(const ID3_Frame&)>;

// Whether a save leaves the frame out of the file (a frame made from the ID3v1 record
// whose kind the tag now holds otherwise).
using LeftOutOfSave = std::function<bool(const ID3_Frame&)>;

FileFrames RenderFileFrames(ID3_Tag& tag, const HoldsPutMark& holdsPutMark, const LeftOutOfSave& leftOut);

// Whether the server's reader reads `tag` (a whole ID3v2.3 or ID3v2.4 tag built around
// `frames`) back as exactly those frames: the same IDs at the same places with the same sizes, and only
// zero padding after them.
bool ReadsBackFrameForFrame(const std::vector<uint8_t>& tag, const std::vector<RenderedFrame>& frames);
