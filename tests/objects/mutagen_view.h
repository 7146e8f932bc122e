// What Debian's python3-mutagen, independent ID3 software, reads from a file.
#pragma once
#include <string>

// The text of the first frame `frameId` as mutagen reads it (UTF-8), or "<none>"; "<no
// mutagen>" when mutagen is not installed.
std::string MutagenText(const std::string& path, const std::string& frameId);
// For every frame `frameId`, its text list, as JSON with every non-ASCII character
// escaped (\uXXXX); "error: ..." when mutagen is missing or fails.
std::string MutagenTexts(const std::string& path, const std::string& frameId);
bool MutagenAvailable();
