// File names on their way to the file system: a wide name becomes UTF-8; an 8-bit name is
// read in the calling thread's ANSI code page first. Every file name passes through here.
#include <qbplatform.h>

#include <new>
#include <vector>

namespace {

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

// An empty name names no file and is refused like a null one.
WINBASEAPI int WINAPI PlatformNativeFileNameW(LPCWSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (!lpFileName || lpFileName[0] == 0 || cbBuffer < 0 || (cbBuffer > 0 && !lpBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  // Unpaired surrogates must not be smuggled in as U+FFFD: they fail the conversion.
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lpFileName, -1, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return 0;  // last error set by the conversion
  if (cbBuffer == 0) return needed;
  if (cbBuffer < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return needed;
  }
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lpFileName, -1, lpBuffer, cbBuffer, nullptr, nullptr) == 0)
    return 0;
  return needed - 1;
}

WINBASEAPI int WINAPI PlatformNativeFileNameA(LPCSTR lpFileName, LPSTR lpBuffer, int cbBuffer) {
  if (!lpFileName || lpFileName[0] == 0 || cbBuffer < 0 || (cbBuffer > 0 && !lpBuffer))
    return Fail(ERROR_INVALID_PARAMETER);
  const int wideNeeded = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, nullptr, 0);
  if (wideNeeded == 0) return 0;
  try {
    std::vector<WCHAR> wide(static_cast<size_t>(wideNeeded));
    if (MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, lpFileName, -1, wide.data(), wideNeeded) == 0)
      return 0;
    return PlatformNativeFileNameW(wide.data(), lpBuffer, cbBuffer);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}
