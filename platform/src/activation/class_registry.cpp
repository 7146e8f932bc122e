/*
 * Reads class keys and string values in two stages: the class index is asked first, and only its
 * Unknown answer leads to opening the key under HKEY_CLASSES_ROOT. Both stages report through the
 * same Win32 status codes, so callers cannot tell which one answered.
 */
#include "class_registry.h"

#include <cstring>
#include <vector>

#include "../registry/class_index.h"

namespace quenbrook::activation {

bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

namespace {

// A string value's bytes as text, without the terminating nulls.
std::u16string StringValue(const BYTE* bytes, size_t size) {
  // The division drops an odd last byte: 7 bytes give 3 characters.
  std::u16string text(size / sizeof(char16_t), u'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

}  // namespace

LONG ProbeClassKey(const std::u16string& path) {
  DWORD type = 0;
  std::vector<BYTE> data;
  switch (registry::findIndexedClassValue(path.c_str(), nullptr, type, data)) {
    case registry::IndexedValue::NoKey: return ERROR_FILE_NOT_FOUND;
    // A key without a default value still exists, so NoValue counts as success here.
    case registry::IndexedValue::NoValue:
    case registry::IndexedValue::Found: return ERROR_SUCCESS;
    case registry::IndexedValue::Unknown: break;
  }
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (key) RegCloseKey(key);
  return status;
}

// The output is assigned only on success; on failure the caller's string keeps what it held.
LONG ReadClassString(const std::u16string& path, LPCWSTR name, std::u16string& value) {
  {
    DWORD type = 0;
    std::vector<BYTE> data;
    switch (registry::findIndexedClassValue(path.c_str(), name, type, data)) {
      case registry::IndexedValue::NoKey:
      case registry::IndexedValue::NoValue: return ERROR_FILE_NOT_FOUND;
      case registry::IndexedValue::Found:
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
        value = StringValue(data.data(), data.size());
        return ERROR_SUCCESS;
      case registry::IndexedValue::Unknown: break;
    }
  }
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0, size = 0;
  // With no buffer, this call yields just the type and the size in bytes.
  status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  std::u16string text;
  if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
  if (status == ERROR_SUCCESS) {
    // One spare character keeps the buffer non-empty for a zero-size value: 10 bytes give 6
    // characters, so 12 bytes are offered. A value that has grown beyond that meanwhile fails the
    // second query.
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  }
  // Closed before the status is looked at, so a failed query does not leak the key.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  // The second query has set size to the bytes really read, which leaves the spare character out.
  value = StringValue(reinterpret_cast<const BYTE*>(text.data()), size);
  return ERROR_SUCCESS;
}

std::u16string ClassKeyPath(REFCLSID clsid, const char16_t* subkey) {
  OLECHAR text[40];
  const int n = StringFromGUID2(clsid, text, 40);
  std::u16string path = u"CLSID\\";
  // StringFromGUID2 counts the terminating null: 39 for a braced GUID, so 38 characters are
  // appended.
  path.append(text, n > 0 ? static_cast<size_t>(n - 1) : 0);
  if (subkey) path += std::u16string(u"\\") + subkey;
  return path;
}

}  // namespace quenbrook::activation
