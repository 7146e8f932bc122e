#include "id3/mp3_layout.h"

#include <algorithm>
#include <utility>

// A tag whose size runs past the end of the file ends with the file.
uint64_t Mp3Layout::V2End() const { return v2.present ? std::min(v2.tagEnd, size) : 0; }

std::optional<Mp3Layout> ReadMp3Layout(FileRegions& file, uint64_t size) {
  std::optional<tagreader::TagReport> v2 = tagreader::readTagFromFile(file, size);
  std::optional<tagreader::TrailingTags> trailing = tagreader::locateTrailingTagsInFile(file, size);
  if (!v2 || !trailing) return std::nullopt;
  return Mp3Layout{size, std::move(*v2), *trailing};
}

uint64_t EndStripStart(const tagreader::TrailingTags& trailing) { return trailing.audioEnd; }

uint64_t Id3v1RecordStart(const tagreader::TrailingTags& trailing) {
  return trailing.hasId3v1 ? trailing.id3v1Offset : trailing.audioEnd;
}
