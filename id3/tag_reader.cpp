/*
 * Reads the ID3v2 tag at the start of an MP3 and finds the tags at its end, changing nothing and
 * recording irregularities as anomalies. One Reader makes one pass: header, body, extended header,
 * then frames, each step relying on what the step before left in the report, the body and the
 * position. The file variants parse the header alone to learn how far the tag reaches, then parse
 * that whole extent. The search at the end works backwards from the last byte through a read
 * callback, so memory and files share its logic. An empty optional means that reading failed, a
 * default result that no tag is there.
 */
#include "id3/tag_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "io/file_identity.h"
#include "io/file_handle.h"

namespace tagreader {
namespace {

constexpr size_t kId3v1Size = 128;
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyricsEnd = "LYRICS200";
// Six decimal digits, so the size field can state at most 999999 bytes.
constexpr size_t kLyricsSizeDigits = 6;
// Lyrics3 v1: "LYRICSBEGIN", at most 5100 bytes of lyrics, "LYRICSEND"; no size field.
constexpr std::string_view kLyricsVersion1End = "LYRICSEND";
constexpr size_t kLyricsVersion1Limit = 5100;
constexpr std::string_view kApeMarker = "APETAGEX";
constexpr size_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;

// Lower case and spaces are refused, so an ID such as "TP1 " in an ID3v2.3 tag ends the frame walk
// with BadFrameId.
bool isIdChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Tells whether the first data byte of a frame names its text encoding. The IDs starting with T
// need no table. The tables are per version because an ID has three characters in ID3v2.2 and four
// later, and the comparison is exact.
bool startsWithEncodingByte(const std::string& id, int major) {
  static constexpr std::string_view kV22[] = {"COM", "ULT", "WXX", "PIC", "GEO", "SLT", "IPL", "CRM"};
  static constexpr std::string_view kV23[] = {"COMM", "USLT", "WXXX", "APIC", "GEOB",
                                              "USER", "OWNE", "COMR", "SYLT", "IPLS"};
  if (!id.empty() && id[0] == 'T') return true;
  if (major == 2) return std::find(std::begin(kV22), std::end(kV22), id) != std::end(kV22);
  return std::find(std::begin(kV23), std::end(kV23), id) != std::end(kV23);
}

// The tag body with unsynchronisation undone, and where bytes were dropped so that body
// offsets map back to file offsets. Never larger than the input.
struct Body {
  // Points into the caller's buffer, or into `storage` when bytes were dropped or could have been.
  // A copy of a Body in the second state would still point into the storage of the first.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> storage;
  std::vector<uint64_t> droppedAt;  // body offsets before which one input byte was dropped

  // Counts the drops at or before the offset. The input FF 00 41 becomes FF 41 with droppedAt {1}:
  // body offset 0 is file offset 10, and body offset 1 is 10 + 1 + 1 = 12, where the 41 sits. The
  // binary search needs droppedAt ascending, which holds because the storage grows between two
  // drops.
  uint64_t fileOffset(uint64_t bodyOffset) const {
    const auto dropped = std::upper_bound(droppedAt.begin(), droppedAt.end(), bodyOffset) - droppedAt.begin();
    return kTagHeaderSize + bodyOffset + static_cast<uint64_t>(dropped);
  }
};

void resynchronise(const uint8_t* in, size_t size, Body& body) {
  body.storage.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    body.storage.push_back(in[i]);
    // One zero goes for each 0xFF, so FF 00 00 becomes FF 00. A 0xFF that ends the input has no
    // successor to look at and is kept.
    if (in[i] == 0xFF && i + 1 < size && in[i + 1] == 0x00) {
      ++i;
      body.droppedAt.push_back(body.storage.size());
    }
  }
  // Set after the loop, since growing the vector could move its bytes.
  body.data = body.storage.data();
  body.size = body.storage.size();
}

class Reader {
 public:
  // The bytes are borrowed and must outlive the Reader. The report and position accumulate, so a
  // Reader serves for one read().
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  TagReport read() {
    if (m_size < 3 || std::memcmp(m_data, "ID3", 3) != 0) return m_report;
    m_report.present = true;
    // Three to nine bytes that begin with "ID3" count as a tag that is present but cut off; the
    // fields after the marker are left at their defaults.
    if (m_size < kTagHeaderSize) {
      m_report.bytesPresent = m_size;
      m_report.tagEnd = kTagHeaderSize;
      note(Anomaly::TagRunsPastEndOfFile);
      return m_report;
    }
    readHeader();
    if (!framesReadable()) return m_report;
    // The body comes before the extended header because in ID3v2.3 unsynchronisation covers the
    // extended header too, so its size has to be read from the restored bytes.
    readBody();
    if (!readExtendedHeader()) return m_report;
    readFrames();
    return m_report;
  }

