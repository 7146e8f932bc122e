// Filling a library tag from a file.
#pragma once
#include <id3/tag.h>

#include <string>

// Has the library parse every kind of tag of the file at `nativePath`, adding its frames.
// Only regular files are read: anything else (a FIFO would block, a directory reads as a
// huge file) links nothing, as a file that cannot be opened does.
void LinkLibraryTag(ID3_Tag& tag, const std::string& nativePath);
