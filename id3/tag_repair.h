// Hands the tag library every ID3v2 tag as an ID3v2.3 tag, the one version it reads in
// full: an ID3v2.4 tag's frames with ID3v2.3 headers and flags, their unsynchronisation
// and data length indicators undone; an ID3v2.2 tag's frames under their ID3v2.3 IDs.
// Compressed frames (the library's decompression corrupts the heap) are inflated here,
// within caps, and text in UTF-16BE or UTF-8 (which the library reads as nothing and
// destroys on render) is handed over as UTF-16, an ID3v2.4 text's separate values as the
// NUL-separated items of its field. The library gets the frames the reader read and zero
// padding, nothing else -- it would parse the rest unchecked -- and of each frame only the
// bytes its frame parse reads (see library_frame_extent.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "id3/file_image.h"
#include "id3/tag_reader.h"

struct RepairedTag {
  FileImage image;  // the tag to give the library
  // Frames that were stored compressed, as (frame ID, how many frames of that ID come
  // before it in `image`), so a save compresses them again.
  std::vector<std::pair<std::string, size_t>> compressedFrames;
  // Compressed frames past the caps, damaged or encrypted; ID3v2.4 frames short of the
  // header bytes their flags announce.
  size_t framesLeftOut = 0;
  size_t framesTrimmed = 0;  // frames holding more than the library reads of them
  // The ID of the first ID3v2.2 frame left out for want of an ID3v2.3 ID, or empty.
  std::string unnamedFrame;
  // For each frame of `image`, in order, its index among the frames the reader read.
  std::vector<size_t> sourceFrames;
};

// How many bytes of a frame's data the tag library reads: (ID, flags, extra header bytes, data).
using FrameExtentFn = std::function<size_t(const std::string&, uint16_t, const std::vector<uint8_t>&, FileImage&)>;

// Whether the tag needs RepairTag before the library reads it.
bool NeedsRepair(const tagreader::TagReport& report);

// The body of the tag in `file` (the bytes after its 10-byte header, as far as the file
// holds them): a range of the file, or when the tag is unsynchronised its bytes with the
// unsynchronisation undone, in memory.
FileImage TagBody(FileRegions& file, const tagreader::TagReport& report, uint64_t fileSize);

// The tag the library reads in place of the one `report` describes, whose body is `body`.
// Frames the server hands on unchanged stay ranges of the file. `extent`, when given, cuts
// each frame to what the library reads of it (a frame of which it reads nothing is left out).
RepairedTag RepairTag(FileImage& body, const tagreader::TagReport& report, const FrameExtentFn& extent = {});
