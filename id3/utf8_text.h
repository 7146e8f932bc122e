// UTF-8 bytes of a tag (ID3v2's text encoding 3) as wide text.
#pragma once
#include <qbplatform.h>

#include <cstddef>
#include <cstdint>

// The characters of `length` bytes of UTF-8, invalid sequences as U+FFFD; empty when there
// is nothing to convert or the conversion fails.
OleString Utf8ToWide(const uint8_t* data, size_t length);
