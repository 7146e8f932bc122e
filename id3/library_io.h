// How the tag library reads and renders through the server: the library never opens a
// file itself. It reads a file image that the server serves (id3/file_image.h: the repaired
// tag's headers and rebuilt frames from memory, everything else from the file), and renders
// into memory.
#pragma once
#include <id3/reader.h>
#include <id3/tag.h>
#include <id3/writer.h>

#include <cstdint>
#include <vector>

#include "id3/file_image.h"

// A writer the library renders into, appending to a byte vector.
class VectorWriter : public ID3_Writer {
 public:
  explicit VectorWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void close() override {}
  void flush() override {}
  pos_type getCur() override { return static_cast<pos_type>(m_out.size()); }
  size_type writeChars(const char_type buf[], size_type len) override {
    m_out.insert(m_out.end(), buf, buf + len);
    return len;
  }
  size_type writeChars(const char buf[], size_type len) override {
    return writeChars(reinterpret_cast<const char_type*>(buf), len);
  }

 private:
  std::vector<uint8_t>& m_out;
};

// An ID3v2.3 tag holding rendered frames, unsynchronised when asked, with zero padding up
// to `minimumSize` bytes in all. The server renders frame by frame (id3/file_frames.h) and
// builds the tag around them itself: the library's own tag render copies every frame (and
// frees memory with the wrong size while doing so), and its render into a caller's buffer
// writes past the size it announces.
std::vector<uint8_t> BuildTag(const std::vector<uint8_t>& frames, bool unsync, size_t minimumSize);

// How much work the tag library may do on a file image: each read or seek counts one, each
// byte it is handed one more. Its parse costs about 2 per byte (a string is read byte by
// byte); the limit leaves it four times that, and a parse that goes on past it is one that
// would not end.
constexpr uint64_t kLibraryWorkPerByte = 8;
// The work a frame's parse may do beyond its bytes: its header and fixed fields.
constexpr uint64_t kFrameHeaderWork = 256;
// The work allowed beyond the ID3v2 tag's: the library reads the end of the file too
// (Lyrics3, MusicMatch, ID3v1).
constexpr uint64_t kLibraryTailWork = 16u * 1024u * 1024u;

// The tag library's reader of a file image (file_image.h).
//
// The image has a hard end. The library's parse loops read until their reader says it is at
// the end, and some of them can stand still on bytes they do not expect (a UTF-16 list with
// one byte left reads that byte, finds the end, steps back, and starts again). So when the
// library has done `workLimit` work, or the file cannot deliver a byte the image should hold
// (it shrank), the image stops for good: its position is its end and stays there, and every
// read finds nothing. Every loop of the library that reads to the end then ends.
class FileImageReader : public ID3_Reader {
 public:
  // `image` must outlive the reader.
  FileImageReader(FileImage& image, uint64_t workLimit);

  void close() override {}
  pos_type getBeg() override { return 0; }
  pos_type getEnd() override { return m_end; }
  pos_type getCur() override { return m_cur; }
  pos_type setCur(pos_type pos) override;
  int_type peekChar() override {
    if (!InSpan() || m_workLeft < 1) return SlowPeekChar();
    m_workLeft -= 1;
    return m_span[m_cur - m_spanStart];
  }
  // The library reads most bytes one at a time: a byte within the span costs and answers
  // what readChars of one byte would, without the calls.
  int_type readChar() override {
    if (!InSpan() || m_workLeft < 2) return ID3_Reader::readChar();
    m_workLeft -= 2;
    return m_span[m_cur++ - m_spanStart];
  }
  size_type readChars(char_type buf[], size_type len) override;
  size_type readChars(char buf[], size_type len) override { return readChars(reinterpret_cast<char_type*>(buf), len); }

  // Whether the image stopped before the library was done with it.
  bool Stopped() const { return m_stopped; }

 private:
  // Whether the byte at the current position lies in the span, the image going on.
  bool InSpan() const { return !m_stopped && m_span != nullptr && m_cur >= m_spanStart && m_cur < m_spanEnd; }
  int_type SlowPeekChar();
  // Counts `units` of work; false when the image has stopped (now or before).
  bool Spend(uint64_t units);
  void Stop();
  // Copies up to `len` bytes at the current position; a short copy stops the image.
  size_type Copy(char_type* out, size_type len);

  FileImage& m_image;
  // The bytes in memory around the current position, [m_spanStart, m_spanEnd) of the image:
  // the library reads a byte or a few at a time, mostly within them.
  const uint8_t* m_span = nullptr;
  pos_type m_spanStart = 0, m_spanEnd = 0;
  pos_type m_end;
  pos_type m_cur = 0;
  uint64_t m_workLeft;
  bool m_stopped = false;
};
