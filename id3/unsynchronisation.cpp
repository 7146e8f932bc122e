/*
 * Both directions copy the input into a new vector in one pass.
 */
#include "id3/unsynchronisation.h"

std::vector<uint8_t> Unsynchronise(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + size / 64);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    // FF E0 becomes FF 00 E0; FF 41 stays.
    if (data[i] == 0xFF && (i + 1 == size || data[i + 1] == 0 || data[i + 1] >= 0xE0)) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> UndoUnsynchronisation(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    // Skips one zero only: FF 00 00 gives FF 00.
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) ++i;
  }
  return out;
}
