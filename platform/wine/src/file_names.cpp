// The file-name rule of qbplatform.h on a real runtime: a wide name is a name of the
// runtime (a drive path such as Z:\music\a.mp3), which reaches the file system through the
// runtime's own mapping to a Unix path; an 8-bit name is first read in the ANSI code page.
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

#include <qbplatform.h>

namespace {
// Copies the mapped path as the rule says: its length, or the size needed, NUL included.
int CopyPath(const char* path, LPSTR buffer, int cbBuffer) {
  const size_t length = std::strlen(path);
  if (length + 1 > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const int needed = static_cast<int>(length + 1);
  if (buffer == nullptr || cbBuffer <= 0) return needed;
  if (cbBuffer < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return needed;
  }
  std::memcpy(buffer, path, length + 1);
  return needed - 1;
}
}  // namespace

int WINAPI PlatformNativeFileNameW(LPCWSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (lpFileName == nullptr || lpFileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char* path = wine_get_unix_file_name(lpFileName);
  if (path == nullptr) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const int result = CopyPath(path, lpBuffer, cbBuffer);
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

int WINAPI PlatformNativeFileNameA(LPCSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, nullptr, 0);
  if (units <= 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, wide.data(), units) != units) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return PlatformNativeFileNameW(wide.c_str(), lpBuffer, cbBuffer);
}
