// Keeping the order of a library tag's frames when one frame takes another's place.
#pragma once
#include <id3/tag.h>

// Puts `replacement` (which the tag then owns) where `old` stands in the tag's frame order:
// `old` is unlinked, not deleted, and the frames after it follow the replacement as before.
// The library itself can only append a frame.
void PutInPlaceOf(ID3_Tag& tag, ID3_Frame& old, ID3_Frame* replacement);
