// Writing a whole file so that the target is either completely the new content or exactly
// as it was: the bytes go to a new file beside the target, every write is checked, the file
// is flushed to disk and only then renamed over the target.
//
// Field data is written this way until the tag's shared file writer takes new files too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Makes `path` a regular file holding exactly `count` bytes from `bytes`. A symbolic link
// keeps pointing where it did (the file it names is replaced). Answers the errno of the
// step that failed, or 0; on failure the target is untouched and no new file is left behind.
int WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t count);
