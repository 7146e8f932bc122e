/*
 * Builds MP3 files as byte vectors, from single text units up to a whole file. Text passes through
 * codePoints and encodeText into frame bodies, Frame::serialise wraps each body in a
 * version-specific header, and Tag::build joins the frames behind an ID3v2 header. The chained
 * setters only record options; layout, sizes and flags are worked out when serialise or build
 * runs, and both are const, so one object can be written repeatedly. A size override changes just
 * the number written, not the bytes that follow it. assembleFile joins the finished parts and
 * writeFile stores them.
 */
#include "mp3gen.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace mp3gen {
namespace {

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes a fixed-width field of exactly `width` bytes. The text is encoded first, so the width
// counts Latin-1 bytes, not UTF-8 ones; resize then cuts a long value or fills a short one with
// zeros.
void appendLatin1(Bytes& out, const std::string& text, size_t width) {
  Bytes encoded = encodeText(text, Encoding::Latin1);
  encoded.resize(width, 0);
  append(out, encoded);
}

// Decodes UTF-8 into code points; malformed sequences become U+FFFD.
std::vector<char32_t> codePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    // The number of continuation bytes the lead byte announces; -1 marks a stray continuation byte
    // or an impossible lead.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // The bounds test comes before any continuation byte is read, so a sequence cut off by the end
    // of the string is never read past it.
    if (extra < 0 || i + extra >= utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shifted mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. E2 80 93 starts as 2, becomes 0x80, then 0x2013.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Only the lead is skipped, so decoding resumes at the next byte and a valid character after
      // a broken sequence is kept.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

void appendUnit(Bytes& out, char16_t unit, bool bigEndian) {
  const auto hi = static_cast<uint8_t>(unit >> 8), lo = static_cast<uint8_t>(unit & 0xFF);
  if (bigEndian) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

void appendUtf16(Bytes& out, const std::vector<char32_t>& points, bool bigEndian) {
  for (char32_t cp : points) {
    if (cp >= 0x10000) {
      // Splits the value into a surrogate pair of 10 bits each. U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      cp -= 0x10000;
      appendUnit(out, static_cast<char16_t>(0xD800 + (cp >> 10)), bigEndian);
      appendUnit(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), bigEndian);
    } else {
      appendUnit(out, static_cast<char16_t>(cp), bigEndian);
    }
  }
}

// Where the padding bit falls: frame i is padded when the running byte total needs it.
constexpr uint64_t kFrameNumerator = 144ULL * 128000ULL;
constexpr uint64_t kSampleRate = 44100;

Bytes header10(const char* magic, int major, int revision, uint8_t flags, uint32_t size) {
  Bytes out(magic, magic + 3);
  out.push_back(static_cast<uint8_t>(major));
  out.push_back(static_cast<uint8_t>(revision));
  out.push_back(flags);
  append(out, synchsafe32(size));
  return out;
}

}  // namespace

// ---- MPEG ----

size_t mpegFrameLength(int index) {
  // Widened to 64 bits so that the product is taken in full before the division rounds it down.
  const uint64_t i = static_cast<uint64_t>(index);
  // The difference of two rounded-down running totals, so lengths add up without drift. One frame
  // is about 417.96 bytes: totals of 417 and 835 make frame 0 417 bytes long and frame 1 418.
  return static_cast<size_t>((i + 1) * kFrameNumerator / kSampleRate - i * kFrameNumerator / kSampleRate);
}

// The mask keeps the result below 0x80, whatever the fill; the factor 7 shifts the pattern from
// one frame to the next.
uint8_t mpegPayloadByte(int index, size_t offset, uint8_t fill) {
  return static_cast<uint8_t>((fill + index * 7 + offset) & 0x7F);
}

Bytes mpegFrames(int count, uint8_t fill) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    const size_t length = mpegFrameLength(i);
    // The padding bit in the third header byte must agree with the length, because a decoder finds
    // the next frame from the header alone.
    const bool padded = length == 418;
    const size_t start = out.size();
    out.push_back(0xFF);
    out.push_back(0xFB);
    out.push_back(padded ? 0x92 : 0x90);
    out.push_back(0x44);  // joint stereo, original
    // Zero-fills the rest of the header and side information area, so the payload loop starts at
    // offset 36.
    out.resize(start + kMpegHeaderAndSideInfo, 0);
    for (size_t offset = kMpegHeaderAndSideInfo; offset < length; ++offset)
      out.push_back(mpegPayloadByte(i, offset, fill));
  }
  return out;
}

