// The 128-byte ID3v1.1 record that SaveV1Tag writes, built from the tag's properties.
#pragma once
#include <windows.h>
#include <wtypes.h>

#include <array>
#include <cstdint>
#include <optional>

using Id3v1Record = std::array<uint8_t, 128>;

struct Id3v1Values {
  const OLECHAR *title = nullptr, *artist = nullptr, *album = nullptr, *year = nullptr, *comment = nullptr;
  int32_t track = -1;
  int32_t genre = -1;
};

// Text goes in the calling thread's ANSI code page, a leading U+FEFF dropped, cut to the
// field's width in whole characters; the year only when its four characters fit its four
// bytes. Nothing when a text cannot be converted.
std::optional<Id3v1Record> BuildId3v1Record(const Id3v1Values& values);
