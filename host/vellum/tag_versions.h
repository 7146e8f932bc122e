// Which version each tag of a file is, read from the file's own bytes: the interfaces tell
// the kinds of tag a file holds, not their versions.
#pragma once
#include <string>

struct TagVersions {
  std::string v1;      // "ID3v1.0" or "ID3v1.1" (the track byte); empty when none
  std::string v2;      // "ID3v2.2", "ID3v2.3", "ID3v2.4", ...; empty when none
  std::string lyrics;  // "Lyrics3 v1" or "Lyrics3 v2.00"; empty when none
};

TagVersions ReadTagVersions(const std::string& path);
