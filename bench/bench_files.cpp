/*
 * Builds one MP3 file in memory from an index and a shared random generator. The index fixes the
 * text encoding and which optional parts appear, the generator sets the number of extra frames,
 * the picture and the padding, and the pieces are joined at the end. Each call advances the
 * generator, so a file depends on the calls made before it.
 */
#include "bench/bench_files.h"

#include <string>

using namespace mp3gen;

Bytes BenchFile(int index, std::mt19937& random, const Bytes& audio, bool pictures) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Tag tag(3);
  const Encoding unicode = index % 3 == 0 ? Encoding::Latin1 : Encoding::Utf16;
  tag.add(textFrame("TIT2", "Song number " + std::to_string(index), unicode))
      .add(textFrame("TPE1", "Bj\xc3\xb6rk Gu\xc3\xb0mundsd\xc3\xb3ttir", unicode))
      .add(textFrame("TALB", "Homog\xc3\xa9nic", unicode))
      .add(textFrame("TRCK", std::to_string(index % 12 + 1) + "/12"))
      .add(textFrame("TYER", "1997"))
      .add(textFrame("TCON", "(17)Rock"))
      .add(commentFrame(Encoding::Utf16, "eng", "", "A comment on song " + std::to_string(index)));
  const char* extras[] = {"TCOM", "TPE2", "TENC", "TCOP", "TPUB", "TLEN", "TIT3"};
  // Seven fixed frames plus 1 to 7 extras, plus a possible picture, give 8 to 15. The upper bound
  // must stay within the length of `extras`.
  int extraCount = pick(1, 7);
  for (int e = 0; e < extraCount; ++e) tag.add(textFrame(extras[e], "Extra " + std::to_string(e), unicode));
  if (pictures && index % 4 == 0) {
    Bytes picture(static_cast<size_t>(pick(20, 100)) * 1024);
    // One draw per byte, so leaving pictures out also changes every later draw.
    for (auto& byte : picture) byte = static_cast<uint8_t>(random());
    tag.add(pictureFrame("image/jpeg", 3, "cover", picture));
  }
  tag.padding(static_cast<size_t>(pick(256, 4096)));
  Bytes v1;
  if (index % 2 == 0) {
    Id3v1 record;
    record.title = "Song number " + std::to_string(index);
    record.artist = "Bjork";
    record.album = "Homogenic";
    record.year = "1997";
    record.track = static_cast<uint8_t>(index % 12 + 1);
    record.genre = 17;
    v1 = id3v1(record);
  }
  return assembleFile({tag.build(), audio, {}, v1});
}
