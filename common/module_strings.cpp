#include "common/module_strings.h"

// The string table is compiled into the server module with its resources; objects linked
// into a host directly have none, so every message reads as missing.
int LoadModuleString(UINT, WCHAR* buffer, int capacity) noexcept {
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  return 0;
}
