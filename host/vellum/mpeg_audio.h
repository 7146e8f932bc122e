// Whether a file holds MPEG audio after its ID3v2 tag, read from its own bytes: the
// interfaces say nothing of the audio.
#pragma once
#include <string>

// True when an MPEG audio frame header follows the ID3v2 tag (or starts the file) within
// the first 64 KiB after it.
bool HoldsMpegAudio(const std::string& path);
