/*
 * Finds the module registered for the tag class and reads the file version from its version
 * resource; it also picks the version number out of a text. ReadServerVersion goes from ProgID to
 * CLSID to the registered path, then maps that file and scans the resource bytes. A step that
 * fails leaves its string empty, so a caller may get a module without a version.
 */
#include "host/vellum/server_version.h"

#include <qbplatform.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "host/vellum/host_text.h"

namespace {
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

// The default value of HKCR\CLSID\{clsid}\InprocServer32.
std::string RegisteredModule() {
  CLSID clsid = GUID_NULL;
  if (FAILED(CLSIDFromProgID(OLESTR("Quenbrook.VellumTag"), &clsid))) return {};
  OLECHAR text[64];
  if (StringFromGUID2(clsid, text, 64) == 0) return {};
  const OleString path = OleString(OLESTR("CLSID\\")) + text + OLESTR("\\InprocServer32");
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::vector<OLECHAR> value(4096, OLECHAR{0});
  // One unit less than the buffer holds is offered, so the last of the 4096 stays zero and ends
  // the text even when the stored value has no terminator.
  DWORD size = static_cast<DWORD>((value.size() - 1) * sizeof(OLECHAR)), type = 0;
  const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? Utf8(value.data()) : std::string();
}

// The file version of the VS_FIXEDFILEINFO in a version resource's bytes.
std::string FileVersion(const BYTE* bytes, DWORD size) {
  // The scan moves by 32-bit words, and the bound keeps four of them within the resource. Words 2
  // and 3 hold the version in halves: 0x00010002 and 0x00040469 give "1.2.4.1129".
  for (DWORD offset = 0; offset + 16 <= size; offset += 4) {
    DWORD words[4];
    std::memcpy(words, bytes + offset, sizeof words);
    if (words[0] != kFixedInfoSignature) continue;
    return std::to_string(HIWORD(words[2])) + "." + std::to_string(LOWORD(words[2])) + "." +
           std::to_string(HIWORD(words[3])) + "." + std::to_string(LOWORD(words[3]));
  }
  return {};
}
}  // namespace

ServerVersion ReadServerVersion() {
  ServerVersion version;
  version.module = RegisteredModule();
  if (version.module.empty()) return version;
  // Mapped as data, the module's resources can be read without running its code. The bytes belong
  // to the mapping, so the version is made into a string before FreeLibrary.
  HMODULE module = LoadLibraryExW(Utf16(version.module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return version;
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes) version.version = FileVersion(static_cast<const BYTE*>(bytes), SizeofResource(module, resource));
  FreeLibrary(module);
  return version;
}

std::string LibraryVersion(const std::string& versionString) {
  const size_t start = versionString.find_first_of("0123456789");
  if (start == std::string::npos) return versionString;
  // In "tag 4.1, beta" the number starts at 4 and the comma ends it at 7, giving "4.1". A number
  // that runs to the end of the text has no such end, and the rest is taken.
  const size_t end = versionString.find_first_not_of("0123456789.", start);
  return versionString.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
