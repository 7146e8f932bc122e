// Inside the platform library: the Windows-1252 code page, byte by byte.
#pragma once
#include <windows.h>

namespace quenbrook::platform {

// The character a Windows-1252 byte stands for. Every byte has one: the five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls
// of the same value, as on Windows.
WCHAR Cp1252ToWide(unsigned char byte);

// The Windows-1252 byte for a character, or -1 when the code page cannot represent it.
int WideToCp1252(WCHAR character);

}  // namespace quenbrook::platform
