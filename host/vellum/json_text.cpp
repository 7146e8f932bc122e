#include "host/vellum/json_text.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <cstdio>

namespace {
// U+0001 marks an unpaired surrogate in a string: followed by its four hexadecimal digits,
// or by '!' for a U+0001 of the text itself. The serialiser writes U+0001 as "\u0001".
constexpr char kMark = '\x01';
constexpr char kMarkEscape[] = "\\u0001";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

nlohmann::ordered_json JsonText(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHigh(unit) || IsLow(unit)) {
      char digits[5];
      std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
      out += kMark;
      out += digits;
    } else if (unit == static_cast<char16_t>(kMark)) {
      out += kMark;
      out += '!';
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string JsonDocument(const nlohmann::ordered_json& document) {
  const std::string dumped = document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  const size_t markLength = sizeof kMarkEscape - 1;
  for (size_t i = 0; i < dumped.size(); ++i) {
    if (dumped[i] != '\\') {
      out += dumped[i];
      continue;
    }
    // An escape: a marked surrogate, a marked U+0001, or any other escape copied whole.
    if (dumped.compare(i, markLength, kMarkEscape) == 0 && i + markLength < dumped.size()) {
      size_t next = i + markLength;
      if (dumped[next] == '!') {
        out += kMarkEscape;
        i = next;
        continue;
      }
      out += "\\u";
      out.append(dumped, next, 4);
      i = next + 3;
      continue;
    }
    out += dumped[i];
    if (i + 1 < dumped.size()) out += dumped[++i];
  }
  return out;
}

nlohmann::ordered_json JsonBinary(const std::vector<uint8_t>& data, bool withData) {
  sha256_ctx context;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_init(&context);
  sha256_update(&context, data.size(), data.data());
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  for (uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  nlohmann::ordered_json binary = {{"size", data.size()}, {"sha256", hex}};
  if (withData) {
    std::string encoded(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(encoded.data(), data.size(), data.data());
    binary["base64"] = encoded;
  }
  return binary;
}
