// Builds MP3 files in memory for tests, benchmarks and fuzz seeds: MPEG audio frames,
// ID3v2.2/2.3/2.4 tags (including deliberately malformed ones), ID3v1 records and
// Lyrics3 v2.00 tags.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace mp3gen {

using Bytes = std::vector<uint8_t>;

// ---- MPEG audio ---------------------------------------------------------------------

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, no CRC. Frames are 417 bytes, or
// 418 with the padding bit set, spread so the average matches the bit rate.
Bytes mpegFrames(int count, uint8_t fill = 0);
// Length of frame `index` (0-based) in a run produced by mpegFrames.
size_t mpegFrameLength(int index);
// The payload byte at `offset` (counted from the frame start, offset >= 36) of frame
// `index`: a pattern that never contains 0xFF, so it cannot fake a frame sync.
uint8_t mpegPayloadByte(int index, size_t offset, uint8_t fill = 0);
constexpr size_t kMpegHeaderAndSideInfo = 4 + 32;

// ---- Text -----------------------------------------------------------------------------

enum class Encoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };
enum class Bom { LittleEndian, BigEndian };

// UTF-8 input re-encoded as the tag stores it; `terminated` appends the encoding's NUL.
// Latin-1 turns code points above U+00FF into '?'. UTF-16 writes the BOM first.
Bytes encodeText(const std::string& utf8, Encoding encoding, Bom bom = Bom::LittleEndian, bool terminated = false);

// ---- ID3v2 frames ---------------------------------------------------------------------

// One ID3v2 frame. The body is the frame's content as a reader sees it after undoing
// compression and unsynchronisation; the options say how it is stored.
class Frame {
 public:
  Frame(std::string id, Bytes body);

  // Raw header flag bits, OR-ed into the flags the options below produce.
  Frame& flags(uint16_t raw);
  // zlib-compressed storage. v2.3: flag 0x0080 plus the 4-byte decompressed size;
  // v2.4: flags 0x0008|0x0001 plus the synchsafe data length. `declaredSize` replaces
  // the true decompressed size in the field; `trailing` is appended after the zlib data.
  Frame& compressed(std::optional<uint32_t> declaredSize = std::nullopt, Bytes trailing = {});
  // Marks the frame encrypted with `method` (v2.3 0x0040, v2.4 0x0004) and stores the
  // method byte; the body is written unchanged.
  Frame& encrypted(uint8_t method = 0x80);
  // Group identity (v2.3 0x0020, v2.4 0x0040) and its byte.
  Frame& grouped(uint8_t group);
  // v2.4 data length indicator (flag 0x0001) without compression; the value defaults to
  // the body's length.
  Frame& dataLength(std::optional<uint32_t> value = std::nullopt);
  // v2.4 per-frame unsynchronisation (flag 0x0002).
  Frame& unsynchronised();
  // Value written into the frame's size field in place of the true size.
  Frame& sizeField(uint32_t value);

  // The frame as stored in a tag of this major version (2, 3 or 4). IDs shorter than the
  // version's width are padded with NUL, longer ones truncated. v2.2 has no flags.
  Bytes serialise(int major, bool tagUnsynchronised = false) const;

 private:
  std::string m_id;
  Bytes m_body;
  uint16_t m_rawFlags = 0;
  bool m_compressed = false;
  std::optional<uint32_t> m_declaredDecompressedSize;
  Bytes m_trailing;
  std::optional<uint8_t> m_encryption;
  std::optional<uint8_t> m_group;
  bool m_dataLength = false;
  std::optional<uint32_t> m_dataLengthValue;
  bool m_unsynchronised = false;
  std::optional<uint32_t> m_sizeField;
};

// Frame bodies for the common kinds. `id` picks the version's name (TIT2 / TT2 ...).
Frame textFrame(std::string id, const std::string& utf8, Encoding encoding = Encoding::Latin1,
                Bom bom = Bom::LittleEndian);
Frame commentFrame(Encoding encoding, const std::string& language, const std::string& description,
                   const std::string& text, Bom bom = Bom::LittleEndian, std::string id = "COMM");
Frame userTextFrame(Encoding encoding, const std::string& description, const std::string& value,
                    Bom bom = Bom::LittleEndian, std::string id = "TXXX");
