// ID3v2.2 frames that the tag library keeps without an ID3v2.3 name. It reads such a frame
// (the compilation flag TCP that iTunes writes, an experimental XYZ) and renders it with no
// frame ID at all, which every reader takes for the start of the padding: the frame and
// all after it would be lost to them.
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <string>

// Gives each such frame of `tag`, from position `firstNewFrame` on, the ID3v2.3 name in
// common use for it (TCP as TCMP), in its place in the frame order, before anything renders
// the frames (rendering for ID3v2.3 makes the library forget the ID3v2.2 name). Answers why
// the tag cannot be rewritten safely when a frame has no such name, else nothing.
std::string NameVersion22Frames(ID3_Tag& tag, size_t firstNewFrame);
