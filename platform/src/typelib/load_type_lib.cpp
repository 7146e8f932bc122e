// LoadTypeLib and LoadTypeLibEx: type library files (MSFT format) and the built-in libraries.
#include "builtin_libraries.h"
#include "msft_reader.h"
#include "type_lib.h"

#include <qbplatform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

namespace quenbrook::typelib {
namespace {

constexpr off_t kMaxTypeLibFileSize = 64 * 1024 * 1024;

bool ReadWholeFile(LPCOLESTR fileName, std::vector<uint8_t>& bytes) {
  int needed = PlatformNativeFileNameW(fileName, nullptr, 0);
  if (needed <= 0) return false;
  std::vector<char> path(size_t(needed), '\0');
  if (PlatformNativeFileNameW(fileName, path.data(), needed) <= 0) return false;
  int fd = open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxTypeLibFileSize;
  if (ok) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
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

}  // namespace

HRESULT LoadTypeLibFromImage(const uint8_t* data, size_t size, ITypeLib** out) {
  *out = nullptr;
  if (!data) return TYPE_E_CANTLOADLIBRARY;
  try {
    TypeLibData lib;
    HRESULT hr = ReadMsftImage(data, size, lib);
    if (FAILED(hr)) return hr;
    TypeLib* created = nullptr;
    hr = TypeLib::Create(std::move(lib), &created);
    *out = created;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quenbrook::typelib

using namespace quenbrook::typelib;

WINOLEAUTAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile || regkind < REGKIND_DEFAULT || regkind > REGKIND_NONE) return E_INVALIDARG;
  HRESULT hr;
  if (IsStdOle2FileName(szFile)) {
    size_t size = 0;
    const uint8_t* image = StdOle2Image(&size);
    hr = LoadTypeLibFromImage(image, size, pptlib);
  } else {
    std::vector<uint8_t> bytes;
    try {
      if (!ReadWholeFile(szFile, bytes)) return TYPE_E_CANTLOADLIBRARY;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // Module files with a type library inside are not read yet: they answer as files
    // that are no type library.
    hr = LoadTypeLibFromImage(bytes.data(), bytes.size(), pptlib);
  }
  if (SUCCEEDED(hr) && regkind == REGKIND_REGISTER) {
    hr = RegisterTypeLib(*pptlib, szFile, nullptr);
    if (FAILED(hr)) {
      (*pptlib)->Release();
      *pptlib = nullptr;
    }
  }
  return hr;
}

WINOLEAUTAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}
