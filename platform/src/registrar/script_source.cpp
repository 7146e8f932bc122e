/*
 * Loads script bytes from a module resource or a regular file and converts them to UTF-16. Both
 * readers release what they opened on success and failure alike, and both pass their bytes to
 * ToWide, which cuts, limits and converts them.
 */
#include "script_source.h"

#include <fcntl.h>
#include <qbplatform.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quenbrook::registrar {

namespace {

constexpr size_t kLargestScript = 4u << 20;

HRESULT LastErrorStatus() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The text ends at its first NUL, if it has one.
HRESULT ToWide(const char* bytes, size_t size, std::u16string& text) {
  text.clear();
  size_t length = 0;
  while (length < size && bytes[length] != 0) ++length;
  // MultiByteToWideChar fails for a length of 0, so empty text is answered here as success.
  if (length == 0) return S_OK;
  // The limit also keeps the cast to int below in range.
  if (length > kLargestScript) return E_OUTOFMEMORY;
  const int n = static_cast<int>(length);
  const int wide = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, n, nullptr, 0);
  if (wide <= 0) return LastErrorStatus();
  text.resize(static_cast<size_t>(wide));
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, n, text.data(), wide) != wide) return LastErrorStatus();
  return S_OK;
}

}  // namespace

HRESULT ReadResourceScript(LPCOLESTR moduleFile, LPCOLESTR id, LPCOLESTR type, std::u16string& text) {
  if (moduleFile == nullptr || id == nullptr || type == nullptr) return E_INVALIDARG;
  HMODULE module = LoadLibraryExW(moduleFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return LastErrorStatus();
  HRESULT hr = S_OK;
  HRSRC resource = FindResourceW(module, id, type);
  if (resource == nullptr) {
    hr = LastErrorStatus();
  } else {
    const void* data = LockResource(LoadResource(module, resource));
    const DWORD size = SizeofResource(module, resource);
    hr = data != nullptr ? ToWide(static_cast<const char*>(data), size, text) : LastErrorStatus();
  }
  // Comes last because `data` points into the module until ToWide has copied it, and because the
  // error code must be read before another call can change it.
  FreeLibrary(module);
  return hr;
}

HRESULT ReadFileScript(LPCOLESTR fileName, std::u16string& text) {
  if (fileName == nullptr) return E_INVALIDARG;
  const int needed = PlatformNativeFileNameW(fileName, nullptr, 0);
  if (needed <= 0) return LastErrorStatus();
  std::string path(static_cast<size_t>(needed), '\0');
  if (PlatformNativeFileNameW(fileName, path.data(), needed) <= 0) return LastErrorStatus();
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of waiting; the
  // S_ISREG test then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  struct stat info {};
  std::vector<char> bytes;
  HRESULT hr = S_OK;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  else if (static_cast<uint64_t>(info.st_size) > kLargestScript)
    hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked for, hence the loop. A file that shrank after
    // fstat gives 0 early and ends as ERROR_READ_FAULT.
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) hr = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  }
  close(fd);
  if (SUCCEEDED(hr)) hr = ToWide(bytes.data(), bytes.size(), text);
  return hr;
}

}  // namespace quenbrook::registrar
