/*
 * Serves reads of one file from three places: held stretches, a small read-ahead window, and the
 * file itself. Hold fills the stretches and merges neighbours, Release cuts them, and both keep
 * m_held sorted and free of overlaps, which the binary searches rely on. Read walks a request
 * piece by piece, copying held parts and passing the gaps to ReadOutside, which counts them for
 * this object and for the process.
 */
#include "io/file_regions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "io/positional_io.h"

namespace {
// What a read outside the held stretches fetches at least: the library probes a few bytes
// at a time (an MPEG frame header, a marker before the tags at the end). Reads that go on
// in order (the library stepping through zeros after a tag) double the window each time.
constexpr size_t kWindowSize = 512;
// Doubling stops here: 512, 1024, 2048 and so on up to 65536.
constexpr size_t kLargestWindow = 64 * 1024;

struct ProcessMisses {
  std::atomic<uint64_t> requests{0}, fileReads{0}, fileBytes{0};
};
ProcessMisses& InProcess() {
  static ProcessMisses misses;
  return misses;
}
}  // namespace

FileRegions::Misses FileRegions::MissedInProcess() {
  const ProcessMisses& all = InProcess();
  // The three loads are separate, so while other threads read, the numbers may not belong to one
  // moment.
  return {all.requests.load(std::memory_order_relaxed), all.fileReads.load(std::memory_order_relaxed),
          all.fileBytes.load(std::memory_order_relaxed)};
}

std::vector<FileRegions::Stretch>::const_iterator FileRegions::After(uint64_t offset) const {
  // Works because the stretches are sorted and apart, so their ends rise too. The one found may
  // still begin after `offset`; callers must check that.
  return std::upper_bound(m_held.begin(), m_held.end(), offset,
                          [](uint64_t at, const Stretch& stretch) { return at < stretch.End(); });
}

ssize_t FileRegions::ReadFile(uint64_t offset, uint8_t* out, size_t size) {
  size_t copied = 0;
  // One read may deliver less than asked, so this goes on until the buffer is full or the file
  // ends. An error answers -1 even if some bytes had arrived.
  while (copied < size) {
    const ssize_t got = ReadSome(m_fd, out + copied, size - copied, offset + copied);
    if (got < 0) return -1;
    if (got == 0) break;
    copied += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(copied);
}

bool FileRegions::Hold(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // The length is cut so that the end cannot wrap around past the largest offset.
  uint64_t end = offset + std::min(length, std::numeric_limits<uint64_t>::max() - offset);
  // The stretches this one overlaps or touches become one with it.
  auto first = std::lower_bound(m_held.begin(), m_held.end(), offset,
                                [](const Stretch& stretch, uint64_t at) { return stretch.End() < at; });
  auto last = first;
  while (last != m_held.end() && last->offset <= end) ++last;
  if (first != last) {
    offset = std::min(offset, first->offset);
    end = std::max(end, std::prev(last)->End());
  }
  // The merged stretch is built apart from m_held, so a failed read leaves the held ones as they
  // were.
  Stretch merged{offset, {}};
  merged.bytes.resize(static_cast<size_t>(end - offset));
  uint64_t at = offset;
  // Alternates between reading a gap and copying a held stretch. With [0, 10) and [20, 30) held,
  // Hold(10, 10) touches both and yields [0, 30), reading only bytes 10 to 19 from the file.
  for (auto held = first; at < end; ++held) {
    const uint64_t gapEnd = held != last ? held->offset : end;
    if (at < gapEnd) {
      const ssize_t got = ReadFile(at, merged.bytes.data() + (at - offset), static_cast<size_t>(gapEnd - at));
      if (got < 0) return false;
      at += static_cast<uint64_t>(got);
      if (at < gapEnd) break;  // the end of the file
    }
    if (held == last) break;
    std::memcpy(merged.bytes.data() + (held->offset - offset), held->bytes.data(), held->bytes.size());
    at = held->End();
  }
  // Where the file ended early, the unfilled rest is cut off, so End() never claims bytes that
  // were not read.
  merged.bytes.resize(static_cast<size_t>(at - offset));
  auto place = m_held.erase(first, last);
  if (!merged.bytes.empty()) m_held.insert(place, std::move(merged));
  return true;
}

void FileRegions::Release(uint64_t offset, uint64_t length) {
  const uint64_t end = offset + std::min(length, std::numeric_limits<uint64_t>::max() - offset);
  std::vector<Stretch> kept;
  // A stretch reaching past both sides is split: releasing 20 bytes at 40 from [0, 100) leaves [0,
  // 40) and [60, 100), still in order.
  for (Stretch& stretch : m_held) {
    if (stretch.End() <= offset || stretch.offset >= end) {
      kept.push_back(std::move(stretch));
      continue;
    }
    // The parts before and after are copied out, so the released bytes' memory goes.
    if (stretch.offset < offset)
      kept.push_back({stretch.offset, {stretch.bytes.begin(), stretch.bytes.begin() + (offset - stretch.offset)}});
    if (stretch.End() > end)
      kept.push_back({end, {stretch.bytes.begin() + (end - stretch.offset), stretch.bytes.end()}});
  }
  m_held = std::move(kept);
}

const uint8_t* FileRegions::Held(uint64_t offset, uint64_t length) const {
  auto stretch = After(offset);
  // After guarantees End() > offset, so the subtraction cannot wrap, whereas offset + length
  // could. The pointer goes into the stretch's own memory, so a later Hold or Release may
  // invalidate it.
  if (stretch == m_held.end() || stretch->offset > offset || length > stretch->End() - offset) return nullptr;
  return stretch->bytes.data() + (offset - stretch->offset);
}

size_t FileRegions::Read(uint64_t offset, uint8_t* out, size_t size) {
  size_t copied = 0;
  while (copied < size) {
    const uint64_t at = offset + copied;
    auto stretch = After(at);
    if (stretch != m_held.end() && stretch->offset <= at) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size - copied, stretch->End() - at));
      std::memcpy(out + copied, stretch->bytes.data() + (at - stretch->offset), n);
      copied += n;
      continue;
    }
    // Outside, up to the next held stretch.
    const uint64_t limit = stretch != m_held.end() ? stretch->offset : std::numeric_limits<uint64_t>::max();
    // With [100, 200) held, a read of 20 bytes at 90 takes 10 from outside and the next round
    // takes 10 from memory.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size - copied, limit - at));
    const size_t got = ReadOutside(at, out + copied, wanted, limit);
    copied += got;
    // A short answer means the end of the file or a failed read; going on would ask for the same
    // bytes again.
    if (got < wanted) break;
  }
  return copied;
}

