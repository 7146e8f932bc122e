/*
 * Builds one image out of pieces laid end to end, then answers reads by image offset. The appends
 * go through AddPiece, which gives a piece its start and notes where its bytes come from: an
 * offset in m_memory, an offset in the file, or nothing for zeros. Reads go the other way, from an
 * image offset through PieceAt to the piece and its source. Pieces keep offsets, not pointers, so
 * m_memory may move as it grows.
 */
#include "id3/file_image.h"

#include <algorithm>
#include <cstring>

namespace {
// Parts of another image up to this size are copied: a piece per small frame would cost
// more than its bytes.
constexpr uint64_t kCopiedPartSize = 4096;
}  // namespace

void FileImage::AddPiece(Kind kind, uint64_t source, uint64_t size) {
  if (size == 0) return;
  if (!m_pieces.empty()) {
    Piece& last = m_pieces.back();
    // A piece that carries on where the last one ended in its source extends it: file bytes 100 to
    // 149 followed by a range from 150 become one piece. Zeros have no source to compare.
    if (last.kind == kind && (kind == Kind::Zeros || last.source + last.size == source)) {
      last.size += size;
      m_size += size;
      return;
    }
  }
  m_pieces.push_back({m_size, size, kind, source});
  m_size += size;
}

void FileImage::Append(const uint8_t* data, size_t size) {
  uint64_t source = m_memory.size();
  m_memory.insert(m_memory.end(), data, data + size);
  AddPiece(Kind::Memory, source, size);
}

bool FileImage::ReadsFile(uint64_t offset, uint64_t length) const {
  // Compares offsets in the file, not in the image. Both ranges exclude their end, so a piece over
  // 100 to 149 does not meet a query from 150.
  for (const Piece& piece : m_pieces)
    if (piece.kind == Kind::File && piece.source < offset + length && offset < piece.source + piece.size) return true;
  return false;
}

void FileImage::AppendZeros(uint64_t count) { AddPiece(Kind::Zeros, 0, count); }

void FileImage::AppendFileRange(uint64_t offset, uint64_t size) { AddPiece(Kind::File, offset, size); }

void FileImage::AppendPart(FileImage& other, uint64_t offset, uint64_t size) {
  // The offset is clamped first, so the subtraction below cannot wrap round.
  offset = std::min(offset, other.m_size);
  size = std::min(size, other.m_size - offset);
  if (size <= kCopiedPartSize) {
    std::vector<uint8_t> bytes = other.Bytes(offset, static_cast<size_t>(size));
    Append(bytes);
    return;
  }
  auto piece = std::upper_bound(other.m_pieces.begin(), other.m_pieces.end(), offset,
                                [](uint64_t at, const Piece& p) { return at < p.start; });
  // upper_bound gives the first piece starting after the offset, so the one before holds it: with
  // starts 0, 10 and 5010, offset 12 lies 2 bytes into the second.
  for (--piece; size > 0; ++piece) {
    uint64_t within = offset - piece->start;
    uint64_t n = std::min(size, piece->size - within);
    if (piece->kind == Kind::File)
      AppendFileRange(piece->source + within, n);
    else if (piece->kind == Kind::Zeros)
      AppendZeros(n);
    else
      Append(other.m_memory.data() + piece->source + within, static_cast<size_t>(n));
    offset += n;
    size -= n;
  }
}

void FileImage::Overwrite(uint64_t offset, const std::vector<uint8_t>& bytes) {
  for (const Piece& piece : m_pieces) {
    // The bytes must fit inside a single piece; a range crossing a boundary changes nothing.
    if (offset < piece.start || offset + bytes.size() > piece.start + piece.size) continue;
    if (piece.kind == Kind::Memory)
      std::memcpy(m_memory.data() + piece.source + (offset - piece.start), bytes.data(), bytes.size());
    return;
  }
}

const FileImage::Piece& FileImage::PieceAt(uint64_t offset) {
  if (m_lastPiece >= m_pieces.size() || offset < m_pieces[m_lastPiece].start ||
      offset >= m_pieces[m_lastPiece].start + m_pieces[m_lastPiece].size) {
    auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                  [](uint64_t at, const Piece& p) { return at < p.start; });
    m_lastPiece = static_cast<size_t>(piece - m_pieces.begin()) - 1;
  }
  return m_pieces[m_lastPiece];
}

// Null comes with a length of 0, also for zeros, which Read has to supply. A later Append may move
// m_memory and invalidate the pointer.
const uint8_t* FileImage::Contiguous(uint64_t offset, uint64_t& length) {
  length = 0;
  if (offset >= m_size) return nullptr;
  const Piece& piece = PieceAt(offset);
  const uint64_t within = offset - piece.start;
  const uint8_t* bytes = nullptr;
  if (piece.kind == Kind::Memory)
    bytes = m_memory.data() + piece.source + within;
  else if (piece.kind == Kind::File && m_file != nullptr)
    bytes = m_file->Held(piece.source + within, piece.size - within);
  if (bytes != nullptr) length = piece.size - within;
  return bytes;
}

size_t FileImage::Read(uint64_t offset, uint8_t* out, size_t size) {
  size_t copied = 0;
  while (copied < size && offset < m_size) {
    const Piece& piece = PieceAt(offset);
    uint64_t within = offset - piece.start;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - copied, piece.size - within));
    if (piece.kind == Kind::File) {
      size_t got = m_file != nullptr ? m_file->Read(piece.source + within, out + copied, n) : 0;
      copied += got;
      // Stopping here keeps the copied bytes an unbroken run from the offset.
      if (got < n) break;  // the file no longer holds it
    } else {
      if (piece.kind == Kind::Zeros)
        std::memset(out + copied, 0, n);
      else
        std::memcpy(out + copied, m_memory.data() + piece.source + within, n);
      copied += n;
    }
    offset += n;
  }
  return copied;
}

std::vector<uint8_t> FileImage::Bytes(uint64_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
  bytes.resize(Read(offset, bytes.data(), size));
  return bytes;
}
