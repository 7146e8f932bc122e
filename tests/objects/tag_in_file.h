// The ID3v2 tag of a file as the file holds it, frame by frame, read with the server's own
// reader: what the tests of byte-exact saves compare.
#pragma once
#include <string>
#include <vector>

#include "mp3gen.h"

// A frame as the file holds it.
struct FrameInFile {
  std::string id;
  mp3gen::Bytes bytes;
  bool operator==(const FrameInFile&) const = default;
};

struct TagInFile {
  int major = 0;
  std::vector<FrameInFile> frames;
  mp3gen::Bytes rest;  // everything after the tag: the audio and the tags at the end
};

TagInFile ReadTagInFile(const std::string& path);

// The frames of `tag` whose ID is none of `ids`, in order.
std::vector<FrameInFile> FramesOtherThan(const TagInFile& tag, const std::vector<std::string>& ids);