size_t FileRegions::ReadOutside(uint64_t offset, uint8_t* out, size_t size, uint64_t limit) {
  ProcessMisses& all = InProcess();
  ++m_missed.requests;
  all.requests.fetch_add(1, std::memory_order_relaxed);
  // One ReadFile counts as one file read, however many calls it needed. A request answered by the
  // window adds to `requests` alone.
  auto count = [&](ssize_t got) {
    ++m_missed.fileReads;
    all.fileReads.fetch_add(1, std::memory_order_relaxed);
    if (got <= 0) return;
    m_missed.fileBytes += static_cast<uint64_t>(got);
    all.fileBytes.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
  };
  // A read this large gains nothing from the window, so it goes straight into the caller's buffer
  // and leaves the window unchanged.
  if (size >= kWindowSize) {
    const ssize_t got = ReadFile(offset, out, size);
    count(got);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  if (offset < m_windowOffset || offset + size > m_windowOffset + m_window.size()) {
    // Only a read starting exactly at the window's end is in order. With [0, 512) loaded, a read
    // at 512 loads 1024 bytes, but 4 bytes at 510 start again with 512.
    const bool inOrder = !m_window.empty() && offset == m_windowOffset + m_window.size();
    m_windowSize = inOrder ? std::min(m_windowSize * 2, kLargestWindow) : kWindowSize;
    // Stops at the next held stretch, whose bytes are in memory already. The request still fits,
    // as Read keeps it within `limit` and it is below 512 bytes.
    m_window.resize(static_cast<size_t>(std::min<uint64_t>(m_windowSize, limit - offset)));
    const ssize_t got = ReadFile(offset, m_window.data(), m_window.size());
    count(got);
    m_window.resize(got > 0 ? static_cast<size_t>(got) : 0);
    m_windowOffset = offset;
  }
  // Less than `size` only when the refill came up short; 0 after a failed one.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, m_windowOffset + m_window.size() - offset));
  std::memcpy(out, m_window.data() + (offset - m_windowOffset), n);
  return n;
}
