// The bytes the tag library reads in place of a file: pieces held in memory (the headers
// and the frames the server rebuilt) and ranges of the file itself, read on demand from the
// file's regions (io/file_regions.h: what the link holds in memory, anything else through a
// small window). A large frame the server hands on unchanged is never copied into the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/file_regions.h"

class FileImage {
 public:
  // `file` is read for the file ranges; it must outlive the image.
  explicit FileImage(FileRegions* file = nullptr) : m_file(file) {}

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
  // Whether a read of the image can ask the file for any of its bytes [offset, offset + length).
  bool ReadsFile(uint64_t offset, uint64_t length) const;
  FileRegions* File() const { return m_file; }
  // Copies up to `size` bytes at `offset`; answers how many. Fewer than asked (before the end)
  // means the file no longer holds them.
  size_t Read(uint64_t offset, uint8_t* out, size_t size);
  // The bytes from `offset` on that lie in memory one after another (a piece held in memory,
  // or a range of the file its regions hold), `length` of them; null when there are none.
  const uint8_t* Contiguous(uint64_t offset, uint64_t& length);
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
  // The piece holding `offset` (< Size()), remembered for the next call.
  const Piece& PieceAt(uint64_t offset);

  FileRegions* m_file;
  std::vector<Piece> m_pieces;
  std::vector<uint8_t> m_memory;
  uint64_t m_size = 0;
  size_t m_lastPiece = 0;  // reads are mostly in order
};
