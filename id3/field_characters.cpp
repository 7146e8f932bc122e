#include "id3/field_characters.h"

#include <qbplatform.h>
#include <id3/writer.h>

#include <vector>

#include "id3/library_text.h"
#include "id3/library_io.h"
#include "id3/utf8_text.h"

namespace {
// The library keeps UTF-8 bytes packed two to a 16-bit unit and renders each unit high
// byte first after an FF FE mark; swapping every rendered pair gives the bytes back.
std::optional<std::string> Utf8Bytes(const ID3_Field& field) {
  size_t size = field.Size();
  if (size == 0) return std::string();
  if (size % 2 != 0) return std::nullopt;
  std::vector<uint8_t> rendered;
  VectorWriter writer(rendered);
  field.Render(writer);
  size_t start = rendered.size() >= 2 && rendered[0] == 0xFF && rendered[1] == 0xFE ? 2 : 0;
  if (rendered.size() < start + size) return std::nullopt;
  std::string bytes;
  bytes.reserve(size);
  for (size_t i = start; i < start + size; i += 2) {
    bytes.push_back(static_cast<char>(rendered[i + 1]));
    bytes.push_back(static_cast<char>(rendered[i]));
  }
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

// Invalid sequences become U+FFFD, which no host text built from valid input matches.
OleString DecodeUtf8(const std::string& bytes) {
  if (bytes.empty()) return OleString();
  OleString text = Utf8ToWide(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return text.empty() ? OleString(1, OLECHAR{0xFFFD}) : text;
}
}  // namespace

std::optional<OleString> FieldCharacters(const ID3_Field& field) {
  switch (field.GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: return ReadUnicodeField(field);
    case ID3TE_UTF8: {
      std::optional<std::string> bytes = Utf8Bytes(field);
      if (!bytes) return std::nullopt;
      return DecodeUtf8(*bytes);
    }
    default: {
      std::string bytes = ReadAnsiField(field);
      OleString text;
      text.reserve(bytes.size());
      for (char byte : bytes) text.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(byte)));
      return text;
    }
  }
}

std::optional<std::string> Latin1Bytes(const OleString& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (OLECHAR character : text) {
    if (character == 0 || character > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(character));
  }
  return bytes;
}
