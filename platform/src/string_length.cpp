#include <windows.h>

#include <climits>

WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString) {
  if (lpString == nullptr) return 0;
  size_t length = 0;
  while (lpString[length] != 0) ++length;
  // No string of the platform is longer: a BSTR's length is a 32-bit byte count.
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}
