// The byte-order mark of every UTF-16 string a save writes. ID3v2.3 (and encoding 1 of
// ID3v2.4) wants one before each string, an empty one included, but the tag library writes
// an empty string as its terminator alone (00 00), or as nothing when it ends the frame;
// ffmpeg and other readers then refuse the string and drop the frame.
#pragma once
#include <id3/tag.h>

#include <cstdint>
#include <vector>

// The frame as the library renders it for ID3v2.3 (header included), with a mark given to
// every UTF-16 string of its fields that has none. A frame that needs none is the
// library's render byte for byte.
std::vector<uint8_t> RenderWithStringMarks(ID3_Frame& frame);

// The render of one UTF-16 field with a mark before each of its strings that lacks one:
// strings end at a 00 00 unit, a last 00 00 ends the last string, and an empty render is
// one empty string.
std::vector<uint8_t> MarkUnicodeStrings(const std::vector<uint8_t>& field);
