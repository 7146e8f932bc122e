// ID3v2 unsynchronisation: a zero after every 0xFF that a zero or a byte of 0xE0 and above
// follows (and after a final 0xFF), so no false MPEG sync appears; undone by dropping the
// zero after every 0xFF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> Unsynchronise(const uint8_t* data, size_t size);
std::vector<uint8_t> UndoUnsynchronisation(const uint8_t* data, size_t size);
