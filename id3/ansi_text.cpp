#include "id3/ansi_text.h"

#include <windows.h>

namespace {
// The conversions refuse texts whose length with its terminator exceeds this.
constexpr size_t kMaxConvertibleLength = 0x3fffffff;
}  // namespace

std::optional<OleString> AnsiToWide(const char* text) {
  if (text == nullptr) return std::nullopt;
  size_t n = std::char_traits<char>::length(text);
  if (n + 1 > kMaxConvertibleLength) return std::nullopt;
  OleString buffer(n + 1, OLECHAR{'\0'});
  int written = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, buffer.data(), static_cast<int>(n + 1));
  if (written <= 0) return std::nullopt;
  buffer.resize(static_cast<size_t>(written) - 1);
  return buffer;
}

std::optional<std::string> WideToAnsi(const OLECHAR* text) {
  if (text == nullptr) return std::nullopt;
  size_t n = static_cast<size_t>(lstrlenW(text));
  if (n + 1 > kMaxConvertibleLength) return std::nullopt;
  // Two bytes per character and the terminator: text that needs more fails.
  std::string buffer(2 * (n + 1), '\0');
  int written =
      WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr);
  if (written <= 0) return std::nullopt;
  buffer.resize(static_cast<size_t>(written) - 1);
  return buffer;
}
