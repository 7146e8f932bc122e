// One open file read for its tags. The stretches the reader knows it needs (the leading tag,
// the tags at the end) are read once into memory and every later read inside them is served
// from there; a read anywhere else goes to the file through a small window and is counted,
// so that what a link reads beyond the tags can be told.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/file_handle.h"

class FileRegions {
 public:
  // `file` must stay open while the regions are read.
  explicit FileRegions(const OpenedFile& file) : m_fd(file.Descriptor()) {}
  FileRegions(const FileRegions&) = delete;
  FileRegions& operator=(const FileRegions&) = delete;

  // Reads the file's bytes [offset, offset + length) into memory, those not held yet, as far
  // as the file holds them; false when a read fails.
  bool Hold(uint64_t offset, uint64_t length);
  // Lets go of the held bytes [offset, offset + length): later reads of them go to the file.
  void Release(uint64_t offset, uint64_t length);
  // The held bytes [offset, offset + length) when one held stretch holds them all, else null.
  const uint8_t* Held(uint64_t offset, uint64_t length) const;

  // Copies up to `size` bytes at `offset`: from memory where held, else from the file.
  // Answers how many; fewer at the end of the file or when a read fails.
  size_t Read(uint64_t offset, uint8_t* out, size_t size);
  // Exactly `size` bytes at `offset`, or false.
  bool ReadExactly(uint64_t offset, uint8_t* out, size_t size) { return Read(offset, out, size) == size; }

  // What was asked of the file outside the held stretches.
  struct Misses {
    uint64_t requests = 0;   // reads not served from memory
    uint64_t fileReads = 0;  // the reads of the file they took
    uint64_t fileBytes = 0;  // and the bytes those delivered
  };
  const Misses& Missed() const { return m_missed; }
  // The sum over every FileRegions of the process so far (for benchmarks).
  static Misses MissedInProcess();

 private:
  struct Stretch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
    uint64_t End() const { return offset + bytes.size(); }
  };
  // The first held stretch that ends after `offset`, or m_held.end().
  std::vector<Stretch>::const_iterator After(uint64_t offset) const;
  size_t ReadOutside(uint64_t offset, uint8_t* out, size_t size, uint64_t limit);
  ssize_t ReadFile(uint64_t offset, uint8_t* out, size_t size);

  int m_fd;
  std::vector<Stretch> m_held;  // in file order, apart from each other
  std::vector<uint8_t> m_window;
  uint64_t m_windowOffset = 0;  // file offset of m_window[0]
  size_t m_windowSize = 0;      // what the window was last filled with
  Misses m_missed;
};
