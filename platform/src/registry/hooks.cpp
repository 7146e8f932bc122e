// Test hooks of the registry store (see qbplatform.h).
#include <qbplatform.h>

#include "sql.h"

WINBASEAPI void WINAPI PlatformRegistryFailNthWrite(DWORD nth) { quenbrook::registry::failNthWrite(nth); }

WINBASEAPI void WINAPI PlatformRegistrySetBusyTimeout(DWORD milliseconds) {
  quenbrook::registry::setBusyTimeout(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(milliseconds));
}
