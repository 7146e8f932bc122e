/*
 * Converts text between UTF-16 and UTF-8 and formats status codes. The two conversions written out
 * here call the platform twice, first for the size and then for the text.
 */
#include "host/vellum/host_text.h"

#include <qbplatform.h>

#include "host/automation/automation_text.h"
#include "host/automation/status_names.h"

std::string Utf8(const OLECHAR* text) {
  if (text == nullptr) return {};
  // The length of -1 makes the size include the terminating null: "abc" gives 4, cut back to 3
  // below.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

OleString Utf16(const std::string& utf8) { return WideOfUtf8(utf8); }

OleString WideFileName(const std::string& native) {
  int size = PlatformWideFileName(native.c_str(), nullptr, 0);
  if (size <= 0) return {};
  OleString out(static_cast<size_t>(size), OLECHAR{'\0'});
  PlatformWideFileName(native.c_str(), out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

std::string StatusText(HRESULT status) { return StatusHex(status); }
