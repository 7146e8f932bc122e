// Files written by independent software, as users get them: ffmpeg and lame from Debian.
#pragma once
#include <string>

bool FfmpegAvailable();
bool LameAvailable();
// An MP3 file ffmpeg writes with an ID3v2 tag of `version` (3 or 4: title "Old", artist
// "Band", comment "Note", date 1999), an attached picture described "cover", and, when
// asked, an ID3v1 record; false on failure.
bool FfmpegTaggedFile(const std::string& path, const std::string& workDirectory, int version, bool id3v1);
// An MP3 file lame writes with an ID3v2.3 tag only: title "Title", artist "Artist", track
// "5/12", comment "Comment", year 1999, genre Jazz; false on failure.
bool LameTaggedFile(const std::string& path, const std::string& workDirectory);
