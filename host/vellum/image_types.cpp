/*
 * Tells an image's type by comparing the first bytes of the file with a table of signatures, in
 * table order, so the extension plays no part. A file that cannot be opened and one that matches
 * no row both return an empty string with `error` set; a match leaves `error` as it was.
 */
#include "host/vellum/image_types.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {
struct Signature {
  size_t offset;
  const char* bytes;
  size_t length;
  const char* mime;
};
// WebP is "RIFF", a size, then "WEBP": its second part is checked at offset 8.
constexpr Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "image/png"},
    {0, "\xFF\xD8\xFF", 3, "image/jpeg"},
    {0, "GIF87a", 6, "image/gif"},
    {0, "GIF89a", 6, "image/gif"},
    {0, "BM", 2, "image/bmp"},
    {8, "WEBP", 4, "image/webp"},
};
}  // namespace

std::string ImageMimeType(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the image " + path + ": " + std::strerror(errno);
    return {};
  }
  char head[16] = {};
  file.read(head, sizeof head);
  const size_t size = static_cast<size_t>(file.gcount());
  for (const Signature& signature : kSignatures) {
    // A short file can match only the rows it is long enough for: three bytes can be JPEG, while
    // WebP needs 8 + 4 = 12.
    if (size < signature.offset + signature.length) continue;
    if (std::memcmp(head + signature.offset, signature.bytes, signature.length) != 0) continue;
    if (signature.offset == 8 && std::memcmp(head, "RIFF", 4) != 0) continue;
    return signature.mime;
  }
  error = path + " is not an image vellum knows (PNG, JPEG, GIF, BMP or WebP)";
  return {};
}