 private:
  void note(Anomaly kind, int frame = kTagLevel) { m_report.anomalies.push_back({kind, frame}); }

  void readHeader() {
    TagReport& r = m_report;
    r.major = m_data[3];
    r.revision = m_data[4];
    r.rawFlags = m_data[5];
    bool clean = true;
    // Synchsafe integers carry seven bits per byte: 00 00 02 01 is 2 * 128 + 1 = 257. A byte with
    // its top bit set is noted, and the parse goes on with the value obtained.
    r.declaredSize = Synchsafe32(m_data + 6, clean);
    if (!clean) note(Anomaly::BadSynchsafeInteger);

    const uint8_t f = r.rawFlags;
    // The flag bits the version defines; others are noted. An unknown version gets a full mask, so
    // it is reported once, as UnknownVersion, and not again for its flags.
    uint8_t known = 0;
    switch (r.major) {
      case 2:
        note(Anomaly::Version22Tag);
        known = 0xC0;
        r.compressed = f & 0x40;
        break;
      case 3: known = 0xE0; break;
      case 4:
        note(Anomaly::Version24Tag);
        known = 0xF0;
        r.footer = f & 0x10;
        break;
      default:
        note(Anomaly::UnknownVersion);
        known = 0xFF;
        break;
    }
    r.unsynchronised = f & 0x80;
    // Bit 0x40 means compression in ID3v2.2 and an extended header from ID3v2.3 on, hence the
    // version check.
    r.extendedHeader = r.major >= 3 && (f & 0x40);
    r.experimental = r.major >= 3 && (f & 0x20);
    if (f & ~known) note(Anomaly::UnknownTagFlags);

    // The declared size leaves out both header and footer. The sum is made in 64 bits so that a
    // large declared size cannot wrap: with 257 declared, the body ends at 267 and a footer would
    // start there.
    const uint64_t bodyEnd = kTagHeaderSize + uint64_t{r.declaredSize};
    r.tagEnd = bodyEnd + (r.footer ? kTagFooterSize : 0);
    r.bytesPresent = std::min<uint64_t>(r.tagEnd, m_size);
    if (r.tagEnd > m_size) note(Anomaly::TagRunsPastEndOfFile);
    // The marker is compared when the whole tag is in the buffer; for a cut tag the footer's bytes
    // may lie past its end, and TagRunsPastEndOfFile has been noted already.
    if (r.footer && r.tagEnd <= m_size && std::memcmp(m_data + bodyEnd, "3DI", 3) != 0) note(Anomaly::MissingFooter);
  }

  bool framesReadable() {
    if (m_report.major < 2 || m_report.major > 4) return false;
    if (m_report.compressed) {
      note(Anomaly::CompressedTag);
      return false;
    }
    return true;
  }

  void readBody() {
    // A cut tag gives the part that is there. The subtraction cannot wrap, since read() has
    // returned before this for anything shorter than a header.
    const size_t available =
        static_cast<size_t>(std::min<uint64_t>(uint64_t{m_report.declaredSize}, m_size - kTagHeaderSize));
    const uint8_t* start = m_data + kTagHeaderSize;
    // v2.4 unsynchronises frame by frame; older versions the whole body.
    if (m_report.unsynchronised && m_report.major < 4) {
      resynchronise(start, available, m_body);
    } else {
      m_body.data = start;
      m_body.size = available;
    }
  }

