// Small MP3 files for the object tests.
#pragma once
#include <string>

#include "mp3gen.h"

// Writes an ID3v2.3-tagged file with the given frames and a few audio frames.
std::string WriteTaggedFile(const std::string& path, std::vector<mp3gen::Frame> frames,
                            const mp3gen::Bytes& lyrics3 = {}, const mp3gen::Bytes& id3v1 = {});
