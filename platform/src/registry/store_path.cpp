// The store's location, for hosts that tell their users where it is.
#include <qbplatform.h>

#include <cstring>

#include "../guarded_call.h"
#include "location.h"

WINBASEAPI DWORD WINAPI PlatformRegistryStorePath(LPSTR lpBuffer, DWORD nSize) {
  return quenbrook::platform::GuardedCall(
      [&]() -> DWORD {
        const std::string path = quenbrook::registry::storePath();
        if (path.empty()) return 0;
        if (lpBuffer == nullptr || nSize < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
        std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
      },
      DWORD(0));
}