  // Moves the position past the extended header. False ends the parse without frames, because
  // their start is then unknown.
  bool readExtendedHeader() {
    if (!m_report.extendedHeader) return true;
    const uint8_t* p = m_body.data;
    const size_t n = m_body.size;
    if (n < 4) {
      note(Anomaly::BadExtendedHeader);
      return false;
    }
    uint64_t total = 0;
    if (m_report.major == 3) {
      // Size excludes its own 4 bytes: 6, or 10 with a CRC.
      total = 4 + uint64_t{BigEndian(p, 4)};
      // Ten bytes are the size field, two flag bytes and the padding size, so this check also
      // covers the read at p + 6 below. A size field of 6 gives a total of 10, and the frames
      // start at body offset 10.
      if (total < 10 || total > n) {
        note(Anomaly::BadExtendedHeader);
        return false;
      }
      m_report.declaredPadding = BigEndian(p + 6, 4);
    } else {
      bool clean = true;
      // Unlike in ID3v2.3 the size is synchsafe. The least valid total is 6: four size bytes, the
      // count of flag bytes and one flag byte.
      total = Synchsafe32(p, clean);  // includes itself
      if (!clean || total < 6 || total > n) {
        note(Anomaly::BadExtendedHeader);
        return false;
      }
    }
    m_report.extendedHeaderSize = static_cast<uint32_t>(total);
    m_position = total;
    return true;
  }

  // Walks frame by frame until padding, the end of the body, an invalid ID or a frame that runs
  // past the end. The frame that stops the walk for one of the last two reasons is still recorded.
  void readFrames() {
    const int major = m_report.major;
    const size_t idSize = major == 2 ? 3 : 4;
    const size_t headerSize = FrameHeaderSizeOf(major);
    const uint8_t* p = m_body.data;
    const uint64_t n = m_body.size;

    while (m_position < n) {
      // No frame ID starts with a zero byte, so the first one found where a frame would start
      // begins the padding.
      if (p[m_position] == 0) {
        readPadding();
        return;
      }
      if (n - m_position < headerSize) {
        // A few non-zero bytes that cannot hold a frame header.
        m_report.paddingOffset = m_position;
        m_report.paddingSize = n - m_position;
        note(Anomaly::PaddingNotZero);
        return;
      }
      const uint8_t* h = p + m_position;
      // The place the frame will take in the report. Anomalies can therefore be noted against it
      // before the frame is added.
      const int index = static_cast<int>(m_report.frames.size());
      FrameInfo frame;
      frame.id.assign(reinterpret_cast<const char*>(h), idSize);
      // An offset in the restored body, after the tag header; fileOffset below counts the dropped
      // bytes back in. In an ID3v2.3 tag with dropped bytes the two differ by more than the header
      // size.
      frame.tagOffset = m_position;
      frame.fileOffset = m_body.fileOffset(m_position);
      frame.headerSize = static_cast<uint32_t>(headerSize);
      if (major == 2) {
        frame.declaredSize = BigEndian(h + 3, 3);
      } else if (major == 3) {
        // Plain big-endian here, synchsafe in ID3v2.4: the bytes 00 00 01 00 mean 256 in this
        // version and 128 in that one.
        frame.declaredSize = BigEndian(h + 4, 4);
      } else {
        bool clean = true;
        frame.declaredSize = Synchsafe32(h + 4, clean);
        if (!clean) note(Anomaly::BadSynchsafeInteger, index);
      }
      if (major >= 3) frame.rawFlags = static_cast<uint16_t>(BigEndian(h + 8, 2));

      if (!std::all_of(h, h + idSize, isIdChar)) {
        m_report.frames.push_back(std::move(frame));
        note(Anomaly::BadFrameId, index);
        return;  // what follows cannot be trusted to be frames
      }
      const uint64_t dataStart = m_position + headerSize;
      const uint64_t frameEnd = dataStart + frame.declaredSize;
      // The header is known to fit, so n - dataStart cannot wrap. Flag decoding gets this clipped
      // length, which keeps it inside the body when the declared size is too large.
      const uint64_t available = std::min<uint64_t>(frame.declaredSize, n - dataStart);
      if (frame.declaredSize == 0) note(Anomaly::ZeroSizeFrame, index);
      if (frameEnd > n) note(Anomaly::FrameRunsPastTag, index);
      decodeFlags(frame, index, p + dataStart, available);
      m_report.frames.push_back(std::move(frame));
      if (frameEnd > n) return;
      // Moves on by at least the frame header, so a frame of size zero cannot hold up the loop.
      m_position = frameEnd;
    }
  }

