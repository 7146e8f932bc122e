/*
 * Cuts a file's ID3v2 tag into raw frames and the bytes after it, using the offsets the reader
 * reports, so that tests can compare them byte for byte.
 */
#include "objects/tag_in_file.h"

#include <algorithm>

#include "id3/tag_reader.h"
#include "support/file_bytes.h"

TagInFile ReadTagInFile(const std::string& path) {
  TagInFile read;
  const mp3gen::Bytes file = ReadBytes(path);
  std::optional<tagreader::TagReport> report = tagreader::readTagFromFile(path);
  // Without a tag the result stays at its defaults: major 0, no frames and an empty rest.
  if (!report || !report->present) return read;
  read.major = report->major;
  for (const tagreader::FrameInfo& frame : report->frames) {
    auto start = file.begin() + static_cast<std::ptrdiff_t>(frame.fileOffset);
    read.frames.push_back({frame.id, mp3gen::Bytes(start, start + frame.headerSize + frame.declaredSize)});
  }
  read.rest.assign(file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(report->tagEnd, file.size())),
                   file.end());
  return read;
}

std::vector<FrameInFile> FramesOtherThan(const TagInFile& tag, const std::string& id) {
  std::vector<FrameInFile> others;
  for (const FrameInFile& frame : tag.frames)
    if (frame.id != id) others.push_back(frame);
  return others;
}
