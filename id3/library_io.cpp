/*
 * Lays out an ID3v2.3 tag in memory, and hands the library an image's bytes against a work budget.
 * Seeks and reads pay through Spend before Copy takes bytes from the remembered span or, failing
 * that, from the image. An overdrawn budget or a short copy ends in Stop.
 */
#include "id3/library_io.h"

#include <algorithm>
#include <cstring>

#include "id3/id3v2_layout.h"
#include "id3/unsynchronisation.h"

namespace {
// The library counts positions in 32 bits.
constexpr uint64_t kLargestImage = 0xFFFFFFF0u;
}  // namespace

std::vector<uint8_t> BuildTag(const std::vector<uint8_t>& frames, bool unsync, size_t minimumSize) {
  const std::vector<uint8_t> body = unsync ? Unsynchronise(frames.data(), frames.size()) : frames;
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, static_cast<uint8_t>(unsync ? 0x80 : 0)};
  // The minimum includes the header: 1024 asks for at least 1014 bytes after it. The inner min
  // keeps a minimum below 10 from wrapping around.
  const size_t size = std::max(body.size(), minimumSize - std::min(minimumSize, kTagHeaderSize));
  AppendSynchsafe32(tag, static_cast<uint32_t>(size));
  tag.insert(tag.end(), body.begin(), body.end());
  tag.resize(kTagHeaderSize + size, 0);
  return tag;
}

FileImageReader::FileImageReader(FileImage& image, uint64_t workLimit)
    : m_image(image), m_end(static_cast<pos_type>(std::min(image.Size(), kLargestImage))), m_workLeft(workLimit) {}

bool FileImageReader::Spend(uint64_t units) {
  if (m_stopped) return false;
  if (units > m_workLeft) {
    Stop();
    return false;
  }
  m_workLeft -= units;
  return true;
}

void FileImageReader::Stop() {
  m_stopped = true;
  m_cur = m_end;
}

ID3_Reader::pos_type FileImageReader::setCur(pos_type pos) {
  if (Spend(1)) m_cur = std::min(pos, m_end);
  return m_cur;
}

ID3_Reader::int_type FileImageReader::SlowPeekChar() {
  char_type byte;
  // At the image's end Copy wants 0 bytes and returns 0, so this answers END_OF_READER without
  // stopping the image.
  if (!Spend(1) || Copy(&byte, 1) != 1) return END_OF_READER;
  return byte;
}

ID3_Reader::size_type FileImageReader::readChars(char_type buf[], size_type len) {
  if (!Spend(1)) return 0;
  size_type copied = Copy(buf, len);
  // Stop has already put the position at the end; adding `copied` would push it beyond.
  if (m_stopped) return copied;  // what the file still held; the image ends here
  if (!Spend(copied)) return 0;
  m_cur += copied;
  return copied;
}

ID3_Reader::size_type FileImageReader::Copy(char_type* out, size_type len) {
  size_type wanted = std::min<size_type>(len, m_end - m_cur);
  const auto inSpan = [&] {
    return m_span != nullptr && m_cur >= m_spanStart && m_cur <= m_spanEnd && wanted <= m_spanEnd - m_cur;
  };
  if (!inSpan()) {
    uint64_t length = 0;
    // The span restarts at the current position, so bytes before it need another lookup after a
    // seek back.
    m_span = m_image.Contiguous(m_cur, length);
    m_spanStart = m_cur;
    m_spanEnd = m_cur + static_cast<pos_type>(std::min<uint64_t>(length, m_end - m_cur));
  }
  if (inSpan()) {
    std::memcpy(out, m_span + (m_cur - m_spanStart), wanted);
    return wanted;
  }
  size_type copied = static_cast<size_type>(m_image.Read(m_cur, out, wanted));
  if (copied < wanted) Stop();  // the file no longer holds what the image should
  return copied;
}