  void readPadding() {
    const uint8_t* p = m_body.data;
    m_report.paddingOffset = m_position;
    m_report.paddingSize = m_body.size - m_position;
    if (std::any_of(p + m_position, p + m_body.size, [](uint8_t b) { return b != 0; })) note(Anomaly::PaddingNotZero);
  }

  // Flags, the extra header bytes they announce, and the text encoding byte.
  void decodeFlags(FrameInfo& frame, int index, const uint8_t* data, uint64_t available) {
    const int major = m_report.major;
    const uint16_t f = frame.rawFlags;
    FrameFlags& d = frame.flags;
    // Extra header bytes, in the order the version lays them out.
    struct Extra {
      bool present;
      uint32_t size;
      char kind;
    };
    // The order matters, because each field is read right after the one before it. ID3v2.3 puts
    // the decompressed size first, ID3v2.4 the group byte; ID3v2.2 frames have no flags and leave
    // the list empty.
    std::vector<Extra> extras;
    if (major == 3) {
      d.tagAlterPreservation = f & 0x8000;
      d.fileAlterPreservation = f & 0x4000;
      d.readOnly = f & 0x2000;
      d.compressed = f & 0x0080;
      d.encrypted = f & 0x0040;
      d.grouped = f & 0x0020;
      // The mask is every bit not tested above: those add up to 0xE0E0, whose complement is
      // 0x1F1F. A newly handled flag must leave the mask as well; the same goes for 0x8FB0 in the
      // ID3v2.4 branch.
      if (f & 0x1F1F) note(Anomaly::UnknownFrameFlags, index);
      extras = {{d.compressed, 4, 'z'}, {d.encrypted, 1, 'e'}, {d.grouped, 1, 'g'}};
    } else if (major == 4) {
      d.tagAlterPreservation = f & 0x4000;
      d.fileAlterPreservation = f & 0x2000;
      d.readOnly = f & 0x1000;
      d.grouped = f & 0x0040;
      d.compressed = f & 0x0008;
      d.encrypted = f & 0x0004;
      d.unsynchronised = f & 0x0002;
      d.dataLengthIndicator = f & 0x0001;
      if (f & 0x8FB0) note(Anomaly::UnknownFrameFlags, index);
      extras = {{d.grouped, 1, 'g'}, {d.encrypted, 1, 'e'}, {d.dataLengthIndicator, 4, 'l'}};
    }

    uint64_t offset = 0;
    bool missing = false;
    for (const Extra& extra : extras) {
      if (!extra.present) continue;
      // Offset grows by fields that fitted, so the subtraction cannot wrap. The first field that
      // does not fit ends the loop, as a shorter one after it would be read from the wrong place.
      if (available - offset < extra.size) {
        missing = true;
        break;
      }
      const uint8_t* at = data + offset;
      switch (extra.kind) {
        case 'z': frame.decompressedSize = BigEndian(at, 4); break;
        case 'e': frame.encryptionMethod = *at; break;
        case 'g': frame.groupId = *at; break;
        case 'l': {
          bool clean = true;
          frame.dataLength = Synchsafe32(at, clean);
          if (!clean) note(Anomaly::BadSynchsafeInteger, index);
          // ID3v2.4 has no separate field for the decompressed size; the data length indicator
          // gives it. A compressed frame without that indicator has no claimed size and skips the
          // limit check below.
          if (d.compressed) frame.decompressedSize = frame.dataLength;
          break;
        }
      }
      offset += extra.size;
    }
    frame.extraHeaderSize = static_cast<uint32_t>(offset);
    if (missing) note(Anomaly::FrameHeaderDataMissing, index);

    if (d.compressed) {
      note(Anomaly::CompressedFrame, index);
      if (frame.decompressedSize) {
        const uint64_t stored = frame.declaredSize - std::min<uint64_t>(frame.declaredSize, offset);
        const uint64_t claimed = *frame.decompressedSize;
        // Nothing is decompressed here. The claimed size is held against an absolute limit and
        // against a multiple of the stored bytes, which exclude the extra header bytes.
        if (claimed > kMaxDecompressedSize || claimed > stored * kMaxCompressionRatio)
          note(Anomaly::DecompressedSizeBeyondCap, index);
      }
    }
    if (d.encrypted) note(Anomaly::EncryptedFrame, index);

    // Unsynchronisation only drops bytes after a 0xFF, so the first data byte is as stored;
    // compressed or encrypted data has no readable first byte.
    if (missing || d.compressed || d.encrypted || offset >= available) return;
    if (!startsWithEncodingByte(frame.id, major)) return;
    const uint8_t encoding = data[offset];
    frame.textEncoding = encoding;
    // Encodings 0 and 1 exist in every version; 2 (UTF-16BE) and 3 (UTF-8) came with ID3v2.4, so
    // an older tag using them gets a note. The byte is recorded in each case.
    if (encoding > 3)
      note(Anomaly::UnknownTextEncoding, index);
    else if (encoding >= 2 && major < 4)
      note(Anomaly::TextNotReadableInV23, index);
  }

