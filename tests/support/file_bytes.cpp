/*
 * Reads a file byte for byte; the text form copies the same bytes into a string, with no
 * conversion of encoding or line ends.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}
