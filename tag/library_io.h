// How the tag library reads and renders through the server: the library never opens a
// file itself. It reads a file image that the server serves (the repaired tag bytes from
// memory, the rest of the file from disk), and renders into memory.
#pragma once
#include <id3/reader.h>
#include <id3/tag.h>
#include <id3/writer.h>

#include <cstdint>
#include <vector>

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

// The tag's frames as the library renders them for an ID3v2.3 tag, in order. The server
// renders frame by frame and builds the tag around them itself: the library's own tag
// render copies every frame (and frees memory with the wrong size while doing so), and
// its render into a caller's buffer writes past the size it announces.
std::vector<uint8_t> RenderFrames(ID3_Tag& tag);

// An ID3v2.3 tag holding rendered frames, unsynchronised when asked, with zero padding up
// to `minimumSize` bytes in all.
std::vector<uint8_t> BuildTag(const std::vector<uint8_t>& frames, bool unsync, size_t minimumSize);

// A read-only image of a file: `head` in place of the file's first `replacedLength`
// bytes, then the file's bytes after them, read from `fd` on demand through a window.
// `head` must outlive the reader.
class FileImageReader : public ID3_Reader {
 public:
  FileImageReader(int fd, uint64_t fileSize, const std::vector<uint8_t>& head, uint64_t replacedLength);

  void close() override {}
  pos_type getBeg() override { return 0; }
  pos_type getEnd() override { return m_end; }
  pos_type getCur() override { return m_cur; }
  pos_type setCur(pos_type pos) override;
  int_type peekChar() override;
  size_type readChars(char_type buf[], size_type len) override;
  size_type readChars(char buf[], size_type len) override {
    return readChars(reinterpret_cast<char_type*>(buf), len);
  }

 private:
  // Copies up to `len` bytes at image position `pos`; answers how many.
  size_type Copy(pos_type pos, char_type* out, size_type len);
  bool FillWindow(uint64_t fileOffset);

  int m_fd;
  const std::vector<uint8_t>& m_head;
  uint64_t m_tailOffset;  // file offset of the first byte after the head
  pos_type m_end;
  pos_type m_cur = 0;
  std::vector<uint8_t> m_window;
  uint64_t m_windowOffset = 0;  // file offset of m_window[0]
};