// ---- Text ----

Bytes encodeText(const std::string& utf8, Encoding encoding, Bom bom, bool terminated) {
  Bytes out;
  switch (encoding) {
    case Encoding::Latin1:
      for (char32_t cp : codePoints(utf8)) out.push_back(cp < 0x100 ? static_cast<uint8_t>(cp) : '?');
      if (terminated) out.push_back(0);
      break;
    case Encoding::Utf16:
    case Encoding::Utf16BE: {
      // Utf16BE is big-endian whatever `bom` says and gets no mark; `bom` matters for Utf16 alone.
      const bool bigEndian = encoding == Encoding::Utf16BE || bom == Bom::BigEndian;
      // The mark goes through appendUnit like the text, so it comes out as FF FE or FE FF to match
      // the units after it.
      if (encoding == Encoding::Utf16) appendUnit(out, u'\xFEFF', bigEndian);
      appendUtf16(out, codePoints(utf8), bigEndian);
      if (terminated) out.insert(out.end(), {0, 0});
      break;
    }
    case Encoding::Utf8:
      // Copied without decoding, so malformed UTF-8 reaches the output unchanged, unlike in the
      // other encodings.
      out.assign(utf8.begin(), utf8.end());
      if (terminated) out.push_back(0);
      break;
  }
  return out;
}

// ---- Frames ----

Frame::Frame(std::string id, Bytes body) : m_id(std::move(id)), m_body(std::move(body)) {}

// Bits accumulate over repeated calls and cannot be cleared again.
Frame& Frame::flags(uint16_t raw) {
  m_rawFlags |= raw;
  return *this;
}
Frame& Frame::compressed(std::optional<uint32_t> declaredSize, Bytes trailing) {
  m_compressed = true;
  m_declaredDecompressedSize = declaredSize;
  m_trailing = std::move(trailing);
  return *this;
}
Frame& Frame::encrypted(uint8_t method) {
  m_encryption = method;
  return *this;
}
Frame& Frame::grouped(uint8_t group) {
  m_group = group;
  return *this;
}
// The separate bool is needed because an empty value means "write the real length", not "leave the
// field out".
Frame& Frame::dataLength(std::optional<uint32_t> value) {
  m_dataLength = true;
  m_dataLengthValue = value;
  return *this;
}
Frame& Frame::unsynchronised() {
  m_unsynchronised = true;
  return *this;
}
Frame& Frame::sizeField(uint32_t value) {
  m_sizeField = value;
  return *this;
}

// Builds the stored data first, then the extra bytes the flags call for, and the header last,
// since its size field covers both. Versions 3 and 4 differ in flag bits and in the order of the
// extra bytes; version 2 writes neither.
Bytes Frame::serialise(int major, bool tagUnsynchronised) const {
  Bytes data = m_body;
  if (m_compressed) {
    data = zlibCompress(m_body);
    append(data, m_trailing);
  }
  // Measured on the uncompressed body, so `trailing` does not count towards it.
  const auto decompressedSize = m_declaredDecompressedSize.value_or(static_cast<uint32_t>(m_body.size()));
  uint16_t flags = m_rawFlags;
  Bytes prefix;
  if (major == 3) {
    if (m_compressed) {
      flags |= 0x0080;
      append(prefix, bigEndian32(decompressedSize));
    }
    if (m_encryption) {
      flags |= 0x0040;
      prefix.push_back(*m_encryption);
    }
    if (m_group) {
      flags |= 0x0020;
      prefix.push_back(*m_group);
    }
  } else if (major >= 4) {
    // Here the group byte comes first, then the encryption method, then the data length; a reader
    // takes them in this order.
    if (m_group) {
      flags |= 0x0040;
      prefix.push_back(*m_group);
    }
    if (m_encryption) {
      flags |= 0x0004;
      prefix.push_back(*m_encryption);
    }
    // Compression already implies the data length field, so a value set through dataLength is used
    // only when the frame is not compressed.
    if (m_compressed) {
      flags |= 0x0008 | 0x0001;
      append(prefix, synchsafe32(decompressedSize));
    } else if (m_dataLength) {
      flags |= 0x0001;
      append(prefix, synchsafe32(m_dataLengthValue.value_or(static_cast<uint32_t>(m_body.size()))));
    }
    // Runs after compression, because compressed output can itself contain 0xFF. The prefix is
    // left alone, and the size below is taken afterwards so that it includes the inserted zeros.
    if (m_unsynchronised || tagUnsynchronised) {
      flags |= 0x0002;
      data = unsynchronise(data);
    }
  }
  const auto trueSize = static_cast<uint32_t>(prefix.size() + data.size());
  const uint32_t size = m_sizeField.value_or(trueSize);

  const size_t idWidth = major == 2 ? 3 : 4;
  Bytes out(m_id.begin(), m_id.end());
  out.resize(idWidth, 0);
  if (major == 2) {
    // The size has three bytes here, so bits above the low 24 are dropped.
    out.push_back(static_cast<uint8_t>(size >> 16));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
  } else {
    append(out, major >= 4 ? synchsafe32(size) : bigEndian32(size));
    out.push_back(static_cast<uint8_t>(flags >> 8));
    out.push_back(static_cast<uint8_t>(flags));
  }
  append(out, prefix);
  append(out, data);
  return out;
}

