/*
 * Converts between wide text and UTF-8 by calling the Windows conversion twice, first without a
 * buffer to learn the size, then to fill a string of that size.
 */
#include "host/automation/automation_text.h"

#include <winnls.h>

namespace {
std::string Utf8Of(const OLECHAR* text, size_t length) {
  if (length == 0) return {};
  // The explicit length, in place of -1, carries text past an embedded U+0000 and keeps a
  // terminator out of the count.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

std::string Utf8Of(BSTR text) { return text ? Utf8Of(text, SysStringLen(text)) : std::string(); }
std::string Utf8Of(const OleString& text) { return Utf8Of(text.data(), text.size()); }

OleString WideOfUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  OleString out(static_cast<size_t>(size), OLECHAR{'\0'});
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}
