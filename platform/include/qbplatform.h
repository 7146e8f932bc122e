// What this platform layer offers beyond the documented API: the services that the
// documented platform provides implicitly (how file names reach the file system, which
// locale selects UTF-8 as the ANSI code page). Nothing here exists on the documented
// platform; code that uses it keeps that use in one place.
#pragma once
#include "windows.h"

// A thread locale whose ANSI code page is UTF-8 (65001). Every other locale of the
// platform has Windows-1252 as its ANSI code page.
#define LOCALE_PLATFORM_UTF8 LOCALE_CUSTOM_UNSPECIFIED

// File names. On this platform a wide file name reaches the file system as its UTF-8 form;
// an 8-bit file name is text in the calling thread's ANSI code page and is converted to
// UTF-8 first. The result is a NUL-terminated native path in a buffer of `cbBuffer` bytes.
// Returns the length of the path without its NUL, 0 when the name is null or cannot be
// converted (last error ERROR_NO_UNICODE_TRANSLATION or ERROR_INVALID_PARAMETER), or the
// size needed, NUL included, when the buffer is too small (last error
// ERROR_INSUFFICIENT_BUFFER); with a zero buffer size it returns that size.
WINBASEAPI int WINAPI PlatformNativeFileNameW(LPCWSTR lpFileName, LPSTR lpBuffer, int cbBuffer);
WINBASEAPI int WINAPI PlatformNativeFileNameA(LPCSTR lpFileName, LPSTR lpBuffer, int cbBuffer);
