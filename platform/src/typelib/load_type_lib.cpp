// LoadTypeLib and LoadTypeLibEx: type library files (MSFT format) and the built-in libraries.
#include "../guarded_call.h"
#include "builtin_libraries.h"
#include "msft_reader.h"
#include "type_lib.h"

#include <qbplatform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace quenbrook::typelib {
namespace {

// Files above 64 MiB are refused before any buffer is allocated for them.
constexpr off_t kMaxTypeLibFileSize = 64 * 1024 * 1024;

// Asks for the native path's length first, then fills a buffer of that size. On failure `bytes`
// may hold a partial read, so callers look at it only after true.
bool ReadWholeFile(LPCOLESTR fileName, std::vector<uint8_t>& bytes) {
  int needed = PlatformNativeFileNameW(fileName, nullptr, 0);
  if (needed <= 0) return false;
  std::vector<char> path(size_t(needed), '\0');
  if (PlatformNativeFileNameW(fileName, path.data(), needed) <= 0) return false;
  int fd = open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The size decides the buffer and the loop's end, so it must come from a regular file; a
  // directory or pipe is refused.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxTypeLibFileSize;
  if (ok) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    // read() may deliver less than asked, so the loop goes on from `done`. A return of 0 before
    // the expected size means the file shrank, and counts as failure.
    while (ok && done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += size_t(n);
      else
        ok = false;
    }
  }
  close(fd);
  return ok;
}

bool IsModuleImage(const std::vector<uint8_t>& bytes) {
  static const uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
  return bytes.size() >= sizeof kElfMagic && std::memcmp(bytes.data(), kElfMagic, sizeof kElfMagic) == 0;
}

// A module file: opened as data, so none of its code runs, and its "TYPELIB" resource
// `resource` read. A module without it cannot give a library.
HRESULT LoadFromModuleResource(LPCOLESTR fileName, WORD resource, ITypeLib** out) {
  HMODULE module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  HRESULT hr = TYPE_E_CANTLOADLIBRARY;
  // When the resource is missing, `hr` keeps its initial TYPE_E_CANTLOADLIBRARY and `out` is left
  // as the caller set it.
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource), u"TYPELIB")) {
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The reader copies what it needs, so the module may be closed afterwards.
    if (data && size > 0) hr = LoadTypeLibFromImage(static_cast<const uint8_t*>(data), size, out);
  }
  FreeLibrary(module);
  return hr;
}

// "path\N" names resource N of the module at path: the trailing backslash and number.
bool SplitResourceNumber(LPCOLESTR fileName, std::u16string& path, WORD& resource) {
  std::u16string name(fileName);
  size_t slash = name.rfind(u'\\');
  // At most five digits may follow the backslash, so `number` cannot overflow: "a.so\12" gives
  // "a.so" and 12, while "a.so\123456" is refused here and "a.so\70000" by the range check below.
  if (slash == std::u16string::npos || slash == 0 || slash + 1 == name.size() || name.size() - slash > 6) return false;
  uint32_t number = 0;
  for (size_t i = slash + 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    number = number * 10 + uint32_t(name[i] - u'0');
  }
  if (number == 0 || number > 0xFFFF) return false;
  path = name.substr(0, slash);
  resource = WORD(number);
  return true;
}

// The bytes show which kind of file this is: an ELF image goes to the resource path, anything else
// to the MSFT reader. Without a number in the name, resource 1 is used.
HRESULT LoadFromFile(LPCOLESTR fileName, ITypeLib** out) {
  std::vector<uint8_t> bytes;
  std::u16string modulePath;
  WORD resource = 1;
  const HRESULT read = platform::GuardedCall(
      [&] {
        // The name is tried whole first, so an existing file wins over reading its tail as a
        // resource number.
        if (!ReadWholeFile(fileName, bytes)) {
          if (!SplitResourceNumber(fileName, modulePath, resource) || !ReadWholeFile(modulePath.c_str(), bytes))
            return TYPE_E_CANTLOADLIBRARY;
          // A resource number has meaning only for a module, so a plain type library file followed
          // by "\N" is refused.
          if (!IsModuleImage(bytes)) return TYPE_E_CANTLOADLIBRARY;
          // `modulePath` is declared outside the lambda, so this pointer stays valid for the
          // module load below.
          fileName = modulePath.c_str();
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
  if (FAILED(read)) return read;
  if (IsModuleImage(bytes)) return LoadFromModuleResource(fileName, resource, out);
  return LoadTypeLibFromImage(bytes.data(), bytes.size(), out);
}

}  // namespace

HRESULT LoadTypeLibFromImage(const uint8_t* data, size_t size, ITypeLib** out) {
  *out = nullptr;
  if (!data) return TYPE_E_CANTLOADLIBRARY;
  return platform::GuardedCall(
      [&] {
        TypeLibData lib;
        HRESULT hr = ReadMsftImage(data, size, lib);
        if (FAILED(hr)) return hr;
        TypeLib* created = nullptr;
        hr = TypeLib::Create(std::move(lib), &created);
        *out = created;
        return hr;
      },
      E_OUTOFMEMORY);
}

}  // namespace quenbrook::typelib

using namespace quenbrook::typelib;

WINOLEAUTAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  // `*pptlib` is already null by now, so a caller that gets this error finds no stale pointer.
  if (!szFile || regkind < REGKIND_DEFAULT || regkind > REGKIND_NONE) return E_INVALIDARG;
  HRESULT hr;
  if (IsStdOle2FileName(szFile)) {
    size_t size = 0;
    const uint8_t* image = StdOle2Image(&size);
    hr = LoadTypeLibFromImage(image, size, pptlib);
  } else {
    hr = LoadFromFile(szFile, pptlib);
  }
  // Only REGKIND_REGISTER registers; REGKIND_DEFAULT loads just as REGKIND_NONE does. If
  // registration fails, the loaded library is released and the caller gets null with the error.
  if (SUCCEEDED(hr) && regkind == REGKIND_REGISTER) {
    hr = RegisterTypeLib(*pptlib, szFile, nullptr);
    if (FAILED(hr)) {
      (*pptlib)->Release();
      *pptlib = nullptr;
    }
  }
  return hr;
}

WINOLEAUTAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib); }
