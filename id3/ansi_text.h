// Conversions between wide text and 8-bit text in the calling thread's ANSI code page, as
// the properties read 8-bit text the library holds and the objects read their callers'.
#pragma once
#include <qbplatform.h>

#include <optional>
#include <string>

// Scratch results: nullopt stands for the null result (null input or a failed conversion).
std::optional<OleString> AnsiToWide(const char* text);
std::optional<std::string> WideToAnsi(const OLECHAR* text);
