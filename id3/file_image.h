// The bytes the tag library reads in place of a file: pieces held in memory (the headers
// and the frames the server rebuilt) and ranges of the file itself, read on demand through a
// window. A large frame the server hands on unchanged is never copied: the library reads it
// from the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class FileImage {
 public:
  // `fd` is read for the file ranges; it must stay open while the image is read.
  explicit FileImage(int fd = -1) : m_fd(fd) {}

  // Appends a copy of the bytes.
  void Append(const uint8_t* data, size_t size);
  void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
  // Appends zero bytes, held as a count (padding can be most of a tag).
  void AppendZeros(uint64_t count);
  // Appends the file's bytes [offset, offset + size), to be read when the image is read.
  void AppendFileRange(uint64_t offset, uint64_t size);
  // Appends the image's own bytes [offset, offset + size) of `other` (over the same file):
  // small parts are copied, large ranges of the file stay ranges of the file.
  void AppendPart(FileImage& other, uint64_t offset, uint64_t size);

  // Overwrites bytes the image holds in memory (a size field filled in at the end, appended
  // with Append).
  void Overwrite(uint64_t offset, const std::vector<uint8_t>& bytes);

  uint64_t Size() const { return m_size; }
  int Fd() const { return m_fd; }
  // Copies up to `size` bytes at `offset`; answers how many. Fewer than asked (before the end)
  // means the file no longer holds them.
  size_t Read(uint64_t offset, uint8_t* out, size_t size);
  // The bytes [offset, offset + size) in memory; fewer when the file no longer holds them.
  std::vector<uint8_t> Bytes(uint64_t offset, size_t size);

 private:
  enum class Kind { Memory, File, Zeros };
  struct Piece {
    uint64_t start;  // in the image
    uint64_t size;
    Kind kind;
    uint64_t source;  // offset in m_memory or in the file
  };
  void AddPiece(Kind kind, uint64_t source, uint64_t size);
  size_t ReadFile(uint64_t fileOffset, uint8_t* out, size_t size);

  int m_fd;
  std::vector<Piece> m_pieces;
  std::vector<uint8_t> m_memory;
  uint64_t m_size = 0;
  size_t m_lastPiece = 0;  // reads are mostly in order
  std::vector<uint8_t> m_window;
  uint64_t m_windowOffset = 0;  // file offset of m_window[0]
};
