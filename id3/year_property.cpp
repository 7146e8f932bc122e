// Year: the year's rule in one place, read and put as the text of its frame.
#include "id3/tag_document.h"

namespace {
constexpr ID3_FrameID kYear[] = {ID3FID_YEAR};
}  // namespace

std::optional<OleString> TagDocument::Year() { return FirstText(kYear); }
PutResult TagDocument::SetYear(const OleString& text) { return PutText(ID3FID_YEAR, text); }
