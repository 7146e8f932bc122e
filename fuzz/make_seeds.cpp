// Writes the seed corpus of the link fuzzer into the directory given as the argument:
// small files covering each kind of tag and each repair the server makes, and a few of the
// size real files' tags have (a cover picture, dozens of frames, padding), so the fuzzer
// works on inputs of that size from the start. Every seed stays below the fuzzer's
// -max_len of 64 KiB (scripts/fuzz.sh).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mp3gen.h"

using namespace mp3gen;

namespace {
// Seeds stay small so the fuzzer mutates tags, not audio: two MPEG frames.
Bytes WithAudio(const Bytes& id3v2, const Bytes& lyrics3 = {}, const Bytes& v1 = {}) {
  // The order is that of the file: ID3v2 before the audio, Lyrics3 after it and ID3v1 last. A seed
  // that lacks one of them passes an empty Bytes in its place.
  return assembleFile({id3v2, mpegFrames(2), lyrics3, v1});
}

// Returns the Tag unbuilt, so that a seed can chain one more change, such as unsynchronise() or
// footer(), before build(). ID3v2.2 identifiers have three characters, hence the choice beside
// each frame. Major 4 shares the v2.3 names, TYER included, which ID3v2.4 replaced with TDRC;
// Version24 writes that one.
Tag Usual(int major) {
  const bool v22 = major == 2;
  Tag tag(major);
  tag.add(textFrame(v22 ? "TT2" : "TIT2", "Title"))
      .add(textFrame(v22 ? "TP1" : "TPE1", "Artist"))
      .add(textFrame(v22 ? "TAL" : "TALB", "Album"))
      .add(textFrame(v22 ? "TRK" : "TRCK", "3/12"))
      .add(textFrame(v22 ? "TCO" : "TCON", "(17)Rock"))
      .add(commentFrame(Encoding::Latin1, "eng", "", "A comment", Bom::LittleEndian, v22 ? "COM" : "COMM"))
      .padding(32);
  if (!v22) {
    tag.add(textFrame("TYER", "1997"))
        .add(popularimeterFrame("x@example.org", 200, 5))
        .add(playCounterFrame(7))
        .add(userTextFrame(Encoding::Latin1, "key", "value"));
  }
  return tag;
}

Bytes Picture(size_t size = 64) {
  Bytes data(size);
  // A fixed start state gives the same bytes on every run, so writing the corpus again does not
  // change its pictures.
  uint32_t state = 0x2545F491;
  for (size_t i = 0; i < data.size(); ++i) {
    state = state * 1103515245 + 12345;  // picture data looks random, 0xFF bytes included
    // The top byte is used because the low bits of this generator are poor: with an odd factor and
    // an odd addend the lowest bit just alternates between 0 and 1.
    data[i] = static_cast<uint8_t>(state >> 24);
  }
  return data;
}

// A tag as taggers write it for an album track: the usual frames, a cover picture, several
// comments and user texts, and padding.
Tag Realistic(int major, size_t pictureSize) {
  Tag tag = Usual(major);
  const bool v22 = major == 2;
  if (v22) {
    // A v2.2 PIC frame names the image format in three characters where pictureFrame is given a
    // MIME type, so the body is put together by hand, with the description's closing zero just
    // before the image.
    Bytes picture = {0, 'J', 'P', 'G', 3, 'c', 'o', 'v', 'e', 'r', 0};
    Bytes data = Picture(pictureSize);
    picture.insert(picture.end(), data.begin(), data.end());
    tag.add(Frame("PIC", picture));
  } else {
    tag.add(pictureFrame("image/jpeg", 3, "cover", Picture(pictureSize)));
  }
  // The number in each description keeps the six comments, and the six user texts, apart: ID3v2
  // allows several comments of one language in a tag only if their descriptions differ.
  for (int i = 0; i < 6; ++i) {
    std::string n = std::to_string(i);
    tag.add(commentFrame(Encoding::Utf16, "eng", "note " + n, "A longer comment, number " + n, Bom::LittleEndian,
                         v22 ? "COM" : "COMM"));
    if (!v22) tag.add(userTextFrame(Encoding::Utf16, "MusicBrainz Id " + n, "0f3c5a1e-7d2b-4e9a-b6c8-" + n));
  }
  return tag.padding(2048);
}

// Forty rounds of two frames make 80. The user texts differ in their keys, while TIT3 comes back
// forty times under one identifier, so a reader also meets repeated text frames with different
// values.
Tag ManyFrames() {
  Tag tag(3);
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    tag.add(textFrame("TIT3", "value " + n)).add(userTextFrame(Encoding::Latin1, "key " + n, "value " + n));
  }
  return tag;
}