  const uint8_t* m_data;
  size_t m_size;
  TagReport m_report;
  Body m_body;
  uint64_t m_position = 0;
};

std::optional<uint64_t> fileSize(const OpenedFile& file) {
  const std::optional<FileStatus> status = file.Status();
  if (!status) return std::nullopt;
  return status->size;
}

using ReadAt = std::function<bool(uint64_t offset, uint8_t* out, size_t n)>;

// A Lyrics3 v1 tag right before the ID3v1 record of `t`: "LYRICSEND" there, and the last
// "LYRICSBEGIN" within reach before it (the lyrics may hold neither marker).
std::optional<TrailingTags> locateVersion1Lyrics(TrailingTags t, const ReadAt& read) {
  const uint64_t endSize = kLyricsVersion1End.size();
  // Both markers need room before the record, 9 + 11 = 20 bytes, which also keeps the subtractions
  // below from wrapping.
  if (t.id3v1Offset < endSize + kLyricsBegin.size()) return t;
  const uint64_t endOffset = t.id3v1Offset - endSize;
  uint8_t end[kLyricsVersion1End.size()];
  if (!read(endOffset, end, endSize)) return std::nullopt;
  if (std::memcmp(end, kLyricsVersion1End.data(), endSize) != 0) return t;
  // At most 11 + 5100 = 5111 bytes back, or up to the start of the file.
  const uint64_t reach = std::min<uint64_t>(endOffset, kLyricsBegin.size() + kLyricsVersion1Limit);
  std::vector<uint8_t> window(static_cast<size_t>(reach));
  if (!read(endOffset - reach, window.data(), window.size())) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(window.data()), window.size());
  const size_t begin = text.rfind(kLyricsBegin);
  if (begin == std::string_view::npos) {
    // An end marker without a beginning: where the tag starts is unknown, so audioEnd stays at the
    // ID3v1 record.
    t.lyrics3Damaged = true;
    return t;
  }
  t.hasLyrics3 = true;
  t.lyrics3Version = 1;
  // With the record at 1000, the end marker is at 991 and the window starts at 0; a beginning
  // found at 300 gives offset 300 and size 700, which includes the end marker.
  t.lyrics3Offset = endOffset - reach + begin;
  t.lyrics3Size = t.id3v1Offset - t.lyrics3Offset;
  t.audioEnd = t.lyrics3Offset;
  return t;
}

