// The resources a description names, ready to be laid out: type, name, language, bytes.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A type or name: an integer ID or an upper-case name.
struct Key {
  bool isId = true;
  uint16_t id = 0;
  std::u16string name;
};

struct Resource {
  Key type, name;
  uint16_t language = 0;
  Bytes data;
};

struct ResourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::u16string Utf16(const std::string& utf8);
void AppendUtf16(Bytes& out, const std::u16string& text);
