/*
 * Builds the bytes of synthetic MP3 files in memory, writing nothing to disk. Both builders follow
 * one path: fill a Tag with frames, let the caller's generator decide the optional parts, then
 * join the built tag, the audio and an ID3v1 record. The generator is the state shared between
 * calls, so a file depends on its index and on the draws made for the files before it.
 */
#include "bench/bench_files.h"

#include <string>

using namespace mp3gen;

namespace {
// The ID3v1 record of file `index`, on every second file.
Bytes Id3v1OfEverySecond(int index, uint8_t genre) {
  if (index % 2 != 0) return {};
  Id3v1 record;
  record.title = "Song number " + std::to_string(index);
  record.artist = "Bjork";
  record.album = "Homogenic";
  record.year = "1997";
  // Same formula as the TRCK frames, so both tags agree: index 10 gives 11, index 12 wraps to 1.
  record.track = static_cast<uint8_t>(index % 12 + 1);
  record.genre = genre;
  return id3v1(record);
}
}  // namespace

// Seven fixed frames plus one to seven extras and perhaps a picture give the 8 to 15. Adding,
// removing or reordering a draw changes this file and those built after it from the same
// generator.
Bytes BenchFile(int index, std::mt19937& random, const Bytes& audio, bool pictures) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Tag tag(3);
  // Indexes 0, 3, 6 and so on get Latin-1, the others UTF-16.
  const Encoding unicode = index % 3 == 0 ? Encoding::Latin1 : Encoding::Utf16;
  tag.add(textFrame("TIT2", "Song number " + std::to_string(index), unicode))
      .add(textFrame("TPE1", "Bj\xc3\xb6rk Gu\xc3\xb0mundsd\xc3\xb3ttir", unicode))
      .add(textFrame("TALB", "Homog\xc3\xa9nic", unicode))
      .add(textFrame("TRCK", std::to_string(index % 12 + 1) + "/12"))
      .add(textFrame("TYER", "1997"))
      .add(textFrame("TCON", "(17)Rock"))
      .add(commentFrame(Encoding::Utf16, "eng", "", "A comment on song " + std::to_string(index)));
  const char* extras[] = {"TCOM", "TPE2", "TENC", "TCOP", "TPUB", "TLEN", "TIT3"};
  // The upper bound must not exceed the length of `extras`. A draw of 3 adds TCOM, TPE2 and TENC.
  int extraCount = pick(1, 7);
  for (int e = 0; e < extraCount; ++e) tag.add(textFrame(extras[e], "Extra " + std::to_string(e), unicode));
  if (pictures && index % 4 == 0) {
    Bytes picture(static_cast<size_t>(pick(20, 100)) * 1024);
    // One draw per byte, so passing `pictures` as false also shifts the draws of later files.
    for (auto& byte : picture) byte = static_cast<uint8_t>(random());
    tag.add(pictureFrame("image/jpeg", 3, "cover", picture));
  }
  // The growing save in read_cost_bench needs its 6000-character title to outgrow this padding, so
  // keep the maximum well below that.
  tag.padding(static_cast<size_t>(pick(256, 4096)));
  return assembleFile({tag.build(), audio, {}, Id3v1OfEverySecond(index, 17)});
}

Bytes TaggerFile(int index, std::mt19937& random, const Bytes& audio, int major) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // ID3v2.3 has no UTF-8 text encoding.
  const Encoding unicode = major == 4 ? Encoding::Utf8 : Encoding::Utf16;
  const std::string number = std::to_string(index);
  Tag tag(major);
  tag.add(textFrame("TIT2", "Song number " + number, unicode))
      .add(textFrame("TPE1", "Bj\xc3\xb6rk Gu\xc3\xb0mundsd\xc3\xb3ttir", unicode))
      .add(textFrame("TPE2", "Bj\xc3\xb6rk", unicode))
      .add(textFrame("TALB", "Homog\xc3\xa9nic", unicode))
      .add(textFrame("TRCK", std::to_string(index % 12 + 1) + "/12", unicode))
      .add(textFrame("TPOS", "1/1", unicode))
      .add(textFrame(major == 4 ? "TDRC" : "TYER", "1997", unicode))
      .add(textFrame("TCON", "Electronic", unicode))
      .add(textFrame("TCOM", "Bj\xc3\xb6rk", unicode))
      .add(textFrame("TPUB", "One Little Indian", unicode))
      .add(textFrame("TSRC", "GBAAN970" + std::to_string(1000 + index), unicode))
      .add(textFrame("TLEN", std::to_string(200000 + index), unicode))
      .add(textFrame("TMED", "CD", unicode))
      .add(textFrame("TSSE", "LAME 3.100", unicode))
      .add(textFrame("TENC", "Exact Audio Copy", unicode))
      .add(commentFrame(unicode, "eng", "", "A comment on song " + number))
      .add(commentFrame(unicode, "eng", "iTunNORM", " 000003E8 00000A12 00002F3C 00003B1A 0001F7A4"))
      .add(userTextFrame(unicode, "MusicBrainz Album Id",
                         "3b1a6f4e-8c2d-4f0e-9a1b-" + std::to_string(100000000000 + index)))
      .add(userTextFrame(unicode, "MusicBrainz Artist Id", "87c5dedd-371d-4a53-9f7f-80522fb7f3cb"))
      .add(userTextFrame(unicode, "BARCODE", "075596208522"))
      .add(Frame("UFID", concat({textBytes("http://musicbrainz.org"), Bytes{0},
                                 textBytes("a1b2c3d4-e5f6-4789-9abc-" + std::to_string(100000000000 + index))})))
      .add(Frame("WXXX",
                 concat({Bytes{0}, textBytes("Discogs"), Bytes{0}, textBytes("https://www.discogs.com/release/1")})));
  // 22 frames so far; taggers add one or two more of their own.
  const int extras = pick(0, 2);
  // One extra means PRIV alone, two mean PRIV and the gain frame.
  if (extras > 0) tag.add(Frame("PRIV", concat({textBytes("WM/MediaClassPrimaryID"), Bytes{0}, Bytes(16, 0xBC)})));
  if (extras > 1) tag.add(userTextFrame(unicode, "REPLAYGAIN_TRACK_GAIN", "-7.42 dB"));
  // read_cost_bench keeps every tenth index to get a corpus of covers only, so this step must
  // match it.
  if (index % 10 == 0) {
    Bytes cover(30 * 1024);
    for (auto& byte : cover) byte = static_cast<uint8_t>(random());
    tag.add(pictureFrame("image/jpeg", 3, "", cover));
  }
  tag.padding(static_cast<size_t>(pick(1024, 4096)));
  return assembleFile({tag.build(), audio, {}, Id3v1OfEverySecond(index, 52)});
}
