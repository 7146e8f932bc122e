// Files written by independent software, as users get them: ffmpeg, lame, eyeD3, mutagen
// and TagLib (a program of the test build over Debian's libtag1-dev) from Debian.
#pragma once
#include <string>

bool FfmpegAvailable();
bool LameAvailable();
bool EyeD3Available();
// An MP3 file ffmpeg writes with an ID3v2 tag of `version` (3 or 4: title "Old", artist
// "Band", comment "Note", date 1999), an attached picture described "cover", and, when
// asked, an ID3v1 record; false on failure.
bool FfmpegTaggedFile(const std::string& path, const std::string& workDirectory, int version, bool id3v1);
// An MP3 file lame writes with an ID3v2.3 tag only: title "Title", artist "Artist", track
// "5/12", comment "Comment", year 1999, genre Jazz; false on failure.
bool LameTaggedFile(const std::string& path, const std::string& workDirectory);
// An MP3 file (lame's, untagged) to which eyeD3 gives its default ID3v2.4 tag: title
// "Ëye", artist "Band", album "Record", recording date 2003-04-05, comment "Said", track
// 2/9, a picture described "front"; false on failure.
bool EyeD3TaggedFile(const std::string& path, const std::string& workDirectory);
bool TagLibAvailable();
// A small PNG picture ffmpeg draws, written to `path`; false on failure.
bool PngPicture(const std::string& path);
// UTF-16 frames with empty descriptions, each string with its byte-order mark, in an ID3v2
// tag of `version` (3 or 4) around silent MPEG frames: TIT2 "Title", TPE1 "Band" (in
// Latin-1), a comment "Note", lyrics "Words", a picture, a TXXX "key" = "value", as each
// writer writes them. TagLib's tag holds just those; mutagen's
// (tests/objects/mutagen_unicode_frames.py) also TLEN, TENC and the involved people (IPLS
// or TIPL) with an empty entry. False on failure.
bool TagLibUnicodeFile(const std::string& path, const std::string& workDirectory, int version);
bool MutagenUnicodeFile(const std::string& path, const std::string& workDirectory, int version);