uint32_t littleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// An APEv2 tag whose footer ends at `end`.
std::optional<bool> locateApe(uint64_t end, const ReadAt& read, TrailingTags& t) {
  if (end < kApeFooterSize) return false;
  uint8_t footer[kApeFooterSize];
  if (!read(end - kApeFooterSize, footer, sizeof footer)) return std::nullopt;
  if (std::memcmp(footer, kApeMarker.data(), kApeMarker.size()) != 0) return false;
  // The size counts the items and the footer, not the header.
  uint64_t size = littleEndian32(footer + 12);
  if (littleEndian32(footer + 20) & kApeHasHeader) size += kApeFooterSize;
  // An impossible size counts as no tag, not as damage, and `t` stays as it was. The check also
  // keeps end - size from wrapping. For example, an end of 1000 and a size of 200 with the header
  // flag give 232 bytes from offset 768.
  if (size < kApeFooterSize || size > end) return false;
  t.hasApe = true;
  t.apeOffset = end - size;
  t.apeSize = size;
  return true;
}

// Works from the end inwards: ID3v1, then Lyrics3 directly before it, then APEv2 before those.
// Without an ID3v1 record no Lyrics3 tag is looked for. An APEv2 tag moves endTagsStart but not
// audioEnd, so the two differ when one is found.
std::optional<TrailingTags> locateTrailing(uint64_t size, const ReadAt& read) {
  TrailingTags t;
  t.audioEnd = size;
  t.endTagsStart = size;
  // An APEv2 tag comes before the others, or ends the file.
  auto ape = [&](uint64_t end) -> std::optional<TrailingTags> {
    std::optional<bool> found = locateApe(end, read, t);
    if (!found) return std::nullopt;
    if (*found) t.endTagsStart = t.apeOffset;
    return t;
  };
  uint8_t magic[3];
  if (size < kId3v1Size) return ape(size);
  if (!read(size - kId3v1Size, magic, 3)) return std::nullopt;
  if (std::memcmp(magic, "TAG", 3) != 0) return ape(size);
  t.hasId3v1 = true;
  t.id3v1Offset = size - kId3v1Size;
  t.audioEnd = t.id3v1Offset;
  t.endTagsStart = t.id3v1Offset;

  const uint64_t trailerSize = kLyricsSizeDigits + kLyricsEnd.size();
  if (t.id3v1Offset < trailerSize) return ape(t.id3v1Offset);
  uint8_t trailer[kLyricsSizeDigits + kLyricsEnd.size()];
  const uint64_t trailerOffset = t.id3v1Offset - trailerSize;
  if (!read(trailerOffset, trailer, trailerSize)) return std::nullopt;
  if (std::memcmp(trailer + kLyricsSizeDigits, kLyricsEnd.data(), kLyricsEnd.size()) != 0) {
    std::optional<TrailingTags> v1 = locateVersion1Lyrics(t, read);
    if (!v1) return std::nullopt;
    t = *v1;
    if (t.hasLyrics3) t.endTagsStart = t.lyrics3Offset;
    // Behind damaged lyrics the start of the tag is unknown, so there is no end position from
    // which to look for an APEv2 footer.
    return t.lyrics3Damaged ? t : ape(t.endTagsStart);
  }

  // The size counts from "LYRICSBEGIN" up to the size field.
  uint64_t content = 0;
  bool digits = true;
  for (size_t i = 0; i < kLyricsSizeDigits; ++i) {
    if (trailer[i] < '0' || trailer[i] > '9') digits = false;
    // A character that is no digit makes this value meaningless; `digits` then keeps it from being
    // used.
    content = content * 10 + static_cast<uint64_t>(trailer[i] - '0');
  }
  uint8_t begin[kLyricsBegin.size()];
  // The upper bound keeps trailerOffset - content from wrapping. When this is false `begin` is
  // never filled, and the test after the read relies on `!fits` coming first.
  const bool fits = digits && content >= kLyricsBegin.size() && content <= trailerOffset;
  if (fits && !read(trailerOffset - content, begin, sizeof begin)) return std::nullopt;
  if (!fits || std::memcmp(begin, kLyricsBegin.data(), kLyricsBegin.size()) != 0) {
    t.lyrics3Damaged = true;
    return t;
  }
  t.hasLyrics3 = true;
  t.lyrics3Version = 2;
  // With the record at 1000 the trailer starts at 985; a size field of "000085" puts the tag at
  // 900, and its full size is 85 + 15 = 100.
  t.lyrics3Offset = trailerOffset - content;
  t.lyrics3Size = content + trailerSize;
  t.audioEnd = t.lyrics3Offset;
  t.endTagsStart = t.lyrics3Offset;
  return ape(t.endTagsStart);
}

}  // namespace

