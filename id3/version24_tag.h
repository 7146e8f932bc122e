// Saving an ID3v2.4 tag as ID3v2.4. The tag library renders only ID3v2.3 frames: the frames
// nobody changed are written back as the file holds them (id3/stored_frames.h); changed
// and new frames go from the library's render into ID3v2.4 form (synchsafe sizes, ID3v2.4
// flags, TYER as TDRC).
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The ID3v2.4 conversion of one frame the library rendered for ID3v2.3 (header included).
std::vector<uint8_t> Version24Frame(const uint8_t* frame, size_t size, bool unsync);

// An ID3v2.4 tag around `frames`: the unsynchronisation flag when every frame is
// unsynchronised, a footer, or else zero padding up to `minimumSize` bytes in all.
std::vector<uint8_t> BuildVersion24Tag(const std::vector<uint8_t>& frames, bool unsynchronised, bool footer,
                                       size_t minimumSize);
