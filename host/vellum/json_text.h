// JSON for scripts: documents built with nlohmann::ordered_json, text from the server's UTF-16.
// An unpaired surrogate in the UTF-16 is written as its \uXXXX escape, never as invalid
// UTF-8 (UTF-8 cannot hold it, and nlohmann::ordered_json only escapes what UTF-8 holds).
#pragma once
#include <qbplatform.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// A JSON string value for UTF-16 text; unpaired surrogates are marked for JsonDocument.
nlohmann::ordered_json JsonText(const OleString& text);

// A file name as the system gave it: bytes that are not UTF-8 as the lone surrogates
// U+DC80..U+DCFF the server's file names carry them as, so the document writes them as
// their escapes (the byte E9 as the escape of U+DCE9) and a reader gets the name back
// (as Python's surrogateescape does).
nlohmann::ordered_json JsonFileName(const std::string& native);

// The document on one line, marked surrogates turned into their escapes; text that is not
// valid UTF-8 has U+FFFD in place of the bytes that are not.
std::string JsonDocument(const nlohmann::ordered_json& document);

// Binary data: its size and SHA-256, and with `withData` the bytes in base64.
nlohmann::ordered_json JsonBinary(const std::vector<uint8_t>& data, bool withData);
