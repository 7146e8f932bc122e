#include "common/module_strings.h"

#include <atlbase.h>

// Objects linked into a program directly have no module handle, so no string table: every
// message reads as missing there.
int LoadModuleString(UINT id, WCHAR* buffer, int capacity) noexcept {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = 0;
  HINSTANCE resources = _AtlBaseModule.GetResourceInstance();
  return resources != nullptr ? LoadStringW(resources, id, buffer, capacity) : 0;
}
