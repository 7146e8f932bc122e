// An ID3v2 tag as the file holds it, read with the server's reader: its version, each
// frame's bytes and what follows the tag.
#pragma once
#include <string>
#include <vector>

#include "mp3gen.h"

// A frame as the file holds it (header included).
struct FrameInFile {
  std::string id;
  mp3gen::Bytes bytes;
  bool operator==(const FrameInFile&) const = default;
};

struct TagInFile {
  int major = 0;  // 0 without an ID3v2 tag
  std::vector<FrameInFile> frames;
  mp3gen::Bytes rest;  // everything after the tag: the audio and the tags at the end
};

TagInFile ReadTagInFile(const std::string& path);
// The frames of the tag other than those of `id`, in order.
std::vector<FrameInFile> FramesOtherThan(const TagInFile& tag, const std::string& id);