// The texts differ from those of Usual, "V1 title" against "Title" and 2001 against 1997, so in a
// file with both tags it stays visible which one a value came from. The genre, 17, is the same in
// both.
Id3v1 Record() {
  Id3v1 record;
  record.title = "V1 title";
  record.artist = "V1 artist";
  record.album = "V1 album";
  record.year = "2001";
  record.comment = "V1 comment";
  record.track = 4;
  record.genre = 17;
  return record;
}

// An ID3v2.4 tag as current taggers write it: UTF-8 text with several values, a full
// recording time, a picture, frames the tag library does not know, and padding.
Tag Version24(size_t pictureSize) {
  const Bytes chapter = {'c', 'h', '0', 0, 0, 0, 0, 0, 0, 0, 0, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Tag tag(4);
  // The raw text bodies start with their encoding, 3 for UTF-8, and a zero byte parts the values:
  // TPE1 holds "One" and "Two". In the literals a hex escape takes in every hex digit that
  // follows, so the next character must not be one: in "T\xc3\xaftle" the t ends the escape.
  tag.add(textFrame("TIT2", "T\xc3\xaftle", Encoding::Utf8))
      .add(Frame("TPE1", {3, 'O', 'n', 'e', 0, 'T', 'w', 'o'}))
      .add(textFrame("TDRC", "2004-05-06T07:08:09"))
      .add(Frame("TIPL", {3, 'p', 'r', 'o', 'd', 'u', 'c', 'e', 'r', 0, 'P', 0, 'm', 'i', 'x', 0, 'M'}))
      .add(Frame("CHAP", chapter))
      .add(Frame("RVA2", {'t', 'r', 'a', 'c', 'k', 0, 1, 0xFB, 0, 16, 0x40, 0}))
      .add(commentFrame(Encoding::Utf8, "eng", "", "N\xc3\xb6te"))
      .add(pictureFrame("image/png", 3, "c\xc3\xb6ver", Picture(pictureSize), Encoding::Utf8));
  return tag.padding(256);
}

Bytes Truncated(Bytes file, size_t keep) {
  // Without the minimum, resize would fill up a file shorter than keep with zeros. The one caller
  // keeps 60 bytes, less than the ten-byte headers of the tag's ten frames take, so that file ends
  // inside the tag and has no audio.
  file.resize(std::min(file.size(), keep));
  return file;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Two of the four frames ask for a big-endian mark and two take the default, so a reader has to
  // go by the mark of each string and cannot carry the byte order over from the frame before.
  const Bytes unicode = Tag(3)
                            .add(textFrame("TIT2", "Bj\xc3\xb6rk", Encoding::Utf16))
                            .add(textFrame("TPE1", "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", Encoding::Utf16, Bom::BigEndian))
                            .add(commentFrame(Encoding::Utf16, "eng", "d\xc3\xa9sc", "t\xc3\xa9xt"))
                            .add(userTextFrame(Encoding::Utf16, "k", "v", Bom::BigEndian))
                            .build();
  // Each name becomes a file name, so it must be unique. Several seeds claim what the file does
  // not hold: compressed(3) states a wrong size for a ten-character text, sizeField(1 << 20) a 1
  // MiB tag in a far smaller file, sizeField(5000) a frame longer than its tag, and
  // headerFlags(0x10) sets the v2.4 footer flag without a call to footer().
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"v23-plain", WithAudio(Usual(3).build())},
      {"v23-unsync", WithAudio(Usual(3).unsynchronise().build())},
      {"v23-extended", WithAudio(Usual(3).extendedHeader().build())},
      {"v23-extended-crc", WithAudio(Usual(3).extendedHeader(true).build())},
      {"v22", WithAudio(Usual(2).build())},
      {"v24", WithAudio(Usual(4).build())},
      {"v24-footer", WithAudio(Usual(4).footer().build())},
      {"v23-picture", WithAudio(Tag(3).add(pictureFrame("image/png", 3, "cover", Picture())).build())},
      {"v23-compressed", WithAudio(Tag(3).add(textFrame("TIT2", "Hello compressed").compressed()).build())},
      {"v23-compressed-huge",
       WithAudio(Tag(3).add(textFrame("TIT2", "Huge").compressed(0xFFFFFFF0u)).add(textFrame("TPE1", "A")).build())},
      {"v23-compressed-wrong-size", WithAudio(Tag(3).add(textFrame("TIT2", "Wrong size").compressed(3)).build())},
      {"v23-encrypted", WithAudio(Tag(3).add(textFrame("TIT2", "Secret").encrypted()).build())},
      {"v23-grouped", WithAudio(Tag(3).add(textFrame("TIT2", "Grouped").grouped(1)).build())},
      {"v23-utf8", WithAudio(Tag(3).add(textFrame("TIT2", "Bj\xc3\xb6rk", Encoding::Utf8)).build())},
      {"v23-utf16be", WithAudio(Tag(3).add(textFrame("TIT2", "Bj\xc3\xb6rk", Encoding::Utf16BE)).build())},
      {"v23-utf16-both-boms", WithAudio(unicode)},
      {"v23-id3v1", WithAudio(Usual(3).build(), {}, id3v1(Record()))},
      {"id3v1-only", WithAudio({}, {}, id3v1(Record()))},
      {"lyrics3-id3v1",
       WithAudio({}, Lyrics3().field("IND", "00").field("LYR", "la la").field("ETT", "Song").build(), id3v1(Record()))},
      {"v23-lyrics3-id3v1", WithAudio(Usual(3).build(), Lyrics3().field("LYR", "la").build(), id3v1(Record()))},
      {"v23-truncated", Truncated(Usual(3).build(), 60)},
      {"v23-size-past-end", WithAudio(Usual(3).sizeField(1 << 20).build())},
      {"v23-frame-past-tag", WithAudio(Tag(3).add(textFrame("TIT2", "T").sizeField(5000)).build())},
      {"no-tags", WithAudio({})},
      {"v23-realistic", assembleFile({Realistic(3, 24 * 1024).build(), mpegFrames(12), {}, {}})},
      {"v23-realistic-unsync", assembleFile({Realistic(3, 12 * 1024).unsynchronise().build(), mpegFrames(6), {}, {}})},
      {"v23-realistic-lyrics3-id3v1", assembleFile({Realistic(3, 8 * 1024).build(), mpegFrames(20),
                                                    Lyrics3().field("LYR", "la la la").build(), id3v1(Record())})},
      {"v22-realistic", assembleFile({Realistic(2, 16 * 1024).build(), mpegFrames(6), {}, {}})},
      {"v24-realistic", assembleFile({Realistic(4, 16 * 1024).build(), mpegFrames(6), {}, {}})},
      {"v23-many-frames", WithAudio(ManyFrames().build())},
      {"v24-utf8-values", WithAudio(Version24(64).build())},
      {"v24-unsync-frames",
       WithAudio(Tag(4)
                     .add(textFrame("TIT2", "\xc3\xbf\xc3\xbf", Encoding::Utf16).unsynchronised().dataLength())
                     .add(pictureFrame("image/png", 3, "cover", Picture()).unsynchronised())
                     .build())},
      {"v24-unsync-tag", WithAudio(Version24(64).unsynchronise().build())},
      {"v24-compressed", WithAudio(Tag(4).add(textFrame("TIT2", "Hello compressed").compressed()).build())},
      {"v24-grouped-encrypted",
       WithAudio(
           Tag(4).add(textFrame("TIT2", "Grouped").grouped(1)).add(textFrame("TALB", "Secret").encrypted()).build())},
      {"v24-extended-crc", WithAudio(Version24(64).extendedHeader(true).build())},
      {"v24-footer-id3v1", WithAudio(Version24(64).footer().build(), {}, id3v1(Record()))},
      {"v24-footer-missing", WithAudio(Version24(64).headerFlags(0x10).build())},
      {"v23-tdrc", WithAudio(Tag(3).add(textFrame("TDRC", "1999-01-02")).add(textFrame("TIT2", "T")).build())},
      {"lyrics3v1-id3v1", WithAudio(Version24(64).build(), Bytes{'L', 'Y', 'R', 'I', 'C', 'S', 'B', 'E', 'G', 'I', 'N',
                                                                 'l', 'a', 'L', 'Y', 'R', 'I', 'C', 'S', 'E', 'N', 'D'},
                                    id3v1(Record()))},
      {"v24-realistic-utf8", assembleFile({Version24(16 * 1024).build(), mpegFrames(6), {}, {}})},
  };
  // The first failed write ends the run with status 1; seeds written before it stay in the
  // directory.
  for (const auto& [name, bytes] : seeds) {
    if (!writeFile(dir + "/" + name + ".mp3", bytes)) {
      std::fprintf(stderr, "cannot write %s/%s.mp3\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