// The Encoding values double as the encoding byte that opens the body. No terminator follows the
// text, as the frame size marks its end.
Frame textFrame(std::string id, const std::string& utf8, Encoding encoding, Bom bom) {
  Bytes body{static_cast<uint8_t>(encoding)};
  append(body, encodeText(utf8, encoding, bom));
  return Frame(std::move(id), std::move(body));
}

Frame commentFrame(Encoding encoding, const std::string& language, const std::string& description,
                   const std::string& text, Bom bom, std::string id) {
  Bytes body{static_cast<uint8_t>(encoding)};
  Bytes lang(language.begin(), language.end());
  lang.resize(3, ' ');
  append(body, lang);
  // The description needs its terminator to separate it from the text, even when empty. In Utf16
  // each of the two strings carries its own byte order mark.
  append(body, encodeText(description, encoding, bom, true));
  append(body, encodeText(text, encoding, bom));
  return Frame(std::move(id), std::move(body));
}

Frame userTextFrame(Encoding encoding, const std::string& description, const std::string& value, Bom bom,
                    std::string id) {
  Bytes body{static_cast<uint8_t>(encoding)};
  append(body, encodeText(description, encoding, bom, true));
  append(body, encodeText(value, encoding, bom));
  return Frame(std::move(id), std::move(body));
}

Frame popularimeterFrame(const std::string& email, uint8_t rating, uint32_t counter, std::string id) {
  Bytes body = encodeText(email, Encoding::Latin1, Bom::LittleEndian, true);
  body.push_back(rating);
  append(body, bigEndian32(counter));
  return Frame(std::move(id), std::move(body));
}

Frame playCounterFrame(uint32_t counter, std::string id) { return Frame(std::move(id), bigEndian32(counter)); }

Frame pictureFrame(const std::string& mime, uint8_t pictureType, const std::string& description, const Bytes& data,
                   Encoding encoding, std::string id) {
  Bytes body{static_cast<uint8_t>(encoding)};
  // The length of the ID alone picks the layout: three characters give a fixed three-byte format,
  // others a terminated MIME string. It is read before `id` is moved from.
  if (id.size() == 3) {
    Bytes format(mime.begin(), mime.end());
    format.resize(3, ' ');
    append(body, format);
  } else {
    append(body, encodeText(mime, Encoding::Latin1, Bom::LittleEndian, true));
  }
  body.push_back(pictureType);
  append(body, encodeText(description, encoding, Bom::LittleEndian, true));
  append(body, data);
  return Frame(std::move(id), std::move(body));
}

// ---- Tag ----

Tag::Tag(int major, int revision) : m_major(major), m_revision(revision) {}

Tag& Tag::add(Frame frame) {
  m_frames.push_back(std::move(frame));
  return *this;
}
Tag& Tag::unsynchronise(bool on) {
  m_unsync = on;
  return *this;
}
Tag& Tag::extendedHeader(bool withCrc) {
  m_extended = true;
  m_extendedCrc = withCrc;
  return *this;
}
Tag& Tag::padding(size_t bytes) {
  m_padding = bytes;
  return *this;
}
Tag& Tag::afterFrames(Bytes bytes) {
  m_afterFrames = std::move(bytes);
  return *this;
}
Tag& Tag::footer(bool on) {
  m_footer = on;
  return *this;
}
Tag& Tag::headerFlags(uint8_t raw) {
  m_extraFlags |= raw;
  return *this;
}
Tag& Tag::sizeField(uint32_t value) {
  m_sizeField = value;
  return *this;
}

