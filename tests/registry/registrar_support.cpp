/*
 * Renders the registry below a key as text, with a line for each subkey and each named value. tree
 * opens the key and hands it to walk, which lists its values, then its subkeys, and calls itself
 * for each subkey it can open, passing the path as the prefix of the lines. A subkey's default
 * value stands on the subkey's own line, formatted by valueText like the others.
 */
#include "registry/registrar_support.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "registry/registry_support.h"

namespace registry_test {

namespace {

std::string narrow(const char16_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

std::string valueText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ) {
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return "'" + narrow(text.data(), text.size()) + "'";
  }
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), 4);
    return "d:" + std::to_string(v);
  }
  // Binary bytes 1 and 255 give b:01ff; other types start with their number, and so does a
  // REG_DWORD that isn't 4 bytes long.
  std::string out = type == REG_BINARY ? "b:" : std::to_string(type) + ":";
  for (BYTE b : data) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// The default value's text after " = ", or nothing.
std::string defaultValue(HKEY key) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(size);
  RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &size);
  return " = " + valueText(type, data);
}

void walk(HKEY key, const std::string& path, std::string& out) {
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD length = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    // The first call replaced the capacity with the name's length, so it is set again.
    length = 16384;
    RegEnumValueW(key, i, name, &length, nullptr, &type, data.data(), &size);
    const std::string valueName = narrow(name, length);
    // The starting key has no line of its own, so its default value is let through and printed
    // without a name.
    if (valueName.empty() && !path.empty()) continue;  // on the key's own line
    out += path + (valueName.empty() ? " = " : " : " + valueName + " = ") + valueText(type, data) + "\n";
  }
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string child = (path.empty() ? "" : path + "\\") + narrow(name, length);
    Key sub;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, sub.out()) != ERROR_SUCCESS) {
      out += child + "\n";
      continue;
    }
    out += child + defaultValue(sub) + "\n";
    walk(sub, child, out);
  }
}

}  // namespace

// A key that can't be opened and one that is empty both give an empty string.
std::string tree(HKEY root, const char16_t* path) {
  Key key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return {};
  std::string out;
  walk(key, "", out);
  return out;
}

}  // namespace registry_test
