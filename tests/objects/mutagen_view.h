// What Debian's python3-mutagen, independent ID3 software, reads from a file.
#pragma once
#include <string>
#include <vector>

// The text of the first frame `frameId` as mutagen reads it (UTF-8), or "<none>"; "<no
// mutagen>" when mutagen is not installed.
std::string MutagenText(const std::string& path, const std::string& frameId);
// For every frame `frameId`, its text list, as JSON with every non-ASCII character
// escaped (\uXXXX); "error: ..." when mutagen is missing or fails.
std::string MutagenTexts(const std::string& path, const std::string& frameId);
// Writes a file with one frame of each common kind (tests/objects/mutagen_common_frames.py)
// and answers their IDs, sorted and separated by blanks.
std::string MutagenWriteCommonFrames(const std::string& path);
// The IDs of the frames mutagen reads from the file's ID3v2 tag, sorted.
std::string MutagenFrameIds(const std::string& path);
// Writes a file with the comment frames of an iTunes-managed file
// (tests/objects/mutagen_comments.py); false when mutagen fails.
bool MutagenWriteItunesComments(const std::string& path);
// Every comment frame as mutagen reads it: JSON [[description, language, text], ...].
std::string MutagenComments(const std::string& path);
// The title, year and genre as mutagen interprets them for players (ID3v2.4 view: the
// year as a time stamp, the genre by name): "title=... year=N genre=...".
std::string MutagenInterpreted(const std::string& path);
// Every frame of the ID3v2 tag as mutagen reads it (its own text form), one line each, in
// the file's order.
std::vector<std::string> MutagenFrames(const std::string& path);
// Gives the MP3 file an ID3v2.4 tag through mutagen's API (tests/objects/mutagen_version24.py):
// UTF-8 and UTF-16 text, several values, a picture, chapters, a full recording time,
// involved people, musician credits, a volume adjustment; false when mutagen fails.
bool MutagenWriteVersion24(const std::string& path);
// The tag's version, then every frame as mutagen reads it, one JSON line each
// ({"ID": value}), in file order.
std::vector<std::string> MutagenVersion24Frames(const std::string& path);
bool MutagenAvailable();
// Sets the title (TIT2) as mutagen saves it, in place where the tag's padding allows, as
// another tagger's save; false on failure.
bool MutagenSetTitle(const std::string& path, const std::string& title);