// Frames are serialised first because the extended header, which precedes them, may need their
// CRC. The body then grows in file order: extended header, frames, padding.
Bytes Tag::build() const {
  Bytes frames;
  for (const Frame& frame : m_frames) append(frames, frame.serialise(m_major, m_unsync && m_major >= 4));
  append(frames, m_afterFrames);

  const bool extended = m_extended && m_major >= 3;
  Bytes body;
  if (extended) {
    const auto crc = static_cast<uint32_t>(crc32(0L, frames.data(), static_cast<uInt>(frames.size())));
    if (m_major == 3) {
      // This size leaves out its own four bytes: 6 covers two flag bytes and the padding size, and
      // a CRC adds 4.
      append(body, bigEndian32(m_extendedCrc ? 10 : 6));
      body.push_back(m_extendedCrc ? 0x80 : 0x00);
      body.push_back(0x00);
      append(body, bigEndian32(static_cast<uint32_t>(m_padding)));
      if (m_extendedCrc) append(body, bigEndian32(crc));
    } else {
      // This size counts itself: 4 size bytes, the flag byte count and one flag byte make 6; a CRC
      // adds a length byte and 5 data bytes, making 12.
      append(body, synchsafe32(m_extendedCrc ? 12 : 6));
      body.push_back(0x01);
      body.push_back(m_extendedCrc ? 0x20 : 0x00);
      if (m_extendedCrc) {
        body.push_back(0x05);
        // The CRC is spread over five 7-bit bytes: the top 4 bits go here and the low 28 into
        // synchsafe32.
        body.push_back(static_cast<uint8_t>(crc >> 28));
        append(body, synchsafe32(crc & 0x0FFFFFFF));
      }
    }
  }
  append(body, frames);
  body.resize(body.size() + m_padding, 0);
  // Done once everything is in the body, so the extended header and padding are covered too. The
  // qualified name is required, since the member function unsynchronise hides the free one.
  if (m_unsync && m_major < 4) body = mp3gen::unsynchronise(body);

  uint8_t flags = m_extraFlags;
  if (m_unsync) flags |= 0x80;
  if (extended) flags |= 0x40;
  if (m_footer && m_major >= 4) flags |= 0x10;
  // Taken after unsynchronisation, so inserted zeros count; the 10-byte header and the footer do
  // not.
  const uint32_t size = m_sizeField.value_or(static_cast<uint32_t>(body.size()));

  Bytes out = header10("ID3", m_major, m_revision, flags, size);
  append(out, body);
  if (m_footer && m_major >= 4) append(out, header10("3DI", m_major, m_revision, flags, size));
  return out;
}

// ---- Byte helpers ----

Bytes synchsafe32(uint32_t value) {
  return {static_cast<uint8_t>((value >> 21) & 0x7F), static_cast<uint8_t>((value >> 14) & 0x7F),
          static_cast<uint8_t>((value >> 7) & 0x7F), static_cast<uint8_t>(value & 0x7F)};
}

Bytes bigEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

Bytes littleEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) append(out, part);
  return out;
}

Bytes unsynchronise(const Bytes& data) {
  Bytes out;
  out.reserve(data.size() + data.size() / 8);
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    // Looks at the input rather than the output, so inserted zeros are not examined again. FF FF
    // E0 becomes FF 00 FF 00 E0, while FF 41 stays as it is.
    if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0x00 || data[i + 1] >= 0xE0)) out.push_back(0x00);
  }
  return out;
}

Bytes zlibCompress(const Bytes& data) {
  // An upper bound on the output; compress2 replaces it with the real length, to which the buffer
  // is then cut. A zlib failure yields an empty result.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(length);
  return out;
}

// ---- ID3v1 and Lyrics3 ----

Bytes id3v1(const Id3v1& record) {
  Bytes out{'T', 'A', 'G'};
  appendLatin1(out, record.title, 30);
  appendLatin1(out, record.artist, 30);
  appendLatin1(out, record.album, 30);
  appendLatin1(out, record.year, 4);
  if (record.track) {
    appendLatin1(out, record.comment, 28);
    out.push_back(0);
    out.push_back(*record.track);
  } else {
    appendLatin1(out, record.comment, 30);
  }
  out.push_back(record.genre);
  return out;
}

