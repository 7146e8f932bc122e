// Where the tags sit in an MP3 file: an ID3v2 tag at the start (its footer included), at
// the end an APEv2 tag, a Lyrics3 tag and the 128-byte ID3v1 record (in that order, each
// there or not), the audio between them. The reader finds each tag (id3/tag_reader.h);
// this is where the rest of the server learns which bytes are whose: what the record of a
// linked file holds, what a save of the ID3v2 tag replaces, what the strips remove and
// where an ID3v1 record goes. Another container (an ID3 chunk of AIFF or WAV, say) would
// be another layout beside this one, with a TagFile of its own over it.
#pragma once
#include <cstdint>
#include <optional>

#include "id3/tag_reader.h"
#include "io/file_regions.h"

struct Mp3Layout {
  uint64_t size = 0;                 // of the whole file
  tagreader::TagReport v2;           // the ID3v2 tag at the start
  tagreader::TrailingTags trailing;  // the tags at the end

  // Where the ID3v2 tag ends, within the file; 0 without one. A save replaces the bytes
  // before it, a strip removes them; the audio (or the end tags) starts there.
  uint64_t V2End() const;
};

// Reads the layout of `file` of `size` bytes, which then holds the bytes of the tags in
// memory; nullopt when it cannot be read.
std::optional<Mp3Layout> ReadMp3Layout(FileRegions& file, uint64_t size);

// Where the tags a strip of the end removes begin (a Lyrics3 tag and the ID3v1 record): the
// file keeps everything before, an APEv2 tag included.
uint64_t EndStripStart(const tagreader::TrailingTags& trailing);
// Where an ID3v1 record is written: over the record there is, else at the end of the file
// (after an APEv2 tag).
uint64_t Id3v1RecordStart(const tagreader::TrailingTags& trailing);
