// Files written by independent software, as users get them: ffmpeg and lame from Debian.
#pragma once
#include <string>

bool FfmpegAvailable();
bool LameAvailable();
// An MP3 file ffmpeg writes with an ID3v2.4 tag (title "Old", artist "Band", comment "Note",
// date 1999), an attached picture described "cover", and an ID3v1 record; false on failure.
bool FfmpegV24WithPictureAndId3v1(const std::string& path, const std::string& workDirectory);
// An MP3 file lame writes with an ID3v2.3 tag and an ID3v1 record: title "Title", artist
// "Artist", track "5/12", comment "Comment", year 1999, genre Jazz; false on failure.
bool LameTaggedFile(const std::string& path, const std::string& workDirectory);
