// The stores' locations, for hosts that tell their users where they are.
#include <qbplatform.h>

#include <cstring>

#include "../guarded_call.h"
#include "location.h"

namespace {
// Returns the length without the terminator once the path is copied, else the size needed with it.
// A 20-byte path gives 20 when nSize is 21 or more; with nSize 20 or a null buffer it gives 21 and
// writes nothing. An empty path gives 0.
DWORD CopyPath(std::string (*where)(), LPSTR lpBuffer, DWORD nSize) {
  return quenbrook::platform::GuardedCall(
      [&]() -> DWORD {
        const std::string path = where();
        if (path.empty()) return 0;
        if (lpBuffer == nullptr || nSize < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
        std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
      },
      DWORD(0));
}
}  // namespace

WINBASEAPI DWORD WINAPI PlatformRegistryStorePath(LPSTR lpBuffer, DWORD nSize) {
  return CopyPath(quenbrook::registry::storePath, lpBuffer, nSize);
}

WINBASEAPI DWORD WINAPI PlatformMachineRegistryStorePath(LPSTR lpBuffer, DWORD nSize) {
  return CopyPath(quenbrook::registry::machineStorePath, lpBuffer, nSize);
}
