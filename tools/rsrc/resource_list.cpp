/*
 * Decodes UTF-8 into UTF-16 code units and serializes such units low byte first, the form in which
 * version_info.cpp stores its keys and text. Malformed input raises ResourceError.
 */
#include "resource_list.h"

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    uint32_t code = 0;
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) throw ResourceError("text is not UTF-8");
    // Shifting 0x7F by the length leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F
    // for three.
    code = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw ResourceError("text is not UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) throw ResourceError("text is not UTF-8");
    // Above the 16-bit range a surrogate pair is needed: U+1F600 becomes 0xD83D, 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

void AppendUtf16(Bytes& out, const std::u16string& text) {
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}
