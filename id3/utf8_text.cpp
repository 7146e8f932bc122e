/*
 * Converts UTF-8 to wide text, giving an empty string for empty, oversized or unconvertible input.
 */
#include "id3/utf8_text.h"

#include <windows.h>

#include <climits>

OleString Utf8ToWide(const uint8_t* data, size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const char* bytes = reinterpret_cast<const char*>(data);
  // Measures first; the explicit length keeps embedded NULs and adds no terminator.
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return {};
  OleString text(static_cast<size_t>(units), OLECHAR{'\0'});
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), text.data(), units);
  return text;
}
