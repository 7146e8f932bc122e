// The resources a description names, ready to be laid out: type, name, language, bytes.
#pragma once
#include <cstdint>
#include <memory>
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

struct VersionInfo;

struct Resource {
  Key type, name;
  uint16_t language = 0;
  Bytes data;
  // A version resource's description, from which a resource script writes it again.
  std::shared_ptr<const VersionInfo> version;
};

struct ResourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::u16string Utf16(const std::string& utf8);
void AppendUtf16(Bytes& out, const std::u16string& text);
