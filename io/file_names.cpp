/*
 * Converts wide and 8-bit names through one template that calls the platform's converter twice,
 * first for the buffer size, then for the path.
 */
#include "io/file_names.h"

#include <qbplatform.h>

namespace {
template <class Char, class Convert>
std::optional<std::string> Native(const Char* name, Convert convert) {
  if (name == nullptr) return std::nullopt;
  int size = convert(name, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string path(static_cast<size_t>(size), '\0');
  int length = convert(name, path.data(), size);
  // The final length must be below the buffer size; a result that fills it is refused.
  if (length <= 0 || length >= size) return std::nullopt;
  path.resize(static_cast<size_t>(length));
  return path;
}
}  // namespace

std::optional<std::string> NativeFileName(LPCWSTR name) { return Native(name, PlatformNativeFileNameW); }

std::optional<std::string> NativeFileNameFromAnsi(LPCSTR name) { return Native(name, PlatformNativeFileNameA); }
