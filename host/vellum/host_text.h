// Text for the terminal: the host prints UTF-8 whatever the server's text is.
#pragma once
#include <qbplatform.h>
#include <ole2.h>

#include <string>

std::string Utf8(const OLECHAR* text);
OleString Utf16(const std::string& utf8);
// The wide form of a file name as the system gave it (a command-line argument): bytes that
// are not UTF-8 travel escaped, so the server opens exactly this file (qbplatform.h).
OleString WideFileName(const std::string& native);
// An HRESULT as "0x8000FFFF".
std::string StatusText(HRESULT status);
