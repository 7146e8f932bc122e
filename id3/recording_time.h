// The recording time (TDRC), where ID3v2.4 keeps the year: a frame the server defines
// itself (a text frame). `Year` reads the year
// of a TDRC when the tag holds no year frame (TYER), and a put replaces the frame it read.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <optional>

#include "id3/frame_search.h"

// Whether the frame is a recording time (TDRC): the server's own frame (id3/defined_frames.h),
// or an unknown frame of the library when its content did not parse as one.
bool IsRecordingTime(const ID3_Frame& frame);
bool HoldsRecordingTime(ID3_Tag& tag);

// The first value of a recording time (the whole timestamp); nullopt without a readable text.
std::optional<OleString> RecordingTime(const ID3_Frame& frame);
// The year a recording time holds: its first value up to the first '-' or 'T' (the
// timestamp is "yyyy-MM-ddTHH:mm:ss" or any leading part of it). nullopt when the frame
// holds no readable text.
std::optional<OleString> RecordingYear(const ID3_Frame& frame);

// The frames `Year` reads and replaces: the year frames (TYER) of a tag that holds one,
// else its recording times.
FrameSearch::Match YearFrames(ID3_Tag& tag);
