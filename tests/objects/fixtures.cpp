/*
 * Assembles a small MP3 in memory, writes it, and returns its path so that calls can nest inside a
 * link.
 */
#include "objects/fixtures.h"

#include <stdexcept>

std::string WriteTaggedFile(const std::string& path, std::vector<mp3gen::Frame> frames, const mp3gen::Bytes& lyrics3,
                            const mp3gen::Bytes& id3v1) {
  mp3gen::FileParts parts;
  // Without frames no ID3v2 part is built, leaving only the audio and the records.
  if (!frames.empty()) {
    mp3gen::Tag tag(3);
    for (mp3gen::Frame& frame : frames) tag.add(std::move(frame));
    tag.padding(64);
    parts.id3v2 = tag.build();
  }
  parts.audio = mp3gen::mpegFrames(4);
  parts.lyrics3 = lyrics3;
  parts.id3v1 = id3v1;
  if (!mp3gen::writeFile(path, mp3gen::assembleFile(parts))) throw std::runtime_error("cannot write " + path);
  return path;
}
