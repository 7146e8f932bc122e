// TagLib 1.13 doing what the read-cost benchmark asks of the server, in a file of its own:
// TagLib's headers never meet the platform's. A benchmark-only peer; nothing of the server
// links it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace taglib_peer {
// Whether the benchmark was built with TagLib.
bool Available();
// Opens each file (tags only, no audio properties), reads the seven properties (title,
// artist, album, comment, year, genre, track) and counts the ID3v2 frames; the frames seen.
size_t OpenAndRead(const std::vector<std::string>& paths);
// Sets each file's title to `title` and saves its ID3v2 tag as ID3v2.3, keeping the other
// tags; false when a save fails.
bool SaveTitle(const std::vector<std::string>& paths, const std::string& title);
}  // namespace taglib_peer