Frame popularimeterFrame(const std::string& email, uint8_t rating, uint32_t counter, std::string id = "POPM");
Frame playCounterFrame(uint32_t counter, std::string id = "PCNT");
// APIC carries a MIME type; with id "PIC" (v2.2) `mime` is the 3-character image format.
Frame pictureFrame(const std::string& mime, uint8_t pictureType, const std::string& description, const Bytes& data,
                   Encoding encoding = Encoding::Latin1, std::string id = "APIC");

// ---- ID3v2 tag ------------------------------------------------------------------------

class Tag {
 public:
  // major: 2, 3 or 4 (other values are written as given, for malformed tags).
  explicit Tag(int major = 3, int revision = 0);

  Tag& add(Frame frame);
  // Unsynchronisation: v2.2/v2.3 over the whole tag body, v2.4 per frame (each frame gets
  // its flag). Sets header flag 0x80.
  Tag& unsynchronise(bool on = true);
  // Extended header (header flag 0x40). v2.3: 10 bytes, or 14 with a CRC;
  // v2.4: 6 bytes, or 12 with a CRC.
  Tag& extendedHeader(bool withCrc = false);
  Tag& padding(size_t bytes);
  // Bytes placed after the frames in place of (before) the zero padding.
  Tag& afterFrames(Bytes bytes);
  // v2.4 footer ("3DI"), header flag 0x10.
  Tag& footer(bool on = true);
  // Extra header flag bits OR-ed in.
  Tag& headerFlags(uint8_t raw);
  // Value written (synchsafe) into the tag size field instead of the true size.
  Tag& sizeField(uint32_t value);

  Bytes build() const;

 private:
  int m_major;
  int m_revision;
  std::vector<Frame> m_frames;
  bool m_unsync = false;
  bool m_extended = false;
  bool m_extendedCrc = false;
  size_t m_padding = 0;
  Bytes m_afterFrames;
  bool m_footer = false;
  uint8_t m_extraFlags = 0;
  std::optional<uint32_t> m_sizeField;
};

// ---- Byte helpers -----------------------------------------------------------------------

Bytes synchsafe32(uint32_t value);
Bytes bigEndian32(uint32_t value);
Bytes littleEndian32(uint32_t value);
// The bytes of `text` as they stand (ASCII markers, Latin-1 or UTF-8 contents).
Bytes textBytes(const std::string& text);
// The parts one after another.
Bytes concat(std::initializer_list<Bytes> parts);
// Unsynchronisation: a 0x00 after every 0xFF that precedes 0x00 or a byte >= 0xE0, and
// after a final 0xFF.
Bytes unsynchronise(const Bytes& data);
Bytes zlibCompress(const Bytes& data);

// ---- ID3v1 and Lyrics3 ---------------------------------------------------------------

struct Id3v1 {
  std::string title, artist, album, year, comment;  // UTF-8, stored as Latin-1
  std::optional<uint8_t> track;                     // set: ID3v1.1 (28-byte comment)
  uint8_t genre = 255;
};
Bytes id3v1(const Id3v1& record);

// Lyrics3 v2.00: "LYRICSBEGIN", fields (3-char ID, 5-digit size, data), 6-digit size,
// "LYRICS200". Sits between the audio and the ID3v1 record.
class Lyrics3 {
 public:
  Lyrics3& field(const std::string& id, const std::string& value);
  // Value written into the 6-digit size field instead of the true size.
  Lyrics3& sizeField(uint32_t value);
  Bytes build() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_fields;
  std::optional<uint32_t> m_sizeField;
};

// Lyrics3 v1: "LYRICSBEGIN", the lyrics (at most 5100 bytes), "LYRICSEND"; no size field.
Bytes lyrics3v1(const std::string& lyrics);

// APEv2 (read by no ID3 software; kept in place by writers): an optional 32-byte header, one
// item "Title" = `title`, and the 32-byte footer "APETAGEX". `sizeField` replaces the size
// the header and footer give (items and footer).
Bytes apeTag(const std::string& title, bool withHeader = true, std::optional<uint32_t> sizeField = std::nullopt);

// ---- Files --------------------------------------------------------------------------

struct FileParts {
  Bytes id3v2;
  Bytes audio;
  Bytes lyrics3;
  Bytes id3v1;
};
// [ID3v2] + audio + [Lyrics3v2] + [ID3v1]
Bytes assembleFile(const FileParts& parts);
bool writeFile(const std::string& path, const Bytes& bytes);

// A realistic sample: ID3v2.3 with the usual text frames, a UTF-16 comment and padding,
// 20 audio frames, an ID3v1.1 record.
Bytes sampleFile();

}  // namespace mp3gen
