// The generated files the benchmarks read: realistic ID3v2.3 tags of 8 to 15 frames, and
// tags as taggers write them (22 to 24 frames).
#pragma once
#include <random>

#include "mp3gen.h"

// v2.3 with 8-15 frames: text in Latin-1 and UTF-16, a comment, in every fourth a picture
// of 20-100 KB (unless `pictures` is false), padding; an ID3v1 record on every second file.
mp3gen::Bytes BenchFile(int index, std::mt19937& random, const mp3gen::Bytes& audio, bool pictures = true);

// A tag as a tagger writes it, ID3v2.`major` (3 or 4): 22 to 24 frames (the text frames of
// a release, MusicBrainz TXXX and UFID, an iTunes comment, a PRIV, a WXXX), a 30 KB cover in
// every tenth file, 1-4 KB of padding; an ID3v1 record on every second file. UTF-16 text in
// ID3v2.3, UTF-8 in ID3v2.4, as taggers choose.
mp3gen::Bytes TaggerFile(int index, std::mt19937& random, const mp3gen::Bytes& audio, int major);