bool TagReport::has(Anomaly kind) const {
  return std::any_of(anomalies.begin(), anomalies.end(), [&](const AnomalyRecord& a) { return a.kind == kind; });
}

// Matches the frame index too; kTagLevel asks for anomalies of the tag itself.
bool TagReport::has(Anomaly kind, int frame) const {
  return std::find(anomalies.begin(), anomalies.end(), AnomalyRecord{kind, frame}) != anomalies.end();
}

TagReport readTag(const uint8_t* data, size_t size) {
  if (data == nullptr) return {};
  return Reader(data, size).read();
}

std::optional<TagReport> readTagFromFile(FileRegions& file, uint64_t size) {
  const uint64_t headerLength = std::min<uint64_t>(size, kTagHeaderSize);
  if (headerLength == 0) return TagReport{};  // an empty file holds no tag
  const uint8_t* header = file.Hold(0, headerLength) ? file.Held(0, headerLength) : nullptr;
  if (header == nullptr) return std::nullopt;
  // This pass serves to learn tagEnd. A tag with a body looks cut off when ten bytes are all there
  // is, so the report is dropped and the tag parsed afresh below, unless there is no tag or the
  // file itself is shorter than a header.
  const TagReport report = readTag(header, static_cast<size_t>(headerLength));
  if (!report.present || headerLength < kTagHeaderSize) return report;
  // Clipped to the file; the second parse then sees fewer bytes than tagEnd and notes that the tag
  // runs past the end.
  const uint64_t extent = std::min<uint64_t>(report.tagEnd, size);
  const uint8_t* tag = file.Hold(0, extent) ? file.Held(0, extent) : nullptr;
  if (tag == nullptr) return std::nullopt;
  return readTag(tag, static_cast<size_t>(extent));
}

std::optional<TagReport> readTagFromFile(const OpenedFile& file) {
  const auto size = fileSize(file);
  if (!size) return std::nullopt;
  FileRegions regions(file);
  return readTagFromFile(regions, *size);
}

std::optional<TagReport> readTagFromFile(const std::string& path) {
  const FileHandle handle = FileHandle::OpenForReading(path);
  if (!handle.IsOpen()) return std::nullopt;
  return readTagFromFile(handle.File());
}

TrailingTags locateTrailingTags(const uint8_t* data, size_t size) {
  if (data == nullptr) size = 0;
  const auto found = locateTrailing(size, [&](uint64_t offset, uint8_t* out, size_t n) {
    // The offset is tested first so that size - offset cannot wrap.
    if (offset > size || n > size - offset) return false;
    std::memcpy(out, data + offset, n);
    return true;
  });
  return found.value_or(TrailingTags{});
}

std::optional<TrailingTags> locateTrailingTagsInFile(const OpenedFile& file) {
  const auto size = fileSize(file);
  if (!size) return std::nullopt;
  FileRegions regions(file);
  return locateTrailingTagsInFile(regions, *size);
}

std::optional<TrailingTags> locateTrailingTagsInFile(FileRegions& file, uint64_t size) {
  // Every marker the search looks at first, in one read: the ID3v1 record, the Lyrics3 size
  // and end marker, an APEv2 footer before the record.
  const uint64_t markers = std::min<uint64_t>(size, kId3v1Size + kApeFooterSize);
  if (!file.Hold(size - markers, markers)) return std::nullopt;
  std::optional<TrailingTags> found = locateTrailing(size, [&file](uint64_t offset, uint8_t* out, size_t n) {
    return file.Hold(offset, n) && file.ReadExactly(offset, out, n);
  });
  // Holds everything from the first end tag to the end of the file, including parts the search did
  // not read, such as the lyrics text or APEv2 items. If that fails the whole search counts as
  // failed.
  if (found && !file.Hold(found->endTagsStart, size - found->endTagsStart)) return std::nullopt;
  return found;
}

}  // namespace tagreader
