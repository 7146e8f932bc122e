// How much of an ID3v2.3 frame the tag library reads. Its frame parse stops where the
// frame's fields end (a play counter is read as exactly 4 bytes, for instance) and its tag
// parse goes on from there, taking the frame's remaining bytes for further frames --
// a compressed one among them corrupts its heap. The server measures each frame alone
// and hands the library only what it reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "id3/file_image.h"

// The number of bytes of `data` (the frame's content after its header and the
// flag-announced header bytes `extras`) that the library's parse of the frame reads;
// data.Size() when it reads all of it.
size_t LibraryFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data);
