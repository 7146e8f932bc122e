// Reading a whole regular file into memory, with a size limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileReadOutcome {
  Read,
  Unreadable,  // missing, not a regular file, no permission, or a read error
  TooLarge,    // more than the limit
};

// Never blocks on a FIFO or device: only regular files are read.
FileReadOutcome ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);
