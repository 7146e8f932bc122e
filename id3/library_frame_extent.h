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
// data.Size() when it reads all of it. A frame the library is known to read whole
// (LibraryReadsWhole) is not parsed for it.
size_t LibraryFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data);
// The same, always by the library's parse of the frame alone.
size_t ParsedFrameExtent(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data);

// Whether the library's parse reads all of a frame, as its first bytes tell: a text frame
// (T***, TXXX too), a comment, lyrics, a picture, a user link (WXXX), a unique file
// identifier or a private frame, without format flags or flag-announced header bytes, in an
// encoding the library reads (ISO-8859-1, or UTF-16 in whole code units), every string
// before the last field terminated and that field not empty. Such frames are most of a tag
// as taggers write it, and their last field runs to the frame's end.
bool LibraryReadsWhole(const std::string& id, uint16_t flags, const std::vector<uint8_t>& extras, FileImage& data);
// The same for a frame without format flags or flag-announced header bytes whose `size`
// bytes of content are at `data`; with `utf8`, UTF-8 (an ID3v2.4 tag's encoding 3) counts
// as laid out as ISO-8859-1 is: one-byte units, one NUL to end a string.
bool LibraryReadsWhole(const std::string& id, const uint8_t* data, size_t size, bool utf8);
