// Year: read and put as the text of its frame, which is the year frame (TYER) or, in a tag
// without one, the recording time (TDRC: id3/recording_time.h chooses; TextFrames asks it).
#include "id3/tag_document.h"

namespace {
constexpr ID3_FrameID kYear[] = {ID3FID_YEAR};
}  // namespace

std::optional<OleString> TagDocument::Year() { return FirstText(kYear); }
PutResult TagDocument::SetYear(const OleString& text) { return PutText(ID3FID_YEAR, text); }
