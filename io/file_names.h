// How the server's file names reach the file system: the one place where a wide or an
// 8-bit name becomes the native path that opens a file.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

// The native path of a wide name; nullopt when the name is null or cannot be converted.
std::optional<std::string> NativeFileName(LPCWSTR name);
// The native path of an 8-bit name in the calling thread's ANSI code page.
std::optional<std::string> NativeFileNameFromAnsi(LPCSTR name);