Lyrics3& Lyrics3::field(const std::string& id, const std::string& value) {
  m_fields.emplace_back(id, value);
  return *this;
}
Lyrics3& Lyrics3::sizeField(uint32_t value) {
  m_sizeField = value;
  return *this;
}

Bytes Lyrics3::build() const {
  std::string text = "LYRICSBEGIN";
  char digits[16];
  for (const auto& [id, value] : m_fields) {
    std::string name = id;
    name.resize(3, ' ');
    // The modulo keeps the number at five digits, since a wider one would shift everything after
    // it. A 12-byte value under "LYR" starts with "LYR00012".
    std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(value.size() % 100000));
    text += name + digits + value;
  }
  // The true size counts "LYRICSBEGIN" and the fields, but not these digits or the end marker: the
  // field above gives 11 + 8 + 12 = 31, written "000031".
  std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(m_sizeField.value_or(text.size()) % 1000000));
  text += digits;
  text += "LYRICS200";
  return Bytes(text.begin(), text.end());
}

// ---- Files ----

Bytes lyrics3v1(const std::string& lyrics) {
  return concat({textBytes("LYRICSBEGIN"), textBytes(lyrics), textBytes("LYRICSEND")});
}

Bytes apeTag(const std::string& title, bool withHeader, std::optional<uint32_t> sizeField) {
  const Bytes item = concat({littleEndian32(static_cast<uint32_t>(title.size())),
                             littleEndian32(0),
                             textBytes("Title"),
                             {0},
                             textBytes(title)});
  // Counts the item and the footer but not the header. The title "Tide" makes an item of 4 + 4 + 5
  // + 1 + 4 = 18 bytes and a size of 50.
  const uint32_t size = sizeField.value_or(static_cast<uint32_t>(item.size() + 32));
  auto headerOrFooter = [&](bool header) {
    // The top bit says that the tag has a header and appears in both blocks; 0x20000000 marks the
    // header itself. With a header the flags are 0xA0000000, then 0x80000000 in the footer.
    const uint32_t flags = (withHeader ? 0x80000000u : 0) | (header ? 0x20000000u : 0);
    return concat({textBytes("APETAGEX"), littleEndian32(2000), littleEndian32(size), littleEndian32(1),
                   littleEndian32(flags), Bytes(8, 0)});
  };
  return concat({withHeader ? headerOrFooter(true) : Bytes{}, item, headerOrFooter(false)});
}

// Empty parts add nothing. The ID3v1 record must come last, because readers look for it in the
// final 128 bytes.
Bytes assembleFile(const FileParts& parts) {
  Bytes out;
  append(out, parts.id3v2);
  append(out, parts.audio);
  append(out, parts.lyrics3);
  append(out, parts.id3v1);
  return out;
}

// Replaces an existing file. A failed write returns false and may leave a partial file behind;
// empty input creates an empty file and succeeds.
bool writeFile(const std::string& path, const Bytes& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Flushing here brings out errors in buffered data, which the fclose run by the unique_ptr could
  // not report to the caller.
  return std::fflush(file.get()) == 0;
}

// The tag comment is UTF-16 because its dash, U+2013, would turn into '?' in Latin-1; the ID3v1
// comment does without it. Track 3 and genre 17 match the TRCK and TCON frames.
Bytes sampleFile() {
  const Bytes tag = Tag(3)
                        .add(textFrame("TIT2", "Harbour Lights"))
                        .add(textFrame("TPE1", "The Quenbrook Players"))
                        .add(textFrame("TALB", "Tide Tables"))
                        .add(textFrame("TYER", "2003"))
                        .add(textFrame("TRCK", "3/12"))
                        .add(textFrame("TCON", "(17)"))
                        .add(commentFrame(Encoding::Utf16, "eng", "", "Recorded live at the pier – take two"))
                        .padding(512)
                        .build();
  Id3v1 v1{"Harbour Lights", "The Quenbrook Players", "Tide Tables", "2003", "Recorded live", 3, 17};
  return assembleFile({tag, mpegFrames(20), {}, id3v1(v1)});
}

}  // namespace mp3gen
