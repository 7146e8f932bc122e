#include "host/vellum/json_text.h"

#include <qbplatform.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <cstdio>

#include "host/vellum/host_text.h"

namespace {
// U+0001 marks an unpaired surrogate in a string: followed by its four hexadecimal digits,
// or by '!' for a U+0001 of the text itself. The serialiser writes U+0001 as "\u0001".
constexpr char kMark = '\x01';
constexpr char kMarkEscape[] = "\\u0001";

bool IsHigh(OLECHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(OLECHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

nlohmann::ordered_json JsonText(const OleString& text) {
  std::string out;
  out.reserve(text.size());
  // Runs of well-formed text go through the host's UTF-8 conversion whole; what stops a
  // run (an unpaired surrogate, a U+0001) is written marked.
  size_t runStart = 0;
  auto flushRun = [&](size_t end) {
    if (end > runStart) out += Utf8(text.substr(runStart, end - runStart).c_str());
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const OLECHAR unit = text[i];
    if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
      continue;
    }
    const bool unpaired = IsHigh(unit) || IsLow(unit);
    if (!unpaired && unit != static_cast<OLECHAR>(kMark)) continue;
    flushRun(i);
    runStart = i + 1;
    out += kMark;
    if (unpaired) {
      char digits[5];
      std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
      out += digits;
    } else {
      out += '!';
    }
  }
  flushRun(text.size());
  return out;
}

nlohmann::ordered_json JsonFileName(const std::string& native) { return JsonText(WideFileName(native)); }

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
