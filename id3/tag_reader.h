// Reads the layout of an ID3v2 tag -- its header, extended header and frame headers --
// from a file's bytes without trusting any size in it, and reports what it found and
// every irregularity. Also locates the tags at the end of a file: the ID3v1 record, a
// Lyrics3 tag and an APEv2 tag. It never reads frame contents beyond the first body byte,
// nor the audio.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "id3/id3v2_layout.h"
#include "io/file_regions.h"

namespace tagreader {

// A compressed frame whose declared decompressed size exceeds either cap is not worth
// inflating: the size alone, or the size relative to the stored bytes (deflate cannot do
// better than about 1032:1), gives away a decompression bomb.
constexpr uint64_t kMaxDecompressedSize = 16u * 1024u * 1024u;
constexpr uint64_t kMaxCompressionRatio = 1032;

enum class Anomaly {
  TagRunsPastEndOfFile,       // the header's size (plus footer) reaches past the bytes present
  FrameRunsPastTag,           // a frame's size reaches past the tag's bytes
  CompressedFrame,            // frame is zlib-compressed
  EncryptedFrame,             // frame is encrypted
  DecompressedSizeBeyondCap,  // declared decompressed size beyond kMaxDecompressedSize or the ratio cap
  TextNotReadableInV23,       // text encoding 2 or 3 (UTF-16BE, UTF-8) in a tag older than v2.4
  UnknownTextEncoding,        // text encoding byte above 3
  Version22Tag,               // v2.2 tag (3-character frame IDs)
  Version24Tag,               // v2.4 tag
  UnknownVersion,             // major version other than 2, 3, 4: frames are not read
  BadFrameId,                 // a frame ID with characters outside A-Z, 0-9: reading stops there
  ZeroSizeFrame,              // a frame with declared size 0
  PaddingNotZero,             // non-zero bytes after the last frame
  BadSynchsafeInteger,        // a synchsafe size with a high bit set (tag size, v2.4 frame size)
  UnknownTagFlags,            // header flag bits the version does not define
  UnknownFrameFlags,          // frame flag bits the version does not define
  CompressedTag,              // v2.2 whole-tag compression: no scheme defined, frames are not read
  BadExtendedHeader,          // extended header size impossible or past the tag: frames are not read
  MissingFooter,              // v2.4 footer flag set but no "3DI" footer where it belongs
  FrameHeaderDataMissing,     // flags announce extra header bytes the frame does not hold
};

// Frame index an anomaly concerns; kTagLevel for anomalies of the tag as a whole.
constexpr int kTagLevel = -1;

struct AnomalyRecord {
  Anomaly kind;
  int frame;
  bool operator==(const AnomalyRecord&) const = default;
};

struct FrameFlags {
  bool compressed = false;
  bool encrypted = false;
  bool grouped = false;
  bool unsynchronised = false;       // v2.4 per-frame flag
  bool dataLengthIndicator = false;  // v2.4
  bool tagAlterPreservation = false;
  bool fileAlterPreservation = false;
  bool readOnly = false;
};

struct FrameInfo {
  std::string id;                // 3 characters (v2.2) or 4
  uint64_t tagOffset = 0;        // of the frame header, counted from the first byte after the
                                 // 10-byte tag header, in the de-unsynchronised body (v2.2/v2.3)
  uint64_t fileOffset = 0;       // of the frame header in the file
  uint32_t headerSize = 0;       // 6 (v2.2) or 10, without the flag-announced extra bytes
  uint32_t extraHeaderSize = 0;  // flag-announced bytes: decompressed size, method, group, data length
  uint32_t declaredSize = 0;     // from the size field (excludes the header)
  uint16_t rawFlags = 0;
  FrameFlags flags;
  std::optional<uint32_t> decompressedSize;  // compressed frames: v2.3 size field, v2.4 data length
  std::optional<uint32_t> dataLength;        // v2.4 data length indicator
  std::optional<uint8_t> encryptionMethod;
  std::optional<uint8_t> groupId;
  std::optional<uint8_t> textEncoding;  // first body byte of frames that start with one
};

struct TagReport {
  bool present = false;  // "ID3" at offset 0
  uint8_t major = 0;
  uint8_t revision = 0;
  uint8_t rawFlags = 0;
  bool unsynchronised = false;
  bool extendedHeader = false;
  bool experimental = false;
  bool footer = false;      // v2.4
  bool compressed = false;  // v2.2 whole-tag compression
  uint32_t headerSize = kTagHeaderSize;
  uint32_t declaredSize = 0;                // the header's size field, decoded
  uint64_t tagEnd = 0;                      // 10 + declaredSize + footer: where the tag claims to end
  uint64_t bytesPresent = 0;                // how much of [0, tagEnd) the input holds
  uint32_t extendedHeaderSize = 0;          // whole extended header, including its size field
  std::optional<uint32_t> declaredPadding;  // v2.3 extended header's padding size
  uint64_t paddingOffset = 0;               // in the (de-unsynchronised) body, like FrameInfo::tagOffset
  uint64_t paddingSize = 0;                 // zero or not: bytes from the first padding byte to the body's end
  std::vector<FrameInfo> frames;
  std::vector<AnomalyRecord> anomalies;

  bool has(Anomaly kind) const;
  bool has(Anomaly kind, int frame) const;
};

// Reads the tag at the start of `data`. Never reads outside [data, data + size).
TagReport readTag(const uint8_t* data, size_t size);
// Reads the first 10 bytes and then only the tag's extent (bounded by the file size).
// nullopt when the file cannot be opened or read.
std::optional<TagReport> readTagFromFile(const OpenedFile& file);
std::optional<TagReport> readTagFromFile(const std::string& path);
// The same, reading `file` of `size` bytes, which then holds the tag's bytes in memory.
std::optional<TagReport> readTagFromFile(FileRegions& file, uint64_t size);

// The tags at the end of a file: the 128-byte ID3v1 record ("TAG"), a Lyrics3 v2.00 tag
// ("LYRICSBEGIN" ... 6-digit size "LYRICS200") or v1 tag ("LYRICSBEGIN" ... "LYRICSEND",
// at most 5100 bytes of lyrics) right before it, and an APEv2 tag (its footer "APETAGEX")
// before those or at the very end. The APEv2 tag is only located: the writes keep it as
// it is.
struct TrailingTags {
  bool hasId3v1 = false;
  uint64_t id3v1Offset = 0;
  bool hasLyrics3 = false;      // v2.00: marker, size and "LYRICSBEGIN" agree; v1: both markers
  int lyrics3Version = 0;       // 1 or 2 with hasLyrics3
  bool lyrics3Damaged = false;  // an end marker present but the size or start marker wrong
  uint64_t lyrics3Offset = 0;   // of "LYRICSBEGIN"
  uint64_t lyrics3Size = 0;     // whole tag, up to the ID3v1 record
  uint64_t audioEnd = 0;        // where the ID3v1 record and a Lyrics3 tag start (file size when none)
  bool hasApe = false;
  uint64_t apeOffset = 0;     // of its header, or where its items start when it has none
  uint64_t apeSize = 0;       // whole tag, header and footer included
  uint64_t endTagsStart = 0;  // where the first of all these tags starts (file size when none)
};
TrailingTags locateTrailingTags(const uint8_t* data, size_t size);
std::optional<TrailingTags> locateTrailingTagsInFile(const OpenedFile& file);
// The same, reading `file` of `size` bytes, which then holds all the tags located in memory.
std::optional<TrailingTags> locateTrailingTagsInFile(FileRegions& file, uint64_t size);

}  // namespace tagreader
