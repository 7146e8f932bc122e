// The generated files the benchmarks read: realistic ID3v2.3 tags of 8 to 15 frames.
#pragma once
#include <random>

#include "mp3gen.h"

// v2.3 with 8-15 frames: text in Latin-1 and UTF-16, a comment, in every fourth a picture
// of 20-100 KB (unless `pictures` is false), padding; an ID3v1 record on every second file.
mp3gen::Bytes BenchFile(int index, std::mt19937& random, const mp3gen::Bytes& audio, bool pictures = true);
