// Text for the terminal: the host prints UTF-8 whatever the server's text is.
#pragma once
#include <ole2.h>

#include <string>

std::string Utf8(const OLECHAR* text);
std::u16string Utf16(const std::string& utf8);
// An HRESULT as "0x8000FFFF".
std::string StatusText(HRESULT status);
