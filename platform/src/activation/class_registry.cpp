/*
 * Builds the registry path of a class and reads string values below it. A read opens the key, asks
 * for type and size, then fetches the text; the caller's string changes only on success.
 */
#include "class_registry.h"

namespace quenbrook::activation {

bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

LONG ReadClassString(const std::u16string& path, LPCWSTR name, std::u16string& value) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0, size = 0;
  status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  std::u16string text;
  if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
  if (status == ERROR_SUCCESS) {
    // The spare character covers an odd byte count and keeps the buffer non-empty: 10 bytes give 6
    // characters, so 12 bytes are offered.
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  text.resize(size / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  value = std::move(text);
  return ERROR_SUCCESS;
}

std::u16string ClassKeyPath(REFCLSID clsid, const char16_t* subkey) {
  OLECHAR text[40];
  const int n = StringFromGUID2(clsid, text, 40);
  std::u16string path = u"CLSID\\";
  // The returned length includes the NUL, so 39 appends 38 characters; 0 appends nothing.
  path.append(text, n > 0 ? static_cast<size_t>(n - 1) : 0);
  if (subkey) path += std::u16string(u"\\") + subkey;
  return path;
}

}  // namespace quenbrook::activation
