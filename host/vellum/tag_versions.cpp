/*
 * Names the tag versions from the first 5 and last 137 bytes of the file, leaving a version empty
 * when its marker is not found.
 */
#include "host/vellum/tag_versions.h"

#include <fstream>
#include <vector>

namespace {
constexpr std::streamoff kRecordSize = 128;

std::string Read(std::ifstream& file, std::streamoff offset, std::ios::seekdir from, size_t size) {
  std::string bytes(size, '\0');
  // A failed earlier read leaves error bits that would make this one fail too.
  file.clear();
  file.seekg(offset, from);
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) return {};
  return bytes;
}
}  // namespace

TagVersions ReadTagVersions(const std::string& path) {
  TagVersions versions;
  std::ifstream file(path, std::ios::binary);
  if (!file) return versions;
  const std::string header = Read(file, 0, std::ios::beg, 5);
  // Byte 3 is the major version: 3 gives "ID3v2.3".
  if (header.size() == 5 && header.compare(0, 3, "ID3") == 0)
    versions.v2 = "ID3v2." + std::to_string(static_cast<unsigned char>(header[3]));
  const std::string record = Read(file, -kRecordSize, std::ios::end, kRecordSize);
  if (record.size() != kRecordSize || record.compare(0, 3, "TAG") != 0) return versions;
  // ID3v1.1 keeps the track in the comment's last byte, after a zero.
  versions.v1 = record[125] == '\0' && record[126] != '\0' ? "ID3v1.1" : "ID3v1.0";
  // The marker ends where the ID3v1 record begins: in a 1000-byte file it fills bytes 863 to 871.
  const std::string end = Read(file, -kRecordSize - 9, std::ios::end, 9);
  if (end == "LYRICS200") versions.lyrics = "Lyrics3 v2.00";
  if (end == "LYRICSEND") versions.lyrics = "Lyrics3 v1";
  return versions;
}
