// The files a batch works on: the operands as given, and with --recursive the MP3 files
// found under every directory operand.
#pragma once
#include <string>
#include <vector>

struct FileList {
  std::vector<std::string> files;
  // A directory could not be read; its message has been printed.
  bool failed = false;
};

// Directories are searched only when `recursive`; otherwise they stay in the list and fail
// as files. Under a directory a file counts as MP3 by its name (".mp3" in any case) or by
// its first bytes (an ID3v2 header or an MPEG audio layer III frame header). Entries are
// taken in name order; symbolic links are followed, but every directory is searched once
// only, so a link back up the tree ends the walk there.
FileList CollectFiles(const std::vector<std::string>& operands, bool recursive);
